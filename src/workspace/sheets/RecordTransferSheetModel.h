// What the window's record-transfer dialogs show, without drawing: an alert
// of the transfers (its texts, its buttons in order with the first one
// continuing, and the scrolling list's figures), an open panel (what it
// chooses and whether it may make folders), the progress indication of the
// running file step. Main thread only.
#pragma once

#include "storage/backup/TransferServices.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class RecordTransfer;
class StoreCore;

struct TransferAlertContent {
    // The scroll view below the texts and the text inside it, in points.
    static constexpr int kScrollWidth = 620;
    static constexpr int kScrollHeight = 240;
    static constexpr int kTextWidth = 600;
    static constexpr int kTextPointSize = 12;

    std::string message;          // bold, first
    std::string informativeText;  // empty: none
    std::optional<std::string> scrollingText;  // selectable, not editable; none: no scroll view
    std::vector<std::string> buttons;  // in order; the first continues and is the default one

    static TransferAlertContent of(const ConfirmationAlert& alert);
    friend bool operator==(const TransferAlertContent&, const TransferAlertContent&) = default;
};

struct TransferPanelContent {
    enum class Chooses { folder, file };

    std::string message;  // the panel's title line
    Chooses chooses = Chooses::folder;
    bool canCreateFolders = false;

    // A panel that may choose files and folders chooses folders: every such
    // panel asks for a backup folder first.
    static TransferPanelContent of(const LocationPanel& panel);
    friend bool operator==(const TransferPanelContent&, const TransferPanelContent&) = default;
};

struct TransferProgressContent {
    bool shown = false;    // a file step of a transfer reports how far it has gone
    std::string title;     // the status text naming the step
    std::string count;     // "<done> / <total>件"; empty while the total is not known
    int done = 0;
    int total = 0;         // 0: the bar runs without an end
    friend bool operator==(const TransferProgressContent&, const TransferProgressContent&) = default;
};

// The indication of `transfer`'s running step, titled by the core's status text.
TransferProgressContent transferProgressOf(const StoreCore& core, const RecordTransfer& transfer);

}  // namespace selvarin
