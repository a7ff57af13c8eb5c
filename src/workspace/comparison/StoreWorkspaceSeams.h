// The workspace's neighbouring features as the application has them: the
// display controls and the comparison workflow are the store's operations,
// the simplified interface and the key hints are the window's shell session.
// The window's part (its settings sheet and other displays) needs the toolkit
// and is given by the window. Main thread only.
#pragma once

#include "workspace/loupe/LoupeSeams.h"
#include "workspace/comparison/WorkspaceSeams.h"

namespace selvarin {

class DisplaySettings;
class FaceMode;
class InspectionReview;
class ShellSession;
class WorkspaceCommands;

class StoreWorkspaceDisplay final : public WorkspaceDisplaySeam {
public:
    StoreWorkspaceDisplay(DisplaySettings& display, WorkspaceCommands& commands)
        : display_(display), commands_(commands) {}
    std::set<platform::Uuid> displayRotationSelection() const override;
    std::vector<platform::Uuid> displayRotationTargets(const platform::Uuid& assetID) const override;
    void rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise) override;
    PhotoInfoOverlayMode photoInfoOverlayMode() const override;
    void cyclePhotoInfoOverlay() override;
    void setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) override;
    double displayedExposure() const override;
    void commitExposure(double value) override;
    void setExposureAppliesToAllGroups(bool on) override;
    std::string cullingShortcutHint(CullingShortcutAction action) const override;
    FocusModeShortcut focusShortcut() const override;

private:
    DisplaySettings& display_;
    WorkspaceCommands& commands_;
};

// The focus view is the store's flag, the one the key router, the menus and
// the window all read.
class StoreWorkspaceWorkflow final : public WorkspaceWorkflowSeam {
public:
    explicit StoreWorkspaceWorkflow(WorkspaceCommands& commands) : commands_(commands) {}
    bool focusMode() const override;
    void toggleFocusMode() override;
    void workflowCommand(const std::string& token) override;
    void lockInspection(const platform::Uuid& shotID) override;

private:
    WorkspaceCommands& commands_;
};

// Face mode's loupe point: the store's eye point of the photo, moved with the loupe.
class StoreLoupeFaceMode final : public LoupeFaceModeSeam {
public:
    explicit StoreLoupeFaceMode(const FaceMode& faceMode) : faceMode_(faceMode) {}
    std::optional<NormalizedPoint> eyeDisplayPoint(const platform::Uuid& assetID) const override;

private:
    const FaceMode& faceMode_;
};

// The inspection loupe's shot: the inspection slice's.
class StoreLoupeInspection final : public LoupeInspectionSeam {
public:
    explicit StoreLoupeInspection(const InspectionReview& inspection) : inspection_(inspection) {}
    std::optional<platform::Uuid> inspectionLoupeShotID() const override;

private:
    const InspectionReview& inspection_;
};

class SessionWorkspaceInterface final : public WorkspaceInterfaceSeam {
public:
    explicit SessionWorkspaceInterface(ShellSession& session) : session_(session) {}
    bool simpleInterface() const override;
    void setSimpleInterface(bool on) override;
    bool showsShortcutHints() const override;
    void setShowsShortcutHints(bool on) override;

private:
    ShellSession& session_;
};

// All of the above over the store's slices and the session, with the window's part given.
class StoreWorkspaceSeams {
public:
    // Every reference must outlive the object.
    StoreWorkspaceSeams(DisplaySettings& display, WorkspaceCommands& commands, ShellSession& session,
                        WorkspaceWindowSeam& window)
        : display_(display, commands), workflow_(commands), interface_(session), window_(window) {}
    StoreWorkspaceSeams(const StoreWorkspaceSeams&) = delete;
    StoreWorkspaceSeams& operator=(const StoreWorkspaceSeams&) = delete;

    WorkspaceSeams seams() { return WorkspaceSeams{display_, workflow_, interface_, window_}; }

private:
    StoreWorkspaceDisplay display_;
    StoreWorkspaceWorkflow workflow_;
    SessionWorkspaceInterface interface_;
    WorkspaceWindowSeam& window_;
};

}  // namespace selvarin
