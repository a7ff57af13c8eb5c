/*
 * Compares the saved journals of copy operations with the files on disk and the project's records,
 * and words the outcome as reports. For an open project each step of a journal is checked for a
 * safe path, then for its temporary and final file, then by digest; the marks this gives decide
 * the state of the whole journal. Without a project the journals are only listed as waiting.
 * Reporting changes no file, and only stopTracking saves a journal again.
 */
#include "output/JournalReconciliation.h"

#include "model/OLError.h"
#include "model/TextCase.h"
#include "output/CustomOutputNaming.h"
#include "output/OutputService.h"
#include "platform/Error.h"
#include "platform/JsonTree.h"
#include "project/ProjectScanner.h"
#include "storage/files/FileHasher.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"

#include <algorithm>
#include <system_error>

namespace selvarin {

namespace fs = std::filesystem;
using State = OutputRecoveryReport::State;

// Both paths of each photo go in, so a path the photo had before it was moved still counts as a
// photo's. They are lowercased here and in the lookup alike, since a spelling that differs only in
// case may reach the same file.
ProjectPhotoPaths::ProjectPhotoPaths(const ProjectRecord& project) {
    paths_.reserve(project.assets.size() * 2);
    for (const auto& asset : project.assets) {
        paths_.insert(text::lowercased(asset.currentRelativePath));
        paths_.insert(text::lowercased(asset.originalRelativePath));
    }
}

bool ProjectPhotoPaths::names(const std::string& relative) const {
    return paths_.contains(text::lowercased(relative));
}

namespace LocalOperationJournal {

namespace {

constexpr const char* kOtherPlaceTitle = "案件IDまたは場所が一致しません";
constexpr const char* kOtherPlaceLine = "journalを保持したまま停止しました。";
constexpr const char* kCheckedTitle = "コピー状態を確認しました";

constexpr const char* kBothPresent = "：一時ファイルと最終ファイルが両方あります。自動処理しません。";
constexpr const char* kStagingWithoutDigest = "：一時ファイルの検証用SHAがありません。保持します。";
constexpr const char* kHashFailed = "：SHA確認不能。";
constexpr const char* kStagingMismatch = "：一時コピーのSHAが不一致。削除しません。";
constexpr const char* kStagingVerified = "：検証済み一時コピーから再開可能";
constexpr const char* kConfirmedButMissing = "：確定記録はありますが実ファイルがありません。";
constexpr const char* kNotStarted = "：コピー未着手または再実行が必要";
constexpr const char* kFinalWithoutDigest = "：検証用SHAがありません。保持して停止します。";
constexpr const char* kFinalMismatch = "：既存ファイルのSHAが不一致。上書きしません。";
constexpr const char* kPlacedAndRecorded = "：配置・履歴確認済み";
constexpr const char* kPlacedNotRecorded = "：配置済み、履歴確定待ち";

constexpr const char* kWaitingTitle = "未完了の採用コピー ";
constexpr const char* kWaitingLine1 = "案件を開くと、journalと実ファイルを照合します。";
constexpr const char* kWaitingLine2 = "自動削除・上書きは行いません。";

constexpr const char* kIssueTitle = "復旧journalの手動確認が必要です";
constexpr const char* kIssueKept = "journalは削除・上書きしていません。";
constexpr const char* kIssuePrevious = "previous記録がありますが、自動採用せず手動確認を待ちます。";

// The status is that of the entry itself, not of a link's target: a link whose target is gone
// still occupies the name and counts as present.
bool present(const fs::path& path) {
    std::error_code ignored;
    const auto type = fs::symlink_status(path, ignored).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// A bare file name: one component, not "." or "..", no NUL.
bool bareName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           !pathtext::containsNul(name);
}

bool sameRoot(const std::string& a, const std::string& b) {
    return pathtext::standardized(fs::path(a)) == pathtext::standardized(fs::path(b));
}

// What one step contributes to the journal's state. retry and recopyable share the same line of
// text and differ only in whether a resume can make the copy again by itself.
enum class Mark { review, resumable, retry, recopyable, confirmed };

}  // namespace

// "Kept/a.jpg" gives "a.jpg"; a path ending in a slash has no file name and is shown whole, so
// that the line never starts with nothing.
std::string lineName(const std::string& relative) {
    const std::string name = fs::path(relative).filename().string();
    return name.empty() ? relative : name;
}

// The paths come from a journal on disk, so they are accepted only in the exact form the project's
// own folders give. With the kept folder "Kept", the destination "Kept/a.jpg" yields the name
// "a.jpg", and the temporary must then be "a.jpg" in this operation's own staging folder.
// "Kept/sub/a.jpg" yields "sub/a.jpg", which is not a bare name and is refused. When nothing is
// returned, refusal holds the text for the report line.
std::optional<JournalStepFiles> safeStepFiles(const OutputTransactionStep& step, const platform::Uuid& operationID,
                                              const ProjectRecord& project, const fs::path& root,
                                              const ProjectPhotoPaths& photos, std::string& refusal) {
    refusal.clear();
    const std::string keptPrefix = project.selectedRelativePath + "/";
    const std::string stagingPrefix = project.recordsRelativePath + "/" + OutputService::kStagingFolder + "/" +
                                      operationID.text() + "/";
    const std::string& destination = step.destinationRelativePath;
    // A destination outside the kept folder leaves the name empty, which bareName refuses below.
    const std::string name =
        destination.starts_with(keptPrefix) ? destination.substr(keptPrefix.size()) : std::string();
    // An empty folder setting would reduce its prefix to a leading slash, so it is refused before
    // the names are relied on.
    if (project.selectedRelativePath.empty() || project.recordsRelativePath.empty() || !bareName(name) ||
        step.stagingRelativePath != stagingPrefix + name) {
        refusal = kUnsafeStepPath;
        return std::nullopt;
    }
    // A step that points at one of the project's photos must not pass as a copy, even when its
    // path has the right form.
    if (photos.names(destination) || photos.names(step.stagingRelativePath)) {
        refusal = kStepNamesPhoto;
        return std::nullopt;
    }
    try {
        JournalStepFiles files;
        files.staging = SafeProjectPath::resolve(step.stagingRelativePath, root);
        files.destination = SafeProjectPath::resolve(destination, root);
        return files;
    } catch (...) {
        refusal = std::string(kUnsafeStepPath) + describeError(std::current_exception());
        return std::nullopt;
    }
}

// The phase is what the journal last saved, so "copying" says a copy was begun at most, not that a
// file exists; reconcile asks this only after finding neither file.
bool neverStarted(const OutputTransactionStep& step) {
    return step.phase == OutputTransactionPhase::planned || step.phase == OutputTransactionPhase::copying;
}

// Finds the file a lost copy can be made from again. The photo must still be kept, and the step's
// source must be its present path or its present sidecar: if the photo was moved since the journal
// was written, the old path no longer matches and nothing is returned.
std::optional<fs::path> recopySource(const OutputTransactionStep& step, const ProjectRecord& project,
                                     const fs::path& root) {
    const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& a) { return a.id == step.assetID; });
    if (asset == project.assets.end() || asset->review != ReviewState::keep) return std::nullopt;
    bool matches = step.sourceRelativePath == asset->currentRelativePath;
    if (!matches) {
        std::int64_t size = 0;
        if (const auto sidecar = CustomOutputNaming::sidecarOf(*asset, root, size))
            matches = step.sourceRelativePath == ProjectScanner::relative(*sidecar, root);
    }
    if (!matches) return std::nullopt;
    try {
        const fs::path source = SafeProjectPath::resolve(step.sourceRelativePath, root);
        std::error_code error;
        // The status is not followed through a link, so a link at the source path is turned down
        // like a missing file.
        if (!fs::is_regular_file(fs::symlink_status(source, error))) return std::nullopt;
        return source;
    } catch (...) {
        return std::nullopt;
    }
}

