/*
 * Collects repaint requests from many sources into one queued pass. The pass takes the view of
 * each visible canvas, hands them all to the model together and repaints the canvases whose key
 * the model reports or which were marked dirty.
 */
#include "ui/canvas/WorkspaceCanvases.h"

#include "store/display/LoupeDisplay.h"
#include "store/images/ImageWork.h"
#include "ui/canvas/PhotoCanvasWidget.h"

#include <QMetaObject>
#include <QRegion>

#include <algorithm>

namespace selvarin::ui {

WorkspaceCanvases::WorkspaceCanvases(CanvasServices services, QObject* parent)
    : QObject(parent),
      services_(services),
      model_(services.store.core, services.store.navigation, services.store.images, services.store.loupe.liveLoupe(),
             services.store.faceMode, services.store.images.imageCache()) {
    // The live loupe moves at pointer rate without the store's coalesced notification.
    liveSubscription_ = services_.store.loupe.liveLoupe().subscribe([this](const LiveLoupeState&) { schedule(); });
}

WorkspaceCanvases::~WorkspaceCanvases() { services_.store.loupe.liveLoupe().unsubscribe(liveSubscription_); }

void WorkspaceCanvases::add(PhotoCanvasWidget* canvas) {
    // Adding a canvas twice keeps one entry but still marks it for a repaint.
    if (std::find(canvases_.begin(), canvases_.end(), canvas) == canvases_.end()) canvases_.push_back(canvas);
    dirty_.insert(canvas);
    schedule();
}

// Clears both containers, so that a pass already queued no longer reaches the canvas through a
// dangling pointer.
void WorkspaceCanvases::remove(PhotoCanvasWidget* canvas) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), canvas), canvases_.end());
    dirty_.erase(canvas);
}

void WorkspaceCanvases::imagesChanged(PhotoCanvasWidget* canvas) {
    dirty_.insert(canvas);
    schedule();
}

void WorkspaceCanvases::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // Queued rather than called, so further requests before it runs fall under the same flag; Qt
    // drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(this, [this] { pass(); }, Qt::QueuedConnection);
}

std::size_t WorkspaceCanvases::pass() {
    // Cleared before the work, so a request made during the pass queues another one instead of
    // being lost.
    scheduled_ = false;
    ++passes_;
    std::vector<CanvasView> views;
    std::vector<PhotoCanvasWidget*> shown;
    for (PhotoCanvasWidget* canvas : canvases_) {
        if (!canvas->isVisible()) continue;
        canvas->syncExposure();
        views.push_back(canvas->view());
        shown.push_back(canvas);
    }
    const std::vector<CanvasModel::Key> changed = model_.update(views);
    std::size_t repainted = 0;
    outlineRepaints_ = 0;
    for (PhotoCanvasWidget* canvas : shown) {
        const bool planChanged = std::find(changed.begin(), changed.end(), canvas->key()) != changed.end();
        const bool imagesChanged = dirty_.count(canvas) > 0;
        if (!planChanged && !imagesChanged) continue;
        ++repainted;
        // Changed images can affect the whole canvas, so a dirty one skips the outline shortcut;
        // so does one whose outlineDamage() gives none.
        if (outlineRepaint_ && !imagesChanged)
            if (const std::optional<QRegion> damage = canvas->outlineDamage()) {
                if (!damage->isEmpty()) canvas->update(*damage);
                // Counted even when the damage is empty and nothing is repainted.
                ++outlineRepaints_;
                continue;
            }
        canvas->update();
    }
    dirty_.clear();
    return repainted;
}

}  // namespace selvarin::ui
