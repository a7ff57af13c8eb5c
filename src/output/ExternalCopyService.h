// The external keep-copy: the kept photos of a project and their ".xmp"
// sidecars copied into a destination folder outside the project while the
// project's records live in an external data folder. A plan becomes a saved
// journal in the data folder's "Data/ExternalOutputs/"; a run hashes every
// source, copies it through a temporary that is synced, read back and placed
// without ever replacing a file, syncs the folder, records every verified copy
// as an output record of its asset and journals every step, so that a run
// stopped by the user, a failure, a lost disk or a crash is resumed with the
// same destination: copies already there are hashed again and adopted, never
// made twice. Also the journal store (save and listing) and the parts of the
// keep-copy preparation that belong to the external road.
// No state of its own: one instance may serve any number of calls, from any
// thread; a run works on the journal and project it is given.
#pragma once

#include "model/ExternalCopyJournal.h"
#include "model/OutputPlan.h"
#include "model/ProjectRecord.h"
#include "output/ExternalCopyDestination.h"
#include "output/ExternalCopyServices.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "storage/recovery/CatalogRecoveryIssue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The journals of one project as listed, and the damaged journal files of
// other projects met on the way: those are reported, never a reason to
// withhold this project's list.
struct ExternalCopyJournalListing {
    std::vector<ExternalCopyJournal> journals;  // newest updatedAt first
    std::vector<CatalogRecoveryIssue> otherProjectsIssues;
};

class ExternalCopyService {
public:
    using Cancelled = std::function<bool()>;
    // Steps finished, all steps.
    using Progress = std::function<void(std::int64_t finished, std::int64_t total)>;

    static constexpr const char* kFolder = "ExternalOutputs";
    static constexpr const char* kNothingKept = "採用写真がありません";
    static constexpr const char* kNothingKeptToPrepare =
        "採用写真がありません。採用を付けてから採用コピーを実行してください。";
    static constexpr const char* kDestinationTaken = "出力先に同名ファイルがあります。上書きせず停止: ";
    static constexpr const char* kCurrentMissing = "出力journalのcurrentがなく、previousが残っています。";

    explicit ExternalCopyService(ExternalCopyServices services) : services_(std::move(services)) {}

    // The bytes of a journal file (see encodeExternalCopyJournal).
    static std::string encoder(const ExternalCopyJournal& journal);

    // Replaces "Data/ExternalOutputs/<ID>.json" in the external data folder,
    // keeping the old file as "<ID>.previous.json": the data folder must have
    // three times the file's size free, and no recovery of the journal's
    // project may be pending. A failed save leaves the file as it was. Throws
    // the encoder's, the data folder's (StorageFailure), the pending recovery's
    // (CatalogRecoveryIssue), the path's and the writer's errors. Touches the disk.
    void save(const ExternalCopyJournal& journal) const;

    // Removes from the journal folder the record writer's temporaries that a
    // save cut short (a killed run) left there, once no write has touched
    // them for minutes (StaleRecordTemporaries); the journals, their previous
    // copies and every other file stay. A data folder that cannot be reached
    // or written is left as it is. Touches the disk; never throws.
    void removeStaleTemporaries() const noexcept;

    // Every journal of `projectID`, newest first; none when the folder does
    // not exist. A journal file and its previous copy count once; other files
    // are ignored. A previous copy without its journal file, or a journal file
    // that cannot be read, is of an unknown version (StorageFailure::conflict),
    // does not decode, or is not version 1 under its own name
    // (StorageFailure::identity), is thrown as the CatalogRecoveryIssue that
    // explains it, unless the file names another project as its own: then it
    // is reported in the listing. A readable journal of another project is
    // passed over. Reads the disk.
    ExternalCopyJournalListing journals(const platform::Uuid& projectID) const;

    // Checks `plan` against `project` and `destination` and saves its journal
    // in phase "planned". A name already taken in the destination refuses the
    // plan (OLError::conflict(kDestinationTaken + name)) unless it holds the
    // copy an earlier run made of that very item there and recorded in the
    // project: that step starts with the recorded digest, and the run adopts
    // the copy once it has hashed it again. Free space is asked for the files
    // that will be copied. Throws OLError::staleRevision (no external data
    // folder, another project or revision), the errors of requiredBytes,
    // validate, validateItems, the fingerprint and save. Reads the disk and
    // writes only the journal.
    ExternalCopyJournal plan(const OutputPlan& plan, const ProjectRecord& project,
                             const ExternalCopyDestination& destination) const;

