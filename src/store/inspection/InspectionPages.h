// The page arithmetic of the inspection mode: the allowed page sizes, how a
// list of shots is cut into pages and a new session opens on them, the
// progress of a page with its guidance line, and the pages the prefetch plans
// over around the current one. Pure functions of their arguments; any thread.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/ProjectRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"
#include "store/core/WorkflowQueue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

// 2, 4, 6 and 8 are the page sizes; any other size counts as 6.
inline constexpr std::int64_t kDefaultInspectionPageSize = 6;
bool isInspectionPageSize(std::int64_t size) noexcept;
std::int64_t normalizedInspectionPageSize(std::int64_t size) noexcept;

// `shots` cut from the front into pages of `size` (normalised), the last one
// shorter; each page with a new ID, not completed, and as draft rejects the
// shots of `draftRejects` it holds.
std::vector<InspectionBatch> cutInspectionPages(const std::vector<platform::Uuid>& shots, std::int64_t size,
                                                const std::set<platform::Uuid>& draftRejects);

// A new session over `shots`: the shots of a rejected photo of `project`
// start as draft rejects; the page holding `selected` is current (else the
// first) with `selected` as its shot (else the page's first). A session
// without pages is completed.
InspectionSession inspectionSession(const std::vector<platform::Uuid>& shots, std::int64_t size,
                                    const std::optional<platform::Uuid>& selected, const ProjectRecord& project);

// The batch of `session` whose ID is `id`; null when none.
const InspectionBatch* findBatch(const InspectionSession& session, const std::optional<platform::Uuid>& id);
InspectionBatch* findBatch(InspectionSession& session, const std::optional<platform::Uuid>& id);
// Its index; -1 when none.
std::int64_t batchIndex(const InspectionSession& session, const std::optional<platform::Uuid>& id);

// The progress of one inspection page.
struct InspectionPageProgress {
    std::int64_t total = 0;
    std::int64_t undecided = 0;                    // no state, unreviewed or held
    std::vector<platform::Uuid> uninspectedRetains;  // kept and not drawn at original size, in page order
    std::int64_t held = 0;
    std::int64_t completionRejects = 0;  // the shots Enter will reject
    bool advanceRequested = false;

    static InspectionPageProgress shots(const std::vector<platform::Uuid>& shots,
                                        const std::unordered_map<platform::Uuid, ReviewState>& states,
                                        const std::set<platform::Uuid>& drawn, bool loupeEnabled,
                                        std::int64_t completionRejects, bool advanceRequested);
    // The page's guidance line.
    std::string guidance() const;

    friend bool operator==(const InspectionPageProgress&, const InspectionPageProgress&) = default;
};

// The pages the prefetch plans over: the batches from the one before
// `current` to the one after it, each as a page whose group is the batch's ID
// and whose photos are its shots' representatives (shots without one left
// out), with the current batch's index among them. `current` must index a
// batch of `session`.
struct InspectionPrefetchPages {
    std::vector<WorkflowQueue::Page> pages;
    std::int64_t current = 0;
};
InspectionPrefetchPages inspectionPrefetchWindow(const InspectionSession& session, std::int64_t current,
                                                 const std::map<platform::Uuid, AssetRecord>* representatives);

}  // namespace selvarin
