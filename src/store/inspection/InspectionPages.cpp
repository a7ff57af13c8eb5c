/*
 * Cuts a list of shots into inspection pages, opens a session on them, and works out a page's
 * progress, guidance text and prefetch window. A session is built from cutInspectionPages with the
 * rejected shots of the project, and later lookups go by batch ID through findBatch or batchIndex.
 * Progress is first counted by `shots`, and `guidance` then picks its one line from those counts.
 * Nothing is kept between calls.
 */
#include "store/inspection/InspectionPages.h"

#include <algorithm>

namespace selvarin {

namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

}  // namespace

bool isInspectionPageSize(std::int64_t size) noexcept { return size == 2 || size == 4 || size == 6 || size == 8; }

std::int64_t normalizedInspectionPageSize(std::int64_t size) noexcept {
    return isInspectionPageSize(size) ? size : kDefaultInspectionPageSize;
}

std::vector<InspectionBatch> cutInspectionPages(const std::vector<platform::Uuid>& shots, std::int64_t size,
                                                const std::set<platform::Uuid>& draftRejects) {
    // Never 0 after normalising, which the division and the loop step below rely on.
    const auto pageSize = static_cast<std::size_t>(normalizedInspectionPageSize(size));
    std::vector<InspectionBatch> pages;
    // Rounds up: 14 shots with a size of 6 give (14 + 5) / 6 = 3 pages, of 6, 6 and 2 shots.
    pages.reserve((shots.size() + pageSize - 1) / pageSize);
    for (std::size_t start = 0; start < shots.size(); start += pageSize) {
        InspectionBatch page;
        // Cutting the same shots again gives new IDs, so an ID from an earlier cut finds no page
        // here.
        page.id = platform::Uuid::random();
        const std::size_t end = std::min(shots.size(), start + pageSize);
        page.shotIDs.assign(shots.begin() + static_cast<std::ptrdiff_t>(start),
                            shots.begin() + static_cast<std::ptrdiff_t>(end));
        for (const auto& shot : page.shotIDs)
            if (draftRejects.count(shot)) page.draftReject.insert(shot);
        pages.push_back(std::move(page));
    }
    return pages;
}

InspectionSession inspectionSession(const std::vector<platform::Uuid>& shots, std::int64_t size,
                                    const std::optional<platform::Uuid>& selected, const ProjectRecord& project) {
    // One rejected file is enough to mark its whole shot.
    std::set<platform::Uuid> rejected;
    for (const auto& asset : project.assets)
        if (asset.review == ReviewState::reject) rejected.insert(asset.shotID);

    InspectionSession session;
    session.id = platform::Uuid::random();
    session.batches = cutInspectionPages(shots, size, rejected);
    // Points into `session.batches`, so no batch may be added or removed while it is in use.
    const InspectionBatch* current = nullptr;
    if (selected)
        for (const auto& batch : session.batches)
            if (std::find(batch.shotIDs.begin(), batch.shotIDs.end(), *selected) != batch.shotIDs.end()) {
                current = &batch;
                break;
            }
    if (!current && !session.batches.empty()) current = &session.batches.front();
    if (current) {
        session.currentBatchID = current->id;
        // Tested again because `current` may be the fallback page, which does not hold `selected`.
        // front() is valid here, as cutInspectionPages makes no empty page.
        const bool holds = selected && std::find(current->shotIDs.begin(), current->shotIDs.end(), *selected) !=
                                           current->shotIDs.end();
        session.selectedShotID = holds ? *selected : current->shotIDs.front();
    }
    session.completed = session.batches.empty();
    return session;
}

const InspectionBatch* findBatch(const InspectionSession& session, const std::optional<platform::Uuid>& id) {
    if (!id) return nullptr;
    for (const auto& batch : session.batches)
        if (batch.id == *id) return &batch;
    return nullptr;
}

InspectionBatch* findBatch(InspectionSession& session, const std::optional<platform::Uuid>& id) {
    // Dropping const is allowed because `session` came in non-const. The pointer is good only
    // until the batches are resized.
    return const_cast<InspectionBatch*>(findBatch(static_cast<const InspectionSession&>(session), id));
}

