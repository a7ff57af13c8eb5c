// The comparison pages of the open project: how many photos one page shows
// (8, or 12 with the loupe on a second display that has output) and every
// page of every comparison group with the reference photo, built once and
// kept until the project's files or groups, the reference or the page size
// change. The lowest slice over the core: the image work, navigation, the
// comparison workflow, the decisions and the workspace's models read their
// pages here. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "store/core/WorkflowQueue.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin {

class StoreCore;

class ComparisonPaging {
public:
    // `core` must outlive the slice.
    explicit ComparisonPaging(const StoreCore& core) : core_(core) {}
    ComparisonPaging(const ComparisonPaging&) = delete;
    ComparisonPaging& operator=(const ComparisonPaging&) = delete;

    // The largest comparison page: 12 with the loupe on a second display that
    // has output (outside inspection), else 8.
    std::int64_t comparisonMaximum() const;
    // The workflow's page size limited to 1 … comparisonMaximum(); the maximum when 0.
    std::int64_t comparisonPageSize() const;
    // Every page of every comparison group with the reference photo; kept
    // until the project's files or groups (the core's filesGeneration), the
    // reference or the page size change; none without a project. Valid until
    // the next call.
    const std::vector<WorkflowQueue::Page>& comparisonPages();
    // Which list comparisonPages() last gave: a new number at each one built
    // (and at each time it gave none), so that what a reader makes from the
    // pages can be kept until they change.
    std::uint64_t comparisonPagesBuild() const noexcept { return builds_; }

private:
    const StoreCore& core_;
    // The pages and what they were built with.
    struct Cache {
        std::uint64_t filesGeneration = 0;
        std::optional<platform::Uuid> reference;
        std::int64_t limit = 0;
        std::vector<WorkflowQueue::Page> pages;
    };
    std::optional<Cache> cache_;
    std::uint64_t builds_ = 0;
};

}  // namespace selvarin
