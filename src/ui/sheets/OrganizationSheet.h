// The confirmation sheet of the folder organisation, drawn from its sheet
// model: the title, the red warning, the summary, the selectable list of
// every move, cancel and the destructive confirm. It only shows and
// forwards: the plan's presence, kept by the root view, decides how long it
// lives. Main thread only.
#pragma once

#include <QDialog>

#include <memory>

namespace selvarin {
class OrganizationSheetModel;
}

namespace selvarin::ui {

class OrganizationSheet final : public QDialog {
    Q_OBJECT
public:
    OrganizationSheet(std::unique_ptr<OrganizationSheetModel> model, QWidget* parent);
    ~OrganizationSheet() override;

    OrganizationSheetModel& model() noexcept { return *model_; }

private:
    std::unique_ptr<OrganizationSheetModel> model_;
};

}  // namespace selvarin::ui
