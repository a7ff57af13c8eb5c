// The workspace's commands and keys: every workflow action of a key, a menu
// item or a shortcut button is named by a short command token and run here;
// a refused command does nothing, and the operations reached report in
// `activity`. Also the focus mode, the sheets that keep keys from the
// workspace and the culling key preferences. Published as `workspace`.
// Main thread only.
#pragma once

#include "model/CullingShortcutConfiguration.h"
#include "model/HelpTopic.h"
#include "model/LoupeEnums.h"
#include "platform/Uuid.h"
#include "store/commands/CullingShortcutDraft.h"
#include "store/links/WorkflowKeyEvent.h"

#include <map>
#include <set>
#include <string>

namespace selvarin {

class ComparisonWorkflow;
class DisplaySettings;
class InspectionReview;
class ProjectOpening;
class ReviewDecisions;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;

// What became of the last key-derived command.
namespace keyboard_outcome {
inline constexpr const char* kNotReceived = "not_received";
inline constexpr const char* kAccepted = "accepted";
inline constexpr const char* kStale = "stale_event_passed_through";
inline constexpr const char* kBlocked = "blocked_by_focus_or_modal";
}  // namespace keyboard_outcome

// The workspace's focus mode, the sheets that keep keys from it and the key preferences.
struct WorkspaceCommandState {
    bool focusMode = false;                 // published: workspace; not stored
    bool showingHelpCenter = false;         // published: workspace
    bool showingSettings = false;           // published: workspace
    HelpTopic helpInitialTopic = HelpTopic::start;  // published: workspace; where the help centre opens
    bool showingLightroomSettings = false;  // published: workspace
    bool showingSaveHealth = false;         // published: workspace
    bool showingReviewGuide = false;        // published: workspace
    std::string lastWorkflowKeyboardOutcome = keyboard_outcome::kNotReceived;  // plain; not stored
    CullingShortcutConfiguration cullingShortcuts;             // published: workspace
    FocusModeShortcut focusShortcut = FocusModeShortcut::tab;  // published: workspace
};

class WorkspaceCommands {
public:
    struct Slices {
        ComparisonWorkflow& comparison;
        StagedDecisions& staged;
        ReviewDecisions& decisions;
        DisplaySettings& display;
        ReviewNavigation& navigation;
        ProjectOpening& opening;
        InspectionReview& inspection;
    };
    // Reads the culling keys and the focus-mode shortcut from the user defaults.
    WorkspaceCommands(StoreCore& core, Slices slices);
    WorkspaceCommands(const WorkspaceCommands&) = delete;
    WorkspaceCommands& operator=(const WorkspaceCommands&) = delete;

    const WorkspaceCommandState& state() const noexcept { return state_; }

    // Runs one token at once (tokens are compared exactly; others are ignored).
    void workflowCommand(const std::string& token);
    // A key-derived token: refused (false) by the input guard or while the
    // workspace takes no keys, passed on (false) when the key was pressed
    // before the page on screen was presented, otherwise run (true: the key
    // is swallowed). Records the outcome in lastWorkflowKeyboardOutcome().
    bool workflowKeyboardCommand(const std::string& token, const WorkflowKeyEvent& event);
    // A menu item: through the keyboard entry when a key equivalent chose it,
    // else at once.
    void workflowMenuCommand(const std::string& token);
    // No file operation, open, help centre, settings, Lightroom settings, save
    // health, review guide, finish check, overview board, face review or start
    // board holds the workspace.
    bool workspaceKeyboardAvailable() const;
    bool canOpenHelpCenter() const;
    // Locks or unlocks the loupe point of one inspected shot (the centre when it has none).
    void lockInspection(const platform::Uuid& shotID);
    const std::string& lastWorkflowKeyboardOutcome() const noexcept { return state_.lastWorkflowKeyboardOutcome; }
    // Records keep for `keep` and reject for `reject` on the inspection page
    // as the step `label`; overlapping sets change nothing.
    void applyInspectionDecisions(const std::set<platform::Uuid>& keep, const std::set<platform::Uuid>& reject,
                                  const std::string& label);

    void setFocusMode(bool on);
    // The focus-mode shortcut: nothing without a project or during the finish check.
    void toggleFocusMode();
    // Command+A on a comparison page: every photo on screen becomes the selection.
    void selectAllVisibleForDecision();
    // Command+A on an inspection page: every shot of the page.
    void selectAllInspectionShots();
    void setShowingHelpCenter(bool on);
    void setHelpInitialTopic(HelpTopic topic);
    void setShowingSettings(bool on);
    void setShowingLightroomSettings(bool on);
    void setShowingSaveHealth(bool on);
    void setShowingReviewGuide(bool on);

    // The culling letter keys and the focus-mode shortcut, read from the user
    // defaults when the store is built and written there on every change.
    const CullingShortcutConfiguration& cullingShortcuts() const noexcept { return state_.cullingShortcuts; }
    FocusModeShortcut focusShortcut() const noexcept { return state_.focusShortcut; }
    void setFocusShortcut(FocusModeShortcut shortcut);
    // "P / Z" for the default keep keys; "未設定" for a decision without keys.
    std::string cullingShortcutHint(CullingShortcutAction action) const;
    // Validates the typed keys, gives them to the action (taking them from the
    // others), stores and reports; invalid text only says why in `activity`.
    void setCullingShortcutText(const std::string& text, CullingShortcutAction action);
    // The commit of a settings row; false, with the draft's error set, for invalid text.
    bool commitCullingShortcutDraft(CullingShortcutDraft& draft, CullingShortcutAction action);

private:
    void loadWorkspacePreferences();
    // The inspection page's branch of workflowCommand.
    void runInspectionCommand(const std::string& token);
    void runComparisonCommand(const std::string& token);

    StoreCore& core_;
    ComparisonWorkflow& comparison_;
    StagedDecisions& staged_;
    ReviewDecisions& decisions_;
    DisplaySettings& display_;
    ReviewNavigation& navigation_;
    ProjectOpening& opening_;
    InspectionReview& inspection_;
    WorkspaceCommandState state_;
};

}  // namespace selvarin
