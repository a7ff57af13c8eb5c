// The index of a visual cull session's verdicts.
#include "store/board/VisualCullEvidence.h"

namespace selvarin {

// The verdicts and failures are copied out, so the index keeps no pointer to the session and does
// not follow later changes to it.
VisualCullIndex::VisualCullIndex(const OverviewCullSession* session) {
    if (!session) return;
    for (const auto& group : session->groups)
        for (const OverviewCullChoice& choice : group) choices_.insert_or_assign(choice.shotID, choice);
    failures_ = session->failures;
}

// The pointer leads into choices_, so it must not be used once this index is gone or assigned
// over.
const OverviewCullChoice* VisualCullIndex::choice(const platform::Uuid& shotID) const {
    const auto found = choices_.find(shotID);
    return found == choices_.end() ? nullptr : &found->second;
}

bool VisualCullIndex::matches(const platform::Uuid& shotID, VisualCullFilter filter) const {
    const OverviewCullChoice* verdict = choice(shotID);
    switch (filter) {
        case VisualCullFilter::all: return true;
        // Failures are looked up apart from the verdicts: a failed shot with no verdict matches
        // both `failed` and `unchecked`.
        case VisualCullFilter::failed: return failures_.contains(shotID);
        case VisualCullFilter::unchecked: return verdict == nullptr;
        case VisualCullFilter::keep: return verdict && verdict->verdict == "keep";
        case VisualCullFilter::reject: return verdict && verdict->verdict == "reject";
        case VisualCullFilter::uncertain: return verdict && verdict->verdict == "uncertain";
        case VisualCullFilter::protected_: return verdict && verdict->verdict == "preserve_existing";
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

}  // namespace selvarin
