// What the comparison workspace's models ask of the features beside them, one
// small interface per owning feature: the simplified interface (its switch
// and the key hints) and the window (the settings sheet, the second display).
// The display controls, the comparison workflow and the inspection are the
// store's slices, which the models call themselves. The models never answer
// for these features themselves. Main thread only.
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
    WorkspaceInterfaceSeam& interface;
    WorkspaceWindowSeam& window;
};

}  // namespace selvarin
