// The settings' panel of the external keep-copy, without drawing: shown only
// while an external data folder is in use and a project is open, under the
// title "外部出力先への採用コピー", with the run's status line, the last
// completed destination, and either the stop button of the run under way or
// one resume button per unfinished run (disabled, with the reason beside
// it, while any file operation runs or a press would start nothing else:
// a project opening, unconfirmed edits, a screen the plan may not come up
// over). No state of its own. Main thread only.
#pragma once

#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ExternalKeepCopy;
class StoreCore;

struct ExternalCopyResumeButton {
    platform::Uuid journalID;
    std::string label;  // "未完了 12件を同じ出力先で再開…"
    bool enabled = true;
    std::string reason;  // beside a disabled button: why it cannot act now
    friend bool operator==(const ExternalCopyResumeButton&, const ExternalCopyResumeButton&) = default;
};

struct ExternalCopyStatusContent {
    bool visible = false;
    std::optional<std::string> status;    // selectable
    std::optional<std::string> lastPath;  // "最後の完了出力先：…", selectable, caption size
    bool showsCancel = false;             // "採用コピーを中断", while a run is in progress
    std::vector<ExternalCopyResumeButton> resumes;  // otherwise, newest first
    friend bool operator==(const ExternalCopyStatusContent&, const ExternalCopyStatusContent&) = default;
};

class ExternalCopyStatusModel {
public:
    // `core` and `external` (the keep-copy slice's external part) must outlive the model.
    ExternalCopyStatusModel(StoreCore& core, ExternalKeepCopy& external) : core_(core), external_(external) {}

    ExternalCopyStatusContent content() const;
    // The stop button: the run stops at its next check.
    void cancel();
    // A resume button: prepares the unfinished run `journalID` again (its
    // destination is asked for); nothing while it is disabled or gone.
    void resume(const platform::Uuid& journalID);

private:
    StoreCore& core_;
    ExternalKeepCopy& external_;
};

}  // namespace selvarin
