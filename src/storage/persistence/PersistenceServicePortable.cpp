// The journaled portable save of PersistenceService: the record set staged and
// hashed, the journal written at each phase, the companions and lists
// installed first and "project.json" last.
#include "storage/persistence/PersistenceService.h"

#include "model/OLError.h"
#include "platform/JsonReader.h"
#include "platform/Sha256.h"
#include "storage/files/FileHasher.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "storage/failures/RecordSizeLimitExceeded.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"
#include "storage/persistence/StaleRecordTemporaries.h"
#include "storage/persistence/StateMigration.h"

#include <sys/stat.h>

#include <map>
#include <system_error>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

namespace {

constexpr const char* kCorruptJournal = "案件保存transaction記録が壊れています。削除・上書きせず停止しました";
constexpr const char* kForeignJournal = "別の未完了Project保存transactionがあります。手動確認が必要です";
constexpr const char* kProjectFile = "project.json";

bool pathExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Removes the staging folders left in `records` once no transaction needs them.
void removeStagingFolders(const fs::path& records) {
    std::error_code error;
    for (fs::directory_iterator it(records, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(PortableSaveJournal::kStagingPrefix, 0) != 0) continue;
        std::error_code linkError;
        if (it->is_symlink(linkError) || !it->is_directory(linkError)) continue;
        std::error_code ignored;
        // A staging folder that cannot be removed now is removed after a later save.
        fs::remove_all(it->path(), ignored);
    }
}

}  // namespace

