/*
 * Decides how many photos one comparison page holds and keeps the built list of pages. The
 * workflow in force gives a limit, and that limit, the files generation and the reference photo
 * form the key of a one-entry cache. A read with an unchanged key returns the kept list; a change
 * in one of the three rebuilds it whole and raises the build number.
 */
#include "store/paging/ComparisonPaging.h"

#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr std::int64_t kComparisonMaximum = 8;
constexpr std::int64_t kSecondDisplayMaximum = 12;

}  // namespace

std::int64_t ComparisonPaging::comparisonMaximum() const {
    const FocusWorkflowRecord& current = core_.workflowInForce();
    if (current.singletonReview) return kComparisonMaximum;
    if (current.destination == LoupeDestination::secondaryDisplay && core_.links().loupeScreen().loupeDisplayHasOutput())
        return kSecondDisplayMaximum;
    return kComparisonMaximum;
}

std::int64_t ComparisonPaging::comparisonPageSize() const {
    const std::int64_t maximum = comparisonMaximum();
    const std::int64_t policy = core_.workflowInForce().comparisonPolicy;
    if (policy == 0) return maximum;
    // With a maximum of 8, a policy of 20 gives 8, 5 stays 5 and -1 gives 1.
    return std::clamp<std::int64_t>(policy, 1, maximum);
}

const std::vector<WorkflowQueue::Page>& ComparisonPaging::comparisonPages() {
    static const std::vector<WorkflowQueue::Page> none;
    if (!core_.project()) {
        // Counted only when a list is dropped, so repeated calls without a project leave the
        // number still.
        if (cache_) ++builds_;
        cache_.reset();
        return none;
    }
    const std::int64_t limit = comparisonPageSize();
    const auto& reference = core_.view().viewReferenceAssetID;
    const std::uint64_t files = core_.filesGeneration();
    if (!cache_ || cache_->filesGeneration != files || cache_->limit != limit || cache_->reference != reference) {
        const ProjectReviewCatalog* catalog = core_.reviewCatalog();
        ++builds_;
        cache_ = Cache{files, reference, limit,
                       WorkflowQueue::pages(*core_.project(), catalog->comparisonGroups, limit, reference)};
    }
    return cache_->pages;
}

}  // namespace selvarin
