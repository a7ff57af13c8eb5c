// The whole application over a fresh home folder, its window shown offscreen:
// the event loop run until a condition holds, sheets closed, and screenshots
// of the window or of the sheet up now saved (into $SELVARIN_SCREENSHOT_DIR,
// else a temporary folder; the file is printed).
#pragma once

#include "app/SelvarinApp.h"
#include "platform/Folders.h"
#include "store/AppStore.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/RootView.h"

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
    AppWindowRig() : AppWindowRig(std::nullopt) {}
    // The application over the home folder of an earlier run (which must
    // outlive the rig), as after quitting and starting again; none: a fresh one.
    explicit AppWindowRig(const std::optional<std::filesystem::path>& reusedHome)
        : folders(platform::Folders::under(reusedHome.value_or(home.path()))), app(argc, argv, folders) {
        app.window().show();
        pump();
        waitForLaunch();
    }
    // Over the home folder `homeFolder`, which the caller keeps (to open the same home twice).
    explicit AppWindowRig(const std::filesystem::path& homeFolder)
        : folders(platform::Folders::under(homeFolder)), app(argc, argv, folders) {
        app.window().show();
        pump();
        waitForLaunch();
    }
    virtual ~AppWindowRig() = default;

    // Runs the event loop until `done` (at most about `limitMs`).
    bool settle(const std::function<bool()>& done, qint64 limitMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > limitMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        pump();
        return true;
    }
    // The reopening of the last project at launch has ended (with the open it
    // started), so that a test drives a window that no longer changes by itself.
    void waitForLaunch() {
        (void)settle([this] { return !store().startupRestorePending() && !store().opening().isOpeningProject; });
    }
    void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void closeSheets() {
        if (QDialog* sheet = root().presentedSheet()) sheet->reject();
        pump();
    }

    ui::MainWindow& window() { return app.window(); }
    ui::RootView& root() { return app.window().root(); }
    AppStore& store() { return app.store(); }

    // Saves the window as `name`.png.
    void screenshot(const std::string& name) {
        pump();
        save(window().grab().toImage(), name);
    }
    // Saves the sheet up now as `name`.png.
    void sheetScreenshot(const std::string& name) {
        pump();
        QDialog* sheet = root().presentedSheet();
        ASSERT_NE(sheet, nullptr);
        save(sheet->grab().toImage(), name);
    }
    // Saves `image` (of a single widget, say) as `file`.png beside the screenshots.
    void save(const QImage& image, const std::string& file) {
        ASSERT_FALSE(image.isNull());
        std::filesystem::path folder;
        if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
            folder = dir;
            std::filesystem::create_directories(folder);
        } else {
            if (!scratch_) scratch_.emplace();
            folder = scratch_->path();
        }
        const std::filesystem::path path = folder / (file + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        std::cout << "screenshot: " << path << "\n";
    }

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
