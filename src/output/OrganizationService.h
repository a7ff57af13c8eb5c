// Folder organisation: every top-level item of the photo folder that holds a
// scanned file moves whole into the all-data folder, one exclusive rename at
// a time, with the moved assets' paths rewritten, every step journalled (each
// row is saved as moving before its move) and the latest run logged in
// "整理履歴.json". The journal is closed only once the store has committed
// the moved paths, so a run cut short anywhere leaves an unfinished journal
// that the recovery reads against the disk. Stateless; the moves never
// replace anything.
#pragma once

#include "model/OrganizationPlan.h"
#include "model/ProjectRecord.h"
#include "model/ScanSummary.h"
#include "output/OutputServices.h"
#include "platform/Json.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {

class OrganizationService {
public:
    static constexpr const char* kLogFile = "整理履歴.json";
    static constexpr const char* kOutsideAllData = "全データ以外への移動を拒否しました";

    explicit OrganizationService(OutputServices services) : services_(std::move(services)) {}

    // The moves of `summary`'s top-level names other than the three project
    // folders, by name. Never fails; the context generation is absent when no
    // open folder covers the root.
    OrganizationPlan makePlan(const ProjectRecord& project, const ScanSummary& summary) const;

    // Performs `plan`, rewriting `project`'s asset paths as moves complete,
    // and gives the id of its journal, which stays unfinished: the caller
    // closes it with `close` once `project` is committed. Moves done before a
    // failure stay done and `project` holds them. Throws the access failures,
    // OLError (staleRevision, unsafe, conflict), the move's, the journal's and
    // the log's errors. Touches the disk.
    platform::Uuid execute(const OrganizationPlan& plan, ProjectRecord& project) const;

    // Marks the journal of `operationID` completed with `committed` as its
    // project, once `committed` (as persisted) holds every move the journal
    // completed. Throws OLError::conflict(LocalOperationJournal::kNotFound or
    // kNotPersisted), leaving the file untouched, or the discovery's and the
    // save's errors. Touches the disk.
    void close(const platform::Uuid& operationID, const ProjectRecord& committed) const;

    // Replaces the log at `url` with {"schema_version": 1, "operations": rows}.
    void writeLog(const std::vector<platform::Json>& rows, const std::filesystem::path& url) const;

    // The project with the path changes of the completed rows of an
    // organisation journal applied: every asset of a moved top-level item gets
    // its new path. Only this service's own moves apply: a row whose source is
    // not one top-level name other than the project's own three folders, or
    // whose destination is not that name in the all-data folder, changes
    // nothing, nor does a row of the wrong form. Touches nothing on disk.
    static void applyCompletedMoves(const std::vector<platform::Json>& rows, ProjectRecord& project);

    // What an unfinished journal's rows say was moved, read against the disk.
    struct RecoveredMoves {
        std::vector<platform::Json> moved;  // as completed rows, in journal order
        std::vector<std::string> refused;   // one line per row left out, saying why
    };
    // The moves of `rows` that stand done: the completed rows, and the rows
    // left planned, moving or failed whose source is gone from the project
    // folder while their destination stands (a move that landed before its
    // row was saved). Rows that are not this service's moves, or not of the
    // journal's form, are refused. Reads file types under the project's root.
    static RecoveredMoves recoveredMoves(const std::vector<platform::Json>& rows, const ProjectRecord& project);

private:
    OutputServices services_;
};

}  // namespace selvarin
