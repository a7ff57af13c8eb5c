/*
 * Turns a grouping repair plan and the open project's identity and revision into finished Japanese
 * texts, bar values and button enablement for two screens. After their own opening cases, both
 * screens test the plan's state in the same order: finished or outdated, overview unfinished,
 * close comparisons left, ready to save. The counts are taken from the plan at each call and
 * nothing is kept between calls, so a view has to call make again after a change.
 */
#include "agent/screens/GroupingPanels.h"

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingWorkEstimate.h"
#include "model/ProjectRecord.h"

#include <algorithm>

namespace selvarin {

namespace {

// Two overloads let the signed counts of the plan and the unsigned container sizes be passed as
// they are, without casts at the call.
std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(std::size_t value) { return std::to_string(value); }

}  // namespace

// --- The progress panel ---------------------------------------------------------------

GroupingProgressContent GroupingProgressContent::make(const GroupingRepairPlan& plan, std::int64_t currentRevision) {
    const bool finished = plan.finishedOperationID.has_value();
    // A finished plan counts as stale even when its revision still matches, so it gets neither bar
    // nor guide. The title and the status test `finished` first to keep the two cases apart.
    const bool stale = finished || currentRevision != plan.revision;
    const bool overviewComplete = plan.overviewComplete();
    const std::size_t detailPairs = plan.detailPairs().size();
    const std::size_t decisions = plan.decisions.size();

    GroupingProgressContent content;
    content.title = finished ? "類似グループ：保存した比較記録"
                    : stale  ? "類似グループ：過去の確認記録"
                             : "選別前のグループ整理";
    content.counts = "全体 " + number(plan.overviewCheckedCount()) + "/" + number(plan.shots.size()) + "枚 ・ 詳細 " +
                     number(decisions) + "/" + number(detailPairs) + "組 ・ 要確認 " + number(plan.uncertainCount()) +
                     "組";
    if (const std::int64_t flagged = plan.locallyFlaggedPairCount(); flagged >= 1)
        content.flaggedLine = "色・構図の変化から詳細比較が必要：" + number(flagged) + "組（AI確認前の手掛かり）";
    if (!stale) {
        Bar bar;
        if (!overviewComplete) {
            // The total is at least 1, so a plan without shots gives 0 of 1 instead of 0 of 0.
            bar = {plan.overviewCheckedCount(), std::max<std::int64_t>(static_cast<std::int64_t>(plan.shots.size()), 1)};
        } else if (detailPairs == 0) {
            // With no pair picked for close comparison there is nothing left to count, so the bar
            // is full instead of 0 of 0.
            bar = {1, 1};
        } else {
            bar = {static_cast<std::int64_t>(decisions), static_cast<std::int64_t>(detailPairs)};
        }
        content.bar = bar;
        content.guide = GroupingWorkEstimate::make(plan).guide();
    }
    if (finished) {
        content.status = "以前の処理の記録です。現在の全写真を確認済みという意味ではありません。採否・編集は維持します。";
    } else if (stale) {
        content.status = "案件が変更されています。以前の確認を今の結果として扱いません。";
    } else if (!overviewComplete) {
        content.status = "全体確認の途中です。チャットで続行を依頼すると、気になる部分を後で詳しく比べます。";
    } else if (decisions < detailPairs) {
        // Reached with fewer verdicts than pairs, for example 3 of 5. With no pairs at all, 0 < 0
        // is false and the plan goes straight to waiting for the save.
        content.status = "詳しい比較が残っています。チャットで続けられます。判断できない組は元の構成を保ちます。";
    } else {
        content.status = "比較記録が揃いました。グループ変更の保存待ちです。";
    }
    return content;
}

// --- Whether a repair may be requested ------------------------------------------------------

std::optional<std::string> GroupingAssistanceConditions::unavailableReason() const {
    // The first match returns, so the order ranks the reasons: with no project open and an
    // unconfirmed save at once, only the request to open a folder is given.
    if (!projectOpen) return "先に対象の写真フォルダを開いてください。";
    if (hasUnconfirmedSave) return "保存結果の確認が必要です。同じ案件を検証して開き直すまで、新しい変更は行いません。";
    if (startupRestorePending || isOpeningProject) return "案件を開き終わってから依頼してください。";
    if (explicitDecisionsStaged || liveExposureChanging || draftUndoPending)
        return "未確定の採否・表示編集を確定または取消してから依頼してください。";
    if (singletonReview) return "「似た写真を比較」に戻ってからグループ整理を依頼してください。";
    if (fileOperationRunning || faceReviewBusy || faceCullProposalPending || preparingOutput || outputPlanShown ||
        finishCheckShown || agentOperationActive)
        return "進行中の処理・提案・出力の確認を終えてから依頼してください。";
    return std::nullopt;
}

// --- The assistance page ----------------------------------------------------------------

GroupingAssistancePresentation GroupingAssistancePresentation::make(const GroupingRepairPlan* plan,
                                                                    const std::optional<platform::Uuid>& projectID,
                                                                    const std::optional<std::int64_t>& revision) {
    // Each row relies on the rows above having returned. The dereferences of `projectID`, `plan`
    // and `revision` further down are valid only because this test and the next one stand in front
    // of them.
    if (!projectID || !revision)
        return {"まず写真フォルダを開きます",
                "対象の案件を開いてから、この案内へ戻ってください。案内を開くだけでは写真を送信しません。"};
    if (!plan || plan->projectID != *projectID)
        return {"チャットから類似グループの整理を依頼できます",
                "下の文章をコピーして、Selvarin連携を設定したチャットへ貼り付けます。保存済みの途中記録があれば、チャット側で照合して再開します。"};
    if (plan->finishedOperationID || plan->revision != *revision)
        return {"以前の比較・保存の記録があります",
                "この記録を今の案件の確認完了とは扱いません。現在の状態から見直す場合はチャットで依頼してください。採否・編集は維持します。"};
    if (!plan->overviewComplete())
        return {"全体確認の途中です", "全体 " + number(plan->overviewCheckedCount()) + "/" + number(plan->shots.size()) +
                                         "枚。チャットで続行を依頼してください。アプリだけでは自動で進みません。"};
    const std::size_t detailPairs = plan->detailPairs().size();
    if (plan->decisions.size() < detailPairs)
        return {"気になる組み合わせの比較が残っています",
                "詳細 " + number(plan->decisions.size()) + "/" + number(detailPairs) +
                    "組。チャットで比較を続けます。迷う組は元の構成を残します。"};
    return {"比較記録が揃い、グループへの反映待ちです",
            "下の変更予定を確認し、チャットで一括保存を依頼します。保存時に案件・写真・比較の根拠を再照合します。採否・編集の変更とは別の操作です。"};
}

GroupingAssistanceContent GroupingAssistanceContent::make(const GroupingRepairPlan* plan, const ProjectRecord* project,
                                                          bool agentEnabled,
                                                          std::optional<std::string> unavailableReason) {
    GroupingAssistanceContent content;
    content.presentation = GroupingAssistancePresentation::make(
        plan, project ? std::optional(project->projectID) : std::nullopt,
        project ? std::optional(project->revision) : std::nullopt);
    // The record line needs only a matching project, so a finished or outdated plan still shows
    // its counts. The guide and the preview also need an equal revision and no finished operation.
    if (plan && project && plan->projectID == project->projectID) {
        content.recordLine = "確認記録：全体 " + number(plan->overviewCheckedCount()) + "/" +
                             number(plan->shots.size()) + "枚・詳細 " + number(plan->decisions.size()) + "/" +
                             number(plan->detailPairs().size()) + "組";
        if (plan->revision == project->revision && !plan->finishedOperationID) {
            content.guide = GroupingWorkEstimate::make(*plan).guide();
            if (const auto preview = GroupingImpactPreview::make(*plan, *project)) {
                content.preview = Preview{preview->summary(),
                                          "最大のグループ " + number(preview->largestBefore) + " → " +
                                              number(preview->largestAfter) + "枚。要確認 " +
                                              number(preview->uncertainPairs) + "組は元の構成を保ちます。"};
            }
        }
    }
    // Enablement and the shown reason come from the same value, so a disabled button has a text to
    // explain it.
    content.copyEnabled = !unavailableReason.has_value();
    content.reason = std::move(unavailableReason);
    content.linkLine = agentEnabled ? kLinkOn : kLinkOff;
    return content;
}

std::string GroupingAssistanceContent::copyRequest(const std::optional<std::string>& unavailableReason,
                                                   const std::function<bool(const std::string&)>& putOnClipboard) {
    // An empty function is treated as a failed copy, because calling an empty std::function would
    // throw.
    if (unavailableReason || !putOnClipboard) return kCopyFailed;
    return putOnClipboard(kRequest) ? kCopied : kCopyFailed;
}

}  // namespace selvarin
