/*
 * Moves the top-level items of a project into its all-data folder and records each step, so that
 * an interrupted run can be reconstructed. A plan is made from a scan, then executed against the
 * same project revision and access generation. Execution rewrites the asset paths in the caller's
 * project and keeps the journal in step with the disk. Afterwards the journal's rows can be
 * replayed on a project record, either to recover moves or to check that a committed record
 * already contains them before the journal is closed.
 */
#include "output/OrganizationService.h"

#include "model/OLError.h"
#include "output/LocalOperationJournal.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// symlink_status does not follow links, so a link whose target is gone still counts as present and
// still blocks a move onto its name. A status that cannot be read gives the type none and counts
// as absent.
bool present(const fs::path& path) {
    std::error_code ignored;
    const auto type = fs::symlink_status(path, ignored).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// Moves the assets under `source` to "<allData>/<their path>".
void rewritePaths(ProjectRecord& project, const std::string& source, const std::string& allData) {
    for (auto& asset : project.assets) {
        const std::string& path = asset.currentRelativePath;
        // The character after the prefix must be a slash, so that a sibling with a longer name is
        // left alone. With source "A", "A/1.jpg" becomes "<allData>/A/1.jpg", while "AB/1.jpg" has
        // 'B' at that position and stays.
        if (path == source || (path.size() > source.size() && path.starts_with(source) && path[source.size()] == '/'))
            asset.currentRelativePath = allData + "/" + path;
    }
}

// Whether `source` → `destination` is a move this service makes: one
// top-level name, not one of the project's own folders, into the all-data
// folder under that name. Gives the reason it is not, or none.
std::optional<std::string> notOwnMove(const std::string& source, const std::string& destination,
                                      const ProjectRecord& project) {
    // A returned text means refusal. recoveredMoves collects it for its report, while
    // applyCompletedMoves only tests whether there is one.
    if (source.empty() || source == "." || source == ".." || source.find('/') != std::string::npos ||
        pathtext::containsNul(source))
        return "一つの項目名ではない移動元の行を除外しました：" + source;
    if (source == project.allDataRelativePath || source == project.selectedRelativePath ||
        source == project.recordsRelativePath)
        return "案件自身のフォルダを移動元とする行を除外しました：" + source;
    if (destination != project.allDataRelativePath + "/" + source)
        return "全データ以外への移動の行を除外しました：" + source + " → " + destination;
    return std::nullopt;
}

// The text fields of a journal row, when it has them as text.
struct RowFields {
    std::string source, destination, status;
};

// One missing or non-text field makes the whole row unreadable, so callers never see a partly
// filled RowFields.
std::optional<RowFields> fieldsOf(const Json& row) {
    if (!row.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = row.find(key);
        if (found == row.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto source = text("source");
    auto destination = text("destination");
    auto status = text("status");
    if (!source || !destination || !status) return std::nullopt;
    return RowFields{std::move(*source), std::move(*destination), std::move(*status)};
}

// Whether the move of a row not recorded as completed landed: its source is
// gone and its destination stands, both under the project's root.
bool landed(const RowFields& row, const fs::path& root) {
    try {
        // Both halves are needed: a missing source alone could have been deleted, and a standing
        // destination alone could have been there before the run.
        return !present(SafeProjectPath::resolve(row.source, root)) &&
               present(SafeProjectPath::resolve(row.destination, root));
    } catch (const std::exception&) {
        return false;  // a path that leaves the root, or crosses a link, is never taken as moved
    }
}

}  // namespace

OrganizationPlan OrganizationService::makePlan(const ProjectRecord& project, const ScanSummary& summary) const {
    const fs::path root(project.projectRootPath);
    const std::string standardizedRoot = pathtext::standardized(root);
    // The set merges the many files of one folder into a single move and gives the moves a sorted
    // order.
    std::set<std::string> names;
    for (const auto& file : summary.files) {
        std::string path = pathtext::standardized(file);
        if (path.size() < standardizedRoot.size()) continue;
        // Cuts the root off and keeps the first component. With root "/p", "/p/A/x.jpg" leaves
        // "/A/x.jpg", then "A/x.jpg", then "A"; a file directly in the root, "/p/b.jpg", gives
        // "b.jpg" and is moved by itself.
        path = path.substr(standardizedRoot.size());
        const auto first = path.find_first_not_of('/');
        if (first == std::string::npos) continue;
        path = path.substr(first);
        const auto slash = path.find('/');
        names.insert(slash == std::string::npos ? path : path.substr(0, slash));
    }
    // The project's own folders are not items to move; without this the all-data folder would be
    // planned into itself.
    names.erase(project.allDataRelativePath);
    names.erase(project.selectedRelativePath);
    names.erase(project.recordsRelativePath);

    OrganizationPlan plan;
    plan.projectName = project.originalProjectName;
    plan.createdAt = services_.now();
    for (const auto& name : names) plan.moves.push_back({name, project.allDataRelativePath + "/" + name});
    plan.totalBytes = summary.totalBytes;
    plan.projectID = project.projectID;
    plan.revision = project.revision;
    try {
        plan.contextGeneration = services_.access->context(root, false)->accessGeneration();
    } catch (const std::exception&) {
        // No open folder covers the root: the plan carries no generation and is refused when run.
    }
    return plan;
}

void OrganizationService::writeLog(const std::vector<Json>& rows, const fs::path& url) const {
    Json out = Json::object();
    out["schema_version"] = 1;
    out["operations"] = Json(rows);
    const std::string bytes = platform::writeJson(out, platform::JsonWriteOptions{true, true, true});
    // The parent folder is the fallback bound for the write when no access context covers the log.
    // Only the authorization failure is absorbed; another AccessFailure is thrown on.
    fs::path under = url.parent_path();
    try {
        under = services_.access->context(url, true)->root();
    } catch (const AccessFailure& failure) {
        if (failure != AccessFailure::authorization()) throw;
    }
    AtomicRecordWriter::write(*services_.files, bytes, url, under, true);
}

void OrganizationService::applyCompletedMoves(const std::vector<Json>& rows, ProjectRecord& project) {
    const std::string allData = project.allDataRelativePath;
    for (const auto& row : rows) {
        const auto fields = fieldsOf(row);
        if (!fields || fields->status != "completed" || notOwnMove(fields->source, fields->destination, project))
            continue;
        const std::string& from = fields->source;
        // One asset already under the destination marks the row as applied, and the row is then
        // skipped as a whole, even for assets still listed under the source. Replaying the same
        // rows therefore leaves the paths as they are.
        bool alreadyMoved = false;
        for (const auto& asset : project.assets)
            if (asset.currentRelativePath == allData + "/" + from ||
                asset.currentRelativePath.starts_with(allData + "/" + from + "/"))
                alreadyMoved = true;
        if (alreadyMoved) continue;
        rewritePaths(project, from, allData);
    }
}

OrganizationService::RecoveredMoves OrganizationService::recoveredMoves(const std::vector<Json>& rows,
                                                                        const ProjectRecord& project) {
    RecoveredMoves out;
    const fs::path root(project.projectRootPath);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto fields = fieldsOf(rows[i]);
        if (!fields) {
            // Rows are reported counting from one, so index 0 is named as row 1.
            out.refused.push_back("読み取れない行を除外しました：" + std::to_string(i + 1) + "行目");
            continue;
        }
        if (const auto reason = notOwnMove(fields->source, fields->destination, project)) {
            out.refused.push_back(*reason);
            continue;
        }
        // A run stopped between the rename and the next journal save leaves "moving" on a move
        // that did happen, so the disk decides for rows not marked completed. A row that did not
        // land is left out without a refusal, as there is nothing to recover.
        if (fields->status != "completed" && !landed(*fields, root)) continue;
        // The row is rebuilt from the checked fields, so a leftover "error" or other key is not
        // carried over. completed_at is kept only when it is text, and is absent for a move found
        // on disk alone.
        Json row = Json::object();
        row["source"] = fields->source;
        row["destination"] = fields->destination;
        row["status"] = "completed";
        if (const auto at = rows[i].find("completed_at"); at != rows[i].end() && at->is_string()) row["completed_at"] = *at;
        out.moved.push_back(std::move(row));
    }
    return out;
}

platform::Uuid OrganizationService::execute(const OrganizationPlan& plan, ProjectRecord& project) const {
    const fs::path root(project.projectRootPath);
    const auto context = services_.access->context(root, true);
    services_.locations->validateIdentity(*context, project);
    const platform::Uuid operation = platform::Uuid::random();
    // The plan holds only for the state it was made from. A plan without a revision is refused
    // too, and this happens before the journal or any folder is touched.
    if (plan.projectID != project.projectID || !plan.revision || *plan.revision != project.revision ||
        plan.contextGeneration != context->accessGeneration())
        throw OLError::staleRevision();

    // One row per move for the whole run: planned, then moving just before
    // its move, then completed or failed. A row is never dropped, so a run
    // stopped anywhere leaves every move it may have made in the journal.
    std::vector<Json> rows;
    for (const auto& move : plan.moves) {
        Json row = Json::object();
        row["source"] = move.sourceRelativePath;
        row["destination"] = move.destinationRelativePath;
        row["status"] = "planned";
        rows.push_back(std::move(row));
    }
    // rows is captured by reference, so each call saves the whole list as it stands at that
    // moment.
    const auto saveJournal = [&] {
        LocalOperationJournal::save(services_, operation, LocalOperationJournal::kOrganizationKind, project, rows,
                                    false);
    };
    saveJournal();

    const fs::path allData = SafeProjectPath::resolve(project.allDataRelativePath, root);
    SafeProjectPath::resolve(project.selectedRelativePath, root);
    const fs::path records = SafeProjectPath::resolve(project.recordsRelativePath, root);
    const std::string allDataText = pathtext::standardized(allData);
    // Every move is checked before the first folder is created or item moved, so a bad path in the
    // last move stops the run while the tree is still unchanged.
    for (const auto& move : plan.moves) {
        SafeProjectPath::resolve(move.sourceRelativePath, root);
        const fs::path destination = SafeProjectPath::resolve(move.destinationRelativePath, root);
        // The added slash rejects both the all-data folder itself and a sibling that merely begins
        // with its name.
        if (!pathtext::standardized(destination).starts_with(allDataText + "/")) throw OLError::unsafe(kOutsideAllData);
    }
    for (const auto* folder : {&project.allDataRelativePath, &project.selectedRelativePath,
                               &project.recordsRelativePath})
        if (!present(root / *folder)) SecureProjectFiles::createDirectory(*services_.files, *folder, root);

    // The log holds the rows of the moves attempted so far.
    const fs::path log = records / kLogFile;
    // If the third of five moves fails, the log gets three rows, two completed and one failed,
    // while the journal keeps all five with the last two still planned.
    const auto writeAttempted = [&](std::size_t attempted) {
        writeLog(std::vector<Json>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(attempted)), log);
    };
    for (std::size_t i = 0; i < plan.moves.size(); ++i) {
        const auto& move = plan.moves[i];
        const fs::path source = SafeProjectPath::resolve(move.sourceRelativePath, root);
        const fs::path destination = SafeProjectPath::resolve(move.destinationRelativePath, root);
        // Checked again right before each move, since the disk may have changed since planning. A
        // stop here leaves this row "planned" and the earlier moves completed.
        if (!present(source)) throw OLError::conflict("移動元が見つかりません: " + move.sourceRelativePath);
        if (present(destination)) throw OLError::conflict("同名の移動先があるため停止: " + move.destinationRelativePath);
        Json& row = rows[i];
        // Saved before the rename, so that a stop during the move leaves a row that recovery can
        // compare with the disk.
        row["status"] = "moving";
        saveJournal();
        try {
            SecureProjectFiles::moveExclusive(*services_.files, move.sourceRelativePath, move.destinationRelativePath,
                                              root);
        } catch (...) {
            // The exception is held so the failure can be recorded first and then rethrown
            // unchanged. The project's paths are not rewritten for this move, but those of earlier
            // moves stay rewritten.
            const auto error = std::current_exception();
            row["status"] = "failed";
            row["error"] = describeError(error);
            saveJournal();
            writeAttempted(i + 1);
            std::rethrow_exception(error);
        }
        row["status"] = "completed";
        row["completed_at"] = platform::formatIso8601(services_.now());
        // Only the caller's record changes here; committing it is left to the caller, and close()
        // later checks that this was done.
        rewritePaths(project, move.sourceRelativePath, project.allDataRelativePath);
        saveJournal();
        writeAttempted(i + 1);
    }
    return operation;
}

void OrganizationService::close(const platform::Uuid& operationID, const ProjectRecord& committed) const {
    const OutputJournalDiscovery discovery =
        LocalOperationJournal::discoverOutputTransactions(services_, committed.projectID, true);
    const auto found = std::find_if(discovery.organizations.begin(), discovery.organizations.end(),
                                    [&](const OrganizationJournal& j) { return j.operationID == operationID; });
    if (found == discovery.organizations.end()) throw OLError::conflict(LocalOperationJournal::kNotFound);
    ProjectRecord applied = committed;
    // Replays the completed rows on a copy. If that changes an asset, the committed record still
    // lacks a move: with "A/1.jpg" committed and A completed, the copy gets "<allData>/A/1.jpg"
    // and closing is refused. The journal thus stays open until the new paths are in the record.
    applyCompletedMoves(found->rows, applied);
    if (applied.assets != committed.assets) throw OLError::conflict(LocalOperationJournal::kNotPersisted);
    LocalOperationJournal::save(services_, operationID, LocalOperationJournal::kOrganizationKind, committed,
                                found->rows, true);
}

}  // namespace selvarin
