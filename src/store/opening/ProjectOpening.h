// Opening a project: the user's choice of a folder, the recent projects, the
// sample project, the decision work of an open off the main thread and its
// end, which makes the opened project the open one through the core, and the
// reopening of the last project at launch. Published as `opening`, `startup`
// and `recentProjects`. Main thread only.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "project/ProjectScanCancellation.h"
#include "project/StartupProjectTarget.h"
#include "project/StartupRestorePhase.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "store/opening/ProjectOpenDecision.h"
#include "store/opening/ProjectOpenServices.h"
#include "store/opening/StorageMigrationOffer.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

namespace platform {
class OperationQueue;
}

struct AccessGrant;
class FaceMode;
class ImageWork;
class InspectionReview;
class RecordRecovery;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;

// A recent project that could not be reached: the window asks whether to
// choose its folder again, leave it or try again.
struct RecentProjectAlert {
    static constexpr const char* kTitle = "現在この案件の場所を確認できません";
    static constexpr const char* kBody = "接続またはアクセス権を確認してください。履歴・保存済み判定は削除していません。\n";
    static constexpr const char* kChooseAgain = "フォルダを選び直す";
    static constexpr const char* kCancel = "キャンセル";
    static constexpr const char* kRetry = "再試行";

    RecentProjectEntry entry;
    std::string message;  // the body followed by the reason
    platform::Uuid id = platform::Uuid::random();  // each failure is asked anew

    friend bool operator==(const RecentProjectAlert&, const RecentProjectAlert&) = default;
};

// One run of the reopening at launch (StartupRestore.cpp).
struct StartupRestoreRun;

// Opening a project and the reopening at launch. The open request itself
// (its token, folder and flag) is the core's.
struct OpeningState {
    std::string openingDetail;          // published: opening
    bool showingStartBoard = false;     // published: opening
    // The cancellation flag of the open under way; none between opens (plain).
    std::shared_ptr<ProjectScanCancellation> openingCancellation;
    // The import offer an open made instead of opening (published: opening).
    std::optional<StorageMigrationOffer> storageMigrationOffer;
    StartupRestorePhase startupRestorePhase = StartupRestorePhase::idle;  // published: startup
    std::string startupRestoreMessage;                                    // published: startup
    std::optional<platform::Uuid> startupRestoredProjectID;
    bool startupRestoreAttempted = false;
    std::shared_ptr<StartupRestoreRun> startupRestoreTask;  // the run under way; none when none runs (plain)
    std::vector<RecentProjectEntry> recentProjects;  // newest first (published: recentProjects)
    std::optional<RecentProjectAlert> recentProjectAlert;  // published: recentProjects
};

class ProjectOpening {
public:
    struct Slices {
        ReviewNavigation& navigation;
        RecordRecovery& recovery;
        ImageWork& images;
        StagedDecisions& staged;
        FaceMode& faceMode;
        InspectionReview& inspection;
    };
    // What the opening is given (store/StoreEnvironment.h says what each means).
    struct Services {
        ProjectOpenServices opening;  // the scan and folder access of opens
        std::optional<std::filesystem::path> recentProjectsFile;
        std::function<std::optional<StartupProjectTarget>()> startupTargetProvider;
        std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)> startupContextProvider;
    };
    // Reads the recent projects from `services.recentProjectsFile`.
    ProjectOpening(StoreCore& core, Slices slices, Services services);
    // The open under way stops at its next check; its queue finishes it first.
    ~ProjectOpening();
    ProjectOpening(const ProjectOpening&) = delete;
    ProjectOpening& operator=(const ProjectOpening&) = delete;

    const OpeningState& state() const noexcept { return state_; }

    void setShowingStartBoard(bool on);
    // The recent projects, newest first.
    void setRecentProjects(std::vector<RecentProjectEntry> entries);

    // Asks the user for a project folder (refused while choices are staged)
    // and opens the folder chosen through openChosenFolder.
    void chooseProject();
    // The user chose `folder`: makes its access grant off the main thread
    // (renewing `renewed` when given), then opens it as the user's open; a
    // refused grant is shown.
    void openChosenFolder(const std::filesystem::path& folder, const AccessGrant* renewed = nullptr);
    // Starts opening `url`, covered by `context` (`automation`: not started
    // by the user). Refuses, with the reason in the status texts, while choices
    // are staged or a file operation runs, without a context of that very
    // folder, and for one of a project's own folders. The decision work runs
    // off the main thread; its phase texts and its outcome come back on the
    // main queue and are dropped once another open or a cancellation replaced
    // this one's token (the core's `openRequest().scanRequest`). Ends in
    // finishOpen, in an import offer, or with the previous project still open.
    void open(const std::filesystem::path& url, std::shared_ptr<ActiveProjectContext> context, bool automation);
    // Makes a scanned or loaded project the open one: drops a stale result,
    // writes its first recovery snapshot (keeping the previous project when that
    // fails), closes the previous project, installs the records and restores the
    // view position. Touches the disk; never throws.
    void finishOpen(ProjectRecord project, ProjectExtensionRecord extensionRecord, ProjectV12Record v12Record,
                    std::optional<ScanSummary> summary, std::optional<std::int64_t> portableRevision,
                    bool isNewProject, const platform::Uuid& request, std::shared_ptr<ActiveProjectContext> context);
    // Stops the open under way when it still runs under `generation`;
    // whatever it reports later is dropped. Any other token changes nothing.
    void cancelAutomationOpen(const platform::Uuid& generation);
    // Opens the sample project of the application's resources ("SampleData")
    // read-only, or says it is missing. Reads the folder's identity.
    void openBundledSample();
    // The user answered the import offer; it is withdrawn.
    void dismissStorageMigrationOffer();

    // Puts the opened project at the front of the recent projects (not the
    // sample), writes the list and remembers the next launch's project.
    // Touches the disk.
    void rememberRecentProject(const ProjectRecord& project);
    // Reopens a recent project through its remembered grant, as the user's
    // open (refused while choices are staged). The grant is read and activated
    // off the main thread; when that fails the project's alert is published
    // with the reason and nothing else changes.
    void openRecentProject(const RecentProjectEntry& entry);
    // Asks for the entry's folder again and opens it: with the entry's grant
    // the choice renews it (the folder must be the same one), without one the
    // choice must be the entry's very path. Failures go to `errorMessage`.
    void reauthorizeProject(const RecentProjectEntry& entry);
    // Removes every entry of the entry's path from the list and its file, and
    // forgets the next launch's project when it is that folder. The folder's
    // grant stays. Touches the disk.
    void forgetRecentProject(const RecentProjectEntry& entry);
    // The alert of an unreachable recent project was answered.
    void dismissRecentProjectAlert();

    // The reopening of the last project at launch: once per store (the store
    // calls it when built, unless its environment says not to; later calls do
    // nothing). Marks it attempted, sets the phase to restoring and starts the
    // run on the main queue, which gets the target and its folder's access off
    // the main thread, opens it as an automatic open, waits for it (at most
    // 300 s) and ends in one of restored, none, blocked (the reason in the
    // message and `activity`) or superseded (an open by the user, or a project
    // already open, came first).
    void restoreLastProjectOnLaunch();
    // The start-up restore is scheduled or running.
    bool startupRestorePending() const;
    // The store is built: the reopening is due.
    void scheduleStartupRestore();

