// The help centre's release information page "このアプリと更新": the
// version and channel lines, the release's status, the update button where
// the channel offers one, what to do before updating, and the support
// contact item. Main thread only.
#pragma once

#include "help/ReleaseInformation.h"

#include <QWidget>

class QPushButton;

namespace selvarin {
class HelpDesk;
}

namespace selvarin::ui {

class SupportContactView;

class ReleaseInformationView final : public QWidget {
    Q_OBJECT
public:
    // The information is read from the installed release information now, for the channel the program was built for.
    ReleaseInformationView(HelpDesk& desk, QWidget* parent);
    void refresh();
    const ReleaseInformation& information() const noexcept { return information_; }

private:
    HelpDesk& desk_;
    ReleaseInformation information_;
    QPushButton* update_ = nullptr;
    SupportContactView* contact_ = nullptr;
};

}  // namespace selvarin::ui
