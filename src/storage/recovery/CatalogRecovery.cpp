/*
 * Answers whether a project's records may be opened or saved, working from raw bytes and directory
 * listings so that a record can be judged without decoding its full model. The raw helpers unknown
 * and rootAndID serve the guards here and the candidate and install code as well. requireNoOrphan
 * gathers leftover files, running checkPendingOpen on the way when the directory is the external
 * Projects folder, then judges the gathered files one by one. Refusals travel as thrown
 * CatalogRecoveryIssue values, while damaged returns one for its caller to raise. Nothing is
 * cached, so an answer describes the disk at the moment of the call.
 */
#include "storage/recovery/CatalogRecovery.h"

#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/recovery/CatalogRecoveryPlan.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/persistence/StateMigration.h"

#include <sys/stat.h>

#include <cmath>
#include <system_error>
#include <vector>

namespace selvarin::CatalogRecovery {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// True for a whole number that differs from 1, in whichever form the parser stored it. For example
// 2 and 2.0 are other versions, while 1, 1.0, 1.5 and the text "2" are not. The isfinite test
// comes first so that an infinity, which equals its own floor, does not pass as a whole number.
bool isOtherWholeNumber(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>() != 1;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 1;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::floor(number) == number && number != 1.0;
    }
    return false;
}

bool memberIsOtherVersion(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && isOtherWholeNumber(*it);
}

// A missing key, or a value that is not an object, counts as known here: the question is whether
// the version is foreign, not whether the record is well formed.
bool nestedVersionUnknown(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() && memberIsOtherVersion(*it, "version");
}

// Walks objects and arrays recursively, so a foreign schema number is found however deeply it is
// nested. Iterating an object yields its member values, and scalars end the recursion with false.
bool anySchemaUnknown(const Json& value) {
    if (value.is_object()) {
        if (memberIsOtherVersion(value, "schemaVersion") || memberIsOtherVersion(value, "schema_version")) return true;
        for (const auto& member : value) {
            if (anySchemaUnknown(member)) return true;
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (anySchemaUnknown(element)) return true;
        }
    }
    return false;
}

// Uses lstat, so a symbolic link counts as an entry even when its target is gone. A dangling link
// at a plan's path therefore still blocks in requireNoPending.
bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Returns the direct children in whatever order the file system gives them, so callers must not
// depend on the order. A listing that fails part way throws and no partial result is returned.
std::vector<fs::path> listing(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) throw platform::PosixError(error.value(), "list " + folder.string());
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) throw platform::PosixError(error.value(), "list " + folder.string());
        out.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // its body runs again. This check after the loop is what reports such an error; without it a
    // truncated list would look complete.
    if (error) throw platform::PosixError(error.value(), "list " + folder.string());
    return out;
}

bool isJsonName(const fs::path& path) { return path.extension() == ".json"; }

// Takes the part of a file name between its leading dots and the next dot and parses that as a
// UUID. For "..<UUID>.recovery.json" start is 2 and end is the dot before "recovery", so the UUID
// remains. With no further dot the count is npos and substr takes the rest of the name.
std::optional<platform::Uuid> fileUuid(const std::string& name) {
    std::size_t start = 0;
    while (start < name.size() && name[start] == '.') ++start;
    const std::size_t end = name.find('.', start);
    return platform::Uuid::parse(std::string_view(name).substr(start, end == std::string::npos ? end : end - start));
}

// Two absent IDs count as the same, while one absent ID never matches a present one. When the text
// parses, the UUID values are compared rather than their spelling; otherwise the raw text must
// equal the ID's own text form.
bool sameIDText(const std::optional<std::string>& text, const std::optional<platform::Uuid>& id) {
    if (!text || !id) return !text && !id;
    const auto parsed = platform::Uuid::parse(*text);
    return parsed ? *parsed == *id : *text == id->text();
}

// The plan's root path and project ID when the bytes decode as a plan of
// version 1; none otherwise.
struct PlanIdentity {
    std::string rootPath;
    platform::Uuid projectID;
};

// A decoding error and a foreign version both come back as none, which checkPendingOpen turns into
// a refusal. Exceptions of other types pass through to the caller.
std::optional<PlanIdentity> readPlan(std::string_view bytes) {
    try {
        const CatalogRecoveryPlan plan = CatalogRecoveryPlan::fromJson(platform::parseJson(bytes));
        if (plan.version != 1) return std::nullopt;
        return PlanIdentity{plan.project.projectRootPath, plan.project.projectID};
    } catch (const platform::JsonDecodeError&) {
        return std::nullopt;
    }
}

const char* const kPlanUnverifiable = "未確定復旧の記録を検証できません。";

}  // namespace

