#include "output/OutputResume.h"

#include "model/OLError.h"
#include "model/TextCase.h"
#include "output/JournalReconciliation.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "platform/JsonTree.h"
#include "storage/files/FileHasher.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"

#include "platform/PosixError.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;

namespace {

bool present(const fs::path& path) {
    std::error_code ignored;
    const auto type = fs::symlink_status(path, ignored).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// Removes from the operation's own staging folder what a killed run left
// there under a copy's temporary name (a copy written ahead of its turn that
// never got its staging name), then the folder itself once it holds nothing.
// The staged copies of steps left for review stay. Touches the disk; a
// missing folder is fine, a removal the system refuses throws PosixError.
void removeLeftoverTemporaries(platform::FileSystem& files, const std::string& stagingRelative,
                               const std::vector<OutputTransactionStep>& steps, const fs::path& root) {
    // The folder walk below refuses a missing folder: a run stopped before it made one left nothing.
    if (!present(SafeProjectPath::resolve(stagingRelative, root))) return;
    const SecureProjectFiles::Parent parent = SecureProjectFiles::parent(files, stagingRelative, root);
    const UniqueFd holder(parent.descriptor);
    const UniqueFd folder(files.openat(holder.get(), parent.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ENOENT) return;
        throw platform::PosixError::fromErrno("open " + stagingRelative);
    }
    std::vector<platform::FileSystem::DirectoryEntry> entries;
    if (files.listDirectoryEntries(folder.get(), entries) != 0)
        throw platform::PosixError::fromErrno("list " + stagingRelative);
    std::size_t left = entries.size();
    for (const auto& entry : entries) {
        if (!entry.name.starts_with(SecureProjectFiles::kTemporaryCopyPrefix)) continue;
        const std::string relative = stagingRelative + "/" + entry.name;
        // A step's own staging name is never a temporary, however it is spelled.
        if (std::any_of(steps.begin(), steps.end(),
                        [&](const OutputTransactionStep& step) { return step.stagingRelativePath == relative; }))
            continue;
        struct stat status {};
        if (files.fstatat(folder.get(), entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;  // only regular files are ever written under a temporary name
        if (files.unlinkat(folder.get(), entry.name.c_str(), 0) != 0 && errno != ENOENT)
            throw platform::PosixError::fromErrno("unlinkat " + relative);
        --left;
    }
    if (left == 0 && files.unlinkat(holder.get(), parent.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
        errno != ENOTEMPTY)
        throw platform::PosixError::fromErrno("rmdir " + stagingRelative);
}

bool sidecarPath(const std::string& path) {
    const std::string lower = text::lowercased(path);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xmp") == 0;
}

}  // namespace

std::optional<Json> OutputResume::historyItem(const OutputTransactionStep& step, const platform::Uuid& operationID,
                                              const ProjectRecord& project, const platform::Date& now) {
    if (!step.sha256) return std::nullopt;
    // A step adopted from an earlier keep-copy is that generation's row, not this one's.
    if (step.detail && *step.detail == LocalOperationJournal::kAdoptedDetail) return std::nullopt;
    if (!LocalOperationJournal::stepRecorded(step, operationID, project)) return std::nullopt;
    Json row = Json::object();
    row["asset_id"] = step.assetID.text();
    row["source"] = step.sourceRelativePath;
    row["destination"] = step.destinationRelativePath;
    row["sha256"] = *step.sha256;
    row["status"] = "completed";
    row["completed_at"] = platform::formatIso8601(now);
    return row;
}

OutputRecoveryOutcome OutputService::recover(const platform::Uuid& operationID, ProjectRecord& project) const {
    // 1-3. The unfinished journal of this operation, of this project and place.
    const OutputJournalDiscovery discovery =
        LocalOperationJournal::discoverOutputTransactions(services_, project.projectID, false);
    const auto found = std::find_if(discovery.journals.begin(), discovery.journals.end(),
                                    [&](const OutputTransactionJournal& j) { return j.operationID == operationID; });
    if (found == discovery.journals.end()) throw OLError::conflict(OutputResume::kJournalNotFound);
    if (!LocalOperationJournal::samePlace(*found, project)) throw OLError::conflict(OutputResume::kOtherPlace);
    OutputTransactionJournal journal = *found;

    // 4. Writable access to the project folder and the kept-output folder.
    const fs::path root(project.projectRootPath);
    services_.access->context(root, true);
    SafeProjectPath::resolve(project.selectedRelativePath, root);
    SecureProjectFiles::createDirectory(*services_.files, project.selectedRelativePath, root);

    // 5. Every step, in order.
    OutputRecoveryOutcome outcome;
    const ProjectPhotoPaths photos(project);
    const auto save = [&] { LocalOperationJournal::saveOutput(services_, journal); };
    const auto digestOf = [&](const fs::path& file) { return FileHasher::sha256(*services_.files, file, *services_.access); };
    for (auto& step : journal.steps) {
        const auto phase = [&](OutputTransactionPhase to) {
            step.phase = to;
            step.updatedAt = services_.now();
            journal.phase = to;
        };
        std::string refusal;
        const auto files = LocalOperationJournal::safeStepFiles(step, operationID, project, root, photos, refusal);
        if (!files) {
            ++outcome.manualReviewCount;  // a path of another form: never acted on
            continue;
        }
        const bool staged = present(files->staging);
        const bool placed = present(files->destination);
        bool place = false;
        if (!staged && !placed) {
            if (step.phase == OutputTransactionPhase::historyConfirmed ||
                step.phase == OutputTransactionPhase::completed) {
                ++outcome.manualReviewCount;
                continue;
            }
            // A copy that never started is made again from its photo while
            // the photo is still kept and unchanged since the run hashed it.
            const auto source = LocalOperationJournal::neverStarted(step)
                                    ? LocalOperationJournal::recopySource(step, project, root)
                                    : std::nullopt;
            if (!source) {
                ++outcome.retryCount;
                continue;
            }
            const std::string digest = digestOf(*source);
            if (step.sha256 && *step.sha256 != digest) {
                ++outcome.manualReviewCount;
                continue;
            }
            step.sha256 = digest;
            phase(OutputTransactionPhase::copying);
            save();
            SecureProjectFiles::createDirectory(*services_.files, fs::path(step.stagingRelativePath).parent_path().string(),
                                                root);
            const std::string copied = SecureProjectFiles::copyExclusive(
                *services_.files, step.sourceRelativePath, step.stagingRelativePath, root, root);
            phase(OutputTransactionPhase::copied);
            save();
            if (copied != digest) {
                ++outcome.manualReviewCount;  // the photo changed while it was read: the copy stays staged
                continue;
            }
            phase(OutputTransactionPhase::verified);
            save();
            place = true;
        } else if (!step.sha256 || (staged && placed)) {
            ++outcome.manualReviewCount;
            continue;
        } else if (staged) {
            if (digestOf(files->staging) != *step.sha256) {
                ++outcome.manualReviewCount;
                continue;
            }
            place = true;
        } else if (digestOf(files->destination) != *step.sha256) {
            ++outcome.manualReviewCount;
            continue;
        }

        if (place) {
            phase(OutputTransactionPhase::placing);
            save();
            SecureProjectFiles::moveExclusive(*services_.files, step.stagingRelativePath, step.destinationRelativePath,
                                              root);
            phase(OutputTransactionPhase::placed);
            save();
        }
        // Record: once only, whatever an earlier call or run already added.
        if (!LocalOperationJournal::stepRecorded(step, operationID, project)) {
            const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                            [&](const AssetRecord& a) { return a.id == step.assetID; });
            if (asset != project.assets.end())
                asset->outputRecords.push_back(OutputRecord{operationID, step.destinationRelativePath, *step.sha256,
                                                            services_.now(), step.sourceRelativePath,
                                                            sidecarPath(step.destinationRelativePath), std::nullopt,
                                                            std::nullopt});
        }
        step.phase = OutputTransactionPhase::historyConfirmed;
        step.updatedAt = services_.now();
        journal.phase = OutputTransactionPhase::historyPending;
        journal.projectSnapshot = project;
        save();
        ++outcome.resumedCount;
    }

    // What a killed run left half-written in the staging folder goes; the folder with it once empty.
    removeLeftoverTemporaries(*services_.files,
                              project.recordsRelativePath + "/" + kStagingFolder + "/" + operationID.text(),
                              journal.steps, root);

    // 6. The copy history of this operation, every recorded step.
    std::vector<Json> rows;
    const platform::Date now = services_.now();
    for (const auto& step : journal.steps)
        if (auto row = OutputResume::historyItem(step, operationID, project, now)) rows.push_back(std::move(*row));
    if (!rows.empty()) {
        OutputPlan plan;
        plan.generationID = operationID;
        plan.mode = journal.mode;
        plan.createdAt = journal.createdAt;
        plan.projectID = project.projectID;
        plan.revision = journal.projectRevision;
        const fs::path records = SafeProjectPath::resolve(project.recordsRelativePath, root);
        writeHistory(rows, plan, records / kHistoryFile);
    }

    // 7-8. The journal as this call leaves it.
    journal.phase = outcome.retryCount == 0 && outcome.manualReviewCount == 0 ? OutputTransactionPhase::historyConfirmed
                                                                              : OutputTransactionPhase::needsAttention;
    journal.completed = false;
    journal.projectSnapshot = project;
    save();
    if (outcome.resumedCount == 0 && outcome.manualReviewCount >= 1)
        throw OLError::conflict(OutputResume::kNothingRecoverable);
    return outcome;
}

}  // namespace selvarin
