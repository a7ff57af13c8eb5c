// The workspace's neighbouring features as the application has them: the
// simplified interface and the key hints are the window's shell session. The
// window's part (its settings sheet and other displays) needs the toolkit
// and is given by the window. Main thread only.
#pragma once

#include "workspace/comparison/WorkspaceSeams.h"

namespace selvarin {

class ShellSession;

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

// All of the above over the inspection slice and the session, with the window's part given.
class StoreWorkspaceSeams {
public:
    // Every reference must outlive the object.
    StoreWorkspaceSeams(ShellSession& session, WorkspaceWindowSeam& window) : interface_(session), window_(window) {}
    StoreWorkspaceSeams(const StoreWorkspaceSeams&) = delete;
    StoreWorkspaceSeams& operator=(const StoreWorkspaceSeams&) = delete;

    WorkspaceSeams seams() { return WorkspaceSeams{interface_, window_}; }

private:
    SessionWorkspaceInterface interface_;
    WorkspaceWindowSeam& window_;
};

}  // namespace selvarin
