// The agent's seven grouping repair commands, as the method family the
// receiver hands every "grouping_" request to: "grouping_status" and
// "grouping_plan" (the current plan, made in the background when there is
// none for the open revision), "grouping_overview" and "grouping_overview_ack"
// (overview pages drawn as contact sheets with scene triage, and their
// acknowledgements), "grouping_compare", "grouping_stage" and
// "grouping_apply" (comparison sheets of flagged boundaries, verdicts backed
// by them, and the commit of the revised groups as one undoable step). The
// family runs its own entry checks (replay, readiness, idleness, paging) and
// the plan check; plans and sheets are made on the render queue on copies of
// the project, one job at a time in the receiver's operation slot; everything
// else runs on the main thread within its request.
#pragma once

#include "agent/AgentMethodFamilies.h"
#include "agent/visual/VisualMethods.h"

#include <memory>

namespace selvarin {

// The family over `services`: the plan files beside the visual culling
// files, the shared decoder for the sheets, the render queue that makes
// plans and draws sheets (none: an OperationRenderQueue), the main queue the
// jobs come back on and the wall clock of undo steps. Throws
// std::invalid_argument when a service is missing.
std::shared_ptr<AgentMethodFamily> makeGroupingRepairMethods(VisualMethodServices services);

// Puts the family into `families` (the "grouping_" methods then run instead
// of being refused as invalid).
void provideGroupingRepair(AgentMethodFamilies& families, VisualMethodServices services);

namespace GroupingMethodTexts {
inline constexpr const char* kScope = "Whole thumbnails for grouping; no native focus/eye inspection";
inline constexpr const char* kComparisonCriteria =
    "同じ場所・同じ家族だけでは統合しない。被写体・構図・撮影意図が近い別カットを比較候補とし、全身とアップ・主役や向きの変化は詳細確認。"
    "ページをまたぐ構図の変化も基準の手掛かりと比較して拾います。ローカル指標はAIの確認済み判定ではありません";
inline constexpr const char* kOverviewFirst = "全写真の一次確認を先に完了してください";
inline constexpr const char* kNothingToChange = "比較済みの範囲では変更不要です。要確認は元の構成を維持しました";
inline constexpr const char* kSaved =
    "類似グループを一括保存しました。採否・編集はそのまま。Ctrl+Zまたはチャットでまとめて取り消せます";
inline constexpr const char* kPlanTooLargeToFinish =
    "グループ整理の記録が保存できる上限（32 MiB）を超えるため反映できません。理由を短くして新しい計画で依頼してください";
}  // namespace GroupingMethodTexts

}  // namespace selvarin
