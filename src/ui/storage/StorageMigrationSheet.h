// The sheet of an offer to bring a project's older records into the
// external data folder: the title, the explanation, the caution, the
// project's name and the two answers, in a column 580 wide. It has no way
// to close but its two buttons. Main thread only.
#pragma once

#include "workspace/sheets/StorageMigrationSheetModel.h"

#include <QDialog>

#include <memory>

namespace selvarin::ui {

class StorageMigrationSheet final : public QDialog {
public:
    StorageMigrationSheet(std::unique_ptr<StorageMigrationSheetModel> model, QWidget* parent = nullptr);
    ~StorageMigrationSheet() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<StorageMigrationSheetModel> model_;
};

}  // namespace selvarin::ui
