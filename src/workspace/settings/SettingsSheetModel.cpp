/*
 * Builds the sheet's values from the store and sends each change to the slice that owns it.
 * Project settings travel through update() as a small change function, while the decision,
 * inspection and shortcut preferences go to their own slices. The grouping time passes through a
 * draft: typing alters only the draft, and commitGroupingTimeDraft() parses, stores and reformats
 * it. Regrouping and the finish check first turn the settings flag off, then ask the store for the
 * next step.
 */
#include "workspace/settings/SettingsSheetModel.h"

#include "model/ProjectSettings.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/SettingsMutation.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/groups/GroupEdits.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace selvarin {

// The slices and drafts are structs of references, so copying them here still leaves every write
// landing in the window's own strings and flags.
SettingsSheetModel::SettingsSheetModel(SettingsSheetSlices store, SettingsSheetDrafts drafts, SettingsFileActions files)
    : store_(store), drafts_(drafts), files_(std::move(files)) {}

std::string SettingsSheetModel::formatSeconds(double seconds) {
    // to_chars ignores the locale and writes no terminating null, so the string is built from the
    // range up to `end`. Six significant digits fit the buffer even with sign and exponent, and
    // trailing zeros are dropped: 0.5 gives "0.5" and 30 gives "30".
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6);
    return std::string(text, end.ptr);
}

std::optional<double> SettingsSheetModel::parseGroupingTime(std::string_view draft) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::string text(draft);
    // White space and line breaks at both ends, the ideographic space included.
    auto trim = [&] {
        // Repeats until a pass removes nothing, because ASCII blanks and the ideographic space can
        // alternate. With blank, wide space, blank, "2", the first pass takes the blank and the
        // wide space, the second takes the remaining blank, and the third finds nothing.
        bool trimmed = true;
        while (trimmed) {
            trimmed = false;
            while (!text.empty() && space(text.front())) text.erase(0, 1), trimmed = true;
            while (!text.empty() && space(text.back())) text.pop_back(), trimmed = true;
            static constexpr std::string_view kWideSpace = "\u3000";
            if (text.starts_with(kWideSpace)) text.erase(0, kWideSpace.size()), trimmed = true;
            if (text.ends_with(kWideSpace)) text.erase(text.size() - kWideSpace.size()), trimmed = true;
        }
    };
    trim();
    // from_chars knows only the point as decimal separator, so "2,5" has to become "2.5" first.
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return std::nullopt;
    // from_chars takes no leading plus; a leading "+" is a plain number all the same.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Reading the first character relies on the empty check above. A lone "+" leaves an empty
    // range, which from_chars reports as an error.
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars stops at the first character it cannot use and still reports success, so "2s"
    // would read as 2 without the comparison of `end` with `last`.
    if (error != std::errc() || end != last) return std::nullopt;
    // from_chars also accepts "inf" and "nan". NaN would slip through both range comparisons,
    // hence the separate finiteness test. The limits themselves are valid: 0 and 30 pass.
    if (!std::isfinite(value) || value < 0 || value > kMaxGroupingTime) return std::nullopt;
    return value;
}

SettingsSheetContent SettingsSheetModel::content() const {
    SettingsSheetContent content;
    const ProjectSettings settings = store_.core.displaySettings();
    content.currentGroupingTime = "現在：" + formatSeconds(settings.timeWindowSeconds) + "秒";
    content.groupingTimeError = drafts_.groupingTimeError;
    content.visualGrouping = settings.visualGrouping;
    content.separateOrientationGroups = settings.separateOrientationGroups;
    content.preferInstantDecisions = store_.staged.state().preferInstantDecisions;
    content.explicitDecisionMode = store_.core.view().viewExplicitBatchMode;
    content.inspectionNumberMeansKeep = store_.inspection.state().inspectionNumberMeansKeep;
    content.focusShortcut = store_.commands.focusShortcut();
    content.loupeEnabled = settings.loupeEnabled;
    content.loupeShape = settings.loupeShape;
    content.photoInfoOverlayCorner = settings.photoInfoOverlayCorner;
    content.outputMode = settings.outputMode;
    // Both the record and the name in it may be absent; either case falls back to the custom
    // entry, whose text is also the first of kPresets.
    const auto& extension = store_.core.open().extensionRecord;
    content.presetName = extension && extension->presetName ? *extension->presetName : kCustomPreset;
    const bool sample = store_.core.isBundledSample();
    content.fileManagementEnabled = !sample;
    if (sample) content.sampleNote = kSampleNote;
    return content;
}

