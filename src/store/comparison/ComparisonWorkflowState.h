// The comparison workflow's state: the explicit draft's own undo and redo,
// the decision-mode preference and the selection-completion sheet; and the
// small values its operations answer with. Main thread only, like the store.
#pragma once

#include "store/decisions/ExplicitDecisionDraft.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin {

struct ComparisonWorkflowState {
    // Single-photo stagings keep at most this many earlier drafts.
    static constexpr std::size_t kMaxStagingUndo = 64;

    std::vector<ExplicitDecisionDraft> explicitDraftUndo;  // newest last (plain)
    std::vector<ExplicitDecisionDraft> explicitDraftRedo;  // newest last (plain)
    // "Selvarin.preferInstantDecisions": true when absent (published: view).
    bool preferInstantDecisions = true;
    bool showingSelectionCompletion = false;  // published: review
};

// Where the shown page stands among the current group's pages.
struct ComparisonPageStatus {
    std::int64_t current = 0;  // 1-based
    std::int64_t total = 0;
    std::int64_t shown = 0;    // photos on the page, the reference included
    std::int64_t all = 0;      // the group's representatives
    std::int64_t unseen = 0;   // representatives on none of the pages 1 … current

    friend bool operator==(const ComparisonPageStatus&, const ComparisonPageStatus&) = default;
};

// What is left when a selection session ends.
struct CompletionNextAction {
    enum class Kind { pendingComparison, pendingSingleShots, complete };
    Kind kind = Kind::complete;
    std::int64_t count = 0;

    friend bool operator==(const CompletionNextAction&, const CompletionNextAction&) = default;
};

}  // namespace selvarin
