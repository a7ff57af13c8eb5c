// The window's side of the switch of the data folder: the folder panel (a
// folder only, new folders allowed, with the panel's message and the
// confirming button's text) and the conflict question as a sheet over the
// main window (application-modal without one). Main thread only.
#pragma once

#include "store/storage/StorageSwitchDialogs.h"

#include <QPointer>
#include <QWidget>

namespace selvarin::ui {

class StorageSwitchWindowDialogs final : public StorageSwitchDialogs {
public:
    // The window the sheet is shown over; none: the question is application-modal.
    void setWindow(QWidget* window) { window_ = window; }

    void chooseDataFolder(const DataFolderPanel& panel,
                          std::function<void(std::optional<std::filesystem::path>)> chosen) override;
    void askStorageConflict(const StorageConflictQuestion& question, std::function<void(bool)> answered) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace selvarin::ui
