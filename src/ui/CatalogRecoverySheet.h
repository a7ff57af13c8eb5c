// The confirmation sheet of a saved-record recovery candidate, drawn from its
// sheet model: title, the candidate's note, the photo folder and the chosen
// file (both selectable), the caution, and the two buttons. Fixed to one
// offer for its life. Main thread only.
#pragma once

#include <QDialog>

#include <memory>

namespace selvarin {
class CatalogRecoverySheetModel;
}

namespace selvarin::ui {

class CatalogRecoverySheet final : public QDialog {
    Q_OBJECT
public:
    CatalogRecoverySheet(std::unique_ptr<CatalogRecoverySheetModel> model, QWidget* parent);
    ~CatalogRecoverySheet() override;

private:
    std::unique_ptr<CatalogRecoverySheetModel> model_;
};

}  // namespace selvarin::ui
