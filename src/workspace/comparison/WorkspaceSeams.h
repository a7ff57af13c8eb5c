// What the comparison workspace's models ask of the features beside them that
// the store does not carry yet, one small interface per owning feature: the
// display controls (the rotation selection, the information overlay, the
// displayed exposure and its preview and commit), the comparison workflow
// (focus mode, the command router, the culling keys), the simplified
// interface (its switch and the key hints) and the window (the settings
// sheet, the second display). The models never answer for these themselves.
// Main thread only.
#pragma once

#include "model/CullingShortcutConfiguration.h"
#include "model/LoupeEnums.h"
#include "model/ReviewState.h"
#include "model/SettingsEnums.h"
#include "platform/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class WorkspaceDisplaySeam {
public:
    virtual ~WorkspaceDisplaySeam() = default;
    // The shown photos picked for display rotation and tile decisions.
    virtual std::set<platform::Uuid> displayRotationSelection() const = 0;
    // The photos a rotation from `assetID`'s menu applies to.
    virtual std::vector<platform::Uuid> displayRotationTargets(const platform::Uuid& assetID) const = 0;
    virtual void rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise) = 0;
    virtual PhotoInfoOverlayMode photoInfoOverlayMode() const = 0;
    virtual void cyclePhotoInfoOverlay() = 0;
    virtual void setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) = 0;
    // The committed display exposure of the current group (or of all groups).
    virtual double displayedExposure() const = 0;
    virtual void commitExposure(double value) = 0;
    virtual void setExposureAppliesToAllGroups(bool on) = 0;
    // The keys of an action upper-cased and joined by " / ", "未設定" without any.
    virtual std::string cullingShortcutHint(CullingShortcutAction action) const = 0;
    virtual FocusModeShortcut focusShortcut() const = 0;
};

class WorkspaceWorkflowSeam {
public:
    virtual ~WorkspaceWorkflowSeam() = default;
    virtual bool focusMode() const = 0;
    virtual void toggleFocusMode() = 0;
    // The command router: the same as the key or menu item of `token`.
    virtual void workflowCommand(const std::string& token) = 0;
    // Toggles the lock of the shot's own loupe position.
    virtual void lockInspection(const platform::Uuid& shotID) = 0;
};

class WorkspaceInterfaceSeam {
public:
    virtual ~WorkspaceInterfaceSeam() = default;
    virtual bool simpleInterface() const = 0;
    // Switches between the simple and the detailed interface and keeps the choice for the next start.
    virtual void setSimpleInterface(bool on) = 0;
    virtual bool showsShortcutHints() const = 0;
    // Shows or hides every key hint at once and keeps the choice for the next start.
    virtual void setShowsShortcutHints(bool on) = 0;
};

class WorkspaceWindowSeam {
public:
    virtual ~WorkspaceWindowSeam() = default;
    virtual void showSettings() = 0;
    // The displays other than the main window's, by name, in the system's order.
    virtual std::vector<std::string> availableScreens() const = 0;
    virtual void showLoupeOnScreen(std::size_t index) = 0;
    virtual void stopLoupeDisplay() = 0;
};

// The features above, as the workspace's models take them. Each must outlive the models.
struct WorkspaceSeams {
    WorkspaceDisplaySeam& display;
    WorkspaceWorkflowSeam& workflow;
    WorkspaceInterfaceSeam& interface;
    WorkspaceWindowSeam& window;
};

}  // namespace selvarin
