/*
 * Answers the simple interface's questions straight from the review state and the optional agent
 * link, holding no results between calls.
 */
#include "ui/faces/SimpleFaceReviewStatus.h"

#include "agent/store/AgentLink.h"
#include "faces/store/FaceReview.h"

namespace selvarin::ui {

std::int64_t SimpleFaceReviewStatus::faceReviewProgress() const { return review_.state().progress; }

std::string SimpleFaceReviewStatus::faceReviewStatus() const { return review_.state().status; }

// No saved report gives nullopt, while a report over no photos gives 0.
std::optional<std::int64_t> SimpleFaceReviewStatus::faceReviewReportAssets() const {
    const auto& report = review_.state().report;
    if (!report) return std::nullopt;
    return static_cast<std::int64_t>(report->assets.size());
}

// Copies only each decision's review state, in proposal order; a proposal without decisions gives
// an empty vector, not nullopt.
std::optional<std::vector<ReviewState>> SimpleFaceReviewStatus::faceCullProposal() const {
    const auto& proposal = review_.state().proposal;
    if (!proposal) return std::nullopt;
    std::vector<ReviewState> decisions;
    decisions.reserve(proposal->decisions.size());
    for (const FaceCullDecision& decision : proposal->decisions) decisions.push_back(decision.review);
    return decisions;
}

bool SimpleFaceReviewStatus::agentEnabled() const { return agent_ && agent_->linkSwitch().agentEnabled(); }

// Without a link the status line is empty.
std::string SimpleFaceReviewStatus::agentStatus() const { return agent_ ? agent_->state().agentStatus : std::string(); }

}  // namespace selvarin::ui
