// The sheet shown in place of a screen the window could not draw because what
// it shows is missing (an internal fault: every screen is built, so this is
// never a screen still to come): the screen's title, a line that says the
// screen could not be shown because of an internal error, and a close
// button. It shows no data and offers no action of the screen. Main thread
// only.
#pragma once

#include <QDialog>

namespace selvarin::ui {

class ScreenFaultSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCannotShow = "内部エラーのため、この画面を表示できませんでした。";
    static constexpr const char* kClose = "閉じる";

    // `title` names the screen; `objectName` is the screen's own sheet name.
    ScreenFaultSheet(const QString& title, const QString& objectName, QWidget* parent);
};

}  // namespace selvarin::ui
