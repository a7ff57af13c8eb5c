// The workspace's neighbouring features as a test sets them, recording what
// the models asked of them.
#pragma once

#include "workspace/comparison/WorkspaceSeams.h"

#include <map>
#include <utility>

namespace selvarin::testing {

struct FakeWorkspaceSeams final : WorkspaceDisplaySeam,
                                  WorkspaceWorkflowSeam,
                                  WorkspaceInterfaceSeam,
                                  WorkspaceWindowSeam {
    // Display controls.
    std::set<platform::Uuid> selection;
    std::vector<std::pair<std::vector<platform::Uuid>, bool>> rotations;
    PhotoInfoOverlayMode overlay = PhotoInfoOverlayMode::off;
    int overlayCycles = 0;
    std::optional<PhotoInfoOverlayCorner> cornerSet;
    double exposure = 0;
    std::vector<double> commits;
    std::optional<bool> appliesToAll;
    std::map<CullingShortcutAction, std::string> hints{{CullingShortcutAction::pick, "P / Z"},
                                                       {CullingShortcutAction::reject, "X"},
                                                       {CullingShortcutAction::hold, "H"},
                                                       {CullingShortcutAction::unreviewed, "U"}};
    FocusModeShortcut shortcut = FocusModeShortcut::tab;

    std::set<platform::Uuid> displayRotationSelection() const override { return selection; }
    std::vector<platform::Uuid> displayRotationTargets(const platform::Uuid& id) const override {
        if (!selection.count(id)) return {id};
        return {selection.begin(), selection.end()};
    }
    void rotateDisplay(const std::vector<platform::Uuid>& ids, bool cw) override { rotations.emplace_back(ids, cw); }
    PhotoInfoOverlayMode photoInfoOverlayMode() const override { return overlay; }
    void cyclePhotoInfoOverlay() override { ++overlayCycles; }
    void setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner c) override { cornerSet = c; }
    double displayedExposure() const override { return exposure; }
    void commitExposure(double v) override { commits.push_back(v); }
    void setExposureAppliesToAllGroups(bool on) override { appliesToAll = on; }
    std::string cullingShortcutHint(CullingShortcutAction a) const override { return hints.at(a); }
    FocusModeShortcut focusShortcut() const override { return shortcut; }

    // Comparison workflow.
    bool focus = false;
    int focusToggles = 0;
    std::vector<std::string> commands;
    std::vector<platform::Uuid> locks;
    bool focusMode() const override { return focus; }
    void toggleFocusMode() override { ++focusToggles; }
    void workflowCommand(const std::string& token) override { commands.push_back(token); }
    void lockInspection(const platform::Uuid& shot) override { locks.push_back(shot); }

    // Interface and window.
    bool simple = false;
    bool keyHints = true;
    int settingsShown = 0;
    std::vector<std::string> screens;
    std::vector<std::size_t> shownOn;
    int stops = 0;
    bool simpleInterface() const override { return simple; }
    void setSimpleInterface(bool on) override { simple = on; }
    bool showsShortcutHints() const override { return keyHints; }
    void setShowsShortcutHints(bool on) override { keyHints = on; }
    void showSettings() override { ++settingsShown; }
    std::vector<std::string> availableScreens() const override { return screens; }
    void showLoupeOnScreen(std::size_t i) override { shownOn.push_back(i); }
    void stopLoupeDisplay() override { ++stops; }

    WorkspaceSeams seams() { return WorkspaceSeams{*this, *this, *this, *this}; }
};

}  // namespace selvarin::testing
