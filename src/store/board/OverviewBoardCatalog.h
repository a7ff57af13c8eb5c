// The overview board's list of photo files made from a project record: one
// entry per asset record with the group that lists it, whether that group is
// a single photo, the decision, the capture date and the group's place; the
// board's scope filter and its three sort orders. Pure functions of their
// arguments; any thread.
#pragma once

#include "model/OverviewBoardFilter.h"
#include "model/ProjectRecord.h"
#include "store/board/OverviewBoardEntry.h"
#include "store/board/OverviewSortOrder.h"

#include <vector>

namespace selvarin {

namespace OverviewBoardCatalog {

// The entries of `project` that `filter` keeps, sorted by `order`. An asset
// listed by several groups belongs to the first of them; an asset ID that
// repeats gives one entry, its first record's.
std::vector<OverviewBoardEntry> entries(const ProjectRecord& project, OverviewBoardFilter filter,
                                        OverviewSortOrder order);

}  // namespace OverviewBoardCatalog

// The same entries stably sorted by the order's comparator:
// - filename: the original names ignoring case with digit runs compared by
//   value, then the relative paths in code-point order after canonical
//   composition, then the asset IDs' upper-case text;
// - chronological: the earlier capture date first, undated photos after the
//   dated ones, equal dates by file name;
// - group: the smaller group position first, then as chronological.
std::vector<OverviewBoardEntry> sorted(OverviewSortOrder order, std::vector<OverviewBoardEntry> entries);

}  // namespace selvarin
