// The Lightroom settings page (LightroomLinkSettingsView.h) in a sheet of its
// own titled "Lightroom連携", scrolling, with a "閉じる" button. Main thread only.
#pragma once

#include <QDialog>

namespace selvarin::lightroom {
class LightroomLink;
}

namespace selvarin::ui {

class LightroomLinkSettingsView;

class LightroomSettingsSheet final : public QDialog {
public:
    LightroomSettingsSheet(lightroom::LightroomLink& link, QWidget* parent);
    LightroomLinkSettingsView& page() const noexcept { return *page_; }

private:
    LightroomLinkSettingsView* page_ = nullptr;
};

}  // namespace selvarin::ui
