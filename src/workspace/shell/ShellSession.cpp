/*
 * Loads the shell's preferences once, after which the setters for them store the choice, change
 * state_ and queue a notice. Changes made before that notice runs share it, so observers read the
 * state as it stands after the last of them. The focus, help and sheet setters leave state_ alone
 * and go straight to the slices that own those flags. At termination the inspection positions are
 * written into the local workflow instead of being announced.
 */
#include "workspace/shell/ShellSession.h"

#include "store/core/InspectionCoordinator.h"
#include "store/links/KeepCopyControls.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"

namespace selvarin {

ShellSession::ShellSession(StoreCore& core, WorkspaceCommands& commands, KeepCopyControls& fileOperations,
                           platform::PreferenceStore* defaults, platform::MainQueue& mainQueue)
    : core_(core),
      commands_(commands),
      fileOperations_(fileOperations),
      defaults_(defaults),
      mainQueue_(mainQueue),
      alive_(std::make_shared<ShellSession*>(this)) {
    // Without a preference store the initial values of ShellState stand. Loading writes state_
    // directly and calls no markChanged, since no observer can have subscribed during
    // construction.
    if (!defaults_) return;
    state_.uiTheme = loadTheme(*defaults_);
    state_.appearanceMode = loadAppearance(*defaults_);
    if (const auto stored = defaults_->boolValue(kSimpleInterfacePreferenceKey)) state_.simpleInterface = *stored;
    // A missing key, or one that holds no Boolean, leaves the key guide on.
    if (const auto stored = defaults_->boolValue(kInlineShortcutHintsPreferenceKey)) state_.showsShortcutHints = *stored;
}

ShellSession::~ShellSession() = default;

std::uint64_t ShellSession::subscribe(Observer observer) {
    const std::uint64_t id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

// Ids count up from 1 and are not handed out again, so an old id cannot remove a later observer;
// an unknown id removes nothing.
void ShellSession::unsubscribe(std::uint64_t id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void ShellSession::markChanged() {
    if (pending_) return;
    pending_ = true;
    const std::weak_ptr<ShellSession*> weak = alive_;
    mainQueue_.post([weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        ShellSession& session = **alive;
        // Cleared before the observers run, so that a change made by one of them queues another
        // round instead of being swallowed by the check on pending_.
        session.pending_ = false;
        // A copy, because an observer may subscribe or unsubscribe while it runs, which could
        // invalidate a loop over observers_. One removed during the round may therefore still be
        // called in it.
        const auto observers = session.observers_;
        for (const auto& [id, observer] : observers) observer(kChanged);
    });
}

// Queues a notice even for an unchanged mode, unlike the setters that use assign. An active
// coordinator then skips the appearance call but still checks the icon against the desktop.
void ShellSession::setAppearanceMode(SelvarinAppearance mode) {
    mainQueue_.assertMainThread("ShellSession::setAppearanceMode");
    if (defaults_) defaults_->setValue(kBrightnessPreferenceKey, platform::PreferenceValue(std::string(rawValue(mode))));
    state_.appearanceMode = mode;
    markChanged();
    coordinator_.refresh(mode);
}

void ShellSession::setUITheme(SelvarinTheme theme) {
    mainQueue_.assertMainThread("ShellSession::setUITheme");
    if (defaults_) defaults_->setValue(kPalettePreferenceKey, platform::PreferenceValue(std::string(rawValue(theme))));
    state_.uiTheme = theme;
    markChanged();
}

// The preference is written even when the value stays the same. With no stored key and
// simpleInterface true, setting true stores true but notifies nobody.
void ShellSession::setSimpleInterface(bool on) {
    if (defaults_) defaults_->setValue(kSimpleInterfacePreferenceKey, platform::PreferenceValue(on));
    assign(state_.simpleInterface, on);
}

void ShellSession::setShowsShortcutHints(bool on) {
    if (defaults_) defaults_->setValue(kInlineShortcutHintsPreferenceKey, platform::PreferenceValue(on));
    assign(state_.showsShortcutHints, on);
}

void ShellSession::setFocusMode(bool on) { commands_.setFocusMode(on); }
void ShellSession::toggleFocusMode() { commands_.toggleFocusMode(); }
void ShellSession::setShowingSettings(bool on) { commands_.setShowingSettings(on); }
void ShellSession::setShowingHelpCenter(bool on) { commands_.setShowingHelpCenter(on); }
void ShellSession::setHelpInitialTopic(HelpTopic topic) { commands_.setHelpInitialTopic(topic); }
void ShellSession::setShowingLightroomSettings(bool on) { commands_.setShowingLightroomSettings(on); }
void ShellSession::setShowingOperationRecovery(bool on) { fileOperations_.setShowingOperationRecovery(on); }

void ShellSession::keepInspectionPositionsAtTermination() {
    mainQueue_.assertMainThread("ShellSession::keepInspectionPositionsAtTermination");
    if (!core_.project()) return;
    const FocusWorkflowRecord before = core_.workflow();
    if (!before.singletonReview) return;
    if (const auto& draft = core_.save().draftSaveWork) draft->cancel();
    // Only the positions are replaced in the copy, so the comparison below finds a difference in
    // them alone. Equal positions end here with nothing written, although the draft save is
    // already cancelled.
    FocusWorkflowRecord changed = before;
    changed.positions = core_.inspectionCoordinator().positions;
    if (changed == before) return;
    // Only this computer's workflow and view position: the quit check has
    // already stopped the image work, and nothing on screen is redrawn now.
    core_.setLocalWorkflow(std::move(changed));
    if (core_.persistLocalViewResume()) core_.flushViewWrites();
}

}  // namespace selvarin
