// One photo of the inspection page in its sidebar, from the photo canvas's
// shared image resources (never decoded here): its preview scaled to fill,
// the number badge, an accent border on the shot with the loupe. Main thread only.
#pragma once

#include "workspace/inspection/InspectionBatchSidebarModel.h"
#include "imaging/DecodedPreviewCache.h"

#include <QAbstractButton>

#include <cstdint>
#include <memory>

namespace selvarin {
class SharedImageResource;
class SharedImageResourceStore;
}  // namespace selvarin

namespace selvarin::ui {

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

}  // namespace selvarin::ui
