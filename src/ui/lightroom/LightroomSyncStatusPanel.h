// The Lightroom link's detailed status block "lightroom.syncDetails": the
// judgement with its symbol, the judgement's detail (selectable), the open
// project's counts, the explicit hand-over button, the note on what the
// automatic link does and the last confirmation block. Drawn from its model
// at every published change of the store; keeps no state. Main thread only.
#pragma once

#include "lightroom/screens/LightroomSyncStatusPanelModel.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace selvarin::lightroom {
class LightroomLink;
}

namespace selvarin::ui {

class LightroomSyncStatusPanel final : public QWidget {
public:
    // `link` must outlive the panel.
    explicit LightroomSyncStatusPanel(lightroom::LightroomLink& link, QWidget* parent = nullptr);
    ~LightroomSyncStatusPanel() override;
    void refresh();

private:
    lightroom::LightroomLink& link_;
    lightroom::LightroomSyncStatusPanelModel model_;
    bool buttonIncludesUnregistered_ = false;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* counts_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* block_ = nullptr;
    QLabel* blockTitle_ = nullptr;
    QLabel* blockCounts_ = nullptr;
    QLabel* blockTime_ = nullptr;
    QLabel* blockCatalog_ = nullptr;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