private:
    friend struct AppStoreTestAccess;

    void restoreViewPosition(const LocalViewResume& resume);
    void selectFirstGroup(const LocalViewResume& resume);
    void redirectFromSingletonGroup();
    // Another project opens: the face work and the evidence of the last one are forgotten.
    void resetFaceAndEvidenceWork();
    // The outcome of the open `request` of `folder`, back on the main thread.
    void applyOpenOutcome(const platform::Uuid& request, ProjectOpenOutcome outcome,
                          const std::filesystem::path& folder,
                          std::shared_ptr<ActiveProjectContext> context);
    // Clears the opening flags and the phase text of an open that ended without a project.
    void endOpenWithoutProject();
    // Runs work of an open off the main thread; the work catches everything it throws.
    void runOpenWork(platform::Work work);

    // The reopening at launch (StartupRestore.cpp). An open by the user stops the run under way.
    void cancelStartupRestore();
    // Remembers `project` (opened through the grant `grantID`) as the next
    // launch's project; false when that could not be stored.
    bool rememberStartupTarget(const ProjectRecord& project, const std::optional<platform::Uuid>& grantID);
    // The steps of one run, each on the main thread.
    void begin(const std::shared_ptr<StartupRestoreRun>& run);
    void targetFound(const std::shared_ptr<StartupRestoreRun>& run, std::optional<StartupProjectTarget> target,
                     std::exception_ptr error);
    void contextPrepared(const std::shared_ptr<StartupRestoreRun>& run, std::shared_ptr<ActiveProjectContext> context,
                         std::exception_ptr error);
    void wait(const std::shared_ptr<StartupRestoreRun>& run);
    void judge(const std::shared_ptr<StartupRestoreRun>& run);
    // False, with the run ended, once it was cancelled or another open or project came first.
    bool stillFirst(const std::shared_ptr<StartupRestoreRun>& run);
    void fail(const std::shared_ptr<StartupRestoreRun>& run, std::exception_ptr error);
    void end(const std::shared_ptr<StartupRestoreRun>& run, StartupRestorePhase phase);
    std::function<std::optional<StartupProjectTarget>()> targetProvider() const;
    std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)> contextProvider() const;

    StoreCore& core_;
    ReviewNavigation& navigation_;
    RecordRecovery& recovery_;
    ImageWork& images_;
    StagedDecisions& staged_;
    FaceMode& faceMode_;
    InspectionReview& inspection_;
    Services services_;
    OpeningState state_;
    // The queue the decision work of opens runs on when none is given; made
    // on first use and destroyed first, its work cancelled and finished.
    std::unique_ptr<platform::OperationQueue> openQueue_;
    // Scheduled work holds this weakly and does nothing once the slice is gone.
    std::shared_ptr<ProjectOpening*> alive_;
};

}  // namespace selvarin
