// The application's single window, object name "main", titled "Selvarin",
// over the central store: its content is the root view, its menu bar the
// menus. It redraws from the store whenever the store's change bridge calls
// storeChanged(), and applies the palette and brightness in effect. It opens
// where and as large as it was at the last quit (WindowGeometryFile).
// Main thread only.
#pragma once

#include "ui/shell/WindowSlices.h"

#include <QMainWindow>

#include <cstdint>

#include <memory>
#include <optional>

namespace selvarin {
class AppServices;
class HelpDesk;
class MainMenuModel;
class MenuCommandSink;
class ShellSession;
struct WindowGeometry;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class DesktopColorScheme;
class MainMenus;
class RootView;
struct WorkspaceViewServices;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `store`, `session`, `services`, `mainQueue` and `commands` (none: the
    // menus' command tokens reach nothing) must outlive the window.
    // `workspace` (none: the review area stays empty) gives the review screen its services.
    MainWindow(const WindowSlices& store, ShellSession& session, AppServices& services,
               platform::MainQueue& mainQueue,
               MenuCommandSink* commands = nullptr,
               const WorkspaceViewServices* workspace = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppServices& services() const noexcept { return services_; }
    const WindowSlices& store() const noexcept { return store_; }
    ShellSession& session() const noexcept { return session_; }
    RootView& root() const noexcept { return *root_; }
    MainMenus& menus() const noexcept { return *menus_; }

    // Plugs the store's help desk into the guide, the help centre and the
    // help menu's support items (none: they refuse); `desk` must outlive the window.
    void setHelpDesk(HelpDesk* desk);
    // The store published `changes`: every view re-reads what it shows.
    void storeChanged(std::uint32_t changes);  // StoreChanges, or the shell session's bit
    // The application ends after its quit check agreed: the window's place
    // and size are kept for the next launch.
    void applicationWillTerminate();
    // The window's place and size now (its normal ones while maximized).
    WindowGeometry currentGeometry() const;
    // Whether the window draws dark now.
    bool drawsDark() const;
    // The desktop's light or dark preference, followed while the window lives.
    DesktopColorScheme& desktopColorScheme() const noexcept { return *desktop_; }

Q_SIGNALS:
    // The user asked to close the window; the application decides whether it quits.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyAppearance();
    // The desktop switched between light and dark: the coordinator sees it
    // (the icon in the system mode) and the window redraws in the colours in effect.
    void desktopSwitched();
    // The place and size kept at the last quit, where they are still usable;
    // none kept (or a damaged file): the default size stays.
    void restoreSavedGeometry();

    WindowSlices store_;
    ShellSession& session_;
    AppServices& services_;
    RootView* root_ = nullptr;
    std::unique_ptr<MainMenuModel> menuModel_;
    MainMenus* menus_ = nullptr;
    // The appearance the coordinator forces (none: the desktop's).
    // 0 follows the desktop, 1 forces light, 2 forces dark.
    int forced_ = 0;
    DesktopColorScheme* desktop_ = nullptr;
};

}  // namespace selvarin::ui