// The id alone is not enough: a duplicate of the project folder in another place carries the same
// id, but the journal's relative paths belong to the root it was written for.
bool samePlace(const OutputTransactionJournal& journal, const ProjectRecord& project) {
    return journal.projectID == project.projectID && sameRoot(journal.projectRootPath, project.projectRootPath);
}

// Gives each step exactly one line and one mark, then lets the most serious mark decide. It reads
// and hashes files but neither moves, deletes nor saves anything, so it may be repeated.
OutputRecoveryReport reconcile(const OutputServices& services, const OutputTransactionJournal& journal,
                               const ProjectRecord& project) {
    OutputRecoveryReport report;
    report.operationID = journal.operationID;
    if (!samePlace(journal, project)) {
        report.state = State::conflict;
        report.title = kOtherPlaceTitle;
        report.details = {kOtherPlaceLine};
        return report;
    }
    if (journal.steps.empty()) {
        report.state = State::complete;
        report.title = kCheckedTitle;
        return report;
    }

    const fs::path root(project.projectRootPath);
    const ProjectPhotoPaths photos(project);
    std::vector<Mark> marks;
    for (const auto& step : journal.steps) {
        const auto line = [&](const std::string& named, const std::string& text, Mark mark) {
            report.details.push_back(lineName(named) + text);
            marks.push_back(mark);
        };
        std::string refusal;
        const auto files = safeStepFiles(step, journal.operationID, project, root, photos, refusal);
        // A refused step is not looked up on disk at all; its line carries the reason, and the
        // other steps are still checked.
        if (!files) {
            line(step.destinationRelativePath, refusal, Mark::review);
            continue;
        }
        const bool staged = present(files->staging);
        const bool placed = present(files->destination);
        // A hashing error becomes text for the step's line, so one unreadable file does not cost
        // the report of the others.
        const auto digest = [&](const fs::path& file, std::string& failure) -> std::optional<std::string> {
            try {
                return FileHasher::sha256(*services.files, file, *services.access);
            } catch (...) {
                failure = describeError(std::current_exception());
                return std::nullopt;
            }
        };
        std::string failure;
        // With both files there, neither is hashed: even equal contents would leave open which one
        // to keep, so the step goes to review.
        if (staged && placed) {
            line(step.destinationRelativePath, kBothPresent, Mark::review);
        } else if (staged) {
            if (!step.sha256) {
                line(step.stagingRelativePath, kStagingWithoutDigest, Mark::review);
            } else if (const auto found = digest(files->staging, failure); !found) {
                line(step.stagingRelativePath, kHashFailed + failure, Mark::review);
            } else if (*found != *step.sha256) {
                line(step.stagingRelativePath, kStagingMismatch, Mark::review);
            } else {
                line(step.destinationRelativePath, kStagingVerified, Mark::resumable);
            }
        } else if (!placed) {
            // Neither file is there. A phase that claims the copy was confirmed contradicts the
            // disk and needs review; an earlier phase just means the copy has to be made.
            if (step.phase == OutputTransactionPhase::historyConfirmed ||
                step.phase == OutputTransactionPhase::completed) {
                line(step.destinationRelativePath, kConfirmedButMissing, Mark::review);
            } else {
                // A copy that never started can be made again by the resume
                // while its photo is still kept.
                const bool again = neverStarted(step) && recopySource(step, project, root).has_value();
                line(step.destinationRelativePath, kNotStarted, again ? Mark::recopyable : Mark::retry);
            }
        } else if (!step.sha256) {
            line(step.destinationRelativePath, kFinalWithoutDigest, Mark::review);
        } else if (const auto found = digest(files->destination, failure); !found) {
            line(step.destinationRelativePath, kHashFailed + failure, Mark::review);
        } else if (*found != *step.sha256) {
            // The digest in the journal is the only proof that the file at the final name is this
            // step's copy; one with other contents is kept and reported.
            line(step.destinationRelativePath, kFinalMismatch, Mark::review);
        } else if (stepRecorded(step, journal.operationID, project)) {
            // The file is in place and verified, so only the project's output record is left to
            // tell a finished step from one whose record must still be added.
            line(step.destinationRelativePath, kPlacedAndRecorded, Mark::confirmed);
        } else {
            line(step.destinationRelativePath, kPlacedNotRecorded, Mark::resumable);
        }
    }

    // Review outranks everything: one such step makes the journal a conflict, however many others
    // could go on. Otherwise {resumable, recopyable} is partly recoverable, {resumable, confirmed}
    // has only its history to recover, and {confirmed, confirmed} is complete. {recopyable, retry}
    // asks for a new copy and cannot be recovered here, because the retry step has no usable
    // source.
    const auto any = [&](auto predicate) { return std::any_of(marks.begin(), marks.end(), predicate); };
    const bool review = any([](Mark m) { return m == Mark::review; });
    const bool resumable = any([](Mark m) { return m == Mark::resumable; });
    const bool retry = any([](Mark m) { return m == Mark::retry || m == Mark::recopyable; });
    const bool stuck = any([](Mark m) { return m == Mark::retry; });
    if (review) {
        report.state = State::conflict;
        report.title = "確認が必要なコピーがあります";
    } else if (resumable && retry) {
        report.state = State::partiallyRecoverable;
        report.title = "復旧できる項目と再実行待ちが混在しています";
        report.canRecover = true;
    } else if (resumable) {
        report.state = State::historyCanBeRecovered;
        report.title = "安全に復旧できるコピーがあります";
        report.canRecover = true;
    } else if (retry) {
        report.state = State::retryRequired;
        report.title = "再コピーが必要です";
        // Copies that never started are made again by the resume.
        report.canRecover = !stuck;
    } else {
        report.state = State::complete;
        report.title = kCheckedTitle;
    }
    return report;
}