void PersistenceService::savePortable(const ProjectRecord& project,
                                      const std::optional<ProjectExtensionRecord>& extensionRecord,
                                      const std::optional<ProjectV12Record>& v12,
                                      std::optional<std::int64_t> expectedRevision) {
    installedPortableRevision_.reset();
    if (locations().externalConfigured()) {
        saveRecovery(project, extensionRecord, v12);
        return;
    }

    const fs::path root(project.projectRootPath);
    const auto context = access().context(root, true);
    locations().validateIdentity(*context, project);
    const fs::path records = SafeProjectPath::resolve(project.recordsRelativePath, root);
    const fs::path journalPath = records / PortableSaveJournal::kFileName;

    std::map<std::string, std::string> files;
    files[kProjectFile] = portableBytes(project.toJson(coding()));
    files["判定一覧.csv"] = reviewCSV(project);
    files["ファイル名対応表.csv"] = mappingCSV(project);
    if (extensionRecord) {
        ProjectExtensionRecord copy = *extensionRecord;
        copy.coreRevision = project.revision;
        files["project.ostrelle-v1_1.json"] = portableBytes(copy.toJson(coding()));
    }
    if (v12) {
        ProjectV12Record copy = *v12;
        copy.coreRevision = project.revision;
        files["project.ostrelle-v1_2.json"] = portableBytes(copy.toJson(coding()));
    }
    for (const auto& [name, bytes] : files) {
        if (bytes.size() > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
        SafeProjectPath::resolve(name, records);
    }
    SecureProjectFiles::createDirectory(project.recordsRelativePath, root);
    StaleRecordTemporaries::remove(records);

    // An unfinished journal of this project is either this very save stopped
    // before (`retry`, same target revision), an install whose last journal
    // writes are missing (`own`: the installed "project.json" is its target),
    // or an earlier save that a newer one supersedes, as long as the installed
    // "project.json" is still that save's base or already its target.
    std::optional<PortableSaveJournal> retry;
    std::optional<PortableSaveJournal> unfinished;
    if (pathExists(journalPath)) {
        PortableSaveJournal journal;
        try {
            journal = PortableSaveJournal::fromJson(platform::parseJson(StateMigration::checkedRead(journalPath)));
        } catch (const std::exception&) {
            throw OLError::conflict(kCorruptJournal);
        }
        if (journal.phase != PortableSaveJournal::Phase::completed) {
            if (journal.projectID != project.projectID) throw OLError::conflict(kForeignJournal);
            unfinished = journal;
            if (journal.targetRevision == project.revision) retry = journal;
        }
    }

    const fs::path installedProject = records / kProjectFile;
    std::optional<std::int64_t> installedRevision;
    if (pathExists(installedProject)) {
        recordAccess(installedProject, false);
        const ProjectRecord installed = ProjectRecord::fromJson(
            platform::JsonReader(platform::parseJson(StateMigration::checkedRead(installedProject)), coding()));
        if (installed.schemaVersion != 1) throw OLError::unsafe(ProjectRecord::kUnknownSchemaMessage);
        if (installed.projectID != project.projectID) throw OLError::staleRevision();
        installedRevision = installed.revision;
    }
    // Whether the installed "project.json" is the one the unfinished save installed.
    bool installedIsTarget = false;
    if (unfinished && installedRevision && *installedRevision == unfinished->targetRevision) {
        const auto target = unfinished->fileSHA256.find(kProjectFile);
        installedIsTarget = target != unfinished->fileSHA256.end() &&
                            FileHasher::sha256(installedProject, access()) == target->second;
    }
    if (unfinished && !retry) {
        // Without an installed "project.json" nobody replaced that save's base.
        const bool installedIsBase = !installedRevision || installedRevision == unfinished->expectedRevision;
        if (project.revision < unfinished->targetRevision || !(installedIsBase || installedIsTarget))
            throw OLError::conflict(kForeignJournal);
    }
    if (installedRevision) {
        bool accepted = expectedRevision && *expectedRevision == *installedRevision;
        if (!accepted && retry && installedIsTarget)
            accepted = platform::sha256Hex(files[kProjectFile]) == retry->fileSHA256[kProjectFile];
        // The caller knew the base of the save that installed this record and
        // only missed the news that it was installed.
        if (!accepted && unfinished && installedIsTarget) accepted = expectedRevision == unfinished->expectedRevision;
        if (!accepted) throw OLError::staleRevision();
    }

    const platform::Uuid transactionID = retry ? retry->transactionID : platform::Uuid::random();
    const std::string stagingName = PortableSaveJournal::kStagingPrefix + transactionID.text();
    try {
        SecureProjectFiles::createDirectory(project.recordsRelativePath + "/" + stagingName, root);
        const fs::path staging = records / stagingName;

        PortableSaveJournal journal;
        journal.transactionID = transactionID;
        journal.projectID = project.projectID;
        // The revision this transaction replaces: the one in the folder, if any.
        journal.expectedRevision =
            retry ? retry->expectedRevision : installedRevision ? installedRevision : expectedRevision;
        journal.targetRevision = project.revision;
        journal.stagingDirectory = stagingName;
        for (const auto& [name, bytes] : files) {
            AtomicRecordWriter::write(bytes, staging / name, root, false);
            journal.fileSHA256[name] = platform::sha256Hex(bytes);
        }
        const auto writeJournal = [&](PortableSaveJournal::Phase phase) {
            journal.phase = phase;
            journal.updatedAt = platform::Date::now();
            AtomicRecordWriter::write(portableBytes(journal.toJson()), journalPath, root, true, atomicCheckpoint_);
        };
        const auto checkpoint = [&](PortableSaveCheckpoint point) {
            if (portableCheckpoint_) portableCheckpoint_(point);
        };

        writeJournal(PortableSaveJournal::Phase::staged);
        checkpoint(PortableSaveCheckpoint::afterStage);
        writeJournal(PortableSaveJournal::Phase::installing);
        bool first = true;
        for (const auto& [name, bytes] : files) {
            if (name == kProjectFile) continue;
            atomicWrite(bytes, records / name, name.ends_with(".json"), true);
            if (first) checkpoint(PortableSaveCheckpoint::afterFirstAuxiliary);
            first = false;
        }
        checkpoint(PortableSaveCheckpoint::afterLastAuxiliary);
        atomicWrite(files[kProjectFile], installedProject, true, true);
        installedPortableRevision_ = project.revision;
        writeJournal(PortableSaveJournal::Phase::projectInstalled);
        checkpoint(PortableSaveCheckpoint::afterProject);
        writeJournal(PortableSaveJournal::Phase::completed);
    } catch (const std::exception&) {
        // The journal keeps what the next save needs; the staged copies are
        // written again by any save that resumes this transaction.
        std::error_code ignored;
        fs::remove_all(records / stagingName, ignored);
        throw;
    }
    removeStagingFolders(records);
}

}  // namespace selvarin
