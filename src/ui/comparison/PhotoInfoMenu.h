// The photo information menu of a toolbar ("情報：" and the mode): the item
// that steps to the next information, then the corners the overlay can sit
// in, the current one ticked. Main thread only.
#pragma once

class QMenu;
class QObject;

namespace selvarin {
class DisplaySettings;
class StoreCore;
}  // namespace selvarin

namespace selvarin::ui {

// Fills `menu` anew (as it opens) from the store; `display` must outlive the
// menu; `context` owns the items' connections.
void fillPhotoInfoMenu(QMenu& menu, DisplaySettings& display, const StoreCore& core, QObject* context);

}  // namespace selvarin::ui