// Damaged journals are passed on for a manual check: kind and file name first, then the detail,
// then the assurance that the file was kept, and last a note if a previous copy exists.
std::vector<OutputRecoveryReport> issueReports(const std::vector<OutputJournalIssue>& issues) {
    std::vector<OutputRecoveryReport> out;
    out.reserve(issues.size());
    for (const auto& issue : issues) {
        OutputRecoveryReport report;
        report.operationID = issue.id;
        report.state = State::manualReviewRequired;
        report.title = kIssueTitle;
        report.details.push_back(std::string(rawValue(issue.kind)) + "：" + issue.url.filename().string());
        report.details.push_back(issue.detail);
        report.details.push_back(kIssueKept);
        if (issue.hasPreviousCandidate) report.details.push_back(kIssuePrevious);
        out.push_back(std::move(report));
    }
    return out;
}

// Journals found for the project are reconciled one by one, and the damaged ones follow. If the
// discovery itself fails, the list is empty and no error reaches the caller.
std::vector<OutputRecoveryReport> reports(const OutputServices& services, const ProjectRecord& project) {
    OutputJournalDiscovery discovery;
    try {
        discovery = discoverOutputTransactions(services, project.projectID, false);
    } catch (...) {
        return {};
    }
    std::vector<OutputRecoveryReport> out;
    for (const auto& journal : discovery.journals) out.push_back(reconcile(services, journal, project));
    std::vector<OutputJournalIssue> kept;
    for (const auto& issue : discovery.issues) {
        // An issue that names a project is judged by that id alone. The root path is compared only
        // when no id could be given, and an issue with neither is left out, as nothing ties it to
        // this project.
        const bool ours = issue.projectID ? *issue.projectID == project.projectID
                                          : issue.projectRootPath && sameRoot(*issue.projectRootPath,
                                                                              project.projectRootPath);
        if (ours) kept.push_back(issue);
    }
    auto issued = issueReports(kept);
    out.insert(out.end(), std::make_move_iterator(issued.begin()), std::make_move_iterator(issued.end()));
    return out;
}

