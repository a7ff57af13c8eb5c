/*
 * Holds the editing state behind the naming settings sheet: a working rule and way, the typed text
 * of the two number fields, and the pair last shown or applied, which serves as the baseline for
 * spotting changes. Setters change only the working state, and content() derives the whole view
 * from it and the store on every call. apply() and saveAndCheck() first check their own button's
 * state in content(), then write through a Host made for that one call. Once a choice is saved,
 * the baseline moves up to it, and applyBeforeClosing() relies on that to tell whether the sheet
 * may close.
 */
#include "output/OutputNamingSheetModel.h"

#include "output/OutputNamingRule.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"

namespace selvarin {

// The store's settings path as applying the rule sees it.
class OutputNamingSheetModel::Host final : public OutputNamingHost {
public:
    Host(StoreCore& core, DisplaySettings& display) : core_(core), display_(display) {}
    // Asked afresh on each call, so the read-back after a change sees the project as it is then,
    // not a pointer taken before the change.
    const ProjectRecord* project() const override { return core_.project() ? &*core_.project() : nullptr; }
    void updateSettings(const std::function<void(ProjectSettings&)>& change) override {
        display_.updateSettings(change);
    }
    bool hasUnconfirmedSave() const override { return core_.hasUnconfirmedSave(); }

private:
    StoreCore& core_;
    DisplaySettings& display_;
};

// shownOptions_ is copied from options_, which works only while options_ is declared before it in
// the class.
OutputNamingSheetModel::OutputNamingSheetModel(StoreCore& core, DisplaySettings& display,
                                               std::function<void()> requestPreview)
    : core_(core),
      display_(display),
      requestPreview_(std::move(requestPreview)),
      options_(OutputNamingRule::defaultOptions()),
      shownOptions_(options_) {
    showCounter();
}

void OutputNamingSheetModel::showCounter() {
    startText_ = std::to_string(options_.start);
    incrementText_ = std::to_string(options_.increment);
}

// Judges the typed text, not the rule, because the rule keeps its last good number while a field
// is empty. With "" and "2" only the start sentence is returned; with both unreadable the two
// sentences are joined, start first.
std::optional<std::string> OutputNamingSheetModel::counterNeeds() const {
    if (mode_ != OutputNamingMode::custom) return std::nullopt;
    const bool start = OutputNamingSettings::wholeNumber(startText_).has_value();
    const bool increment = OutputNamingSettings::wholeNumber(incrementText_).has_value();
    if (start && increment) return std::nullopt;
    if (!increment) return start ? std::string(kIncrementNeeded) : std::string(kStartNeeded) + kIncrementNeeded;
    return std::string(kStartNeeded);
}

std::optional<OutputNamingFavorites> OutputNamingSheetModel::favorites() const {
    const auto& defaults = core_.environment().persistence.defaults;
    if (!defaults) return std::nullopt;
    return OutputNamingFavorites(*defaults);
}

// Edits left from an earlier showing are dropped. Working and shown pairs end up equal, so
// hasUnappliedChoice() is false until something is changed.
void OutputNamingSheetModel::show() {
    const ProjectSettings settings = core_.displaySettings();
    options_ = OutputNamingSettings::optionsOf(settings);
    mode_ = OutputNamingSettings::modeOf(settings);
    shownOptions_ = options_;
    shownMode_ = mode_;
    presetTitle_.clear();
    message_.clear();
    showCounter();
}

OutputNamingSheetContent OutputNamingSheetModel::content() const {
    OutputNamingSheetContent content;
    content.modes = {OutputNamingMode::original, OutputNamingMode::custom};
    // Depends on the settings in effect, not on mode_, so someone who picks another way can still
    // return to the legacy one until the new choice is applied.
    if (OutputNamingSettings::offersLegacy(core_.displaySettings())) content.modes.push_back(OutputNamingMode::legacy);
    content.mode = mode_;
    content.showsCustomRows = mode_ == OutputNamingMode::custom;
    content.options = options_;
    content.presetTitle = presetTitle_;
    const auto favorites = this->favorites();
    content.favoritesAvailable = favorites.has_value();
    content.canSavePreset = favorites && OutputNamingFavorites::canSave(presetTitle_);
    if (favorites)
        for (const auto& saved : favorites->saved()) content.favorites.push_back({saved.id, saved.title});
    content.showsPreview = mode_ != OutputNamingMode::legacy;
    const ProjectRecord* project = core_.project() ? &*core_.project() : nullptr;
    if (content.showsPreview) content.preview = OutputNamingSettings::preview(project, mode_, options_);
    content.startText = startText_;
    content.incrementText = incrementText_;
    content.counterNeeds = counterNeeds();
    const bool counterReady = !content.counterNeeds;
    // No names from the number before while a field waits for its own: the box says what it needs instead,
    // as it gives a broken rule's message.
    if (!counterReady) content.preview = *content.counterNeeds;
    content.canSavePreset = content.canSavePreset && counterReady;
    content.applyEnabled = project && !core_.isFileOperationRunning() && counterReady;
    content.saveAndCheckEnabled =
        project && !core_.isFileOperationRunning() && !core_.isBundledSample() && counterReady;
    // Given only when a number field is what holds the buttons back; without a project, or during
    // a file operation, filling the field would not enable them.
    if (!counterReady && project && !core_.isFileOperationRunning()) content.confirmBlocked = kConfirmBlocked;
    if (!message_.empty()) content.message = message_;
    return content;
}

void OutputNamingSheetModel::setMode(OutputNamingMode mode) {
    if (mode == OutputNamingMode::legacy && !OutputNamingSettings::offersLegacy(core_.displaySettings())) return;
    mode_ = mode;
}

void OutputNamingSheetModel::setTemplate(std::string text) { options_.templateText = std::move(text); }
// Rule and text change together; otherwise an unreadable text left in the field would keep
// counterNeeds() blocking.
void OutputNamingSheetModel::setStart(std::int64_t value) {
    options_.start = value;
    startText_ = std::to_string(value);
}
void OutputNamingSheetModel::setDigits(std::int64_t value) { options_.digits = value; }
void OutputNamingSheetModel::setIncrement(std::int64_t value) {
    options_.increment = value;
    incrementText_ = std::to_string(value);
}

// The text is read before it is moved away. Typing "1,000" sets the rule's start to 1000 while the
// field keeps "1,000" until finishCounterTexts() turns it into "1000".
void OutputNamingSheetModel::setStartText(std::string text) {
    if (const auto value = OutputNamingSettings::wholeNumber(text)) options_.start = *value;
    startText_ = std::move(text);
}

void OutputNamingSheetModel::setIncrementText(std::string text) {
    if (const auto value = OutputNamingSettings::wholeNumber(text)) options_.increment = *value;
    incrementText_ = std::move(text);
}

void OutputNamingSheetModel::finishCounterTexts() {
    if (const auto value = OutputNamingSettings::wholeNumber(startText_)) startText_ = std::to_string(*value);
    if (const auto value = OutputNamingSettings::wholeNumber(incrementText_)) incrementText_ = std::to_string(*value);
}
void OutputNamingSheetModel::setPresetTitle(std::string title) { presetTitle_ = std::move(title); }

void OutputNamingSheetModel::chooseExample(std::size_t index) {
    if (index < OutputNamingSettings::kExamples.size())
        options_.templateText = OutputNamingSettings::kExamples[index].templateText;
}

// An unknown id changes nothing. The way and the typed title stay; the number fields are refilled
// because the whole rule, counter included, was replaced.
void OutputNamingSheetModel::chooseFavorite(const platform::Uuid& id) {
    const auto favorites = this->favorites();
    if (!favorites) return;
    for (const auto& saved : favorites->saved())
        if (saved.id == id) {
            options_ = saved.options;
            showCounter();
        }
}

void OutputNamingSheetModel::appendPart(std::size_t index) {
    if (index < OutputNamingSettings::kParts.size())
        options_.templateText = OutputNamingSettings::withPart(options_.templateText, OutputNamingSettings::kParts[index]);
}

// This part already carries its braces, so it is appended directly; withPart would add a second
// pair.
void OutputNamingSheetModel::appendEightDigitSerial() {
    options_.templateText += OutputNamingSettings::kEightDigitSerialPart;
}

void OutputNamingSheetModel::savePreset() {
    auto favorites = this->favorites();
    // Without the counter check, a favourite could be stored with the number typed before the
    // field was emptied.
    if (!favorites || !OutputNamingFavorites::canSave(presetTitle_) || counterNeeds()) return;
    message_ = favorites->save(presetTitle_, options_);
}

void OutputNamingSheetModel::removeFavorite(const platform::Uuid& id) {
    if (auto favorites = this->favorites()) favorites->remove(id);
}

void OutputNamingSheetModel::apply() {
    if (!content().applyEnabled) return;
    Host host(core_, display_);
    const OutputNamingSettings::Applied applied = OutputNamingSettings::apply(host, mode_, options_);
    message_ = applied.message;
    // After a failure the baseline stays, so the choice still counts as unapplied.
    if (applied.saved) markApplied();
}

void OutputNamingSheetModel::saveAndCheck() {
    if (!content().saveAndCheckEnabled) return;
    Host host(core_, display_);
    const OutputNamingMode mode = mode_;
    const OutputNamingOptions options = options_;
    // The callback only sets a flag. requestPreview_ closes the settings, so it runs last, once
    // the message and the baseline are settled.
    bool asked = false;
    if (auto message = OutputNamingSettings::saveAndCheck(host, mode, options, [&] { asked = true; }))
        message_ = std::move(*message);
    if (!asked) return;
    // The legacy way writes no settings, so there is nothing to mark as applied.
    if (mode != OutputNamingMode::legacy) markApplied();
    if (requestPreview_) requestPreview_();
}

bool OutputNamingSheetModel::hasUnappliedChoice() const {
    if (mode_ == OutputNamingMode::legacy) return false;
    // Rule edits count only in the custom way: changing the template and then returning to an
    // original way that was already in effect leaves nothing to apply.
    return mode_ != shownMode_ || (mode_ == OutputNamingMode::custom && options_ != shownOptions_);
}

bool OutputNamingSheetModel::applyBeforeClosing() {
    // A number field left empty is not taken for the number before it: the sheet stays, saying what it needs.
    if (const auto needs = counterNeeds()) {
        message_ = *needs;
        return false;
    }
    // With applying disabled, for instance while a file operation runs, the sheet may still close
    // and the choice stays unwritten.
    if (!hasUnappliedChoice() || !content().applyEnabled) return true;
    apply();
    // apply() returns nothing; a choice still unapplied here means the save did not land, and
    // message_ holds the reason.
    return !hasUnappliedChoice();
}

void OutputNamingSheetModel::markApplied() {
    shownOptions_ = options_;
    shownMode_ = mode_;
}

}  // namespace selvarin
