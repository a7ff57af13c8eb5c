#include "store/core/StoreCore.h"

#include "store/links/StoreLinks.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr std::int64_t kComparisonMaximum = 8;
constexpr std::int64_t kSecondDisplayMaximum = 12;

}  // namespace

std::int64_t StoreCore::comparisonMaximum() const {
    const FocusWorkflowRecord& current = workflowInForce();
    if (current.singletonReview) return kComparisonMaximum;
    if (current.destination == LoupeDestination::secondaryDisplay && links_->loupeScreen().loupeDisplayHasOutput())
        return kSecondDisplayMaximum;
    return kComparisonMaximum;
}

std::int64_t StoreCore::comparisonPageSize() const {
    const std::int64_t maximum = comparisonMaximum();
    const std::int64_t policy = workflowInForce().comparisonPolicy;
    if (policy == 0) return maximum;
    return std::clamp<std::int64_t>(policy, 1, maximum);
}

const std::vector<WorkflowQueue::Page>& StoreCore::comparisonPages() {
    static const std::vector<WorkflowQueue::Page> none;
    if (!project_) return none;
    const std::int64_t limit = comparisonPageSize();
    const auto& reference = view_.viewReferenceAssetID;
    // The project's changes drop the cache (setProject); the other inputs are compared here.
    if (!comparisonPagesCache_ || comparisonPagesCache_->limit != limit || comparisonPagesCache_->reference != reference) {
        const ProjectReviewCatalog* catalog = reviewCatalog();
        comparisonPagesCache_ = ComparisonPagesCache{
            reference, limit, WorkflowQueue::pages(*project_, catalog->comparisonGroups, limit, reference)};
    }
    return comparisonPagesCache_->pages;
}

}  // namespace selvarin
