// The question a switch to a folder with other records asks, as a sheet
// over the window: the message, both sides (the current work and what the
// chosen folder holds) as selectable plain text, and the two answers, the
// first of which keeps both. Whichever way it closes it answers once;
// closing it without a button keeps the previous place. Main thread only.
#pragma once

#include "store/storage/StorageSwitchDialogs.h"

#include <QDialog>

#include <functional>

namespace selvarin::ui {

class StorageConflictSheet final : public QDialog {
public:
    StorageConflictSheet(const StorageConflictQuestion& question, std::function<void(bool keepBoth)> answered,
                         QWidget* parent = nullptr);
    ~StorageConflictSheet() override;

private:
    void answer(bool keepBoth);

    std::function<void(bool)> answered_;
};

}  // namespace selvarin::ui
