// What the confirmation sheet of the first organisation of the photo folder
// shows and does, without drawing: its title, the red warning, the summary of
// the published plan (the number of moves and their size), every move of the
// plan on a line of its own, and its two buttons. Cancelling drops the plan
// and touches no file; confirming runs the plan through the keep-copy and organisation slice,
// which takes the plan and so closes the sheet. Refusals and failures are the
// operations' own (error message and status text). Main thread only.
#pragma once

#include "model/OrganizationPlan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

class KeepCopyControls;

class OrganizationSheetModel {
public:
    // The layout: a leading-aligned stack.
    static constexpr double kSpacing = 12;
    static constexpr double kMargin = 24;
    static constexpr double kMinimumWidth = 680;
    static constexpr double kMinimumHeight = 420;

    static constexpr const char* kTitle = "初回整理の確認";
    static constexpr const char* kWarning =
        "この操作でのみ、同一案件内の全データフォルダへ移動します。Lightroom Classic登録済みなら実行しないでください。";
    static constexpr const char* kCancel = "キャンセル";
    static constexpr const char* kConfirm = "この構成に整理する";
    static constexpr const char* kMoveSeparator = " → ";

    // A size in the file manager's style: decimal units, "0 KB" for nothing,
    // bytes below a kilobyte, whole kilobytes, megabytes to one decimal and
    // larger units to two, trailing zeros dropped ("1.5 MB", "2 GB").
    static std::string byteCountText(std::int64_t bytes);
    // "移動対象 " + moves + "件・" + the plan's size.
    static std::string summary(const OrganizationPlan& plan);
    // Every move in plan order, "source → destination", one per line.
    static std::string moveList(const OrganizationPlan& plan);

    // `output` must outlive the model.
    explicit OrganizationSheetModel(KeepCopyControls& output);

    // The plan the sheet shows; none once it was dropped or taken.
    std::optional<OrganizationPlan> plan() const;
    // Drops the plan: the sheet closes, nothing is moved.
    void cancel();
    // Runs the plan.
    void confirm();

private:
    KeepCopyControls& output_;
};

}  // namespace selvarin
