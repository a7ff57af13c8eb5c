// The confirmation sheet of a saved-record recovery candidate, drawn from its
// sheet model: title, the candidate's note, the photo folder and the chosen
// file (both selectable), the caution, the two buttons and the recovery
// command to choose another candidate. Escape does not close it (it has no
// cancel). Fixed to one offer for its life. Main thread only.
#pragma once

#include <QDialog>

#include <memory>

class QKeyEvent;

namespace selvarin {
class CatalogRecoverySheetModel;
}

namespace selvarin::ui {

class CatalogRecoverySheet final : public QDialog {
    Q_OBJECT
public:
    CatalogRecoverySheet(std::unique_ptr<CatalogRecoverySheetModel> model, QWidget* parent);
    ~CatalogRecoverySheet() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<CatalogRecoverySheetModel> model_;
};

}  // namespace selvarin::ui
