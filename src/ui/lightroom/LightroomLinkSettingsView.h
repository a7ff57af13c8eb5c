// The Lightroom settings page "LightroomLinkSettingsView": the automatic link
// with its interaction-only option, the status panel and the link folder;
// how decisions become flags and stars; the plug-in's first set-up; manual
// hand-over and trouble. A self-contained widget drawn from its model at
// every published change of the store, keeping no state of its own: every
// control goes straight to a Lightroom link operation. The settings sheet
// places it in its "Lightroom" tab; LightroomSettingsSheet.h shows it in a
// sheet of its own. Main thread only.
#pragma once

#include "lightroom/screens/LightroomLinkSettingsModel.h"
#include "ui/widgets/KeptSheet.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace selvarin::lightroom {
class LightroomLink;
}

namespace selvarin::ui {

class LightroomSyncStatusPanel;

class LightroomLinkSettingsView final : public QWidget, public KeptSheetPart {
public:
    // `link` must outlive the page.
    explicit LightroomLinkSettingsView(lightroom::LightroomLink& link, QWidget* parent = nullptr);
    ~LightroomLinkSettingsView() override;
    void refresh();
    // The settings again, the plug-in and by-hand sections closed as at first.
    void sheetReopened() override;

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
    std::vector<QToolButton*> disclosures_;  // the title buttons of the sections closed at first
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
