/*
 * Writes a repair plan and its events to disk and puts them together again on loading. The plan
 * file must be read first, since the folders of its logs are named by the ids inside it. Both
 * kinds of writing encode the record, check its size, hand it to the atomic writer and compare the
 * bytes read back. Overview pages and decisions flow back into the plan, while triage receipts are
 * read one at a time when a scene anchor is asked for. Folder paths pass through one check before
 * they are used.
 */
#include "agent/grouping/GroupingRepairStorage.h"

#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>

namespace selvarin {
namespace {

using platform::Uuid;

constexpr std::string_view kExtension = ".json";

const platform::JsonWriteOptions kWriting = platform::JsonWriteOptions::platformDefault();

// Only ENOENT counts as absent. Any other error is thrown, so a folder that may not be read is not
// mistaken for a project without a plan. Links are not followed: a link whose target is gone still
// exists here.
bool exists(platform::FileSystem& files, const std::filesystem::path& file) {
    struct stat status {};
    if (files.fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    throw platform::PosixError::fromErrno("fstatat " + file.filename().string());
}

// The id an event file is named by, or none for any other name.
std::optional<Uuid> eventName(std::string_view name) {
    // Tested first, so that the subtraction in the next line cannot wrap around for a short name.
    if (!name.ends_with(kExtension)) return std::nullopt;
    return Uuid::parse(name.substr(0, name.size() - kExtension.size()));
}

// The size limit goes to the reader, so a file over it is refused before any decoding.
template <class Record>
Record readRecord(platform::FileSystem& files, const std::filesystem::path& file, std::int64_t maximum) {
    return decodeRecord<Record>(SelvarinAgentFiles::read(files, file, maximum, true));
}

}  // namespace

// These names are also the folder names of the logs. Changing one would cut existing plans off
// from their events.
std::string_view groupingEventKindName(GroupingEventKind kind) {
    switch (kind) {
    case GroupingEventKind::overview: return "overview";
    case GroupingEventKind::decisions: return "decisions";
    case GroupingEventKind::triage: return "triage";
    }
    // Reached only by a value outside the enum.
    return "overview";
}

GroupingRepairStorage::GroupingRepairStorage(VisualStorageServices services) : services_(std::move(services)) {
    // Looks at the member, because the parameter has already been moved from.
    if (services_.files == nullptr) throw std::invalid_argument("the grouping repair storage needs a file system");
}

// Builds the path and tests it without creating anything. The text must already be in standardized
// form and must stay the same once links are resolved, so that a link on the way cannot lead the
// storage to another place.
std::filesystem::path GroupingRepairStorage::checkedFolder(const std::filesystem::path& relative) const {
    std::filesystem::path folder = services_.support / kFolder;
    // Appending an empty path would add a trailing separator and so change the text that is
    // compared below.
    if (!relative.empty()) folder /= relative;
    LightroomLinkExport::validateLocalDestination(folder);
    const std::string standardized = pathtext::standardized(folder);
    if (folder.string() != standardized || pathtext::resolvingSymlinks(folder) != standardized) {
        throw SelvarinAgentFailure::invalid();
    }
    return folder;
}

std::filesystem::path GroupingRepairStorage::directory() const {
    std::filesystem::path folder = checkedFolder({});
    // Called for its effect of creating the folder; the descriptor it returns is dropped at once.
    pathwalk::openDirectory(*services_.files, folder.string(), true);
    return folder;
}

// The plan's own id is part of the path, so a new plan of the same project starts with empty logs
// and never meets the events of an older one.
std::filesystem::path GroupingRepairStorage::events(const GroupingRepairPlan& plan, GroupingEventKind kind,
                                                    bool create) const {
    std::filesystem::path folder =
        checkedFolder(std::filesystem::path(plan.projectID.text()) / plan.id.text() / groupingEventKindName(kind));
    if (create) pathwalk::openDirectory(*services_.files, folder.string(), true);
    return folder;
}

std::filesystem::path GroupingRepairStorage::eventFile(const GroupingRepairPlan& plan, GroupingEventKind kind,
                                                       const Uuid& id, bool create) const {
    return events(plan, kind, create) / (id.text() + std::string(kExtension));
}

std::vector<std::string> GroupingRepairStorage::files(const GroupingRepairPlan& plan, GroupingEventKind kind) const {
    const std::filesystem::path folder = events(plan, kind, false);
    platform::FileSystem& disk = *services_.files;
    // A log that was never written to has no folder, which is the normal state of a new plan and
    // not an error.
    if (!exists(disk, folder)) return {};
    const UniqueFd open = pathwalk::openDirectory(disk, folder.string(), false);
    std::vector<std::string> names;
    if (disk.listDirectory(open.get(), names) != 0) throw platform::PosixError::fromErrno("list " + folder.filename().string());
    // Counts the entries before the filter below, so foreign names use up the limit too. Exactly
    // 100,000 entries still pass.
    if (names.size() > kMaximumEvents) throw SelvarinAgentFailure::invalid();
    // Anything else in the folder (a temporary of the record writer that a
    // crash left behind, a file manager's index) is no event.
    std::erase_if(names, [](const std::string& name) { return !eventName(name); });
    return names;
}

// Two maps carry the merge: `pages` and `verdicts` start with what the plan file holds, then each
// log entry either adds something new, repeats something known or contradicts it. The merged plan
// is returned only when all entries have passed.
std::optional<GroupingRepairPlan> GroupingRepairStorage::load(const Uuid& projectID) const {
    platform::FileSystem& disk = *services_.files;
    // 1, 2.
    const std::filesystem::path file = directory() / (projectID.text() + std::string(kExtension));
    if (!exists(disk, file)) return std::nullopt;
    GroupingRepairPlan plan = readRecord<GroupingRepairPlan>(disk, file, kMaximumPlanBytes);
    // 3.
    const auto stale = [] { return SelvarinAgentFailure::stale(); };
    // Tested before the logs are opened, because projectID and id of this plan decide which
    // folders are read.
    if (plan.projectID != projectID || plan.version != GroupingRepairPlan::kVersion) throw stale();
    std::map<Uuid, GroupingOverviewRecord> pages;
    for (const GroupingOverviewRecord& record : plan.overview) {
        if (!pages.try_emplace(record.input.evidenceID, record).second) throw stale();
    }
    std::map<Uuid, GroupingRepairDecision> verdicts;
    for (const GroupingRepairDecision& decision : plan.decisions) {
        if (!verdicts.try_emplace(decision.pairID, decision).second) throw stale();
    }
    // 4, 5. The overview log.
    std::vector<GroupingOverviewRecord> overview = plan.overview;
    const std::filesystem::path pageFolder = events(plan, GroupingEventKind::overview, false);
    for (const std::string& name : files(plan, GroupingEventKind::overview)) {
        const auto record = readRecord<GroupingOverviewRecord>(disk, pageFolder / name, kMaximumEventBytes);
        // files() only asks whether a name parses as an id. Here it must be the id of the record
        // inside, spelled as text() gives it.
        if (name != record.input.evidenceID.text() + std::string(kExtension)) throw SelvarinAgentFailure::conflict();
        const auto [known, added] = pages.try_emplace(record.input.evidenceID, record);
        // A page found in both places is normal after a save and counts once; only an unequal copy
        // is a conflict.
        if (added) {
            overview.push_back(record);
        } else if (known->second != record) {
            throw SelvarinAgentFailure::conflict();
        }
    }
    // The file system lists the log in no set order, so the pages are put in order by offset. With
    // offset 0 in the plan and 40, 20 from the log the result is 0, 20, 40. sceneAnchor() relies
    // on this when it takes the last page.
    std::stable_sort(overview.begin(), overview.end(),
                     [](const GroupingOverviewRecord& a, const GroupingOverviewRecord& b) { return a.offset < b.offset; });
    plan.overview = std::move(overview);
    // 6. The decision log.
    const std::filesystem::path batchFolder = events(plan, GroupingEventKind::decisions, false);
    for (const std::string& name : files(plan, GroupingEventKind::decisions)) {
        const auto batch = readRecord<GroupingDecisionBatch>(disk, batchFolder / name, kMaximumEventBytes);
        // A batch must hold 1 to 8 verdicts; an empty one or one with 9 makes the load fail.
        if (name != batch.operationID.text() + std::string(kExtension) || batch.decisions.empty() ||
            batch.decisions.size() > kMaximumBatchDecisions) {
            throw SelvarinAgentFailure::invalid();
        }
        for (const GroupingRepairDecision& decision : batch.decisions) {
            // Batches may overlap as long as they agree on each shared pair.
            const auto [known, added] = verdicts.try_emplace(decision.pairID, decision);
            if (!added && known->second != decision) throw SelvarinAgentFailure::conflict();
        }
    }
    // 7, 8. In the order of the pairs.
    std::vector<GroupingRepairDecision> decisions;
    // Following the pairs makes the order independent of how the log was listed. Each verdict used
    // is erased, so what remains belongs to no pair: with pairs P1, P2, P3 and verdicts on P3, P1,
    // P9 the plan gets P1, P3, and P9 causes the refusal below.
    for (const GroupingRepairPair& pair : plan.pairs) {
        const auto found = verdicts.find(pair.id);
        if (found == verdicts.end()) continue;
        decisions.push_back(found->second);
        verdicts.erase(found);
    }
    if (!verdicts.empty()) throw SelvarinAgentFailure::invalid();
    plan.decisions = std::move(decisions);
    return plan;
}

// The size is checked before directory() is called, so a plan that is too large does not even
// create the folder.
void GroupingRepairStorage::save(const GroupingRepairPlan& plan, const AtomicRecordCheckpointHook& checkpoint) const {
    const std::string bytes = encodeRecord(plan, kWriting);
    if (static_cast<std::int64_t>(bytes.size()) > kMaximumPlanBytes) throw SelvarinAgentFailure::invalid();
    platform::FileSystem& disk = *services_.files;
    const std::filesystem::path file = directory() / (plan.projectID.text() + std::string(kExtension));
    AtomicRecordWriter::write(disk, bytes, file, services_.support, true, checkpoint);
    // Compares with the bytes encoded above and not with a decoded record, so a difference in form
    // alone is noticed too.
    if (SelvarinAgentFiles::read(disk, file, kMaximumPlanBytes, true) != bytes) throw SelvarinAgentFailure::save();
}

// Sending the same event again succeeds without a write, so a caller that stopped between the log
// and the plan file can simply repeat its step.
template <class Record>
void GroupingRepairStorage::appendRecord(const Record& record, GroupingEventKind kind, const Uuid& id,
                                         const GroupingRepairPlan& plan,
                                         const AtomicRecordCheckpointHook& checkpoint) const {
    platform::FileSystem& disk = *services_.files;
    const std::filesystem::path file = eventFile(plan, kind, id, true);
    if (exists(disk, file)) {
        // The comparison is between decoded records, so the stored file need not match today's
        // encoding byte for byte.
        if (readRecord<Record>(disk, file, kMaximumEventBytes) != record) throw SelvarinAgentFailure::conflict();
        return;
    }
    const std::string bytes = encodeRecord(record, kWriting);
    if (static_cast<std::int64_t>(bytes.size()) > kMaximumEventBytes) throw SelvarinAgentFailure::invalid();
    AtomicRecordWriter::write(disk, bytes, file, services_.support, false, checkpoint);
    if (SelvarinAgentFiles::read(disk, file, kMaximumEventBytes, true) != bytes) throw SelvarinAgentFailure::save();
}

// `id` has to be the record's input.evidenceID. It is not compared here, but load() refuses a page
// stored under another name.
void GroupingRepairStorage::append(const GroupingOverviewRecord& record, const Uuid& id,
                                   const GroupingRepairPlan& plan, const AtomicRecordCheckpointHook& checkpoint) const {
    appendRecord(record, GroupingEventKind::overview, id, plan, checkpoint);
}

// `id` has to be the batch's operationID, and the batch has to hold 1 to 8 verdicts. load()
// insists on both, so the caller must see to them.
void GroupingRepairStorage::append(const GroupingDecisionBatch& record, const Uuid& id,
                                   const GroupingRepairPlan& plan, const AtomicRecordCheckpointHook& checkpoint) const {
    appendRecord(record, GroupingEventKind::decisions, id, plan, checkpoint);
}

// `id` has to be the evidenceID of the page, as sceneAnchor() looks the receipt up by it. load()
// does not read this log.
void GroupingRepairStorage::append(const GroupingTriageReceipt& record, const Uuid& id,
                                   const GroupingRepairPlan& plan, const AtomicRecordCheckpointHook& checkpoint) const {
    appendRecord(record, GroupingEventKind::triage, id, plan, checkpoint);
}

// Finds the receipt of a page, makes sure it was issued for this plan and this image, then tests
// the anchor against the plan's shots before handing it out.
std::optional<GroupingSceneAnchor> GroupingRepairStorage::sceneAnchor(const GroupingRepairPlan& plan,
                                                                      const GroupingOverviewRecord* record,
                                                                      bool required) const {
    // 1.
    const GroupingOverviewRecord* page = record ? record : plan.overview.empty() ? nullptr : &plan.overview.back();
    if (page == nullptr) return std::nullopt;
    // 2-4.
    platform::FileSystem& disk = *services_.files;
    const std::filesystem::path file = eventFile(plan, GroupingEventKind::triage, page->input.evidenceID, false);
    // When the receipt is required this test is skipped, and a missing file surfaces as the
    // failure of the read below.
    if (!required && !exists(disk, file)) return std::nullopt;
    const auto receipt = readRecord<GroupingTriageReceipt>(disk, file, kMaximumEventBytes);
    // 5, 6.
    if (receipt.planID != plan.id || receipt.projectID != plan.projectID || receipt.revision != plan.revision ||
        receipt.evidenceID != page->input.evidenceID || receipt.imageSHA256 != page->input.imageSHA256) {
        throw SelvarinAgentFailure::stale();
    }
    // A receipt may carry no anchor, which gives none even when the receipt was required.
    if (!receipt.anchor) return std::nullopt;
    // 7, 8. The anchor fits the page.
    const GroupingSceneAnchor& anchor = *receipt.anchor;
    const auto total = static_cast<std::int64_t>(plan.shots.size());
    // Both `end` and shotIndex count from 1 over the whole plan. A page with offset 20 and count
    // 10 ends at 30: an anchor at 12 fits, as it may lie before the page, while 31 does not.
    const std::int64_t end = page->offset + page->count;
    // These bounds must hold before the casts below, which turn the numbers into positions in
    // `shots`.
    if (total < 1 || end < 1 || end > total || anchor.shotIndex < 1 || anchor.shotIndex > end) {
        throw SelvarinAgentFailure::invalid();
    }
    const VisualSelection::Shot& anchored = plan.shots[static_cast<std::size_t>(anchor.shotIndex - 1)];
    // The anchor must describe its own shot correctly and also name the group of the page's last
    // shot. For an end of 30 that is shots[29].
    if (anchored.shotID != anchor.shotID || anchored.groupID != anchor.groupID ||
        plan.shots[static_cast<std::size_t>(end - 1)].groupID != anchor.groupID) {
        throw SelvarinAgentFailure::invalid();
    }
    return anchor;
}

}  // namespace selvarin
