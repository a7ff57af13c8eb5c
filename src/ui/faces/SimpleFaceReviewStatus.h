// The simple interface's face status over the store's face and eye review
// slice: the run's progress and status line, the saved report's photo count
// and the pending proposal's decisions, read from the slice's published
// state at every redraw; and, once the window is given the agent link, its
// switch and status line (until then the link reads as off). Main thread
// only; the slice and the link must outlive it.
#pragma once

#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin {
class AgentLink;
class FaceReview;
}  // namespace selvarin

namespace selvarin::ui {

class SimpleFaceReviewStatus final : public SimpleFaceStatusSeam {
public:
    explicit SimpleFaceReviewStatus(const FaceReview& review) : review_(review) {}

    void setAgentLink(const AgentLink* agent) noexcept { agent_ = agent; }

    std::int64_t faceReviewProgress() const override;
    std::string faceReviewStatus() const override;
    std::optional<std::int64_t> faceReviewReportAssets() const override;
    std::optional<std::vector<ReviewState>> faceCullProposal() const override;
    bool agentEnabled() const override;
    std::string agentStatus() const override;

private:
    const FaceReview& review_;
    const AgentLink* agent_ = nullptr;
};

}  // namespace selvarin::ui
