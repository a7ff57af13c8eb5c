// What the keep-copy confirmation sheet shows and does, without drawing: the
// count of shots still waiting for their single-shot check with the way back
// to it, the plan's summary (mode, files, held and undecided counts), the
// first thirty copy names, the note that originals stay untouched, the
// destination folder of a keep-copy to an external place, and its buttons:
// cancel (drops the plan), the naming hand-over (the settings open on their
// output tab once this sheet has closed) and the confirm button, worded by
// whether shots still wait for their check. The copy runs through the
// keep-copy and organisation slice, which takes the plan and so closes the sheet; refusals and failures
// are the operations' own. Main thread only.
#pragma once

#include "model/OutputPlan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

class InspectionReview;
class StoreCore;
class KeepCopyControls;

struct OutputSheetContent {
    std::int64_t pendingShots = 0;
    std::string pendingLine;  // shown also when the count is 0
    std::string summary;
    std::string nameList;  // at most the first thirty items, one per line
    std::optional<std::string> destinationLine;  // external data mode with a chosen destination only
    std::string confirmTitle;
    bool confirmEnabled = true;  // false while a file operation runs

    friend bool operator==(const OutputSheetContent&, const OutputSheetContent&) = default;
};

class OutputSheetModel {
public:
    // The layout: a leading-aligned stack.
    static constexpr double kSpacing = 12;
    static constexpr double kMargin = 24;
    static constexpr double kMinimumWidth = 720;
    static constexpr double kMinimumHeight = 430;
    static constexpr std::size_t kListedNames = 30;

    static constexpr const char* kTitle = "採用コピーの確認";
    static constexpr const char* kBackToInspection = "単独チェックへ戻る";
    static constexpr const char* kNote =
        "元ファイルは変更せず、独立コピー後にSHA-256で内容検証します。既存ファイルは上書きしません。";
    static constexpr const char* kDestinationPrefix = "出力先：";
    static constexpr const char* kCancel = "キャンセル";
    static constexpr const char* kNaming = "コピー名を設定…";
    static constexpr const char* kConfirmWithPending = "未確認を含む採用をコピー";
    static constexpr const char* kConfirmKeptOnly = "採用だけをコピー";
    static constexpr const char* kNameSeparator = " → ";

    // "モード: " + mode + "／実ファイル " + items + "件／保留 " + held + "／未判定 " + undecided.
    static std::string summary(const OutputPlan& plan);
    // The first thirty items in plan order, "source → name", one per line.
    static std::string nameList(const OutputPlan& plan);

    // The slices and `namingAfterOutput` (the window's
    // hand-over flag) must outlive the model.
    OutputSheetModel(StoreCore& core, KeepCopyControls& output, InspectionReview& inspection,
                     bool& namingAfterOutput);

    // What the sheet shows now; none once the plan was dropped or taken.
    std::optional<OutputSheetContent> content() const;

    // Drops the plan: the sheet closes, nothing is copied.
    void cancel();
    // Asks for the naming settings once the sheet has closed, and closes it.
    void setNames();
    // Drops the plan and opens the single-shot check again with the shots
    // confirmed earlier (the check's own refusals apply).
    void backToInspection();
    // Runs the copy.
    void confirm();

private:
    StoreCore& core_;
    KeepCopyControls& output_;
    InspectionReview& inspection_;
    bool& namingAfterOutput_;
};

}  // namespace selvarin
