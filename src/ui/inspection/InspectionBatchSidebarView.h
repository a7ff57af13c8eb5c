// The inspection session's sidebar drawn from its model, in place of the group
// list in both interfaces while the inspection mode is on: the progress panel,
// the page's photos as numbered thumbnails (from the photo canvas's shared
// image resources, never decoded here) and the session's pages as a list of
// rows with small thumbnails from the image cache. refresh() redraws from the
// store what changed: the rows keep their widgets and only a row whose content
// changed is drawn again; only the rows in view (and a couple around them)
// have widgets and thumbnails, made as they scroll in and dropped as they
// scroll out; the list moves to the current row only when the current page
// changes to a row out of view, else it stays where the user scrolled it.
// Main thread only.
#pragma once

#include "workspace/inspection/InspectionBatchSidebarModel.h"
#include "imaging/DecodedPreviewCache.h"

#include <QAbstractButton>
#include <QFrame>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;

namespace selvarin {
class SharedImageResource;
class SharedImageResourceStore;
}  // namespace selvarin

namespace selvarin::imaging {
class ImageCache;
}

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

// The small panel of the session's progress.
class InspectionProgressPanel final : public QFrame {
public:
    explicit InspectionProgressPanel(QWidget* parent = nullptr);
    void show(const InspectionProgressPanelContent& content);

private:
    QLabel* title_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* decisions_ = nullptr;
    QLabel* empty_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* completed_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* held_ = nullptr;
};

// One photo of the page: its shared preview scaled to fill, the number badge,
// an accent border on the shot with the loupe. Holds the resource only while shown.
class InspectionPageThumbnail final : public QAbstractButton {
public:
    static constexpr int kHeight = 37;

    // `resources` (none: only the placeholder and the badge) must outlive the thumbnail.
    InspectionPageThumbnail(SharedImageResourceStore* resources, QWidget* parent = nullptr);
    ~InspectionPageThumbnail() override;
    void setCell(const InspectionPageCell& cell);
    const InspectionPageCell& cell() const noexcept { return cell_; }
    const imaging::SharedImage& preview() const noexcept { return preview_; }
    QSize sizeHint() const override { return QSize(40, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void attach();
    void release();

    SharedImageResourceStore* resources_;
    InspectionPageCell cell_;
    std::shared_ptr<SharedImageResource> resource_;
    std::uint64_t listener_ = 0;
    imaging::SharedImage preview_;
};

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
