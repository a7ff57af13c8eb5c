// What a store works with, given at construction: what its core works with
// (store/core/StoreCoreEnvironment.h: the persistence, the main queue, the
// clocks, the resource folder, the hooks of the parts outside it, the
// recovery writer), the files it reads at start, the services of each of its
// slices, which the store hands to the slice that uses them, and the makers
// of the slices above its layer. Plain values; only the composition root
// (store/AppStore.cpp), the application that fills it and the plug-ins of the
// slices above the store's layer use it. Main thread only.
#pragma once

#include "imaging/ImageCache.h"
#include "imaging/ImageWorkQueue.h"
#include "imaging/MemoryPressureSource.h"
#include "imaging/PreparedPreviewStore.h"
#include "platform/WorkItem.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCoreEnvironment.h"
#include "store/groups/RegroupServices.h"
#include "store/links/FaceDetection.h"
#include "store/links/FileOperationState.h"
#include "store/opening/ProjectOpenServices.h"
#include "store/recovery/CatalogRecoveryStoreServices.h"
#include "store/transfer/RecordTransferServices.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace selvarin {

class AgentLink;
class AppServices;
namespace lightroom {
class LightroomLink;
}
class FaceReview;
class FileOperations;
class HelpDesk;
class InspectionReview;
class RecordTransfer;
struct StoreSlices;

struct StoreEnvironment : StoreCoreEnvironment {
    // Where the browse favourites are kept; none: nowhere, so every save of one fails.
    std::optional<std::filesystem::path> browseFavoritesFile;
    // The recent-projects file read at construction; none: no list.
    std::optional<std::filesystem::path> recentProjectsFile;
    RegroupServices regrouping;                // the shot grouping that regroup runs
    ProjectOpenServices opening;               // the scan and folder access of opens
    CatalogRecoveryStoreServices recovery;     // the recovery command's panels, thread and reopen
    // The reopening of the last project at launch: whether the store starts
    // it once built (a tool or a test that drives opens itself says no), where
    // its target comes from and how its folder's access is prepared, both run
    // off the main thread and both may throw. None: the target stored in
    // `persistence.defaults`, else the newest entry of `recentProjectsFile`;
    // the context from the grants of `opening.folderAccess`, checked against
    // the records of `persistence`.
    bool reopenLastProjectAtLaunch = true;
    std::function<std::optional<StartupProjectTarget>()> startupTargetProvider;
    std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)> startupContextProvider;

    // The image cache the store's image work uses; none: the store makes
    // its own over the persistence's folder access, sized to this
    // machine's memory. The memory-pressure source; none: no reports.
    std::shared_ptr<imaging::ImageCache> imageCache;
    std::shared_ptr<imaging::MemoryPressureSource> memoryPressure;
    // The prepared comparison previews on disk of the current data
    // location; none: nothing is kept on disk (every write fails). The
    // image cache the store makes reads through the same.
    std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews;
    // Builds the overview board's snapshots off the main thread; none: the
    // board's own queue "Selvarin.overview-snapshot" (one at a time).
    std::shared_ptr<imaging::ImageWorkQueue> overviewSnapshots;
    // Runs one comparison preview preparation off the main thread; none:
    // the store's own queue "Selvarin.comparison-preparation" (one at a time).
    std::function<void(platform::Work)> runComparisonPreparation;

    // Face mode: the face analysis of the shown photos; none: no photo's
    // faces are looked for (detection requests wait). The queue its runs
    // go to, one at a time; none: the store's own "Selvarin.face-detection".
    std::shared_ptr<FaceDetection> faceDetection;
    std::shared_ptr<imaging::ImageWorkQueue> faceQueue;
    // Where the photo files behind the recorded inspection verdicts are
    // looked at, off the main thread; none: the inspection's own queue
    // "Selvarin.inspection-files" (one at a time).
    std::shared_ptr<imaging::ImageWorkQueue> inspectionFileChecks;
    // Keep-copy and organisation: where their work runs, the free-space
    // probe and the window's answers (see FileOperationState.h).
    FileOperationRunners fileOperationRunners;
    // The record transfers: their file calls, data folder service,
    // preferences, bookmarks, dialogs, catalog switch and worker (see
    // RecordTransferServices.h); without them every transfer is refused.
    RecordTransferServices transfer;

    // The slices of the subsystems above the store's layer, made over the
    // store's own slices once they stand: the face review
    // (faces/FaceReview.h) and the keep-copy and organisation
    // (output/FileOperations.h). Both required; each subsystem's `plugInto`
    // sets its own.
    std::function<std::shared_ptr<FaceReview>(const StoreSlices&)> makeFaceReview;
    std::function<std::shared_ptr<FileOperations>(const StoreSlices&, const StoreEnvironment&)> makeFileOperations;
    // The agent link (agent/store/AgentLink.h) over the store's slices and
    // the face review, set by its `plugInto`; none: the store has no agent
    // link and its hooks answer idle.
    std::function<std::shared_ptr<AgentLink>(const StoreSlices&, FaceReview&)> makeAgentLink;
    // The help desk (help/store/HelpDesk.h) of the guidance and help screens
    // over the store's slices and the agent link (none without one), set by
    // its `plugInto`; none: the store has none.
    std::function<std::shared_ptr<HelpDesk>(const StoreSlices&, RecordTransfer&, const InspectionReview&,
                                            const AgentLink*)>
        makeHelpDesk;
    // The Lightroom Classic link (lightroom/store/LightroomLink.h) over the
    // store's slices, set by its `plugInto`, made before the agent link;
    // none: the store has no Lightroom link and its hooks answer idle.
    std::function<std::shared_ptr<lightroom::LightroomLink>(const StoreSlices&)> makeLightroomLink;

    // The application's: persistence, the wall clock, the recent-projects
    // and favourites files from `services`, the record transfers' services
    // (without the window's dialogs and the catalog switch), the system's memory-pressure
    // source, and the prepared previews under the cache folder (the
    // external data folder's "PreviewCache" while one is in use). The
    // slices above the store's layer are still to be plugged in.
    static StoreEnvironment of(AppServices& services, platform::MainQueue& mainQueue, AppStoreHooks hooks = {});
};

}  // namespace selvarin
