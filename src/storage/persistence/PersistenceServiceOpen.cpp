// The lookups of PersistenceService that run when a project opens: the search
// for the photo folder's saved record, the choice between portable and local
// records, the legacy snapshot, the companion loaders, the workflow guard and
// its backup, and the update proofs.
#include "platform/JsonTree.h"
#include "storage/persistence/PersistenceService.h"

#include "storage/failures/SelvarinAgentFailure.h"
#include "model/OLError.h"
#include "platform/JsonReader.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathWalk.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/locations/ProjectPaths.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/StableUpdateProof.h"
#include "storage/persistence/StateMigration.h"
#include "storage/failures/StorageFailure.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <map>
#include <system_error>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonReader;
using platform::Uuid;

namespace {

// Uses lstat, so a link counts as present even when its target is gone.
bool pathExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Splits on dots and drops empty pieces: "<id>.json" gives two parts, "<id>.recovery.json" three,
// and "a..b" gives "a" and "b".
std::vector<std::string> nameParts(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes name.size() because a trailing dot puts start exactly there; that last
    // pass finds no further dot, adds nothing and breaks.
    while (start <= name.size()) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string::npos ? name.size() : dot;
        if (end > start) parts.push_back(name.substr(start, end - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Parse and decode errors leave as exceptions. loadCompanion catches them and tries the next
// candidate, while legacySnapshot lets them reach its caller.
template <class Record>
Record decodeRecord(const std::string& bytes) {
    return Record::fromJson(JsonReader(platform::parseJson(bytes), PersistenceService::coding()));
}

fs::path recordsFolder(const ProjectRecord& project) {
    return fs::path(project.projectRootPath) / project.recordsRelativePath;
}

// A subfolder of the Projects folder. findLocalValidated lists one level only and skips this name
// for lacking ".json", so the backups inside are never taken for candidates.
const char* const kMigrationBackups = "Migration-v14-Backups";

}  // namespace

// Narrows the folder by file name, then by raw JSON, then by validated and decoded record. What
// remains must agree on one project ID and on the content of its highest revision. Doubt ends in
// an exception; nullopt means that no record matched and requireNoOrphan returned normally.
std::optional<ProjectRecord> PersistenceService::findLocalValidated(const std::string& rootPath,
                                                                    const std::optional<Uuid>& projectID,
                                                                    const std::optional<fs::path>& directory) {
    const fs::path folder = directory ? *directory : locations().projects();
    // Applies only when the caller named no directory. It comes before the folder test below, so
    // it runs even when there is no Projects folder to list.
    if (!directory && locations().externalConfigured()) {
        const fs::path data = SafeProjectPath::resolve("Data", locations().externalRoot(false, 0));
        CatalogRecovery::checkPendingOpen(fileSystem(), rootPath, projectID, data);
    }
    if (!pathExists(folder)) {
        CatalogRecovery::requireNoOrphan(fileSystem(), rootPath, projectID, folder, locations());
        return std::nullopt;
    }

    std::vector<fs::path> entries;
    {
        // Walked without following a link, as the writers do, so a linked folder
        // on the way never supplies another folder's records.
        UniqueFd listed;
        try {
            listed = pathwalk::openDirectory(fileSystem(), folder.string(), false);
        } catch (const platform::PosixError& error) {
            // With links not followed, these two codes mean that a link or a non-directory stands
            // on the way, which is reported as an invalid path. Other codes keep their value and
            // gain the folder's name.
            if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
            throw platform::PosixError(error.code(), "list " + folder.string());
        }
        std::vector<std::string> names;
        if (fileSystem().listDirectory(listed.get(), names) != 0) {
            throw platform::PosixError::fromErrno("list " + folder.string());
        }
        // The system lists a directory in no fixed order. Sorting makes repeated runs meet the
        // same damaged file first and return the same record among equals.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) entries.push_back(folder / name);
    }

    const std::string wantedID = projectID ? projectID->text() : std::string();
    std::vector<ProjectRecord> kept;
    for (const auto& file : entries) {
        const std::string name = file.filename().string();
        // "<id>.previous.json" also ends in ".json", so the extension test alone would let it in
        // as a current record.
        if (file.extension() != ".json" || name.find(".previous.") != std::string::npos) continue;
        const auto parts = nameParts(name);
        if (parts.empty() || !Uuid::parse(parts.front())) continue;
        // Two parts is a plain project record. Of the longer names only a recovery snapshot
        // passes: "<id>.p1.json" has three parts and is dropped, since it holds a companion and no
        // project.
        if (parts.size() != 2 && !name.ends_with(".recovery.json")) continue;
        try {
            const std::string bytes = StateMigration::checkedRead(fileSystem(), file);
            const Json parsed = platform::parseJson(bytes);
            // Points into parsed, which outlives it within this pass. A recovery snapshot keeps
            // its project fields one level down under "project"; a plain record carries them
            // itself.
            const Json* object = &parsed;
            if (parsed.is_object() && !parsed.empty()) {
                const auto nested = parsed.find("project");
                if (nested != parsed.end() && nested->is_object()) object = &*nested;
            }
            if (object->is_object() && !object->empty()) {
                const auto root = object->find("project_root_path");
                // Sets aside other projects before validation, so an invalid record belonging to
                // an unrelated project does not block this one from opening. The file must still
                // be readable JSON, because a parse error ends the search.
                if (root != object->end() && root->is_string() &&
                    !ProjectPaths::equivalentText(root->get<std::string>(), rootPath)) {
                    const auto id = object->find("project_id");
                    const bool idText = id != object->end() && id->is_string();
                    // When neither side has an ID the record still goes on to validation, despite
                    // its different path. An ID on one side only counts as a mismatch and the file
                    // is skipped.
                    const bool sameID = (!idText && !projectID) ||
                                        (idText && projectID &&
                                         ProjectPaths::equivalentText(id->get<std::string>(), wantedID));
                    if (!sameID) continue;
                }
            }
            // Checks the same bytes that parsed was built from; the file is not read a second
            // time, so the validated and the decoded content cannot differ.
            StateMigration::validateRecord(bytes, "Projects/" + name);
            ProjectRecord record = name.ends_with(".recovery.json")
                                       ? RecoverySnapshot::fromJson(JsonReader(parsed, coding())).project
                                       : ProjectRecord::fromJson(JsonReader(parsed, coding()));
            // Either match is enough: the ID finds a record whose stored path is no longer this
            // one, and the path finds it when no ID is known.
            if ((projectID && record.projectID == *projectID) ||
                ProjectPaths::equivalentText(record.projectRootPath, rootPath)) {
                kept.push_back(std::move(record));
            }
        } catch (const std::exception&) {
            // One damaged candidate stops the whole search, since skipping it could let an older
            // record win unnoticed. current_exception has to be taken here, inside the handler.
            throw CatalogRecovery::damaged(fileSystem(), file, rootPath, projectID, std::current_exception());
        }
    }
    if (kept.empty()) {
        CatalogRecovery::requireNoOrphan(fileSystem(), rootPath, projectID, folder, locations());
        return std::nullopt;
    }
    // Matching by path can bring in another project. If A is wanted and a record of B names the
    // same root, both are kept and the search stops here.
    for (const auto& record : kept) {
        if (record.projectID != kept.front().projectID)
            throw OLError::conflict("同じ場所に複数の案件記録があります。元記録を保持して停止しました");
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ProjectRecord& a, const ProjectRecord& b) { return a.revision > b.revision; });
    // Compares only the records that share the top revision. With revisions 7, 7, 6 the second is
    // compared with the first and the loop ends at 6. Identical copies pass, and older revisions
    // may differ freely.
    for (std::size_t i = 1; i < kept.size() && kept[i].revision == kept.front().revision; ++i) {
        if (!(kept[i] == kept.front()))
            throw OLError::conflict("同じrevisionの記録内容が一致しません。自動で選ばず停止しました");
    }
    return kept.front();
}

// The local record wins only with the same ID and a strictly higher revision: local 6 beats
// portable 5, but at 5 and 5, or with different IDs, the portable one is returned. With both
// absent the result is empty.
std::optional<ProjectRecord> PersistenceService::preferredProject(const std::optional<ProjectRecord>& portable,
                                                                  const std::optional<ProjectRecord>& local) {
    if (!portable) return local;
    if (!local) return portable;
    if (local->projectID == portable->projectID && local->revision > portable->revision) return local;
    return portable;
}

// Returns the stored legacy snapshot when it matches the project exactly, and otherwise assembles
// one from separate companions.
RecoverySnapshot PersistenceService::legacySnapshot(const ProjectRecord& project) {
    const fs::path folder = locations().internalSupport() / "Ostrelle" / "Projects";
    const std::string id = project.projectID.text();
    // A companion may lag behind the project but not lead it: at project revision 8, companions at
    // 8 or 5 fit and one at 9 does not. The snapshot's own project is not compared here.
    const auto fits = [&](const RecoverySnapshot& snapshot) {
        return snapshot.extensionRecord.projectID == project.projectID && snapshot.v12.projectID == project.projectID &&
               snapshot.extensionRecord.schemaVersion <= 1 && snapshot.v12.schemaVersion <= 1 &&
               project.revision >= snapshot.extensionRecord.coreRevision &&
               project.revision >= snapshot.v12.coreRevision;
    };
    const fs::path snapshotFile = folder / (id + ".recovery.json");
    if (pathExists(snapshotFile)) {
        RecoverySnapshot snapshot =
            decodeRecord<RecoverySnapshot>(StateMigration::checkedRead(fileSystem(), snapshotFile));
        // A snapshot that decodes but does not match is no error; the parts below are tried
        // instead.
        if (snapshot.project == project && fits(snapshot)) return snapshot;
    }
    RecoverySnapshot built{project, {}, {}, std::nullopt, std::nullopt};
    const fs::path p1 = folder / (id + ".p1.json");
    // The current loader is used only when the legacy file is absent. A legacy file that exists
    // but cannot be decoded raises its error and is not replaced.
    built.extensionRecord = pathExists(p1)
                                ? decodeRecord<ProjectExtensionRecord>(StateMigration::checkedRead(fileSystem(), p1))
                                : loadExtension(project);
    const fs::path v12 = folder / (id + ".v12.json");
    built.v12 = pathExists(v12) ? decodeRecord<ProjectV12Record>(StateMigration::checkedRead(fileSystem(), v12))
                                : loadV12(project);
    if (!fits(built)) throw StorageFailure::conflict();
    return built;
}

// Picks the newest companion that is not ahead of the project. At project revision 9, local 7 and
// portable 8 give the portable one, while portable 10 is passed over and local 7 is used. With no
// usable candidate the record is bootstrapped, so callers always get one unless bootstrap itself
// throws.
template <class Record>
Record PersistenceService::loadCompanion(const ProjectRecord& project, const char* localSuffix,
                                         const char* portableName) {
    std::vector<fs::path> candidates;
    try {
        candidates.push_back(ProjectPaths::localDirectory(locations(), true) /
                             (project.projectID.text() + localSuffix));
    } catch (const std::exception&) {
        // Without a Projects folder only the portable candidate remains.
    }
    candidates.push_back(recordsFolder(project) / portableName);
    std::optional<Record> best;
    for (const auto& file : candidates) {
        try {
            Record record = decodeRecord<Record>(StateMigration::checkedRead(fileSystem(), file));
            if (record.projectID != project.projectID || record.coreRevision > project.revision) continue;
            // The strict comparison keeps the earlier candidate on a tie, which is the local file.
            if (!best || record.coreRevision > best->coreRevision) best = std::move(record);
        } catch (const std::exception&) {
            // A missing or undecodable candidate is passed over.
        }
    }
    return best ? *best : Record::bootstrap(project);
}

// A recovery snapshot takes precedence over the separate files, whose revisions are then not
// consulted.
ProjectExtensionRecord PersistenceService::loadExtension(const ProjectRecord& project) {
    if (auto snapshot = recovery(project)) return snapshot->extensionRecord;
    return loadCompanion<ProjectExtensionRecord>(project, ".p1.json", "project.ostrelle-v1_1.json");
}

// Without a recovery snapshot, this record and the extension are chosen independently and can
// carry different revisions.
ProjectV12Record PersistenceService::loadV12(const ProjectRecord& project) {
    if (auto snapshot = recovery(project)) return snapshot->v12;
    return loadCompanion<ProjectV12Record>(project, ".v12.json", "project.ostrelle-v1_2.json");
}

// Checks the stored files first, then the focus workflow in their raw JSON, and only then loads a
// record and writes a backup. The raw pass matters because loadCompanion silently passes over what
// it cannot decode, which would hide a malformed or newer workflow behind another candidate.
void PersistenceService::validateWorkflowAndBackup(const ProjectRecord& project) {
    const std::string id = project.projectID.text();
    const fs::path projects = ProjectPaths::localDirectory(locations(), true);
    const fs::path records = recordsFolder(project);
    struct Stored {
        fs::path file;
        const char* kind;
    };
    const Stored stored[] = {
        {projects / (id + ".recovery.json"), "recovery"},
        {projects / (id + ".p1.json"), "p1"},
        {projects / (id + ".v12.json"), "v12"},
        {records / "project.ostrelle-v1_2.json", "v12"},
        {records / "project.ostrelle-v1_1.json", "p1"},
    };
    // The bytes of the stored files that may hold a focus workflow, read once.
    std::map<fs::path, std::string> workflowHolders;
    for (const auto& entry : stored) {
        if (!pathExists(entry.file)) continue;
        const auto context = recordAccess(entry.file, false);
        std::string bytes = StateMigration::checkedRead(fileSystem(), entry.file);
        // The portable companions are validated under the same "Projects/<id>.<kind>.json" names
        // as the local ones, so the kind decides the name and not the file's real location.
        StateMigration::validateRecord(bytes, "Projects/" + id + "." + entry.kind + ".json");
        if (std::string_view(entry.kind) != "p1") workflowHolders.emplace(entry.file, std::move(bytes));
    }

    for (const fs::path& file : {projects / (id + ".recovery.json"), projects / (id + ".v12.json"),
                                 records / "project.ostrelle-v1_2.json"}) {
        const auto held = workflowHolders.find(file);
        if (held == workflowHolders.end()) continue;
        const Json parsed = platform::parseJson(held->second);
        if (!parsed.is_object()) continue;
        const Json* holder = &parsed;
        // A recovery snapshot nests the record under "v12"; a standalone file is the holder
        // itself.
        if (const auto v12 = parsed.find("v12"); v12 != parsed.end() && v12->is_object()) holder = &*v12;
        const auto workflow = holder->find("focusWorkflow");
        if (workflow == holder->end() || workflow->is_null()) continue;
        if (!workflow->is_object())
            throw OLError::unsafe("確認記録の形式が不正なため読み込みを停止しました。復旧用データを保持してください");
        // Tested before decoding, so that a newer workflow is reported as needing a newer version
        // and not as a decoding error. A missing or non-integer version goes on to the decoder.
        const auto version = workflow->find("schemaVersion");
        if (version != workflow->end() && version->is_number_integer() && version->get<std::int64_t>() >= 2)
            throw OLError::unsafe("新しい確認記録のため読込を停止しました。対応版を使ってください");
        // The result is dropped; the call is made for the exception it raises when the workflow
        // cannot be decoded.
        FocusWorkflowRecord::fromJson(JsonReader(*workflow, coding()));
    }

    const ProjectV12Record loaded = loadV12(project);
    // Repeats the version test on the record actually chosen, before anything is written.
    if (loaded.focusWorkflow && loaded.focusWorkflow->schemaVersion >= 2)
        throw OLError::unsafe("新しい版の確認記録です。対応版で開いてください。保存は行いません");
    // Only a project without a focus workflow goes on to the backup.
    if (loaded.focusWorkflow) return;

    const fs::path backups = projects / kMigrationBackups;
    std::error_code error;
    fs::create_directories(backups, error);
    if (error) throw platform::PosixError(error.value(), "mkdir " + backups.string());
    const fs::path backup = backups / (id + ".json");
    // An existing backup is never replaced, so it keeps the state from the first time this point
    // was reached.
    if (pathExists(backup)) return;
    // The companions carry the project's revision so that the backup passes
    // the same validation as every other snapshot in the Projects folder.
    RecoverySnapshot snapshot{project, loadExtension(project), loaded, std::nullopt, std::nullopt};
    snapshot.extensionRecord.coreRevision = project.revision;
    snapshot.v12.coreRevision = project.revision;
    AtomicRecordWriter::write(fileSystem(), portableBytes(snapshot.toJson(coding())), backup, projects, false);
}

// Compares the saved recovery file with a snapshot built from the given records and throws on the
// first difference; returning normally is the only sign of success. An omitted companion is
// compared as a bootstrapped one.
void PersistenceService::checkedUpdateProofs(const ProjectRecord& project,
                                             const std::optional<ProjectExtensionRecord>& extra,
                                             const std::optional<ProjectV12Record>& history, bool omitPreparation) {
    RecoverySnapshot current{project, extra ? *extra : ProjectExtensionRecord::bootstrap(project),
                             history ? *history : ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt};
    current.extensionRecord.coreRevision = project.revision;
    current.v12.coreRevision = project.revision;
    // Written out and parsed back so that both sides of the comparison come from serialized JSON.
    const Json currentObject = platform::parseJson(portableBytes(current.toJson(coding())));

    const fs::path file = recoveryFile(ProjectPaths::localDirectory(locations(), true), project.projectID);
    const std::string bytes = StateMigration::checkedRead(fileSystem(), file);
    StateMigration::validateRecord(bytes, "Projects/" + file.filename().string());
    const Json saved = platform::parseJson(bytes);
    if (!saved.is_object() || saved.empty()) throw SelvarinAgentFailure::save();
    // Only these three parts are compared, and each must be an object on both sides. Other keys in
    // the saved file do not affect the result.
    for (const char* name : {"project", "extensionRecord", "v12"}) {
        const auto left = saved.find(name);
        const auto right = currentObject.find(name);
        if (left == saved.end() || !left->is_object() || right == currentObject.end() || !right->is_object())
            throw SelvarinAgentFailure::save();
        // omitPreparation goes to both sides alike; passing it to one only would compare
        // differently reduced values.
        if (StableUpdateProof::component(*left, name, omitPreparation) !=
            StableUpdateProof::component(*right, name, omitPreparation)) {
            throw SelvarinAgentFailure::save();
        }
    }
}

}  // namespace selvarin
