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
#include <set>
#include <system_error>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

namespace {

bool present(const fs::path& path) {
    std::error_code ignored;
    const auto type = fs::symlink_status(path, ignored).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// Moves the assets under `source` to "<allData>/<their path>".
void rewritePaths(ProjectRecord& project, const std::string& source, const std::string& allData) {
    for (auto& asset : project.assets) {
        const std::string& path = asset.currentRelativePath;
        if (path == source || (path.size() > source.size() && path.starts_with(source) && path[source.size()] == '/'))
            asset.currentRelativePath = allData + "/" + path;
    }
}

}  // namespace

OrganizationPlan OrganizationService::makePlan(const ProjectRecord& project, const ScanSummary& summary) const {
    const fs::path root(project.projectRootPath);
    const std::string standardizedRoot = pathtext::standardized(root);
    std::set<std::string> names;
    for (const auto& file : summary.files) {
        std::string path = pathtext::standardized(file);
        if (path.size() < standardizedRoot.size()) continue;
        path = path.substr(standardizedRoot.size());
        const auto first = path.find_first_not_of('/');
        if (first == std::string::npos) continue;
        path = path.substr(first);
        const auto slash = path.find('/');
        names.insert(slash == std::string::npos ? path : path.substr(0, slash));
    }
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
    fs::path under = url.parent_path();
    try {
        under = services_.access->context(url, true)->root();
    } catch (const AccessFailure& failure) {
        if (failure != AccessFailure::authorization()) throw;
    }
    AtomicRecordWriter::write(*services_.files, bytes, url, under, true);
}

void OrganizationService::applyCompletedMoves(const std::vector<Json>& rows, const std::string& allDataRelativePath,
                                              ProjectRecord& project) {
    for (const auto& row : rows) {
        const auto status = row.find("status");
        const auto source = row.find("source");
        const auto destination = row.find("destination");
        if (status == row.end() || !status->is_string() || status->get<std::string>() != "completed") continue;
        if (source == row.end() || !source->is_string() || destination == row.end() || !destination->is_string())
            continue;
        const std::string from = source->get<std::string>();
        // Only the moves this service makes: a top-level item into the all-data folder under its own name.
        if (destination->get<std::string>() != allDataRelativePath + "/" + from) continue;
        bool alreadyMoved = false;
        for (const auto& asset : project.assets)
            if (asset.currentRelativePath == allDataRelativePath + "/" + from ||
                asset.currentRelativePath.starts_with(allDataRelativePath + "/" + from + "/"))
                alreadyMoved = true;
        if (alreadyMoved) continue;
        rewritePaths(project, from, allDataRelativePath);
    }
}

void OrganizationService::execute(const OrganizationPlan& plan, ProjectRecord& project) const {
    const fs::path root(project.projectRootPath);
    const auto context = services_.access->context(root, true);
    services_.locations->validateIdentity(*context, project);
    const platform::Uuid operation = platform::Uuid::random();
    if (plan.projectID != project.projectID || !plan.revision || *plan.revision != project.revision ||
        plan.contextGeneration != context->accessGeneration())
        throw OLError::staleRevision();

    std::vector<Json> planned;
    for (const auto& move : plan.moves) {
        Json row = Json::object();
        row["source"] = move.sourceRelativePath;
        row["destination"] = move.destinationRelativePath;
        row["status"] = "planned";
        planned.push_back(std::move(row));
    }
    LocalOperationJournal::save(services_, operation, LocalOperationJournal::kOrganizationKind, project, planned,
                                false);

    const fs::path allData = SafeProjectPath::resolve(project.allDataRelativePath, root);
    SafeProjectPath::resolve(project.selectedRelativePath, root);
    const fs::path records = SafeProjectPath::resolve(project.recordsRelativePath, root);
    const std::string allDataText = pathtext::standardized(allData);
    for (const auto& move : plan.moves) {
        SafeProjectPath::resolve(move.sourceRelativePath, root);
        const fs::path destination = SafeProjectPath::resolve(move.destinationRelativePath, root);
        if (!pathtext::standardized(destination).starts_with(allDataText + "/")) throw OLError::unsafe(kOutsideAllData);
    }
    for (const auto* folder : {&project.allDataRelativePath, &project.selectedRelativePath,
                               &project.recordsRelativePath})
        if (!present(root / *folder)) SecureProjectFiles::createDirectory(*services_.files, *folder, root);

    std::vector<Json> rows;
    const fs::path log = records / kLogFile;
    for (const auto& move : plan.moves) {
        const fs::path source = SafeProjectPath::resolve(move.sourceRelativePath, root);
        const fs::path destination = SafeProjectPath::resolve(move.destinationRelativePath, root);
        if (!present(source)) throw OLError::conflict("移動元が見つかりません: " + move.sourceRelativePath);
        if (present(destination)) throw OLError::conflict("同名の移動先があるため停止: " + move.destinationRelativePath);
        Json row = Json::object();
        row["source"] = move.sourceRelativePath;
        row["destination"] = move.destinationRelativePath;
        try {
            SecureProjectFiles::moveExclusive(*services_.files, move.sourceRelativePath, move.destinationRelativePath,
                                              root);
        } catch (...) {
            const auto error = std::current_exception();
            row["status"] = "failed";
            row["error"] = describeError(error);
            rows.push_back(std::move(row));
            LocalOperationJournal::save(services_, operation, LocalOperationJournal::kOrganizationKind, project, rows,
                                        false);
            writeLog(rows, log);
            std::rethrow_exception(error);
        }
        row["status"] = "completed";
        row["completed_at"] = platform::formatIso8601(services_.now());
        rows.push_back(std::move(row));
        rewritePaths(project, move.sourceRelativePath, project.allDataRelativePath);
        LocalOperationJournal::save(services_, operation, LocalOperationJournal::kOrganizationKind, project, rows,
                                    false);
        writeLog(rows, log);
    }
    LocalOperationJournal::save(services_, operation, LocalOperationJournal::kOrganizationKind, project,
                                rows, true);
}

}  // namespace selvarin
