// What one evidence load of the face review holds (an eye crop, a whole
// photo): the pixels fitted into the view's frame, letterboxed and never cut;
// the failure text in orange; a busy indicator while loading. It loads
// nothing itself: the sheet keeps the loads. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

class QProgressBar;

namespace selvarin {
class FaceEvidenceLoad;
}

namespace selvarin::ui {

class FaceEvidenceView final : public QWidget {
public:
    // Gives the view its load, asked once the view is first drawn (so that a
    // view never brought into sight starts none); the load must outlive the view.
    using Obtain = std::function<const FaceEvidenceLoad&()>;
    FaceEvidenceView(Obtain obtain, QWidget* parent = nullptr);
    // The load changed: repaint, the busy indicator shown while it loads.
    void refresh();
    // Null until the view was first drawn.
    const FaceEvidenceLoad* load() const noexcept { return load_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Obtain obtain_;
    const FaceEvidenceLoad* load_ = nullptr;
    QProgressBar* busy_ = nullptr;
};

}  // namespace selvarin::ui
