// The save health panel drawn from its model: the decisions' save state
// with its symbol and explanation, the unconfirmed-save warning, the view
// position, the staged choices and the Lightroom link, with the recovery
// help and close buttons. refresh() redraws it. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace selvarin {
class SaveHealthPanelModel;
}

namespace selvarin::ui {

class SaveHealthPanelView final : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the view.
    explicit SaveHealthPanelView(SaveHealthPanelModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    SaveHealthPanelModel& model_;
    QLabel* statusIcon_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* unconfirmed_ = nullptr;
    QLabel* viewIcon_ = nullptr;
    QLabel* view_ = nullptr;
    QLabel* choices_ = nullptr;
    QLabel* lightroomIcon_ = nullptr;
    QLabel* lightroom_ = nullptr;
    QLabel* lightroomDetail_ = nullptr;
};

}  // namespace selvarin::ui
