/*
 * Carries out a confirmed proposal so that an interruption leaves either the old records or a plan
 * from which the work can resume. applyUnmapped first proves that source, root, project and
 * targets are unchanged, then writes backups, then staged copies, and then the plan file. install
 * replaces the targets from staging and removes the plan last. While the plan exists, the guards
 * in CatalogRecovery refuse the project, and choosing the plan as a candidate leads back into
 * install. validateProject and checkTargets hold the identity rules, the former being used for the
 * proposal too.
 */
#include "storage/recovery/CatalogRecoveryInstall.h"

#include "model/RecoverySnapshot.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/recovery/CatalogRecoveryPlan.h"
#include "storage/recovery/RecoveryDataFiles.h"

#include <cerrno>
#include <map>
#include <set>
#include <string>

namespace selvarin::CatalogRecovery {

namespace fs = std::filesystem;
using platform::JsonCoding;
using platform::JsonReader;
using RecoveryDataFiles::kMissing;

namespace {

constexpr std::int64_t kInstallReserve = 1048576;  // 1 MiB asked free of the external root

constexpr const char* kPhotoIdentityRefusal =
    "写真の識別・内容対応を検証できません。bindingを持たない旧21.3等は既存の明示取込経路で確認し、"
    "この復旧経路では推測しません。";

std::string snapshotPath(const platform::Uuid& id) { return "Projects/" + id.text() + ".recovery.json"; }
std::string viewPath(const platform::Uuid& id) { return "Views/" + id.text() + ".json"; }

// "Projects/A.recovery.json" → "Projects/A.recovery.previous.json".
std::string previousPath(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return folder + AtomicRecordWriter::previousCopyName(name);
}

// The checkpoint is optional and an empty one is skipped. An exception thrown by it leaves the
// install at exactly that step, with the disk as the steps so far have left it.
void reach(const InstallCheckpoint& checkpoint, const std::string& step) {
    if (checkpoint) checkpoint(step);
}

// Writes `bytes` at `relative` below the data folder without a previous copy
// and reads the file back; a difference is StorageFailure::interrupted.
void writeVerified(platform::FileSystem& files, const fs::path& data, const std::string& relative,
                   const std::string& bytes) {
    const fs::path file = SafeProjectPath::resolve(relative, data);
    AtomicRecordWriter::write(files, bytes, file, data, false);
    // Reading back compares the full content, so backups and staged files are known to match
    // before the plan refers to them.
    if (StateMigration::checkedRead(files, file) != bytes) throw StorageFailure::interrupted();
}

// Compares version, project, folder identity and fingerprint, field by field. Callers use it where
// both bindings are present.
bool sameBinding(const StorageBinding& a, const StorageBinding& b) {
    return a.version == b.version && a.projectID == b.projectID && a.photoRootIdentity == b.photoRootIdentity &&
           a.fingerprint == b.fingerprint;
}

// The destination of an output journal, re-chosen by the user, and every copy
// the journal says is placed there, proven against the journal.
void checkDestination(const ExternalCopyJournal& journal, const ProjectRecord& project,
                      const CatalogRecoveryDestination* output) {
    // The null test has to come first, since the other conditions call through output. A journal
    // without a chosen destination is refused in the same way as a wrong destination.
    if (!output || output->identity() != journal.destinationIdentity ||
        output->root().string() != journal.destinationPath)
        throw StorageFailure::identity();
    output->validate(project, 0);
    for (const auto& step : journal.steps) {
        // Steps not marked as placed make no claim about the destination and are skipped. A placed
        // step without a digest cannot be proven, so it is a conflict just like a digest that
        // differs.
        if (!step.placed) continue;
        const fs::path file = SafeProjectPath::resolve(step.item.destinationName, output->root());
        if (!step.sha256) throw StorageFailure::conflict();
        if (output->sha256(file) != *step.sha256) throw StorageFailure::conflict();
    }
}

// Replaces the plan's targets from its staged files and removes the plan.
void install(const CatalogRecoveryServices& services, const fs::path& data, const CatalogRecoveryPlan& plan,
             const InstallCheckpoint& checkpoint) {
    platform::FileSystem& files = *services.files;
    // A first pass over all targets, before one is replaced. Each must hold either its new content
    // or what it held when the plan was made. After an interruption between two targets, the first
    // shows entry.sha256 and the second its prior digest, so the plan can resume; a third digest
    // means another change and stops it.
    for (const auto& entry : plan.entries) {
        const auto prior = plan.prior.find(entry.target);
        const std::string current = RecoveryDataFiles::digestOrMissing(files, SafeProjectPath::resolve(entry.target, data));
        if (prior == plan.prior.end() || (current != entry.sha256 && current != prior->second))
            throw CatalogRecoveryIssue("未確定復旧中に別の記録変更があります。新しいbytesを上書きせず停止します。");
    }
    reach(checkpoint, "preflight");

    for (const auto& entry : plan.entries) {
        // The staged file is read and hashed again right before use, so the bytes written are the
        // ones that were checked.
        const std::string staged = StateMigration::checkedRead(files, SafeProjectPath::resolve(entry.stage, data));
        if (StateMigration::hash(staged) != entry.sha256) throw StorageFailure::conflict();
        const fs::path target = SafeProjectPath::resolve(entry.target, data);
        // Unlike the backup and staging writes, this one passes true for the previous copy.
        // applyUnmapped has therefore saved the previous files too, before this write can replace
        // them.
        AtomicRecordWriter::write(files, staged, target, data, true);
        // The plan is still in place if this check fails, so the replacement can be repeated from
        // staging.
        if (StateMigration::hash(StateMigration::checkedRead(files, target)) != entry.sha256)
            throw StorageFailure::interrupted();
        reach(checkpoint, "installed " + entry.target);
    }

    // The binding is computed anew after the records are in place. This must precede the plan's
    // removal: on a mismatch the plan stays and keeps the project closed.
    if (!sameBinding(services.locations->binding(plan.project), plan.binding)) throw StorageFailure::identity();
    reach(checkpoint, "bindingChecked");

    const auto parent =
        SecureProjectFiles::parent(files, "RecoveryPending/" + plan.project.projectID.text() + ".json", data);
    // Removing the plan marks the install as finished, which is why it comes after everything
    // else. The fsync on the folder makes the removal last through a crash, and it runs only when
    // unlinkat succeeded. The descriptor is closed in either case before the failure is raised.
    const bool removed = files.unlinkat(parent.descriptor, parent.name.c_str(), 0) == 0 &&
                         files.fsync(parent.descriptor) == 0;
    files.close(parent.descriptor);
    if (!removed) throw StorageFailure::interrupted();
    reach(checkpoint, "planRemoved");
}

void applyUnmapped(const CatalogRecoveryServices& services, const CatalogRecoveryProposal& proposal,
                   const CatalogRecoveryDestination* output, const InstallCheckpoint& checkpoint) {
    platform::FileSystem& files = *services.files;
    const ProjectRecord& project = proposal.project;
    const std::string id = project.projectID.text();

    // Proving that nothing changed since the proposal; nothing is written.
    const fs::path data = SafeProjectPath::resolve("Data", services.locations->externalRoot(true, kInstallReserve));
    // The root asked for above may have been exchanged since the proposal was made. Comparing
    // identities catches another volume or folder at the same path.
    if (ExternalStorage::identity(services.locations->externalRoot(false, 0)) != proposal.catalogIdentity)
        throw StorageFailure::conflict();
    // Compares the whole file, so a candidate edited after the user confirmed it is not installed
    // under the old confirmation.
    if (StateMigration::checkedRead(files, proposal.source) != proposal.bytes) throw StorageFailure::conflict();
    // The path and ID passed in come from the proposal's own project, so what this call really
    // repeats is the binding, the resource check and the search for a second project of the same
    // folder.
    validateProject(services, project, proposal.binding, fs::path(project.projectRootPath), project.projectID);
    checkTargets(proposal);
    if (proposal.journal) checkDestination(*proposal.journal, project, output);

    const fs::path planFile = SafeProjectPath::resolve("RecoveryPending/" + id + ".json", data);
    // A resumed plan already has its backup, staging and prior digests, so the work goes straight
    // to install. Making a new backup here could save records that are already partly replaced.
    if (proposal.pending) {
        reach(checkpoint, "checked");
        install(services, data, *proposal.pending, checkpoint);
        return;
    }
    // Writing a new plan over an existing one would lose the way to finish the earlier install, so
    // that one has to be completed first. Its path is offered as the candidate.
    if (RecoveryDataFiles::present(files, planFile))
        throw CatalogRecoveryIssue("別の復旧が未確定です。", planFile);

    // What the install will replace, as it stands now.
    const platform::Uuid planID = platform::Uuid::random();
    // Both folders carry the plan's ID. proposePending relies on this when it requires the staged
    // files to lie under "RecoveryStaging/<plan ID>/".
    const std::string backupFolder = "Backups/Recovery-" + planID.text();
    const std::string stagingFolder = "RecoveryStaging/" + planID.text();
    std::map<std::string, std::string> backup{{"chosen.json", proposal.bytes}};
    // The view and snapshot are saved even when they are not replaced. Recovering an output
    // journal J of project A thus covers "Projects/A.recovery.json", "Views/A.json" and
    // "ExternalOutputs/J.json", along with the previous copy of each, as far as they exist.
    std::set<std::string> records{viewPath(project.projectID), snapshotPath(project.projectID)};
    for (const auto& [target, bytes] : proposal.targets) records.insert(target);
    for (const auto& record : records) {
        for (const std::string& relative : {record, previousPath(record)}) {
            const fs::path file = SafeProjectPath::resolve(relative, data);
            if (!RecoveryDataFiles::present(files, file)) continue;
            std::string bytes = StateMigration::checkedRead(files, file);
            // This stands before the first write, so a record of a foreign version stops the
            // recovery with the data folder untouched.
            if (unknown(bytes))
                throw CatalogRecoveryIssue("current/previousに未対応の版があります。対応版で確認してください。");
            backup.emplace(relative, std::move(bytes));
        }
    }
    reach(checkpoint, "checked");

    // Preserving: the backup copies with their digests, then the staged content.
    platform::Json digests = platform::Json::object();
    // Written from the bytes held in memory, which are the same ones hashed for the manifest and
    // later for the prior digests.
    for (const auto& [name, bytes] : backup) {
        writeVerified(files, data, backupFolder + "/" + name, bytes);
        digests[name] = StateMigration::hash(bytes);
        reach(checkpoint, "backup " + name);
    }
    AtomicRecordWriter::write(files, encode(digests), SafeProjectPath::resolve(backupFolder + "/SHA256.json", data),
                              data, false);
    reach(checkpoint, "digests");

    CatalogRecoveryPlan plan;
    plan.id = planID;
    plan.project = project;
    plan.backup = backupFolder;
    plan.outputJournal = proposal.journal;
    for (const auto& [target, bytes] : proposal.targets) {  // a map: ascending by target
        const std::string stage = stagingFolder + "/" + target;
        writeVerified(files, data, stage, bytes);
        plan.entries.push_back(CatalogRecoveryEntry{target, stage, StateMigration::hash(bytes)});
        reach(checkpoint, "staged " + target);
    }
    // The records are read once more and compared with what was backed up. A change made while the
    // copies were being written would be missing from the backup, so it is a conflict. A target
    // without a backup copy must still be missing, which kMissing stands for.
    for (const auto& entry : plan.entries) {
        const auto copy = backup.find(entry.target);
        const std::string prior = copy == backup.end() ? kMissing : StateMigration::hash(copy->second);
        if (RecoveryDataFiles::digestOrMissing(files, SafeProjectPath::resolve(entry.target, data)) != prior)
            throw StorageFailure::conflict();
        plan.prior[entry.target] = prior;
    }
    reach(checkpoint, "priorChecked");

    plan.binding = services.locations->binding(project);
    // Up to this write no record has been replaced and no guard blocks the project, so an
    // interruption leaves just unused backup and staging folders. From here on the project stays
    // refused until install has finished.
    AtomicRecordWriter::write(files, encode(plan.toJson()), planFile, data, false);
    reach(checkpoint, "plan");

    install(services, data, plan, checkpoint);
}

}  // namespace

void validateProject(const CatalogRecoveryServices& services, const ProjectRecord& record,
                     const std::optional<StorageBinding>& binding, const fs::path& photo,
                     const std::optional<platform::Uuid>& knownID) {
    // Standardizes both paths first, so two spellings of one folder are accepted. The remaining
    // checks run from cheap comparisons to reading the Projects folder.
    if (pathtext::standardized(fs::path(record.projectRootPath)) != pathtext::standardized(photo))
        throw CatalogRecoveryIssue(kPhotoIdentityRefusal);
    if (knownID && *knownID != record.projectID) throw CatalogRecoveryIssue(kPhotoIdentityRefusal);
    // A record without a binding is refused rather than given a fresh one, because the binding is
    // what ties the record to the actual photo folder. Callers may dereference the binding once
    // this function has returned.
    if (!binding || binding->version != 1 || binding->projectID != record.projectID)
        throw CatalogRecoveryIssue(kPhotoIdentityRefusal);
    // The binding is derived again from the folder as it is now. A folder replaced at the same
    // path is thereby noticed although the path still matches.
    const StorageBinding expected = services.locations->binding(record);
    if (expected.version != 1 || expected.projectID != binding->projectID ||
        expected.photoRootIdentity != binding->photoRootIdentity || expected.fingerprint != binding->fingerprint)
        throw CatalogRecoveryIssue(kPhotoIdentityRefusal);
    ProjectResourceResolver::validate(record, photo);

    const fs::path projects = services.locations->projects();
    // Without a Projects folder there is no current snapshot that could claim the same photos.
    if (!RecoveryDataFiles::present(*services.files, projects)) return;
    const std::string ownID = record.projectID.text();
    for (const auto& name : RecoveryDataFiles::names(*services.files, projects)) {
        // Current snapshots only: "<ID>.recovery.previous.json" does not end in ".recovery.json"
        // and is left out.
        if (!name.ends_with(".recovery.json")) continue;
        std::string bytes;
        try {
            bytes = StateMigration::checkedRead(*services.files, projects / name);
        } catch (const std::exception&) {
            // A snapshot that cannot be read names no folder.
            continue;
        }
        const RawIdentity identity = rootAndID(bytes);
        // A conflict needs both an equal root path and a present, different ID. A snapshot that
        // names no project ID is no proof of a second project.
        if (identity.rootPath && *identity.rootPath == record.projectRootPath && identity.projectID &&
            *identity.projectID != ownID)
            throw CatalogRecoveryIssue(
                "同じ写真の別ProjectIDがcurrentにあります。自動統合・上書きせず、両方を保全して停止します。");
    }
}

void checkTargets(const CatalogRecoveryProposal& proposal) {
    const ProjectRecord& project = proposal.project;
    // Every target must be one of three known kinds and belong to the proposal's project. This
    // also covers targets taken from a resumed plan, whose paths proposePending tests only for
    // duplicates.
    for (const auto& [key, bytes] : proposal.targets) {
        if (key == snapshotPath(project.projectID)) {
            StateMigration::validateRecord(bytes, key);
            const platform::Json json = platform::parseJson(bytes);
            const RecoverySnapshot snapshot = RecoverySnapshot::fromJson(JsonReader(json, JsonCoding::iso8601()));
            // The embedded project must equal the proposed one as a whole, not just by ID, so an
            // older or newer revision cannot slip in under the same key.
            if (!(snapshot.project == project) || !snapshot.storageBinding ||
                !sameBinding(*snapshot.storageBinding, proposal.binding))
                throw StorageFailure::identity();
        } else if (key == viewPath(project.projectID)) {
            std::optional<LocalViewResume> fitted;
            try {
                const platform::Json json = platform::parseJson(bytes);
                fitted = LocalViewResume::fromJson(JsonReader(json, JsonCoding::platformDefault())).validated(project);
            } catch (const std::exception&) {
                // A view record that does not decode does not fit: refused below.
            }
            // Covers two cases at once: a view that did not decode left fitted empty, and so did
            // one that validated rejected for this project.
            if (!fitted) throw StorageFailure::identity();
        } else if (key.starts_with("ExternalOutputs/")) {
            const ExternalCopyJournal journal = decodeExternalCopyJournal(bytes);
            // The key has to be built from the journal's own ID, and the phase must not be
            // completed. A recovered journal may reopen an output but not declare it finished.
            if (journal.version != 1 || journal.projectID != project.projectID ||
                !sameBinding(journal.sourceBinding, proposal.binding) ||
                key != "ExternalOutputs/" + journal.id.text() + ".json" ||
                journal.phase == ExternalCopyPhase::completed)
                throw StorageFailure::identity();
        } else {
            // Any other path is refused, which keeps an install within the snapshot, the view and
            // the output journals.
            throw AccessFailure::invalidPath();
        }
    }
}

void apply(const CatalogRecoveryServices& services, const CatalogRecoveryProposal& proposal,
           const CatalogRecoveryDestination* output, const InstallCheckpoint& checkpoint) {
    try {
        applyUnmapped(services, proposal, output, checkpoint);
    } catch (...) {
        // A full or write-protected disk is told in the storage failure's words.
        std::rethrow_exception(StorageFailure::mapped(std::current_exception()));
    }
}

}  // namespace selvarin::CatalogRecovery
