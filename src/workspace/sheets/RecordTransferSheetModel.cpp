/*
 * Converts the transfers' alert and panel requests, and the progress of a running step, into plain
 * values for the dialogs. Each function copies what it needs, and nothing is kept between calls.
 */
#include "workspace/sheets/RecordTransferSheetModel.h"

#include "store/core/StoreCore.h"
#include "store/transfer/RecordTransfer.h"

#include <algorithm>
#include <climits>

namespace selvarin {

TransferAlertContent TransferAlertContent::of(const ConfirmationAlert& alert) {
    TransferAlertContent content;
    content.message = alert.message;
    content.informativeText = alert.informativeText;
    content.scrollingText = alert.scrollingText;
    // Confirm must stay first, since the first button is the one that continues.
    content.buttons = {alert.confirmButton, alert.cancelButton};
    return content;
}

TransferPanelContent TransferPanelContent::of(const LocationPanel& panel) {
    TransferPanelContent content;
    content.message = panel.message;
    // File is chosen only when files are allowed and folders are not; a panel allowing neither
    // also falls back to folder.
    content.chooses = panel.chooseFolders || !panel.chooseFiles ? Chooses::folder : Chooses::file;
    content.canCreateFolders = panel.canCreateFolders;
    return content;
}

namespace {

int clamped(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

}  // namespace

TransferProgressContent transferProgressOf(const StoreCore& core, const RecordTransfer& transfer) {
    TransferProgressContent content;
    const auto& progress = transfer.state().progress;
    if (!progress || !core.isFileOperationRunning()) return content;
    content.shown = true;
    content.title = core.save().activity;
    if (progress->total > 0) {
        content.total = clamped(progress->total);
        // Capped so the count never passes its end: 12 of 10 shows "10 / 10件".
        content.done = std::min(clamped(progress->done), content.total);
        content.count = std::to_string(content.done) + " / " + std::to_string(content.total) + "件";
    }
    return content;
}

}  // namespace selvarin
