// The one routine through which an agent request saves a proposal of
// decisions: the face-based "apply" and "run", "visual_apply" and
// "visual_session_finish" all end here with their own request. It checks the
// proposal with the face planner's checks, applies the selected decisions as
// one undoable step marked with the request id, and publishes the request's
// final job record. Main thread only.
#pragma once

#include "platform/Json.h"

namespace selvarin {

class AgentApplication;
class SelvarinAutomationService;
struct FaceCullProposal;
struct SelvarinAgentRequest;

namespace AgentProposalApply {

inline constexpr const char* kNothingSelectedMessage =
    "追加の採用候補は0ショット。既存判定・未確認を維持しました。一覧で見返してください。";

// Readiness, then SelvarinAgentFailure::stale without a face report, project
// or folder access, then the planner's checks (their FaceReviewFailure
// thrown). No selected decision: a "completed" record with "saved" false.
// Declined by the application: a "failed" record with its reason. Applied:
// a "completed" record with the counts and the undo token. The record is
// published and returned; a publish failure is thrown.
platform::Json apply(SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                     const FaceCullProposal& proposal, AgentApplication& store);

}  // namespace AgentProposalApply
}  // namespace selvarin
