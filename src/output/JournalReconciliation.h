// What an unfinished keep-copy journal means now: each journal compared with
// the files on disk and with the project record, file by file, into the
// recovery reports the recovery sheet lists; the reports of the journals
// waiting for their project and of the journal files that cannot be used; and
// the one list both the sidebar's entry and the sheet's re-check show.
//
// A journal is outside input: it may have been damaged, restored from a
// backup or edited. Before a step's files are looked at, its paths must have
// the form a keep-copy writes: the staging copy a bare name directly in the
// records folder's "output-staging/<operation>/", the final file the same
// name directly in the kept-output folder, neither naming a photo of the
// project, both resolved under the project folder without following a link.
// A step of any other form is a line for a person's review and its files are
// never touched, here or by the resume.
//
// Everything here only reads (existence tests and SHA-256 digests) except
// stopTracking, which rewrites one journal. Synchronous on the caller's
// thread; no state between calls.
#pragma once

#include "model/OutputRecoveryReport.h"
#include "model/OutputTransactionJournal.h"
#include "model/ProjectRecord.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputServices.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace selvarin {

// The located files of one step whose paths have the safe form.
struct JournalStepFiles {
    std::filesystem::path staging;
    std::filesystem::path destination;
};

// The project's photo paths (current and original, lower-cased), which no
// step of a journal may name as its staging copy or its final file.
class ProjectPhotoPaths {
public:
    explicit ProjectPhotoPaths(const ProjectRecord& project);
    bool names(const std::string& relative) const;

private:
    std::unordered_set<std::string> paths_;
};

namespace LocalOperationJournal {

// Texts of the safe form's refusals (after the file name and "：").
inline constexpr const char* kUnsafeStepPath =
    "：処理記録のパスが採用コピーの保存場所ではありません。自動処理せず、ファイルには触れません。";
inline constexpr const char* kStepNamesPhoto =
    "：処理記録が元の写真を指しています。自動処理せず、ファイルには触れません。";

// The two files of `step` of `operationID` under `root` (the project folder)
// when its paths have the safe form; otherwise none, with the report line's
// text (after the file name) in `refusal`. Reads link and file types.
std::optional<JournalStepFiles> safeStepFiles(const OutputTransactionStep& step, const platform::Uuid& operationID,
                                              const ProjectRecord& project, const std::filesystem::path& root,
                                              const ProjectPhotoPaths& photos, std::string& refusal);

// The file name a report line names for `relative`: its last component, or
// the whole text when it has none.
std::string lineName(const std::string& relative);

// The source a step that never started may be copied again from: the step's
// own source when it is, today, the kept photo of its asset (the first of
// that id) or that photo's sidecar, resolved under `root`. None otherwise.
// Reads the disk.
std::optional<std::filesystem::path> recopySource(const OutputTransactionStep& step, const ProjectRecord& project,
                                                  const std::filesystem::path& root);
// Whether the step never got as far as a staging copy (planned or copying).
bool neverStarted(const OutputTransactionStep& step);

// Whether the journal's project and place are `project`'s (the roots compared standardised).
bool samePlace(const OutputTransactionJournal& journal, const ProjectRecord& project);

// The verdict on `journal` against `project`. Never throws: every problem is a line.
OutputRecoveryReport reconcile(const OutputServices& services, const OutputTransactionJournal& journal,
                               const ProjectRecord& project);

// The reports of `project`'s unfinished journals, then those of the unusable
// files that name it. A failed discovery gives none.
std::vector<OutputRecoveryReport> reports(const OutputServices& services, const ProjectRecord& project);

// A waiting report per unfinished journal of any project (no file looked
// at), then one per unusable journal file. A failed discovery gives none.
std::vector<OutputRecoveryReport> waitingReports(const OutputServices& services);

// One "manualReviewRequired" report per issue, in order.
std::vector<OutputRecoveryReport> issueReports(const std::vector<OutputJournalIssue>& issues);

// The list the recovery sheet shows: the reports of `project` when one is
// open, the waiting reports otherwise. The sidebar's entry and the sheet's
// re-check both take this list.
std::vector<OutputRecoveryReport> recoveryReports(const OutputServices& services,
                                                  const std::optional<ProjectRecord>& project);

// Marks the unfinished journal `operationID` of `projectID` as no longer
// tracked: the file stays, with its steps as they are and its previous copy
// kept, but is neither reported nor resumed again. Throws
// OLError::conflict(kNotFound) when there is no such unfinished journal, or
// the discovery's and the save's errors.
void stopTracking(const OutputServices& services, const platform::Uuid& operationID,
                  const platform::Uuid& projectID);

}  // namespace LocalOperationJournal
}  // namespace selvarin
