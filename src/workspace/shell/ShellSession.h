// The window's own published state beside the central store: the appearance
// choices with their coordinator, the interface variant and the key guide.
// The focus view, the help centre's topic and the flags that open the
// window's sheets are the store's (its command router guards on them); the
// session's setters for them write the store. Like the store it tells its
// observers once per main-loop turn in which something changed, and the
// store's change bridge carries that to the views with the store's own
// changes. The appearance choices are read from the user preferences when it
// is built and written back at every change. Main thread only.
#pragma once

#include "model/HelpTopic.h"
#include "model/SelvarinTheme.h"
#include "platform/MainQueue.h"
#include "platform/PreferenceStore.h"
#include "workspace/shell/SelvarinAppearanceCoordinator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace selvarin {

class KeepCopyControls;
class StoreCore;
class WorkspaceCommands;

inline constexpr const char* kSimpleInterfacePreferenceKey = "Selvarin.simpleInterface";
inline constexpr const char* kInlineShortcutHintsPreferenceKey = "Selvarin.inlineShortcutHints.v1";

struct ShellState {
    SelvarinTheme uiTheme = SelvarinTheme::apricot;                  // "Selvarin.appearance.palette.v1"
    SelvarinAppearance appearanceMode = SelvarinAppearance::system;  // "Selvarin.appearance.brightness.v1"
    // The simple interface; "Selvarin.simpleInterface", on when absent:
    // a fresh computer starts in the simple interface.
    bool simpleInterface = true;
    bool showsShortcutHints = true;  // "Selvarin.inlineShortcutHints.v1", on when absent

    friend bool operator==(const ShellState&, const ShellState&) = default;
};

class ShellSession {
public:
    // The bit an observer is told with; beside the store's change bits.
    static constexpr std::uint32_t kChanged = 1u << 31;
    using Observer = std::function<void(std::uint32_t)>;

    // `store`, `defaults` (none: nothing is read or stored) and `mainQueue` must outlive the session.
    ShellSession(StoreCore& core, WorkspaceCommands& commands, KeepCopyControls& fileOperations,
                 platform::PreferenceStore* defaults, platform::MainQueue& mainQueue);
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    const ShellState& state() const noexcept { return state_; }
    SelvarinAppearanceCoordinator& appearanceCoordinator() noexcept { return coordinator_; }

    std::uint64_t subscribe(Observer observer);
    void unsubscribe(std::uint64_t id);

    // Stores the mode's raw value, publishes it and refreshes the coordinator.
    void setAppearanceMode(SelvarinAppearance mode);
    // Stores the palette's raw value and publishes it; brightness and icon stay.
    void setUITheme(SelvarinTheme theme);
    // Publishes the interface variant and stores it under "Selvarin.simpleInterface".
    void setSimpleInterface(bool on);
    // Publishes the key guide and stores it under "Selvarin.inlineShortcutHints.v1".
    void setShowsShortcutHints(bool on);
    // The store's flags, written there.
    void setFocusMode(bool on);
    // Nothing without an open project or while the finish check shows.
    void toggleFocusMode();
    void setShowingSettings(bool on);
    void setShowingHelpCenter(bool on);
    void setHelpInitialTopic(HelpTopic topic);
    void setShowingLightroomSettings(bool on);
    void setShowingOperationRecovery(bool on);

    // The application is ending after its quit check agreed: during a
    // single-shot check, drops the pending draft save and keeps the inspection
    // positions in this computer's workflow, saved with the view position.
    // Starts no image work and refreshes nothing on screen. Touches the disk.
    void keepInspectionPositionsAtTermination();

private:
    template <class Field, class Value>
    void assign(Field& field, Value value) {
        if (field == value) return;
        field = std::move(value);
        markChanged();
    }
    void markChanged();

    StoreCore& core_;
    WorkspaceCommands& commands_;
    KeepCopyControls& fileOperations_;
    platform::PreferenceStore* defaults_;
    platform::MainQueue& mainQueue_;
    ShellState state_;
    SelvarinAppearanceCoordinator coordinator_;
    bool pending_ = false;
    std::vector<std::pair<std::uint64_t, Observer>> observers_;
    std::uint64_t nextObserver_ = 1;
    // Posted work holds this weakly and does nothing once the session is gone.
    std::shared_ptr<ShellSession*> alive_;
};

}  // namespace selvarin
