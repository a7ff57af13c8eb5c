// The workspace's four key monitors, in front of the normal key handling:
// the workflow keys (Return, Escape, Space, the arrows, the digits), the
// focus-mode shortcut (Tab, or Alt+P), select all (Ctrl+A) and the culling
// letters the user chose. They recognise disjoint keys; a key one of them
// took is swallowed, every other key goes on untouched, so that text fields,
// sliders, menus and sheets keep their own keys. Main thread only.
#pragma once

#include "workspace/keys/InputGuard.h"

namespace selvarin {

class StoreCore;
class WorkspaceCommands;

class WorkspaceKeyRouter {
public:
    explicit WorkspaceKeyRouter(StoreCore& core, WorkspaceCommands& commands) : core_(core), commands_(commands) {}

    // Handles one key-down event; true when it was taken (swallow it).
    bool keyDown(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);

private:
    bool workflowKey(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);
    bool focusShortcut(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);
    bool selectAll(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);
    bool cullingLetter(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);

    StoreCore& core_;
    WorkspaceCommands& commands_;
};

}  // namespace selvarin
