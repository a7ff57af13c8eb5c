/*
 * Turns one chosen file into a proposal: the complete bytes for each record to be written, keyed
 * by its path below the data folder, plus the evidence needed to check later that nothing moved.
 * propose reads the file once, rejects foreign versions, picks a branch by folder or by the first
 * decoder that accepts the bytes, and stamps the result with its source, bytes and root identity.
 * The branches for a view and an output journal lean on the current snapshot, whereas a snapshot
 * or a pending plan brings its own project. apply compares the stamped values with the disk again
 * before writing.
 */
#include "storage/recovery/CatalogRecoveryCandidate.h"

#include "model/RecoverySnapshot.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/recovery/CatalogRecoveryInstall.h"
#include "storage/recovery/CatalogRecoveryPlan.h"
#include "storage/recovery/RecoveryDataFiles.h"

#include <set>
#include <string>

namespace selvarin::CatalogRecovery {

namespace fs = std::filesystem;
using platform::JsonCoding;
using platform::JsonReader;

namespace {

constexpr const char* kReopenedDetail = "previous/バックアップから復旧。通常出力先を選択して再照合・再開してください。";

// These relative paths become the keys of proposal.targets. checkTargets compares the keys with
// paths built the same way in the install code, so the two spellings must stay equal or a valid
// proposal is refused.
std::string snapshotPath(const platform::Uuid& id) { return "Projects/" + id.text() + ".recovery.json"; }
std::string viewPath(const platform::Uuid& id) { return "Views/" + id.text() + ".json"; }

// Snapshots are read with ISO 8601 coding, unlike view records below. checkTargets decodes with
// the same settings, and the two places have to change together.
RecoverySnapshot decodeSnapshot(std::string_view bytes) {
    const platform::Json json = platform::parseJson(bytes);
    return RecoverySnapshot::fromJson(JsonReader(json, JsonCoding::iso8601()));
}

// A view record is read at the coder's default settings, as it is written.
LocalViewResume decodeView(std::string_view bytes) {
    const platform::Json json = platform::parseJson(bytes);
    return LocalViewResume::fromJson(JsonReader(json, JsonCoding::platformDefault()));
}

// Used to find out what kind of file was chosen, so a decoding failure is an answer and not an
// error. Checks on a decoded record belong outside, in the propose functions, where their
// exceptions reach the caller.
template <class T, class Decode>
std::optional<T> tryDecode(std::string_view bytes, Decode decode) {
    try {
        return decode(bytes);
    } catch (const std::exception&) {
        // Not of this kind; the next rule decides.
        return std::nullopt;
    }
}

// The current snapshot of `id` in the data folder: read, decoded and checked
// as the record at its own place. Every failure passes.
RecoverySnapshot currentSnapshot(const CatalogRecoveryServices& services, const fs::path& data,
                                 const platform::Uuid& id) {
    const std::string path = snapshotPath(id);
    const std::string bytes = StateMigration::checkedRead(*services.files, SafeProjectPath::resolve(path, data));
    RecoverySnapshot snapshot = decodeSnapshot(bytes);
    StateMigration::validateRecord(bytes, path);
    return snapshot;
}

CatalogRecoveryProposal proposeSnapshot(const CatalogRecoveryServices& services, const fs::path& data,
                                        const RecoverySnapshot& snapshot, const std::string& bytes,
                                        const fs::path& photo, const std::optional<platform::Uuid>& knownID) {
    const ProjectRecord& project = snapshot.project;
    const platform::Uuid& id = project.projectID;
    // The bytes are validated against the place they will be written to, not the place they came
    // from. A copy picked from "Backups" must therefore hold up as "Projects/<ID>.recovery.json".
    StateMigration::validateRecord(bytes, snapshotPath(id));
    validateProject(services, project, snapshot.storageBinding, photo, knownID);

    CatalogRecoveryProposal proposal;
    proposal.kind = CatalogRecoveryProposal::Kind::snapshot;
    proposal.project = project;
    proposal.binding = *snapshot.storageBinding;  // validateProject requires one
    // The chosen bytes are installed unchanged rather than encoded again from the decoded
    // snapshot.
    proposal.targets[snapshotPath(id)] = bytes;

    std::optional<LocalViewResume> view;
    // The view position is sought in a fixed order: the one embedded in the snapshot, then the
    // current view record, then its previous copy. The first that validated accepts for this
    // project wins, and a rejected one leaves view empty so the search goes on.
    if (snapshot.localViewResume) view = snapshot.localViewResume->validated(project);
    for (const std::string& name : {viewPath(id), "Views/" + id.text() + ".previous.json"}) {
        if (view) break;
        const fs::path file = SafeProjectPath::resolve(name, data);
        std::string stored;
        try {
            stored = StateMigration::checkedRead(*services.files, file);
        } catch (const std::exception&) {
            // A copy that cannot be read is no view position; the next one is tried.
            continue;
        }
        // A view of a foreign version is passed over here, but its file name still counts in the
        // listing below. If no other view fits, that file leads to the refusal.
        if (unknown(stored)) continue;
        if (const auto decoded = tryDecode<LocalViewResume>(stored, decodeView)) view = decoded->validated(project);
    }
    if (view) {
        proposal.targets[viewPath(id)] = LocalViewResumeStore::encode(*view);
    } else {
        // With no usable view, no view target is proposed, so a view record already on disk would
        // stay beside the older snapshot. Such a record is looked for by name and stops the
        // recovery; if there is none, the snapshot is proposed alone.
        const fs::path views = SafeProjectPath::resolve("Views", data);
        std::vector<std::string> names;
        try {
            names = RecoveryDataFiles::names(*services.files, views);
        } catch (const std::exception&) {
            // No listing: no stale view record of the project is known.
        }
        // The dot closes the ID, so the prefix covers "<ID>.json", "<ID>.previous.json" and other
        // files named after this project.
        const std::string prefix = id.text() + ".";
        for (const auto& name : names) {
            if (name.starts_with(prefix))
                throw CatalogRecoveryIssue(
                    "表示位置の有効な控えがありません。embedded Viewを持つ別のsnapshot等を確認してください。");
        }
    }
    proposal.note = "revision " + std::to_string(project.revision) +
                    " の判定・履歴と検証可能な表示位置を復旧します。より新しい破損記録は控えへ保全します。";
    return proposal;
}

CatalogRecoveryProposal proposeView(const CatalogRecoveryServices& services, const fs::path& data,
                                    const LocalViewResume& view, const fs::path& photo,
                                    const std::optional<platform::Uuid>& knownID) {
    // The ID known to the caller takes precedence over the one in the view. Whether the view fits
    // that project is then settled by validated, and a misfit ends as an identity failure.
    const platform::Uuid id = knownID.value_or(view.projectID);
    const RecoverySnapshot snapshot = currentSnapshot(services, data, id);
    validateProject(services, snapshot.project, snapshot.storageBinding, photo, knownID);
    const auto fitted = view.validated(snapshot.project);
    if (!fitted) throw StorageFailure::identity();

    CatalogRecoveryProposal proposal;
    proposal.kind = CatalogRecoveryProposal::Kind::view;
    proposal.project = snapshot.project;
    proposal.binding = *snapshot.storageBinding;
    // Holds the fitted view, encoded again, instead of the bytes of the chosen file, since
    // validated may hand back something other than what was stored.
    proposal.targets[viewPath(id)] = LocalViewResumeStore::encode(*fitted);
    proposal.note = "表示位置の控えを復旧します。判定・履歴は変更しません。";
    return proposal;
}

CatalogRecoveryProposal proposeOutput(const CatalogRecoveryServices& services, const fs::path& data,
                                      const ExternalCopyJournal& journal, const fs::path& photo,
                                      const std::optional<platform::Uuid>& knownID) {
    if (journal.version != 1) throw StorageFailure::identity();
    if (knownID && *knownID != journal.projectID) throw StorageFailure::identity();
    const RecoverySnapshot snapshot = currentSnapshot(services, data, journal.projectID);
    validateProject(services, snapshot.project, snapshot.storageBinding, photo, knownID);
    // The journal must have been made from the same binding as the current snapshot. Otherwise its
    // copies would be attributed to a different state of the photo folder.
    if (!snapshot.storageBinding || *snapshot.storageBinding != journal.sourceBinding)
        throw StorageFailure::identity();

    // Two versions of the journal travel on. The target gets this copy with its phase set to
    // failed, so completion has to be established again, while proposal.journal keeps the original
    // whose placed steps and digests checkDestination proves.
    ExternalCopyJournal reopened = journal;
    reopened.phase = ExternalCopyPhase::failed;
    reopened.detail = kReopenedDetail;

    CatalogRecoveryProposal proposal;
    proposal.kind = CatalogRecoveryProposal::Kind::output;
    proposal.project = snapshot.project;
    proposal.binding = journal.sourceBinding;
    proposal.targets["ExternalOutputs/" + journal.id.text() + ".json"] =
        encode(reopened.toJson(JsonCoding::iso8601()));
    proposal.journal = journal;
    proposal.note = "出力journalを未完了として復旧します。出力先を通常選択してSHA照合し、完了を決め直します。";
    return proposal;
}

CatalogRecoveryProposal proposePending(const CatalogRecoveryServices& services, const fs::path& data,
                                       const fs::path& source, const std::string& bytes, const fs::path& photo,
                                       const std::optional<platform::Uuid>& knownID) {
    const platform::Json json = platform::parseJson(bytes);
    CatalogRecoveryPlan plan = CatalogRecoveryPlan::fromJson(json);

    std::set<std::string> targets;
    // A plan must be named after its own project, list at least one entry, name each target once
    // and keep its staged files under its own ID. The insert result exposes duplicates: a second
    // "Views/A.json" returns false and the plan is refused.
    bool wellFormed = plan.version == 1 && !plan.entries.empty() &&
                      source.filename().string() == plan.project.projectID.text() + ".json";
    const std::string stagePrefix = "RecoveryStaging/" + plan.id.text() + "/";
    for (const auto& entry : plan.entries) {
        wellFormed = wellFormed && targets.insert(entry.target).second && entry.stage.starts_with(stagePrefix);
    }
    if (!wellFormed) throw StorageFailure::conflict();
    validateProject(services, plan.project, plan.binding, photo, knownID);

    CatalogRecoveryProposal proposal;
    proposal.kind = CatalogRecoveryProposal::Kind::pending;
    for (const auto& entry : plan.entries) {
        std::string staged = StateMigration::checkedRead(*services.files, SafeProjectPath::resolve(entry.stage, data));
        // The staged content must still have the digest the plan recorded. These bytes go into
        // targets so that checkTargets can examine them, and install reads the staged files again.
        if (StateMigration::hash(staged) != entry.sha256) throw StorageFailure::conflict();
        proposal.targets[entry.target] = std::move(staged);
    }
    proposal.project = plan.project;
    proposal.binding = plan.binding;
    proposal.journal = plan.outputJournal;
    // Moving the plan has to come after its project, binding and journal have been copied out
    // above.
    proposal.pending = std::move(plan);
    proposal.note = "保全済みstagingの復旧を再開します。";
    return proposal;
}

}  // namespace

CatalogRecoveryProposal propose(const CatalogRecoveryServices& services, const fs::path& source, const fs::path& photo,
                                const std::optional<platform::Uuid>& knownID) {
    const fs::path root = services.locations->externalRoot(false, 0);
    const fs::path data = SafeProjectPath::resolve("Data", root);
    // Recorded so that apply can tell when a different external root has taken this one's place
    // between the proposal and the confirmation.
    const std::string catalogIdentity = ExternalStorage::identity(root);

    const std::string bytes = StateMigration::checkedRead(*services.files, source);
    if (unknown(bytes)) throw CatalogRecoveryIssue("未対応の版の復旧候補です。");

    CatalogRecoveryProposal proposal;
    // The folder decides before any decoder is tried, because a pending plan is no self-contained
    // record and needs its staged files checked.
    if (source.parent_path().filename() == "RecoveryPending") {
        proposal = proposePending(services, data, source, bytes, photo, knownID);
    } else if (const auto snapshot = tryDecode<RecoverySnapshot>(bytes, decodeSnapshot)) {
        proposal = proposeSnapshot(services, data, *snapshot, bytes, photo, knownID);
    } else if (const auto view = tryDecode<LocalViewResume>(bytes, decodeView)) {
        proposal = proposeView(services, data, *view, photo, knownID);
    } else if (const auto journal = tryDecode<ExternalCopyJournal>(bytes, decodeExternalCopyJournal)) {
        proposal = proposeOutput(services, data, *journal, photo, knownID);
    } else {
        throw CatalogRecoveryIssue("有効なsnapshot/View/出力journalとして検証できません。");
    }
    proposal.id = platform::Uuid::random();
    proposal.source = source;
    proposal.bytes = bytes;
    proposal.catalogIdentity = catalogIdentity;
    return proposal;
}

}  // namespace selvarin::CatalogRecovery
