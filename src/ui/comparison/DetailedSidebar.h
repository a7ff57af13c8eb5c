// The left column of the review screen: the detailed sidebar drawn from
// the sidebar model (product header, open and help buttons, recent projects,
// the project's sessions, progress, filters, group list and finishing
// buttons). refresh() redraws from the store; the group list keeps its rows
// while they are unchanged, so a selection in progress is not disturbed.
// Every group has its list item, but a row is drawn (and its thumbnail asked
// for) only once it comes into view, so a long list redraws in a few rows'
// time. Main thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace selvarin {
class ImageWork;
class ReviewNavigation;
class DetailedSidebarModel;
struct SidebarContent;
struct SidebarGroupListRow;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
class Uuid;
}

namespace selvarin::ui {

class InspectionBatchSidebarView;

class DetailedSidebar final : public QWidget {
    Q_OBJECT
public:
    // `model`, `store` and `mainQueue` must outlive the view; `showGuide` opens the getting-started guide.
    DetailedSidebar(DetailedSidebarModel& model, ReviewNavigation& navigation, ImageWork& images,
                    platform::MainQueue& mainQueue,
                    std::function<void()> showGuide, QWidget* parent = nullptr);
    ~DetailedSidebar() override;

    static constexpr int kRowHeight = 44;

    void refresh();
    // The group list, while the duplicate session shows one.
    QListWidget* groupList() const { return list_; }
    // The inspection session's sidebar, shown in the group list's place while
    // the inspection mode is on; the sidebar takes it over.
    void setInspectionView(InspectionBatchSidebarView* view);
    InspectionBatchSidebarView* inspectionView() const { return inspectionView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const SidebarContent& content);
    // Shows `content` on the widgets drawn for the last one when only the
    // counts and the group rows (the same groups in the same order) changed,
    // drawing again only the changed rows; false (nothing changed) otherwise.
    bool updateInPlace(SidebarContent& content);
    // Draws the rows of the group list in view (and a few either side) that
    // are not drawn yet, and lets the drawn rows far out of view go.
    void attachVisibleRows();
    void syncSelection();
    void scrollToCurrent();

    DetailedSidebarModel& model_;
    ReviewNavigation& navigation_;
    ImageWork& images_;
    platform::MainQueue& mainQueue_;
    std::function<void()> showGuide_;
    std::unique_ptr<SidebarContent> shown_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QListWidget* list_ = nullptr;
    InspectionBatchSidebarView* inspectionView_ = nullptr;  // a child of the content while shown, else of this
    std::vector<SidebarGroupListRow> rows_;  // the group list's rows, by item
    std::set<int> drawnRows_;                // the items that have their drawn row
    bool syncing_ = false;
    // The store's group selection the list's items were last set to; none
    // once anything else (the user, a new list) changed the list's selection.
    std::unique_ptr<std::set<platform::Uuid>> syncedSelection_;
    bool recentsOpen_ = false;
    QString lastCurrent_;  // the current group's ID the selection last followed
    QString shownColors_;  // the palette and brightness the content was drawn in
};

}  // namespace selvarin::ui
