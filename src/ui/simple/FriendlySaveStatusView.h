// The simple interface's status bar: the save line with its symbol and
// colour, which opens the save health panel, and the quick indicator of the
// comparison preview preparation with its own panel. refresh() redraws it
// from the store. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

class QPushButton;

namespace selvarin {
class FriendlySaveStatusModel;
class SaveHealthPanelModel;
class SimpleWorkspaceContext;
struct FriendlySaveStatusSlices;
}  // namespace selvarin

namespace selvarin::ui {

class ComparisonPreparationStatusView;
class SaveHealthPanelView;
class SimplePopover;

class FriendlySaveStatusView final : public QWidget {
    Q_OBJECT
public:
    // The slices of `store` and `context` must outlive the view.
    FriendlySaveStatusView(const FriendlySaveStatusSlices& store, SimpleWorkspaceContext& context,
                           QWidget* parent = nullptr);
    ~FriendlySaveStatusView() override;
    void refresh();
    QPushButton* saveIndicator() const { return save_; }
    SaveHealthPanelView* panel() const { return panel_; }

private:
    std::unique_ptr<FriendlySaveStatusModel> model_;
    std::unique_ptr<SaveHealthPanelModel> panelModel_;
    QPushButton* save_ = nullptr;
    QPushButton* preparation_ = nullptr;
    SimplePopover* panelPopover_ = nullptr;
    SaveHealthPanelView* panel_ = nullptr;
    SimplePopover* preparationPopover_ = nullptr;
    ComparisonPreparationStatusView* preparationView_ = nullptr;
    bool preparationOpen_ = false;
};

}  // namespace selvarin::ui
