// The grouping repairs of this computer on disk, in "Selvarin/GroupingRepair/v3"
// of the internal support folder: per project one plan file (the project's
// upper-case id + ".json", replaced by every save with the old file kept as
// its ".previous.json" copy) and, per plan, three write-once event logs in
// "<project id>/<plan id>/<kind>/": the acknowledged overview pages, the
// staged decision batches and the triage receipts of issued pages, one
// "<UUID>.json" file each. Loading folds the overview and decision logs into
// the plan, so an event that reached its log counts even when the plan file
// was not saved afterwards; an event that contradicts the plan is refused.
// Files are compact JSON with sorted keys, written through the atomic record
// writer and read back byte for byte; plans at most 32 MiB, events at most
// 64 KiB. A listed log ignores every name that is not an event's (the
// writer's own temporaries left by a crash, a desktop's index files), so a
// crash leftover never makes a plan unloadable. No state but its services;
// synchronous file work on the caller's thread.
#pragma once

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualInspectionReport.h"
#include "platform/Uuid.h"
#include "storage/files/AtomicRecordWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

enum class GroupingEventKind { overview, decisions, triage };

// "overview", "decisions", "triage".
std::string_view groupingEventKindName(GroupingEventKind kind);

class GroupingRepairStorage {
public:
    static constexpr const char* kFolder = "Selvarin/GroupingRepair/v3";
    static constexpr std::int64_t kMaximumPlanBytes = 33'554'432;  // 32 MiB, that size itself allowed
    static constexpr std::int64_t kMaximumEventBytes = 65'536;     // 64 KiB
    static constexpr std::size_t kMaximumEvents = 100'000;         // entries of one log folder
    static constexpr std::size_t kMaximumBatchDecisions = 8;

    // Throws std::invalid_argument without a file system.
    explicit GroupingRepairStorage(VisualStorageServices services);

    // The storage folder, created when missing. Throws the local-place
    // check's refusal, SelvarinAgentFailure::invalid for a folder reached
    // through a link, and PosixError.
    std::filesystem::path directory() const;

    // The project's plan with its overview and decision logs folded in; none
    // without a plan file. Nothing is written. Throws
    // SelvarinAgentFailure::stale (another project or version, repeated
    // evidence or pair ids), ::conflict (an event that contradicts the plan
    // or another event, a misnamed overview event), ::invalid (a file over
    // its bound or not regular, a misnamed or oversized batch, a verdict on
    // no pair), the decoder's JsonDecodeError and PosixError.
    std::optional<GroupingRepairPlan> load(const platform::Uuid& projectID) const;

    // Replaces the plan file of the plan's project and reads it back: a
    // difference is SelvarinAgentFailure::save. A plan over 32 MiB is
    // refused with ::invalid before anything is written.
    void save(const GroupingRepairPlan& plan, const AtomicRecordCheckpointHook& checkpoint = {}) const;

    // Puts the record into the plan's log of its kind under `id`. The same
    // record already there is accepted without a write; another one is
    // SelvarinAgentFailure::conflict. Over 64 KiB: ::invalid, nothing
    // written; a read-back difference: ::save.
    void append(const GroupingOverviewRecord& record, const platform::Uuid& id, const GroupingRepairPlan& plan,
                const AtomicRecordCheckpointHook& checkpoint = {}) const;
    void append(const GroupingDecisionBatch& record, const platform::Uuid& id, const GroupingRepairPlan& plan,
                const AtomicRecordCheckpointHook& checkpoint = {}) const;
    void append(const GroupingTriageReceipt& record, const platform::Uuid& id, const GroupingRepairPlan& plan,
                const AtomicRecordCheckpointHook& checkpoint = {}) const;

    // The folder of the plan's log of `kind`, checked; created with `create`.
    std::filesystem::path events(const GroupingRepairPlan& plan, GroupingEventKind kind, bool create) const;
    // The event files of that log ("<UUID>.json"), in the order the file
    // system lists them; empty when the folder does not exist. Other names
    // are passed over. Throws SelvarinAgentFailure::invalid for a log of more
    // than 100,000 entries and PosixError.
    std::vector<std::string> files(const GroupingRepairPlan& plan, GroupingEventKind kind) const;

    // The scene anchor stored with the triage receipt of the page `record`
    // (none given: the plan's last page); none without a page or an anchor,
    // and without a receipt unless `required`. Throws
    // SelvarinAgentFailure::stale (a receipt of another plan, revision or
    // image), ::invalid (an anchor that does not fit the page), and the read's
    // failure (a missing receipt when `required`).
    std::optional<GroupingSceneAnchor> sceneAnchor(const GroupingRepairPlan& plan,
                                                   const GroupingOverviewRecord* record, bool required) const;

    const VisualStorageServices& services() const noexcept { return services_; }

private:
    // The checked folder below the storage folder at `relative` (none: the
    // storage folder itself).
    std::filesystem::path checkedFolder(const std::filesystem::path& relative) const;
    std::filesystem::path eventFile(const GroupingRepairPlan& plan, GroupingEventKind kind, const platform::Uuid& id,
                                    bool create) const;
    template <class Record>
    void appendRecord(const Record& record, GroupingEventKind kind, const platform::Uuid& id,
                      const GroupingRepairPlan& plan, const AtomicRecordCheckpointHook& checkpoint) const;

    VisualStorageServices services_;
};

}  // namespace selvarin
