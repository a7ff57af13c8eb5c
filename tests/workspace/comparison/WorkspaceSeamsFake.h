// The workspace's neighbouring features as a test sets them, recording what
// the models asked of them.
#pragma once

#include "workspace/comparison/WorkspaceSeams.h"

#include <map>
#include <utility>

namespace selvarin::testing {

struct FakeWorkspaceSeams final : WorkspaceInterfaceSeam, WorkspaceWindowSeam {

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

    WorkspaceSeams seams() { return WorkspaceSeams{*this, *this}; }
};

}  // namespace selvarin::testing
