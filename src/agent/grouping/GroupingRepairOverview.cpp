// The overview pages of a plan: their shot numbers, the recording of an
// acknowledged page, the progress, the detail pairs and the status summary.
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/visual/VisualText.h"
#include "platform/JsonTree.h"
#include "platform/UnicodeText.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <algorithm>
#include <set>

namespace selvarin {
namespace {

bool hasRepeat(const std::vector<std::int64_t>& numbers) {
    const std::set<std::int64_t> distinct(numbers.begin(), numbers.end());
    return distinct.size() != numbers.size();
}

// Boundary b has both of its shots, b - 1 and b, among `page` (ascending, consecutive).
bool onPage(std::int64_t boundary, const std::vector<std::int64_t>& page) {
    return boundary >= 2 && !page.empty() && boundary - 1 >= page.front() && boundary <= page.back();
}

}  // namespace

std::vector<std::int64_t> GroupingRepairPlan::overviewIndices(std::int64_t offset, std::int64_t limit) const {
    const auto total = static_cast<std::int64_t>(shots.size());
    if (limit < 1 || limit > kMaximumPageShots || offset < 0 || offset >= total) throw SelvarinAgentFailure::invalid();
    const std::int64_t last = std::min(offset + limit, total);
    const std::int64_t first = offset == 0 ? 1 : offset;
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t n = first; n <= last; ++n) out.push_back(n);
    return out;
}

void GroupingRepairPlan::recordOverview(const GroupingOverviewRecord& record) {
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    // 1. The same evidence again.
    for (const GroupingOverviewRecord& recorded : overview) {
        if (recorded.input.evidenceID != record.input.evidenceID) continue;
        if (recorded == record) return;
        throw SelvarinAgentFailure::conflict();
    }
    // 2. A finished plan takes nothing more.
    if (finishedOperationID) throw invalid();
    // 3. Pages in order, without gaps or overlaps.
    if (record.offset != overviewCheckedCount()) throw invalid();
    // 4, 5, 6. The acknowledgement's form.
    if (!VisualText::isHexDigest(record.input.imageSHA256)) throw invalid();
    if (VisualText::trimmed(record.input.note).empty() ||
        platform::graphemeCount(record.input.note) > kMaximumTextLength) {
        throw invalid();
    }
    if (hasRepeat(record.input.inspectBoundaries)) throw invalid();
    // 7, 8. The page, and the last page exactly as long as what is left.
    const std::vector<std::int64_t> page = overviewIndices(record.offset, record.count);
    if (record.offset + record.count > static_cast<std::int64_t>(shots.size())) throw invalid();
    // 9. The agent's boundaries lie on the page.
    for (const std::int64_t boundary : record.input.inspectBoundaries) {
        if (!onPage(boundary, page)) throw invalid();
    }
    // 10. The local ones also join shots that were in one group.
    if (record.localInspectBoundaries) {
        if (hasRepeat(*record.localInspectBoundaries)) throw invalid();
        for (const std::int64_t boundary : *record.localInspectBoundaries) {
            if (!onPage(boundary, page)) throw invalid();
            const auto pair = static_cast<std::size_t>(boundary - 2);
            if (pair >= pairs.size() || !pairs[pair].wasTogether) throw invalid();
        }
    }
    // 11.
    overview.push_back(record);
}

std::int64_t GroupingRepairPlan::overviewCheckedCount() const {
    std::int64_t sum = 0;
    for (const GroupingOverviewRecord& record : overview) sum += record.count;
    return sum;
}

bool GroupingRepairPlan::overviewComplete() const {
    return overviewCheckedCount() == static_cast<std::int64_t>(shots.size());
}

std::vector<GroupingRepairPair> GroupingRepairPlan::detailPairs() const {
    std::set<std::int64_t> named;
    for (const GroupingOverviewRecord& record : overview) {
        named.insert(record.input.inspectBoundaries.begin(), record.input.inspectBoundaries.end());
        if (record.localInspectBoundaries) {
            named.insert(record.localInspectBoundaries->begin(), record.localInspectBoundaries->end());
        }
    }
    std::vector<GroupingRepairPair> out;
    for (const std::int64_t boundary : named) {
        if (boundary >= 2 && boundary - 2 < static_cast<std::int64_t>(pairs.size())) {
            out.push_back(pairs[static_cast<std::size_t>(boundary - 2)]);
        }
    }
    return out;
}

std::int64_t GroupingRepairPlan::locallyFlaggedPairCount() const {
    std::set<std::int64_t> flagged;
    for (const GroupingOverviewRecord& record : overview) {
        if (record.localInspectBoundaries) {
            flagged.insert(record.localInspectBoundaries->begin(), record.localInspectBoundaries->end());
        }
    }
    return static_cast<std::int64_t>(flagged.size());
}

std::int64_t GroupingRepairPlan::uncertainCount() const {
    return std::count_if(decisions.begin(), decisions.end(), [](const GroupingRepairDecision& decision) {
        return decision.relation == GroupingRelation::kUncertain;
    });
}

platform::Json GroupingRepairPlan::summary() const {
    const auto total = static_cast<std::int64_t>(shots.size());
    const std::int64_t checked = overviewCheckedCount();
    const bool complete = overviewComplete();
    const auto planned = static_cast<std::int64_t>(detailPairs().size());
    const auto judged = static_cast<std::int64_t>(decisions.size());
    const char* phase = finishedOperationID ? "finished" : !complete ? "overview" : judged == planned ? "ready" : "detail";
    return platform::Json{{"planID", id.text()},
                          {"projectID", projectID.text()},
                          {"baseRevision", revision},
                          {"totalShots", total},
                          {"overviewCheckedShots", checked},
                          {"overviewRemainingShots", total - checked},
                          {"overviewComplete", complete},
                          {"nextOverviewOffset", checked},
                          {"locallyFlaggedPairs", locallyFlaggedPairCount()},
                          {"plannedPairs", planned},
                          {"checkedPairs", judged},
                          {"remainingPairs", planned - judged},
                          {"outsideBudgetPairs", 0},
                          {"totalAdjacentPairs", static_cast<std::int64_t>(pairs.size())},
                          {"uncertainPairs", uncertainCount()},
                          {"finished", finishedOperationID.has_value()},
                          {"wholeProjectOverviewInspected", complete},
                          {"allNativeDetailsInspected", false},
                          {"phase", phase},
                          {"message", GroupingRepairTexts::kSummaryMessage}};
}

}  // namespace selvarin
