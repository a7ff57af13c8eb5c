// The overview lightbox: one photo of the board shown large over it, with
// its name, group, decision and position, a large preview first and then the
// full-resolution image, and what is shown in its footer. ← and → (and the
// two arrow buttons) step through the board's rows, Esc, the close button or
// a click on the dark margin closes it. While it exists it watches the
// application's key presses and takes exactly those three keys, only while
// its window is the active one, no modal window is up and no modifier is
// held. It never changes a decision. Main thread only.
#pragma once

#include "workspace/board/OverviewBoardModel.h"
#include "workspace/board/OverviewImageLoader.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace selvarin::ui {

class OverviewLightboxPhoto;

class OverviewLightboxView final : public QWidget {
public:
    OverviewLightboxView(OverviewBoardModel& model, OverviewImageLoader::Services services, QWidget* parent);
    ~OverviewLightboxView() override;

    // The selection or the rows may have changed: a new request is loaded.
    void refresh();
    const OverviewImageLoader& loader() const noexcept { return *loader_; }
    QWidget* panel() const noexcept { return panel_; }
    // The progress mark of the photo area turns while no image is shown.
    bool spinnerTurning() const;
    // Which spoke of the turning mark leads now.
    int spinnerStep() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    OverviewBoardModel& model_;
    std::unique_ptr<OverviewImageLoader> loader_;
    std::optional<OverviewImageRequest> request_;
    QWidget* panel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* message_ = nullptr;
    OverviewLightboxPhoto* photo_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace selvarin::ui
