// The help centre's read-only status screen "保存・連携の状態": the save
// line, the records folders with their free space (refreshed off the main
// thread while the screen is shown), the links' state and the ways on to the
// recovery guide and the support items. Every text from outside is shown as
// plain text. Main thread only.
#pragma once

#include "help/HelpDiagnosticsScreen.h"
#include "model/HelpTopic.h"
#include "platform/Uuid.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace selvarin {
class HelpDesk;
}

namespace selvarin::ui {

class LightroomSyncStatusPanel;

// What the status screen reads of the application besides the desk.
struct HelpStatusSources {
    std::function<HelpDiagnosticsState()> state;
    std::function<std::optional<platform::Uuid>()> openProjectID;
    // The Lightroom link's title and detail as the application shows them.
    std::function<std::pair<std::string, std::string>()> lightroom;
    // Makes the Lightroom link's status panel (its counts, hand-over button,
    // note and last confirmation) inside `parent`; none without the link, and
    // the title and detail above stand in for it.
    std::function<LightroomSyncStatusPanel*(QWidget* parent)> lightroomPanel;
};

class HelpDiagnosticsView final : public QWidget {
    Q_OBJECT
public:
    // `desk` must outlive the view; `openGuide` opens a guide in the help centre.
    HelpDiagnosticsView(HelpDesk& desk, HelpStatusSources sources, std::function<void(HelpTopic)> openGuide,
                        QWidget* parent);
    ~HelpDiagnosticsView() override;

    // The store changed: the texts again, and a new check when another project opened.
    void refresh();
    HelpDiagnosticsScreen& screen() noexcept { return screen_; }
    // The Lightroom link's panel; none without the link.
    LightroomSyncStatusPanel* lightroomPanel() const noexcept { return lightroomPanel_; }
    // The timer that draws it again while the screen is shown.
    const QTimer* lightroomRedraw() const noexcept { return lightroomRedraw_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void redrawStorage();

    HelpDesk& desk_;
    HelpStatusSources sources_;
    HelpDiagnosticsScreen screen_;
    QLabel* saveStatus_ = nullptr;
    QLabel* unconfirmed_ = nullptr;
    QLabel* loading_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* checkedAt_ = nullptr;
    QLabel* lightroomTitle_ = nullptr;
    QLabel* lightroomDetail_ = nullptr;
    LightroomSyncStatusPanel* lightroomPanel_ = nullptr;
    // Draws the Lightroom panel again every two seconds while the screen is shown.
    QTimer* lightroomRedraw_ = nullptr;
    QLabel* agentStatus_ = nullptr;
};

}  // namespace selvarin::ui
