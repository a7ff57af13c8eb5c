// The Lightroom settings page "LightroomLinkSettingsView": the automatic link
// with its interaction-only option, the status panel and the link folder;
// how decisions become flags and stars; the plug-in's first set-up; manual
// hand-over and trouble. A self-contained widget drawn from its model at
// every published change of the store, keeping no state of its own: every
// control goes straight to a Lightroom link operation. The settings sheet
// places it in its "Lightroom" tab; LightroomSettingsSheet shows it in a sheet
// of its own. Main thread only.
#pragma once

#include "lightroom/screens/LightroomLinkSettingsModel.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace selvarin::lightroom {
class LightroomLink;
}

namespace selvarin::ui {

class LightroomSyncStatusPanel;

class LightroomLinkSettingsView final : public QWidget {
public:
    // `link` must outlive the page.
    explicit LightroomLinkSettingsView(lightroom::LightroomLink& link, QWidget* parent = nullptr);
    ~LightroomLinkSettingsView() override;
    void refresh();

private:
    struct StarRow {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QComboBox* picker = nullptr;
        std::int64_t lightroom::LightroomLinkSettings::*field = nullptr;
    };

    lightroom::LightroomLink& link_;
    lightroom::LightroomLinkSettingsModel model_;
    bool refreshing_ = false;
    QCheckBox* autoToggle_ = nullptr;
    QCheckBox* interactionToggle_ = nullptr;
    LightroomSyncStatusPanel* panel_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QLabel* folderPath_ = nullptr;
    QComboBox* mode_ = nullptr;
    std::vector<StarRow> stars_;
    QCheckBox* preserve_ = nullptr;
    QCheckBox* addMissing_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    QPushButton* reflectNow_ = nullptr;
    std::uint64_t observer_ = 0;
};

// The page in a sheet of its own titled "Lightroom連携", scrolling, with a
// "閉じる" button.
class LightroomSettingsSheet final : public QDialog {
public:
    LightroomSettingsSheet(lightroom::LightroomLink& link, QWidget* parent);
    LightroomLinkSettingsView& page() const noexcept { return *page_; }

private:
    LightroomLinkSettingsView* page_ = nullptr;
};

}  // namespace selvarin::ui
