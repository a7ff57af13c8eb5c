// The whole application over a fresh home folder, its window shown offscreen:
// the event loop run until a condition holds, sheets closed, and screenshots
// of the window or of the sheet up now saved (into $SELVARIN_SCREENSHOT_DIR,
// else a temporary folder; the file is printed).
#pragma once

#include "app/SelvarinApp.h"
#include "platform/Folders.h"
#include "store/AppStore.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace selvarin::testing {

class AppWindowRig {
public:
    AppWindowRig();
    // The application over the home folder of an earlier run (which must
    // outlive the rig), as after quitting and starting again; none: a fresh one.
    explicit AppWindowRig(const std::optional<std::filesystem::path>& reusedHome);
    // Over the home folder `homeFolder`, which the caller keeps (to open the same home twice).
    explicit AppWindowRig(const std::filesystem::path& homeFolder);
    virtual ~AppWindowRig();

    // Only a hang reaches it: a test waits for what it needs to happen, never
    // for a time, however loaded the machine is.
    static constexpr qint64 kHangGuardMs = 10 * 60 * 1000;

    // Runs the event loop until `done` holds; false only when the hang guard
    // (`limitMs`) ran out first.
    bool settle(const std::function<bool()>& done, qint64 limitMs = kHangGuardMs);
    // The reopening of the last project at launch has ended (with the open it
    // started), so that a test drives a window that no longer changes by itself.
    void waitForLaunch();
    void pump();
    // A key pressed and released as the window system delivers it: to the
    // widget with the keyboard, else the window; then the loop run once.
    void type(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void closeSheets();
    // Opens `folder` as the user's chosen folder and waits until it can be
    // reviewed: the open ended, its sheets and the start board closed.
    void openForReview(const std::filesystem::path& folder);

    ui::MainWindow& window() { return app.window(); }
    ui::RootView& root() { return app.window().root(); }
    AppStore& store() { return app.store(); }

    // Saves the window as `name`.png.
    void screenshot(const std::string& name);
    // Saves the sheet up now as `name`.png.
    void sheetScreenshot(const std::string& name);
    // Saves `image` (of a single widget, say) as `file`.png beside the screenshots.
    void save(const QImage& image, const std::string& file);

    TempFolder home;
    TempFolder photos;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp app;

private:
    std::optional<TempFolder> scratch_;
};

}  // namespace selvarin::testing
