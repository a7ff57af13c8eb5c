// The staged choices of the choose-then-Enter decision mode, how one photo's
// saved and staged decisions are shown, and the rule that picks the shown
// photos a commit of the draft turns into rejects. Plain values and pure
// functions of their arguments; any thread.
#pragma once

#include "model/GroupRecord.h"
#include "model/ProjectRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// Staged keeps and rejects: two disjoint sets of asset IDs.
struct ExplicitDecisionDraft {
    std::set<platform::Uuid> keeps;
    std::set<platform::Uuid> rejects;

    bool empty() const noexcept { return keeps.empty() && rejects.empty(); }
    friend bool operator==(const ExplicitDecisionDraft&, const ExplicitDecisionDraft&) = default;
};

// A photo's stored decision and, in explicit mode, its staged one.
struct ReviewPresentation {
    ReviewState saved = ReviewState::unreviewed;
    std::optional<ReviewState> pending;  // keep or reject

    // "採用", "不採用", "保留" or "未判定" of the saved decision; with a staged
    // one, its word followed by "・未確定".
    std::string label() const;
    friend bool operator==(const ReviewPresentation&, const ReviewPresentation&) = default;
};

// The word a decision is shown with: "採用", "不採用", "保留", "未判定".
const char* reviewWord(ReviewState state);

// The shown photos (IDs in `shown` that `group` lists) that a commit of the
// draft turns into rejects besides the staged rejects. Only when something on
// the page ends up kept (staged keep, or saved keep not staged as reject);
// then each shown photo whose shot has no staged file (anywhere in the
// project) and every file of which is unreviewed, of fresh origin and not a
// suppressed single shot. Linear in the project's assets.
std::set<platform::Uuid> explicitCompletionRejects(const ProjectRecord& project, const GroupRecord& group,
                                                   const std::vector<platform::Uuid>& shown,
                                                   const ExplicitDecisionDraft& draft);

}  // namespace selvarin
