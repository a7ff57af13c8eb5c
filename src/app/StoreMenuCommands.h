// The menus' command tokens handed to the store's command router, the same
// path the workspace's keys take. Main thread only.
#pragma once

#include "store/commands/WorkspaceCommands.h"
#include "workspace/shell/ShellSeams.h"

namespace selvarin::app {

class StoreMenuCommands final : public MenuCommandSink {
public:
    // `store` must outlive the sink.
    explicit StoreMenuCommands(WorkspaceCommands& commands) : commands_(commands) {}
    void workflowMenuCommand(const std::string& token) override { commands_.workflowMenuCommand(token); }

private:
    WorkspaceCommands& commands_;
};

}  // namespace selvarin::app