    // Runs `journal` to its end: every step's source hashed, its copy made or
    // the copy already at its name adopted after hashing, each step journalled
    // ("copying" before a copy is placed, "verified" once it is placed), an
    // output record added to `project` for every verified step, and, once
    // the photo folder is found unchanged, phase "awaiting-record". A temporary
    // a killed run left for a step is removed before the step is copied again.
    // `cancelled` is asked before each file and during each copy, also from
    // the workers that copy a few files ahead (it must be safe to call from
    // any thread); `progress` after each step, on this thread. On any failure the journal is saved
    // once more as "cancelled" (ExternalCopyFailure::cancelled) or "failed"
    // with the mapped message as its detail (that save's own failure is
    // ignored), and the failure is thrown; a destination that went away is
    // ExternalCopyFailure::destinationLost. A completed journal is refused
    // (StorageFailure::identity) and left as it is. `project` keeps the
    // records of the steps verified before a failure. Touches the disk.
    void execute(ExternalCopyJournal& journal, ProjectRecord& project, const ExternalCopyDestination& destination,
                 const Cancelled& cancelled, const Progress& progress) const;

    // Marks `journal` "completed" at `now` once `persisted` (the project as
    // saved) holds the output record of every step. Throws
    // StorageFailure::conflict, leaving the journal as it was, unless the
    // journal awaits its record, belongs to that project and every step
    // passes `recorded`. Does not save.
    static void complete(ExternalCopyJournal& journal, const ProjectRecord& persisted, platform::Date now);

    // The step is placed with a digest, and the first asset of its id in
    // `project` holds an output record of the journal's generation with the
    // step's name, digest and the journal's destination identity.
    static bool recorded(const ExternalCopyStep& step, const ExternalCopyJournal& journal,
                         const ProjectRecord& project);

    // The sum of the items' sizes. Throws StorageFailure::capacity for a
    // negative size or a sum beyond 64 bits.
    static std::int64_t requiredBytes(const std::vector<CopyItem>& items);

    // Refuses an empty list (OLError::unsafe(kNothingKept)); a destination
    // name that is not a plain file name of at most 240 bytes, or that equals
    // an earlier one but for letter case or Unicode composition
    // (AccessFailure::invalidPath); an item whose photo is gone or no longer
    // kept (ExternalCopyFailure::selectionChanged); a source that is neither
    // the photo's path nor its sidecar's with an ".xmp" name
    // (AccessFailure::invalidPath); a source that is not a regular file of
    // the item's size (StorageFailure::identity). Reads the disk.
    static void validateItems(const std::vector<CopyItem>& items, const ProjectRecord& project);

    // False when the two paths are the very same file (a hard link, the same
    // file reached twice), compared by volume and file identity. Throws the
    // platform's error when either cannot be read. Reads the disk.
    static bool independent(const std::filesystem::path& source, const std::filesystem::path& copy);

    // The plan of an unfinished journal being resumed: its generation, its
    // steps' items in order, the project's stored output mode, revision and
    // the context generation. Throws StorageFailure::identity for a journal
    // of another project or one already completed.
    static OutputPlan resumePlan(const ExternalCopyJournal& journal, const ProjectRecord& project,
                                 const std::optional<platform::Uuid>& contextGeneration);

    // An external plan must copy something: OLError::unsafe(kNothingKeptToPrepare).
    static void requireItems(const OutputPlan& plan);

    // The services' wall clock.
    platform::Date now() const;

private:
    struct JournalFile {
        std::filesystem::path data;  // the "Data" folder, the writer's root
        std::filesystem::path file;
    };
    JournalFile journalFile(const ExternalCopyJournal& journal, std::size_t bytes) const;
    void run(ExternalCopyJournal& journal, ProjectRecord& project, const ExternalCopyDestination& destination,
             const Cancelled& cancelled, const Progress& progress) const;

    ExternalCopyServices services_;
};

}  // namespace selvarin
