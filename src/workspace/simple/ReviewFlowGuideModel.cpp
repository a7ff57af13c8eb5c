/*
 * Turns the review mode and the state of the face analysis into the texts of the guide and its
 * header button. Both are computed anew from the store and the context's face status on each call.
 * content() settles on one of three forms: a running analysis, no report, or a report with its
 * optional proposal and agent lines. The ways on close the guide through the store's flag before
 * they open anything else.
 */
#include "workspace/simple/ReviewFlowGuideModel.h"

#include "platform/JsonTree.h"
#include "store/links/FaceReviewControls.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <algorithm>

namespace selvarin {
namespace {

// Counts files, not shots, and gives 0 without a project.
std::int64_t photoFiles(const ReviewFlowGuideSlices& store) {
    return store.core.project() ? static_cast<std::int64_t>(store.core.project()->assets.size()) : 0;
}

}  // namespace

ReviewFlowGuideButtonContent ReviewFlowGuideModel::button() const {
    const ReviewFlowGuideSlices& store = store_;
    ReviewFlowGuideButtonContent content;
    if (store.navigation.faceReviewBusy()) {
        content.title = "AI解析 " + std::to_string(context_.faceStatus().faceReviewProgress()) + "/" +
                        std::to_string(photoFiles(store));
        content.symbol = "hourglass";
    } else {
        content.title = "AI・進め方";
        content.symbol = "questionmark.circle";
    }
    content.enabled = context_.canShowReviewOverview();
    content.open = store.commands.state().showingReviewGuide;
    return content;
}

std::optional<std::int64_t> ReviewFlowGuideModel::keepCount() const {
    const auto proposal = context_.faceStatus().faceCullProposal();
    // No proposal and a proposal that keeps nothing are different answers: nullopt leaves the line
    // out of the guide, while 0 shows the zero-proposal text.
    if (!proposal) return std::nullopt;
    return static_cast<std::int64_t>(std::count(proposal->begin(), proposal->end(), ReviewState::keep));
}

ReviewFlowGuideContent ReviewFlowGuideModel::content() const {
    const ReviewFlowGuideSlices& store = store_;
    const SimpleFaceStatusSeam& faces = context_.faceStatus();
    ReviewFlowGuideContent content;
    if (context_.singleShotReview()) {
        // Each mode has two texts, chosen by the setting that decides what Enter does, so a change
        // to that behaviour needs its text changed here too.
        content.modeText =
            store_.inspection.state().inspectionRejectRemainderOnEnter
                ? "番号またはボタンで採否を選ぶと保存します。0で表示中を全不採用。Enterで残りの未判定を不採用にして次へ。"
                  "採用がなければ全不採用になります。保留は先に判断し、採用の原寸準備を待ちます。処理内容は右下に表示します。"
                : "番号またはボタンで採否を選ぶと保存します。全写真を個別に判定し、採用の原寸を確認したらEnterで次へ。"
                  "「操作」で残りの未判定を不採用にする方式にも切り替えられます。";
    } else {
        content.modeText =
            store.core.view().viewExplicitBatchMode
                ? "① 採用したい写真を選ぶ → ② Enterで保存して次へ。選ばなかった表示中の未確認は不採用にします。"
                  "両方採用も選べます。既存判定・未表示写真は保護します。"
                : "番号を押すと、その写真を採用して次へ進みます。両方採用したいときは「選んでEnter」へ切り替えてね。";
    }
    content.groupingEnabled = context_.canOpenHelpCenter();
    if (store.navigation.faceReviewBusy()) {
        // The total is raised to at least 1 for the bar, while the button's title shows the plain
        // file count, which may be 0.
        content.progress = ReviewFlowGuideContent::Progress{faces.faceReviewProgress(),
                                                            std::max<std::int64_t>(photoFiles(store), 1),
                                                            faces.faceReviewStatus()};
        content.actionsEnabled = false;
        // Returns before the report is read, so a running analysis hides an earlier report and its
        // proposal. The mode text and groupingEnabled are already set.
        return content;
    }
    const auto report = faces.faceReviewReportAssets();
    // A report over zero photos is treated like none. The bottom row stays enabled, as
    // actionsEnabled keeps its default.
    if (!report || *report == 0) {
        content.noReport = ReviewFlowGuideContent::kNoReport;
        return content;
    }
    content.reportStatus = faces.faceReviewStatus();
    if (const auto keep = keepCount()) {
        content.proposalLine = *keep == 0 ? std::string(ReviewFlowGuideContent::kZeroProposal)
                                          : "現在の提案は採用" + std::to_string(*keep) +
                                                "ショット。提案だけでは採否は変わりません。";
    }
    // Reached only with a report, so the agent's status does not appear beside the no-report text.
    if (faces.agentEnabled()) content.agentStatus = faces.agentStatus();
    return content;
}

void ReviewFlowGuideModel::toggle() {
    // Reads the store's flag at the moment of the press, so a guide closed by dismiss() opens
    // again on the next toggle.
    store_.commands.setShowingReviewGuide(!store_.commands.state().showingReviewGuide);
}

void ReviewFlowGuideModel::dismiss() { store_.commands.setShowingReviewGuide(false); }

void ReviewFlowGuideModel::openGroupingHelp() {
    dismiss();
    context_.openHelp(HelpTopic::grouping);
}

void ReviewFlowGuideModel::openFaceReview() {
    dismiss();
    store_.faceReview.openFaceReview();
}

void ReviewFlowGuideModel::openUnreviewedList() {
    dismiss();
    context_.openReviewOverview(BrowseReview::unreviewed);
}

}  // namespace selvarin
