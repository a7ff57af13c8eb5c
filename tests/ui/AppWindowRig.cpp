/*
 * Drives the application by running the Qt event loop from the test's own calls. Each constructor
 * shows the window and then blocks in settle until the launch work ends. The later actions call
 * the store or send events directly, then pump so that queued work is handled before the test
 * looks.
 */
#include "ui/AppWindowRig.h"

#include "support/Screenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

namespace selvarin::testing {

AppWindowRig::AppWindowRig() : AppWindowRig(std::nullopt) {}

// home is declared before folders and app, so its path is ready here; it is created even when
// reusedHome replaces it.
AppWindowRig::AppWindowRig(const std::optional<std::filesystem::path>& reusedHome)
    : folders(platform::Folders::under(reusedHome.value_or(home.path()))), app(argc, argv, folders) {
    app.window().show();
    pump();
    waitForLaunch();
}

AppWindowRig::AppWindowRig(const std::filesystem::path& homeFolder)
    : folders(platform::Folders::under(homeFolder)), app(argc, argv, folders) {
    app.window().show();
    pump();
    waitForLaunch();
}

AppWindowRig::~AppWindowRig() = default;

bool AppWindowRig::settle(const std::function<bool()>& done, qint64 limitMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    pump();
    return true;
}

void AppWindowRig::waitForLaunch() {
    (void)settle([this] { return !store().opening().startupRestorePending()
                         && !store().core().openRequest().isOpeningProject; });
}

void AppWindowRig::type(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    // The receiver is chosen once, so the release reaches the same widget even if the press moves
    // the focus.
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &window();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &release);
    pump();
}

void AppWindowRig::pump() {
    // Handling one event can post another, so several passes let short chains finish.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void AppWindowRig::closeSheets() {
    if (QDialog* sheet = root().presentedSheet()) sheet->reject();
    pump();
}

void AppWindowRig::openForReview(const std::filesystem::path& folder) {
    closeSheets();
    store().opening().openChosenFolder(folder);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(settle([&] { return store().core().project().has_value()
                              && !store().core().openRequest().isOpeningProject; }));
    closeSheets();
    if (store().opening().state().showingStartBoard) {
        store().opening().setShowingStartBoard(false);
        pump();
    }
}

void AppWindowRig::screenshot(const std::string& name) {
    pump();
    save(window().grab().toImage(), name);
}

void AppWindowRig::sheetScreenshot(const std::string& name) {
    pump();
    QDialog* sheet = root().presentedSheet();
    ASSERT_NE(sheet, nullptr);
    save(sheet->grab().toImage(), name);
}

void AppWindowRig::save(const QImage& image, const std::string& file) { saveScreenshot(image, file, scratch_); }

}  // namespace selvarin::testing
