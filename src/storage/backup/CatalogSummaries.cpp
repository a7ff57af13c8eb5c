/*
 * Judges a catalog already loaded into memory and counts what each project holds. The passes run
 * in a fixed order: the catalog's ID, then pending recoveries, then journals, then the project
 * records with their views, and at the end the check that project, view and binding files belong
 * to a project found. The first problem throws, so summaries exist only for a catalog that passed
 * every step. Results follow the sorted order of the paths in the map.
 */
#include "storage/backup/CatalogTransfer.h"

#include "model/ExternalCopyJournal.h"
#include "model/LocalViewResume.h"
#include "model/OLError.h"
#include "model/OutputTransactionJournal.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/PathText.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecovery.h"

#include <set>

namespace selvarin {
namespace {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;

// The closing slash keeps a prefix from matching a longer folder name. Paths below
// "Data-before-<UUID>" match none of these, so they are neither checked nor counted here.
constexpr std::string_view kPending = "Data/RecoveryPending/";
constexpr std::string_view kExternalOutputs = "Data/ExternalOutputs/";
constexpr std::string_view kOperationJournal = "Data/Selvarin/OperationJournal/";
constexpr std::string_view kProjects = "Data/Projects/";
constexpr std::string_view kViews = "Data/Views/";
constexpr std::string_view kBindings = "Data/Bindings/";

// A text shorter than `start` gives a shorter piece, which compares unequal, so no length test is
// needed.
bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The journal must be completed and also lie under its own ID, so a finished journal copied to
// another name is refused as well.
void checkCopyJournal(const std::string& path, const std::string& bytes) {
    const ExternalCopyJournal journal = decodeExternalCopyJournal(bytes);
    if (journal.version != 1 || journal.phase != ExternalCopyPhase::completed ||
        path != std::string(kExternalOutputs) + journal.id.text() + ".json") {
        throw OLError::unsafe(CatalogTransfer::kUnfinishedCopyMessage);
    }
}

void checkOperationJournal(const std::string& path, const std::string& bytes) {
    std::optional<OutputTransactionJournal> journal;
    try {
        // Only a decoding error leads to the older form; other exceptions pass to the caller.
        journal = decodeOutputTransactionJournal(bytes);
    } catch (const platform::JsonDecodeError&) {
        // Not of the current form: judged as the older snake-case form below.
    }
    // Once the bytes decode as the current form they are judged by it alone: an incomplete journal
    // throws here and is not tried as the older form.
    if (journal) {
        if (journal->schemaVersion != 2 || !journal->completed ||
            path != std::string(kOperationJournal) + journal->operationID.text() + ".json") {
            throw StorageFailure::conflict();
        }
        return;
    }
    const Json parsed = platform::parseJson(bytes);
    const auto refused = [] { return OLError::unsafe(CatalogTransfer::kUnfinishedOperationMessage); };
    if (!parsed.is_object()) throw refused();
    const auto version = parsed.find("schema_version");
    const auto completed = parsed.find("completed");
    const auto operation = parsed.find("operation_id");
    const auto snapshot = parsed.find("project_snapshot");
    // The number is read in the signedness it was parsed with, so a huge unsigned value is not
    // squeezed into a signed one. The value 1 passes; 1.0 is not an integer and is refused.
    const bool versionOne = version != parsed.end() && version->is_number_integer() &&
                            (version->is_number_unsigned() ? version->get<std::uint64_t>() == 1
                                                           : version->get<std::int64_t>() == 1);
    if (!versionOne) throw refused();
    if (completed == parsed.end() || !completed->is_boolean() || !completed->get<bool>()) throw refused();
    if (operation == parsed.end() || !operation->is_string()) throw refused();
    const std::string operationText = operation->get<std::string>();
    // The text as written, not its parsed form, is compared with the file name, so the letter case
    // of both must agree.
    if (!platform::Uuid::parse(operationText) || path != std::string(kOperationJournal) + operationText + ".json" ||
        snapshot == parsed.end()) {
        throw refused();
    }
    // The embedded project is decoded first because its own ID supplies the file name under which
    // the record is then validated.
    const ProjectRecord record = ProjectRecord::fromJson(JsonReader(*snapshot, JsonCoding::iso8601()));
    StateMigration::validateRecord(platform::writeJson(*snapshot, platform::JsonWriteOptions::compactRecord()),
                                   "Projects/" + record.projectID.text() + ".json");
}

std::string lastName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The first piece of `name` split at ".", empty pieces skipped; empty when none.
std::string firstPiece(const std::string& name) {
    // "X.recovery.json" gives "X", ".X.json" also gives "X", and "..." gives an empty text.
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t dot = name.find('.', start);
        const std::size_t end = dot == std::string::npos ? name.size() : dot;
        if (end > start) return name.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

}  // namespace

// With 10 photos, of them 3 keep, 2 reject, 1 hold and 4 unreviewed, and 4 undo and 1 redo steps,
// the line shows 10, 3, 2, 1, 4 and a history of 5.
std::string CatalogTransfer::Summary::line() const {
    return name + "：" + std::to_string(photos) + "枚／採用" + std::to_string(keep) + "・不採用" +
           std::to_string(reject) + "・保留" + std::to_string(hold) + "・未確認" + std::to_string(unreviewed) +
           "／履歴" + std::to_string(undo + redo) + "件・表示設定" + (hasView ? "あり" : "なし");
}

std::pair<platform::Uuid, std::vector<CatalogTransfer::Summary>> CatalogTransfer::summaries(const FileMap& files) {
    const auto catalogFile = files.find(CatalogFiles::kCatalogFile);
    if (catalogFile == files.end()) throw StorageFailure::identity();
    const Json catalogValue = platform::parseJson(catalogFile->second);
    // The whole file is a single JSON value holding the UUID, not an object with fields.
    const platform::Uuid catalogID = JsonReader(catalogValue, JsonCoding::iso8601()).asUuid();

    // A full pass of its own, so a pending recovery is reported before any journal problem. The
    // map holds files, so an empty folder does not count.
    for (const auto& [path, bytes] : files) {
        if (startsWith(path, kPending)) throw OLError::unsafe(kPendingRecoveryMessage);
    }
    for (const auto& [path, bytes] : files) {
        // Such a name could not equal the ID plus ".json" that both journal checks demand, so
        // these files are left out of them.
        if (endsWith(path, ".previous.json")) continue;
        if (startsWith(path, kExternalOutputs)) checkCopyJournal(path, bytes);
        if (startsWith(path, kOperationJournal)) checkOperationJournal(path, bytes);
    }

    std::vector<Summary> out;
    for (const auto& [path, bytes] : files) {
        // Other files in the projects area are not decoded; they meet just the ownership check at
        // the end.
        if (!startsWith(path, kProjects) || !endsWith(path, ".recovery.json")) continue;
        if (CatalogRecovery::unknown(bytes)) throw StorageFailure::conflict();
        // Dropping the 5 characters of "Data/" turns "Data/Projects/X.recovery.json" into
        // "Projects/X.recovery.json".
        const auto snapshot = StateMigration::validateRecord(bytes, std::string_view(path).substr(5));
        if (!snapshot) throw AccessFailure::identity();
        const ProjectRecord& project = snapshot->project;
        const std::string id = project.projectID.text();
        const std::string& root = project.projectRootPath;
        // The path must be built from the record's own ID, so two records cannot claim one
        // project. The binding is tested for presence before its fields are read, and the root for
        // being empty before its first character is.
        if (path != std::string(kProjects) + id + ".recovery.json" || !snapshot->storageBinding ||
            snapshot->storageBinding->version != 1 || snapshot->storageBinding->projectID != project.projectID ||
            root.empty() || root.front() != '/' || pathtext::containsNul(root) || pathtext::standardized(root) != root) {
            throw StorageFailure::identity();
        }
        // A project without a view file is accepted. When there is one, its size is limited before
        // parsing, and it must fit this very project.
        const auto view = files.find(std::string(kViews) + id + ".json");
        if (view != files.end()) {
            if (view->second.size() > kMaxViewBytes) throw StorageFailure::identity();
            const Json viewValue = platform::parseJson(view->second);
            const LocalViewResume resume = LocalViewResume::fromJson(JsonReader(viewValue, JsonCoding::platformDefault()));
            if (!resume.validated(project)) throw StorageFailure::identity();
        }
        Summary summary;
        summary.projectID = project.projectID;
        summary.name = project.originalProjectName;
        summary.photoRoot = root;
        summary.photos = static_cast<std::int64_t>(project.assets.size());
        for (const AssetRecord& asset : project.assets) {
            switch (asset.review) {
            case ReviewState::keep: ++summary.keep; break;
            case ReviewState::reject: ++summary.reject; break;
            case ReviewState::hold: ++summary.hold; break;
            case ReviewState::unreviewed: ++summary.unreviewed; break;
            }
        }
        summary.undo = static_cast<std::int64_t>(snapshot->v12.undoHistory.size());
        summary.redo = static_cast<std::int64_t>(snapshot->v12.redoHistory.size());
        // A view counts whether it lies in its own file or inside the project record.
        summary.hasView = view != files.end() || snapshot->localViewResume.has_value();
        out.push_back(std::move(summary));
    }

    // Needs the finished list: in the map's order "Data/Bindings/" comes before "Data/Projects/",
    // so a binding would be met before its project is known.
    std::set<std::string> owners;
    for (const Summary& summary : out) owners.insert(summary.projectID.text());
    for (const auto& [path, bytes] : files) {
        if (!startsWith(path, kProjects) && !startsWith(path, kViews) && !startsWith(path, kBindings)) continue;
        // "Data/Views/X.json" belongs to project "X". A name that gives no piece, or an ID without
        // a recovery record, refuses the whole catalog.
        if (owners.count(firstPiece(lastName(path))) == 0) throw StorageFailure::identity();
    }
    return {catalogID, std::move(out)};
}

}  // namespace selvarin