// With no project there are no records or root to compare with, so no step is checked and no file
// hashed. Issues are not filtered by project here.
std::vector<OutputRecoveryReport> waitingReports(const OutputServices& services) {
    OutputJournalDiscovery discovery;
    try {
        discovery = discoverOutputTransactions(services, std::nullopt, false);
    } catch (...) {
        return {};
    }
    std::vector<OutputRecoveryReport> out;
    for (const auto& journal : discovery.journals) {
        OutputRecoveryReport report;
        report.operationID = journal.operationID;
        report.state = State::waitingForProject;
        // The first eight characters of the id are enough to tell the waiting entries apart in a
        // title.
        report.title = kWaitingTitle + journal.operationID.text().substr(0, 8);
        report.details = {kWaitingLine1, kWaitingLine2};
        out.push_back(std::move(report));
    }
    auto issued = issueReports(discovery.issues);
    out.insert(out.end(), std::make_move_iterator(issued.begin()), std::make_move_iterator(issued.end()));
    return out;
}

std::vector<OutputRecoveryReport> recoveryReports(const OutputServices& services,
                                                  const std::optional<ProjectRecord>& project) {
    return project ? reports(services, *project) : waitingReports(services);
}

// Looks the journal up again on disk, so the flag is set on its latest saved form and not on a
// copy the caller may have held for a while. Only the flag changes; the copied files stay. Unlike
// in the reports, a failed discovery is thrown, and so is a journal that is no longer found.
void stopTracking(const OutputServices& services, const platform::Uuid& operationID, const platform::Uuid& projectID) {
    const OutputJournalDiscovery discovery = discoverOutputTransactions(services, projectID, false);
    const auto found = std::find_if(discovery.journals.begin(), discovery.journals.end(),
                                    [&](const OutputTransactionJournal& j) { return j.operationID == operationID; });
    if (found == discovery.journals.end()) throw OLError::conflict(kNotFound);
    OutputTransactionJournal journal = *found;
    journal.noLongerTracked = true;
    saveOutput(services, journal);
}

}  // namespace LocalOperationJournal
}  // namespace selvarin