std::int64_t batchIndex(const InspectionSession& session, const std::optional<platform::Uuid>& id) {
    if (!id) return -1;
    for (std::size_t i = 0; i < session.batches.size(); ++i)
        if (session.batches[i].id == *id) return static_cast<std::int64_t>(i);
    return -1;
}

InspectionPageProgress InspectionPageProgress::shots(const std::vector<platform::Uuid>& shots,
                                                     const std::unordered_map<platform::Uuid, ReviewState>& states,
                                                     const std::set<platform::Uuid>& drawn, bool loupeEnabled,
                                                     std::int64_t completionRejects, bool advanceRequested) {
    InspectionPageProgress progress;
    progress.total = static_cast<std::int64_t>(shots.size());
    for (const auto& shot : shots) {
        const auto found = states.find(shot);
        if (found == states.end()) {
            ++progress.undecided;
            continue;
        }
        switch (found->second) {
            case ReviewState::unreviewed: ++progress.undecided; break;
            case ReviewState::hold:
                // A held shot counts twice, in `undecided` and in `held`.
                ++progress.undecided;
                ++progress.held;
                break;
            case ReviewState::keep:
                // With the loupe off a kept shot is uninspected even if it is in `drawn`.
                if (!(loupeEnabled && drawn.count(shot))) progress.uninspectedRetains.push_back(shot);
                break;
            case ReviewState::reject: break;
        }
    }
    progress.completionRejects = completionRejects;
    progress.advanceRequested = advanceRequested;
    return progress;
}

// The first matching line wins, so the order sets the priority: held shots, then undecided ones
// that Enter will not reject, then the wait for originals. With nothing held, 3 undecided and 2
// completion rejects give the second line; 3 and 3 pass on to the later ones.
std::string InspectionPageProgress::guidance() const {
    const auto unchecked = static_cast<std::int64_t>(uninspectedRetains.size());
    if (held >= 1) return "保留" + number(held) + "枚は変更しません。採否を決めてからEnter";
    if (completionRejects < undecided) return "未判定・保留 " + number(undecided) + "枚 · 採否は押すと保存";
    if (advanceRequested && unchecked > 0)
        return "採用" + number(unchecked) + "枚の原寸を準備・確認してからEnter。未判定はまだ変更していません";
    if (completionRejects == 0 && unchecked == 0) return "表示中" + number(total) + "枚の採否は保存済み · Enterで確認して次へ";
    if (completionRejects == 0) return "採否は保存済み · 採用" + number(unchecked) + "枚の原寸確認が残っています";
    return "Enterで未判定" + number(completionRejects) + "枚を不採用にして次へ · 既存の採否は保持";
}

// The window is cut off at the ends and `current` is recounted from its start. With 5 batches,
// current 4 gives batches 3 and 4 and index 1; current 0 gives batches 0 and 1 and index 0.
InspectionPrefetchPages inspectionPrefetchWindow(const InspectionSession& session, std::int64_t current,
                                                 const std::map<platform::Uuid, AssetRecord>* representatives) {
    const auto count = static_cast<std::int64_t>(session.batches.size());
    const std::int64_t first = std::max<std::int64_t>(0, current - 1);
    const std::int64_t end = std::min(current + 2, count);
    InspectionPrefetchPages window;
    for (std::int64_t i = first; i < end; ++i) {
        const InspectionBatch& batch = session.batches[static_cast<std::size_t>(i)];
        WorkflowQueue::Page page{batch.id, {}};
        // Without `representatives` the pages are still made, only without photos, so the index
        // below stays right.
        if (representatives)
            for (const auto& shot : batch.shotIDs)
                if (const auto found = representatives->find(shot); found != representatives->end())
                    page.assetIDs.push_back(found->second.id);
        window.pages.push_back(std::move(page));
    }
    window.current = current - first;
    return window;
}

}  // namespace selvarin
