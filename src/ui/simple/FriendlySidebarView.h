// The simple interface's sidebar drawn from its model: header, project menu,
// welcome or progress with the resume button, decision counts, search,
// section title with the filter menu, the candidate group list (selection
// bound to the store, the current row centred, a context menu that restarts
// the culling) and the export. refresh() redraws it. Main thread only.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace selvarin {
class FriendlySidebarModel;
class SimpleWorkspaceContext;
struct FriendlySidebarSlices;
struct FriendlySidebarContent;
struct FriendlyGroupRow;
}  // namespace selvarin

namespace selvarin::ui {

class GroupRowPictures;
class InspectionBatchSidebarView;

class FriendlySidebarView final : public QWidget {
    Q_OBJECT
public:
    // The slices of `store` and `context` must outlive the view.
    FriendlySidebarView(const FriendlySidebarSlices& store, SimpleWorkspaceContext& context, QWidget* parent = nullptr);
    ~FriendlySidebarView() override;
    void refresh();
    FriendlySidebarModel& model() { return *model_; }
    QListWidget* groupList() const { return list_; }
    const GroupRowPictures& rowPictures() const { return *pictures_; }
    QMenu* projectMenu() const { return projectMenu_; }
    // The inspection session's sidebar, shown in the group list's place while
    // the inspection mode is on; the sidebar takes it over.
    void setInspectionView(InspectionBatchSidebarView* view);
    InspectionBatchSidebarView* inspectionView() const { return inspectionView_; }
    // The context menu of the row of `row`, as a right click opens it; none in the single-shot check.
    std::unique_ptr<QMenu> rowMenu(int row);

private:
    void rebuildRows(const FriendlySidebarContent& content);

    std::unique_ptr<FriendlySidebarModel> model_;
    QToolButton* project_ = nullptr;
    QMenu* projectMenu_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* ratio_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* kept_ = nullptr;
    QPushButton* rejected_ = nullptr;
    QPushButton* unreviewed_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* section_ = nullptr;
    QToolButton* filter_ = nullptr;
    QMenu* filterMenu_ = nullptr;
    QStackedWidget* listRegion_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* exportNote_ = nullptr;
    GroupRowPictures* pictures_ = nullptr;  // the list's child
    InspectionBatchSidebarView* inspectionView_ = nullptr;
    std::vector<FriendlyGroupRow> shownRows_;  // the rows the list's items show
    QString shownTheme_;
    bool syncing_ = false;
    QString followed_;
};

}  // namespace selvarin::ui