void SettingsSheetModel::selectTab(std::string_view id) {
    // Compares the text of the id, not the label: "仕上げ" selects the last tab, while its label
    // "仕上げ・保存" matches nothing.
    if (std::any_of(kTabs.begin(), kTabs.end(), [&](const SettingsTab& tab) { return id == tab.id; }))
        drafts_.settingsTab = std::string(id);
}

void SettingsSheetModel::done() { store_.commands.setShowingSettings(false); }

// The result is dropped on purpose of simplicity for the controls: content() reads the store
// again, so a refused change shows up as the old value.
void SettingsSheetModel::update(const std::function<void(ProjectSettings&)>& change) {
    store_.display.updateSettings(change);
}

void SettingsSheetModel::editGroupingTimeDraft(std::string text) { drafts_.groupingTimeDraft = std::move(text); }

bool SettingsSheetModel::commitGroupingTimeDraft() {
    const std::optional<double> seconds = parseGroupingTime(drafts_.groupingTimeDraft);
    if (!seconds) {
        drafts_.groupingTimeError = kTimeError;
        return false;
    }
    const SettingsUpdate result = store_.display.updateSettings([&](ProjectSettings& s) { s.timeWindowSeconds = *seconds; });
    // The field shows the value in force: the new one, or the old one when the
    // store refused (it says why in its own status).
    drafts_.groupingTimeDraft = formatSeconds(store_.core.displaySettings().timeWindowSeconds);
    drafts_.groupingTimeError.reset();
    // Applying "2" while 2 is already in force counts as success. A refusal returns false, yet
    // leaves no error here, since the text itself was valid.
    return tookEffect(result) || result == SettingsUpdate::unchanged;
}

void SettingsSheetModel::chooseQuickValue(double seconds) {
    update([&](ProjectSettings& s) { s.timeWindowSeconds = seconds; });
    drafts_.groupingTimeDraft = formatSeconds(seconds);
    drafts_.groupingTimeError.reset();
}

void SettingsSheetModel::setVisualGrouping(bool on) {
    update([&](ProjectSettings& s) { s.visualGrouping = on; });
}

void SettingsSheetModel::setSeparateOrientationGroups(bool on) {
    update([&](ProjectSettings& s) { s.separateOrientationGroups = on; });
}

void SettingsSheetModel::regroup() {
    done();
    store_.groups.regroup();
}

void SettingsSheetModel::setPreferInstantDecisions(bool on) { store_.staged.setPreferInstantDecisions(on); }

// The second argument tells the store that this switch is not an automatic one.
void SettingsSheetModel::setExplicitDecisionMode(bool on) { store_.staged.changeExplicitDecisionMode(on, false); }

void SettingsSheetModel::setInspectionNumberMeansKeep(bool on) { store_.inspection.setInspectionNumberMeansKeep(on); }

void SettingsSheetModel::setFocusShortcut(FocusModeShortcut shortcut) { store_.commands.setFocusShortcut(shortcut); }

void SettingsSheetModel::setLoupeEnabled(bool on) {
    update([&](ProjectSettings& s) { s.loupeEnabled = on; });
}

void SettingsSheetModel::setLoupeShape(LoupeShape shape) {
    update([&](ProjectSettings& s) { s.loupeShape = shape; });
}

void SettingsSheetModel::setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) {
    update([&](ProjectSettings& s) { s.photoInfoOverlayCorner = corner; });
}

void SettingsSheetModel::setOutputMode(OutputMode mode) {
    // The settings keep the target as text, so the enum is converted here. content() hands that
    // text out untouched, and an unknown one stays until an option is chosen.
    update([&](ProjectSettings& s) { s.outputMode = std::string(rawValue(mode)); });
}

void SettingsSheetModel::requestOutputPreview() {
    // The flag is set before the sheet closes, so whatever reacts to the closing already finds it.
    drafts_.outputAfterSettings = true;
    done();
}

void SettingsSheetModel::applyPreset(const std::string& name) { store_.viewEdits.applyPreset(name); }

void SettingsSheetModel::openFinishCheck() {
    done();
    store_.navigation.setShowingFinishCheck(true);
}

void SettingsSheetModel::prepareOrganization() {
    // The enabled state is worked out at the moment of the call. An action the window did not
    // supply is skipped, because calling an empty std::function throws; createPortableRecords()
    // follows the same two rules.
    if (!content().fileManagementEnabled || !files_.prepareOrganization) return;
    files_.prepareOrganization();
}

void SettingsSheetModel::createPortableRecords() {
    if (!content().fileManagementEnabled || !files_.createPortableRecords) return;
    files_.createPortableRecords();
}

void SettingsSheetModel::openSelectedFolder() {
    // Not tied to fileManagementEnabled, so this one also runs for the sample project.
    if (files_.openSelectedFolder) files_.openSelectedFolder();
}

}  // namespace selvarin