bool unknown(std::string_view bytes) {
    Json value;
    try {
        value = platform::parseJson(bytes);
    } catch (const platform::JsonDecodeError&) {
        return false;
    }
    if (value.is_object()) {
        // These version fields are looked up at fixed places only, because "version" is a common
        // key elsewhere in a record. The schema keys are searched at every depth by
        // anySchemaUnknown below.
        if (memberIsOtherVersion(value, "version") || nestedVersionUnknown(value, "storageBinding") ||
            nestedVersionUnknown(value, "localViewResume")) {
            return true;
        }
    }
    return anySchemaUnknown(value);
}

RawIdentity rootAndID(std::string_view bytes) {
    Json value;
    try {
        value = platform::parseJson(bytes);
    } catch (const platform::JsonDecodeError&) {
        return {};
    }
    if (!value.is_object()) return {};
    const Json* object = &value;
    // A nested "project" object replaces the top level completely as the place to look. If it
    // lacks a key, the top level is not consulted for it.
    if (const auto nested = value.find("project"); nested != value.end() && nested->is_object()) object = &*nested;
    // The second spelling is tried only when the first key is absent. With "project_id" holding 5
    // and "projectID" holding a text, the first key is found, is not a string, and the result is
    // none.
    const auto pick = [object](const char* first, const char* second) -> std::optional<std::string> {
        auto it = object->find(first);
        if (it == object->end()) it = object->find(second);
        if (it == object->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    return {pick("project_root_path", "rootPath"), pick("project_id", "projectID")};
}

void checkPendingOpen(platform::FileSystem& files, const std::string& rootPath, const std::optional<platform::Uuid>& projectID,
                      const fs::path& data) {
    const fs::path folder = SafeProjectPath::resolve("RecoveryPending", data);
    if (!entryExists(folder)) return;
    for (const auto& entry : listing(folder)) {
        if (!isJsonName(entry)) continue;
        const std::string bytes = StateMigration::checkedRead(files, entry);
        // Both verification checks come before the comparison with this project. A plan that
        // cannot be read as version 1 cannot show which project it concerns, so it stops the
        // opening of whichever project is asked for.
        if (unknown(bytes)) throw CatalogRecoveryIssue(kPlanUnverifiable);
        const auto plan = readPlan(bytes);
        if (!plan) throw CatalogRecoveryIssue(kPlanUnverifiable);
        // Either match is enough. The root path catches a plan for this folder when the caller
        // does not know a project ID yet.
        if (plan->rootPath == rootPath || (projectID && *projectID == plan->projectID))
            throw CatalogRecoveryIssue("記録の復旧が未確定です。", entry);
    }
}

void requireNoPending(const platform::Uuid& projectID, const fs::path& data) {
    const fs::path plan = SafeProjectPath::resolve("RecoveryPending/" + projectID.text() + ".json", data);
    if (entryExists(plan)) throw CatalogRecoveryIssue("記録の復旧が未確定です。検証済みstagingから確定を再開してください。", plan);
}

void requireNoAnyPending(const fs::path& data) {
    const fs::path folder = SafeProjectPath::resolve("RecoveryPending", data);
    if (!entryExists(folder)) return;
    for (const auto& entry : listing(folder)) {
        // Tests the end of the whole name instead of using isJsonName, because a file named just
        // ".json" has no extension for std::filesystem and would be missed by it.
        if (entry.filename().string().ends_with(".json"))
            throw CatalogRecoveryIssue(
                "未確定の復旧があります。先に保全済みstagingから確定し、保存先切替をやり直してください。");
    }
}

void requireNoOrphan(platform::FileSystem& files, const std::string& rootPath, const std::optional<platform::Uuid>& projectID,
                     const fs::path& directory, PersistenceLocations& locations) {
    std::vector<fs::path> candidates;
    // The copies a legacy record migration takes ("Backups/Legacy-<UUID>"),
    // looked at after everything else.
    std::vector<fs::path> migrationCopies;
    if (entryExists(directory)) candidates = listing(directory);
    // The data folder beside the records is searched only when the directory is the external
    // Projects folder. Standardizing both paths keeps a different spelling of the same folder from
    // skipping that search.
    if (locations.externalConfigured() &&
        pathtext::standardized(directory) == pathtext::standardized(locations.projects())) {
        const fs::path data = SafeProjectPath::resolve("Data", locations.externalRoot(false, 0));
        // Runs before leftovers are gathered, so an unfinished recovery is reported as such and
        // not as an orphaned backup.
        checkPendingOpen(files, rootPath, projectID, data);
        for (const char* name : {"Views", "Bindings"}) {
            const fs::path folder = SafeProjectPath::resolve(name, data);
            if (!entryExists(folder)) continue;
            for (auto& entry : listing(folder)) candidates.push_back(std::move(entry));
        }
        const fs::path backups = SafeProjectPath::resolve("Backups", data);
        if (entryExists(backups)) {
            std::error_code error;
            fs::recursive_directory_iterator it(backups, error);
            std::size_t taken = 0;
            // A tree that cannot be enumerated holds nothing this guard can judge.
            for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (!isJsonName(it->path())) continue;
                // Counts JSON names only, and tests before adding: 10000 entries are taken, and
                // the next one meets taken == 10000 and stops the open instead of being silently
                // left out.
                if (taken >= kMaxBackupScan) throw CatalogRecoveryIssue("復旧控えが多いため自動探索を停止しました。");
                std::error_code linkError;
                const bool link = it->is_symlink(linkError);
                if (linkError) throw platform::PosixError(linkError.value(), "lstat " + it->path().string());
                // A linked JSON file is refused rather than followed, since its content could lie
                // outside the backup tree.
                if (link) throw AccessFailure::invalidPath();
                // The first component below "Backups" decides the group.
                // "Legacy-<UUID>/Projects/A.json" gives "Legacy-<UUID>" and goes to
                // migrationCopies, while "Legacy-notes/A.json" has no UUID after the prefix and
                // stays an ordinary candidate.
                const std::string top = pathtext::components(it->path().lexically_relative(backups).string()).front();
                const bool migration = top.starts_with(kMigrationBackupPrefix) &&
                                       platform::Uuid::parse(std::string_view(top).substr(
                                           std::string_view(kMigrationBackupPrefix).size()));
                (migration ? migrationCopies : candidates).push_back(it->path());
                ++taken;
            }
        }
    }
    const std::string directoryText = pathtext::standardized(directory);
    // Throws for a candidate that counts as a leftover and returns quietly for the rest. Files
    // that are not JSON, or whose name does not start with a UUID, are passed over without being
    // read; a read failure on the others propagates and refuses the open.
    const auto refuseLeftover = [&](const fs::path& candidate, bool copyOfOlderRecords) {
        if (!isJsonName(candidate)) return;
        const std::string name = candidate.filename().string();
        const auto id = fileUuid(name);
        if (!id) return;
        const auto identity = rootAndID(StateMigration::checkedRead(files, candidate));
        const bool belongs = (identity.rootPath && *identity.rootPath == rootPath) || (projectID && *projectID == *id);
        // The binding and companion tests apply to records that name no root path, and they need
        // no match with rootPath or projectID. A companion must also lie directly in the directory
        // being opened and carry one of the listed name parts.
        const bool binding = !identity.rootPath && candidate.parent_path().filename() == "Bindings";
        const bool companion = !identity.rootPath &&
                               pathtext::standardized(candidate.parent_path()) == directoryText &&
                               (name.find(".previous.") != std::string::npos || name.ends_with(".p1.json") ||
                                name.ends_with(".v12.json"));
        if (belongs || binding || companion) {
            std::optional<fs::path> offer;
            if (name.find(".recovery.") != std::string::npos) offer = candidate;
            throw CatalogRecoveryIssue(
                "current snapshotがなく、previous・補助記録・バックアップが残っています（" + id->text() + "）。", offer,
                copyOfOlderRecords);
        }
    };
    // Migration copies come second, so an issue flagged with copyOfOlderRecords means that no
    // ordinary candidate caused a refusal.
    for (const auto& candidate : candidates) refuseLeftover(candidate, false);
    for (const auto& candidate : migrationCopies) refuseLeftover(candidate, true);
}

CatalogRecoveryIssue damaged(platform::FileSystem& files, const fs::path& current, const std::string& rootPath,
                             const std::optional<platform::Uuid>& projectID, const std::exception_ptr& underlying) {
    try {
        // The version test must come before the previous copy is considered. Otherwise a current
        // record written by a newer build would be answered with an offer to go back to an older
        // one.
        if (unknown(StateMigration::checkedRead(files, current)))
            return CatalogRecoveryIssue("currentは未対応の記録版です。対応版を使ってください。旧previousへは戻しません。");
    } catch (const std::exception&) {
        // An unreadable current file is judged by its previous copy below.
    }
    const fs::path previous = current.parent_path() / AtomicRecordWriter::previousCopyName(current.filename().string());
    try {
        const auto identity = rootAndID(StateMigration::checkedRead(files, previous));
        // A matching root path or a matching ID is enough to offer the copy. The raw identity is
        // all that is checked here; full verification happens when the file is passed to propose.
        if ((identity.rootPath && *identity.rootPath == rootPath) || sameIDText(identity.projectID, projectID))
            return CatalogRecoveryIssue("current記録を検証できません。previous候補があります。", previous);
    } catch (const std::exception&) {
        // No readable previous copy: nothing to offer.
    }
    return CatalogRecoveryIssue("currentと対応するpreviousを検証できません。別の検証済みバックアップが必要です。\n" +
                                describeError(underlying));
}

}  // namespace selvarin::CatalogRecovery
