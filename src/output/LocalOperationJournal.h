// The operation journals of keep-copies and folder organisations:
// "Selvarin/OperationJournal/<UUID>.json" under the data root, one file per
// operation, replaced atomically at every step with the previous content kept
// as "<UUID>.previous.json". Keep-copy journals are camelCase (schema 2),
// organisation journals snake_case (schema 1). Nothing here deletes a journal.
// Synchronous file work on the caller's thread; no state between calls.
#pragma once

#include "model/OutputTransactionJournal.h"
#include "model/ProjectRecord.h"
#include "output/OutputJournalText.h"
#include "output/OutputServices.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "storage/files/AtomicRecordWriterPending.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

// A journal file that discovery cannot use.
struct OutputJournalIssue {
    enum class Kind { corrupted, unreadable, unsupported };

    platform::Uuid id;  // from the file name; random when the name is not a UUID
    std::filesystem::path url;
    Kind kind = Kind::corrupted;
    std::string detail;
    bool hasPreviousCandidate = false;
    std::optional<platform::Uuid> projectID;
    std::optional<std::string> projectRootPath;

    friend bool operator==(const OutputJournalIssue&, const OutputJournalIssue&) = default;
};

const char* rawValue(OutputJournalIssue::Kind kind);

// The journal of one folder organisation as read back: its rows ("source",
// "destination", "status" and "completed_at" or "error") and the project as
// it stood at the last save.
struct OrganizationJournal {
    platform::Uuid operationID;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    bool completed = false;
    std::vector<platform::Json> rows;
    ProjectRecord projectSnapshot;
    std::filesystem::path url;
};

struct OutputJournalDiscovery {
    std::vector<OutputTransactionJournal> journals;  // by updatedAt, oldest first
    std::vector<OutputJournalIssue> issues;          // by file path
    // Organisation journals of the asked project (completed ones only when
    // asked for them), in listing order; they are not keep-copy journals and
    // are never reported as unusable files.
    std::vector<OrganizationJournal> organizations;
};

namespace LocalOperationJournal {

inline constexpr const char* kFolder = "Selvarin/OperationJournal";
inline constexpr const char* kOrganizationKind = "organization";
inline constexpr const char* kNotFound = "完了対象のjournalが見つかりません。";
inline constexpr const char* kNotPersisted =
    "Project記録が全項目で永続化されたことを確認できないため、journalを完了にしません。";
// The note on a step whose file an earlier keep-copy had already placed and
// recorded: its output record carries that earlier generation.
inline constexpr const char* kAdoptedDetail = "既存の採用コピーを確認済み";

// (data root, journal file) of `operationID`. Throws the data root's failure.
std::pair<std::filesystem::path, std::filesystem::path> journalURL(const OutputServices& services,
                                                                   const platform::Uuid& operationID);

// Writes `journal` (its updatedAt stamped now on the written copy), keeping
// the previous copy. Throws the encoder's, the location's and the writer's errors.
void saveOutput(const OutputServices& services, const OutputTransactionJournal& journal);
// The same through a run's own journal text, which renders only what changed
// since the run's last save.
void saveOutput(const OutputServices& services, const OutputTransactionJournal& journal, OutputJournalText& text);

// saveOutput in two halves, for a run that prepares each save while the
// folder sync of the one before is under way: the journal's text, with its
// updatedAt set to `stamped`, written and synced under a temporary name
// beside the journal file. The caller publishes it (then syncs the folder)
// and calls savedOutput. Throws the encoder's, the location's and the
// writer's errors; no temporary stays when it throws.
AtomicRecordWriter::PendingRecord prepareOutput(const OutputServices& services, const OutputTransactionJournal& journal,
                                                OutputJournalText& text, platform::Date stamped);
// Tells the services' journalSaved hook of a save published by the caller.
void savedOutput(const OutputServices& services, const OutputTransactionJournal& journal, platform::Date stamped);

// Writes the organisation journal of `id`: compact, sorted keys, slashes escaped.
void save(const OutputServices& services, const platform::Uuid& id, const std::string& kind,
          const ProjectRecord& project, const std::vector<platform::Json>& rows, bool completed);

// Whether the project record carries the copy of `step` of `operationID`: an
// output record of that generation with the step's destination and digest on
// the first asset of that id, or, for a step adopted from an earlier run, such
// a record of any generation.
bool stepRecorded(const OutputTransactionStep& step, const platform::Uuid& operationID, const ProjectRecord& project);

// Closes the keep-copy journal of `operationID` once `project` (as persisted)
// holds every copy. Throws OLError::conflict(kNotFound or kNotPersisted),
// leaving the file untouched, or the discovery's and the save's errors.
void markOutputCompleted(const OutputServices& services, const platform::Uuid& operationID,
                         const ProjectRecord& project);

// Removes the closed keep-copy journal of `operationID` and its previous copy
// from the journal folder, once the journal there reads as completed (after
// markOutputCompleted): the copies are recorded in the project record and the
// copy history, and the journal holds nothing the program still reads. A
// journal not closed, or one that cannot be removed now, stays as it is (a
// completed one is skipped by discovery). Touches the disk; never throws.
void removeCompletedOutput(const OutputServices& services, const platform::Uuid& operationID,
                           const platform::Uuid& projectID) noexcept;

// The journals of `projectID` (every project when none); without
// `includeCompleted`, neither the completed ones nor those no longer tracked.
// Throws only when the
// data root cannot be found or the folder cannot be listed. Reads the disk.
OutputJournalDiscovery discoverOutputTransactions(const OutputServices& services,
                                                  const std::optional<platform::Uuid>& projectID,
                                                  bool includeCompleted);

}  // namespace LocalOperationJournal
}  // namespace selvarin
