// The sheet of a screen that another part of the program draws and that is
// not there yet: its title, a line that says so and a close button. It shows
// no data and offers no action of the missing screen, except the sections
// of that screen that are already built, which its owner adds above the
// close button. Main thread only.
#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace selvarin::ui {

class PlaceholderSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kNotYetAvailable = "この画面はまだ用意されていません。";
    static constexpr const char* kClose = "閉じる";
    static constexpr const char* kOthersNotYetAvailable = "この画面のほかの項目はまだ用意されていません。";

    PlaceholderSheet(const QString& title, const QString& objectName, QWidget* parent);

    // Places a finished section of the screen above the close button, in a
    // scrolling column of the sections in the order added; the sheet owns it.
    void addSection(QWidget* section);

private:
    QVBoxLayout* layout_ = nullptr;
    QVBoxLayout* sections_ = nullptr;  // made with the first section
    QLabel* line_ = nullptr;
};

}  // namespace selvarin::ui
