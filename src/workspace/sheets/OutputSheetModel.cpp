/*
 * Presents the current output plan as sheet content and carries out the sheet's four actions. The
 * plan lives in the keep-copy controls' state; content() combines it with the pending count from
 * the inspection and the running flag from the core. Cancelling, naming and going back each drop
 * the plan if there is one, while confirming leaves it to the controls.
 */
#include "workspace/sheets/OutputSheetModel.h"

#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/KeepCopyControls.h"

namespace selvarin {

std::string OutputSheetModel::summary(const OutputPlan& plan) {
    return "モード: " + plan.mode + "／実ファイル " + std::to_string(plan.items.size()) + "件／保留 " +
           std::to_string(plan.heldCount) + "／未判定 " + std::to_string(plan.unreviewedCount);
}

std::string OutputSheetModel::nameList(const OutputPlan& plan) {
    std::string text;
    // The list stops silently at the limit, while the summary still counts every item: 45 items
    // give 30 lines and "45件".
    for (std::size_t index = 0; index < plan.items.size() && index < kListedNames; ++index) {
        if (index > 0) text += '\n';
        text += plan.items[index].source + kNameSeparator + plan.items[index].destinationName;
    }
    return text;
}

OutputSheetModel::OutputSheetModel(StoreCore& core, KeepCopyControls& output, InspectionReview& inspection,
                                   bool& namingAfterOutput)
    : core_(core), output_(output), inspection_(inspection), namingAfterOutput_(namingAfterOutput) {}

std::optional<OutputSheetContent> OutputSheetModel::content() const {
    const std::optional<OutputPlan>& plan = output_.state().outputPlan;
    if (!plan) return std::nullopt;
    OutputSheetContent content;
    content.pendingShots = inspection_.inspectionPendingShotCount();
    content.pendingLine = "単独の拡大未確認：" + std::to_string(content.pendingShots) + "ショット";
    content.summary = summary(*plan);
    content.nameList = nameList(*plan);
    // The line stays unset if external mode is on but no destination root is available.
    if (output_.externalDataMode()) {
        if (const auto root = output_.externalCopyDestinationRoot())
            content.destinationLine = kDestinationPrefix + root->string();
    }
    content.confirmTitle = content.pendingShots > 0 ? kConfirmWithPending : kConfirmKeptOnly;
    content.confirmEnabled = !core_.isFileOperationRunning();
    return content;
}

void OutputSheetModel::cancel() {
    if (output_.state().outputPlan) output_.clearOutputPlan();
}

void OutputSheetModel::setNames() {
    // Set before the plan is dropped, so the request is already in place when the sheet closes.
    namingAfterOutput_ = true;
    if (output_.state().outputPlan) output_.clearOutputPlan();
}

void OutputSheetModel::backToInspection() {
    if (output_.state().outputPlan) output_.clearOutputPlan();
    inspection_.startInspection(true, std::nullopt);
}

void OutputSheetModel::confirm() {
    // Checked again because an operation may have started since content() computed confirmEnabled.
    if (core_.isFileOperationRunning()) return;
    output_.executeOutput();
}

}  // namespace selvarin
