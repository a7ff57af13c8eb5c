// The support contact item of the help centre: "Selvarinに問い合わせる…",
// enabled only while the contact's address passes the strict https check,
// and its note. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace selvarin {
class HelpDesk;
}

namespace selvarin::ui {

class SupportContactView final : public QWidget {
    Q_OBJECT
public:
    SupportContactView(HelpDesk& desk, QWidget* parent);
    void refresh();

private:
    HelpDesk& desk_;
    QPushButton* open_ = nullptr;
    QLabel* address_ = nullptr;
};

}  // namespace selvarin::ui
