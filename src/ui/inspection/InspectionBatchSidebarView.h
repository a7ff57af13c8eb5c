// The inspection session's sidebar drawn from its model, in place of the group
// list in both interfaces while the inspection mode is on: the progress panel
// (InspectionProgressPanel.h), the page's photos as numbered thumbnails
// (InspectionPageThumbnail.h) and the session's pages as a list of
// rows with small thumbnails from the image cache. refresh() redraws from the
// store what changed: the rows keep their widgets and only a row whose content
// changed is drawn again; only the rows in view (and a couple around them)
// have widgets and thumbnails, made as they scroll in and dropped as they
// scroll out; the list moves to the current row only when the current page
// changes to a row out of view, else it stays where the user scrolled it.
// Main thread only.
#pragma once

#include "workspace/inspection/InspectionBatchSidebarModel.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QListWidget;
class QListWidgetItem;

namespace selvarin {
class SharedImageResourceStore;
}

namespace selvarin::imaging {
class ImageCache;
}

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class InspectionPageThumbnail;
class InspectionProgressPanel;

class InspectionBatchSidebarView final : public QWidget {
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kRowsAround = 2;  // rows above and below the view that keep their widgets

    // `model`, `cache`, `mainQueue` and `resources` (none: the page cells
    // show only their numbers) must outlive the view. `fill`: the list takes
    // the height left (else it is as tall as its rows, up to eight).
    InspectionBatchSidebarView(InspectionBatchSidebarModel& model, imaging::ImageCache& cache,
                               platform::MainQueue& mainQueue, SharedImageResourceStore* resources, bool fill,
                               QWidget* parent = nullptr);
    ~InspectionBatchSidebarView() override;

    void refresh();
    InspectionBatchSidebarModel& model() noexcept { return model_; }
    const std::vector<InspectionPageThumbnail*>& pageCells() const noexcept { return cells_; }
    QListWidget* batchList() const noexcept { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `before`: the rows shown until now, none at the first drawing or after a
    // change of theme. True when the same pages stay listed (their items kept).
    bool showRows(const std::vector<InspectionBatchRow>* before, const std::vector<InspectionBatchRow>& rows);
    void showItem(QListWidgetItem& item, const InspectionBatchRow& row);
    // The rows that are to have widgets now (first > last: none).
    std::pair<int, int> rowsInView() const;
    void makeRowsInView();
    // `relisted`: the list's items were made again, so the current row is brought to the middle in any case.
    void scrollToCurrent(bool relisted);

    InspectionBatchSidebarModel& model_;
    imaging::ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    SharedImageResourceStore* resources_;
    bool fill_;
    std::optional<InspectionBatchSidebarContent> shown_;
    QString shownTheme_;  // the palette and brightness the rows were drawn in
    InspectionProgressPanel* panel_ = nullptr;
    QWidget* page_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<InspectionPageThumbnail*> cells_;
    QListWidget* list_ = nullptr;
    std::vector<QWidget*> rowWidgets_;  // by row; none for a row out of view
};

}  // namespace selvarin::ui
