#include "faces/store/FaceReview.h"

#include "faces/FaceEngine.h"
#include "faces/FaceReviewAnalysis.h"
#include "imaging/ImageCache.h"
#include "store/StoreEnvironment.h"
#include "store/StoreSlices.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <utility>

namespace selvarin {
namespace {

// The worker of a slice given none: the queue is made on the first step, so
// that a store that never reviews faces has no thread for it.
class OwnFaceReviewWorker final : public FaceReviewWorker {
public:
    void run(platform::Work work) override {
        std::call_once(made_, [this] { queue_ = std::make_unique<QueueFaceReviewWorker>(); });
        queue_->run(std::move(work));
    }

private:
    std::once_flag made_;
    std::unique_ptr<QueueFaceReviewWorker> queue_;
};

// Panels that never open: each answered as closed without a file.
class NoFaceReviewDialogs final : public FaceReviewDialogs {
public:
    void chooseSaveLocation(const FaceReviewSavePanel&, Chosen chosen) override { chosen(std::nullopt); }
    void chooseFile(const FaceReviewOpenPanel&, Chosen chosen) override { chosen(std::nullopt); }
};

// The application's analysis of one photo: the photo read through the open
// folders and decoded by the store's image cache, within the cache's budget,
// the face engine the process's one. Both are made on the worker when the
// first photo is analysed (the engine reads its 100 MB model then, kept
// loaded until the run ends); a failure to make them is that photo's
// failure, and the next photo tries again.
FaceReviewRun::Analyze storeAnalysis(std::shared_ptr<ResourceAccess> access, imaging::ImageCache& cache) {
    struct Made {
        std::mutex mutex;
        std::shared_ptr<FaceReviewAnalysis> analysis;
    };
    auto made = std::make_shared<Made>();
    return [made, access = std::move(access), &cache](const AssetRecord& asset, const std::filesystem::path& root,
                                                       const FaceReviewRun::Cancelled& cancelled) {
        std::shared_ptr<FaceReviewAnalysis> analysis;
        {
            const std::lock_guard lock(made->mutex);
            if (!made->analysis) {
                FaceReviewAnalysis::Services services{
                    access,
                    [&cache](const std::filesystem::path& file, int maxPixel) {
                        return cache.preview(file, maxPixel);  // the analysis itself tests for a stop
                    },
                    FaceEngine::shared(), &cache};
                made->analysis = std::make_shared<FaceReviewAnalysis>(std::move(services));
            }
            analysis = made->analysis;
        }
        return analysis->analyze(asset, root, cancelled);
    };
}

// The process's face engine and its model loaded, held together: the engine outlives its keeper.
std::shared_ptr<void> keepEngineLoaded() {
    struct Kept {
        std::shared_ptr<FaceEngine> engine = FaceEngine::shared();
        std::shared_ptr<void> model = engine->keepLoaded();
    };
    return std::make_shared<Kept>();
}

FaceReviewParts completed(FaceReviewParts parts, StoreCore& core, ImageWork& images) {
    if (!parts.storage) throw std::invalid_argument("FaceReview needs its report storage");
    if (!parts.worker) parts.worker = std::make_shared<OwnFaceReviewWorker>();
    if (!parts.dialogs) parts.dialogs = std::make_shared<NoFaceReviewDialogs>();
    if (!parts.analyze) {
        parts.analyze = storeAnalysis(core.environment().persistence.access, images.imageCache());
        if (!parts.keepLoaded) parts.keepLoaded = keepEngineLoaded;
    }
    return parts;
}

FaceReviewServices servicesOf(const FaceReviewParts& parts, StoreCore& core) {
    FaceReviewServices services;
    services.main = &core.mainQueue();
    services.worker = parts.worker.get();
    services.storage = parts.storage.get();
    services.dialogs = parts.dialogs.get();
    services.analyze = parts.analyze;
    services.analysers = parts.analysers > 0 ? parts.analysers : std::max(1u, std::thread::hardware_concurrency());
    services.now = core.environment().now;
    services.keepLoaded = parts.keepLoaded;
    return services;
}

}  // namespace

std::string FaceReviewCounts::text() const {
    return "要確認 " + std::to_string(attention) + " / " + std::to_string(photos) + " ファイル";
}

FaceReview::FaceReview(StoreCore& core, ReviewNavigation& navigation, ImageWork& images, Parts parts)
    : FaceReviewPartsHolder{completed(std::move(parts), core, images)},
      FaceReviewService(static_cast<FaceReviewHost&>(*this), servicesOf(held, core)),
      core_(core),
      navigation_(navigation) {}

FaceReview::~FaceReview() = default;

void FaceReview::plugInto(StoreEnvironment& environment, Parts parts) {
    environment.makeFaceReview = [parts = std::move(parts)](const StoreSlices& slices) {
        auto review = std::make_shared<FaceReview>(slices.core, slices.navigation, slices.images, parts);
        slices.core.links().linkFaceReview(review->link(), *review);
        return review;
    };
}

std::int64_t FaceReview::progressTotal() const {
    const auto& project = core_.project();
    return project ? static_cast<std::int64_t>(project->assets.size()) : 0;
}

const FaceReviewCatalog& FaceReview::catalog() const {
    const platform::Uuid& project = core_.open().overviewProjectGeneration;
    const std::uint64_t report = reportSerial(), proposal = proposalSerial();
    const FaceReviewState& s = state();
    const auto& open = core_.project();
    const FaceReviewReport* shownReport = s.report.get();
    const FaceCullProposal* shownProposal = s.proposal.get();
    if (catalog_ && catalog_->report == report && catalog_->proposal == proposal) {
        if (catalog_->project == project) return catalog_->catalog;
        // A commit replaced the project record: the rows of the photos it changed follow it.
        try {
            if (open && catalog_->catalog.update(*open, shownReport, shownProposal, FaceReviewReport::currentAlgorithm(),
                                                 knownReportKey())) {
                catalog_->project = project;
                return catalog_->catalog;
            }
        } catch (...) {
            catalog_.reset();  // half brought up to the project: built again on the next call
            throw;
        }
    }
    catalog_.reset();  // the old rows go before the new ones are built
    catalog_.emplace(BuiltCatalog{project, report, proposal,
                                  FaceReviewCatalog(open ? &*open : nullptr, shownReport, shownProposal,
                                                    FaceReviewReport::currentAlgorithm(), knownReportKey())});
    return catalog_->catalog;
}

FaceReviewCounts FaceReview::counts(const FaceReviewCatalog& catalog) {
    FaceReviewCounts counts;
    counts.photos = catalog.rows().size();
    for (const FaceReviewRow& row : catalog.rows())
        if (!row.issues.empty()) ++counts.attention;
    return counts;
}

// --- What the service asks of the store -------------------------------------------------------

const ProjectRecord* FaceReview::project() const {
    const auto& project = core_.project();
    return project ? &*project : nullptr;
}

std::shared_ptr<const ProjectRecord> FaceReview::projectSnapshot() const { return core_.projectSnapshot(); }

std::shared_ptr<const ActiveProjectContext> FaceReview::activeContext() const { return core_.open().activeContext; }

bool FaceReview::isOpeningProject() const { return core_.openRequest().isOpeningProject; }

bool FaceReview::isFileOperationRunning() const { return core_.isFileOperationRunning(); }

bool FaceReview::showingFinishCheck() const { return navigation_.state().showingFinishCheck; }

bool FaceReview::isBundledSample() const { return core_.isBundledSample(); }

bool FaceReview::singletonReview() const { return core_.workflowInForce().singletonReview; }

const ProjectV12Record* FaceReview::v12Record() const {
    const auto& record = core_.open().v12Record;
    return record ? &*record : nullptr;
}

ProjectRecord FaceReview::editableProject() { return core_.editableProject(); }

ProjectV12Record FaceReview::editableHistory(const ProjectRecord& changed) {
    return core_.companionForNewStep(changed);
}

std::optional<platform::Uuid> FaceReview::selectedGroupID() const { return core_.view().selectedGroupID; }

std::vector<platform::Uuid> FaceReview::selectedAssetIDs() const { return core_.view().selectedAssetIDs; }

bool FaceReview::commit(ProjectRecord changed, ProjectV12Record history, std::vector<platform::Uuid> changedPhotos) {
    // The step the service appended is recorded again by the store, which
    // stamps it and keeps the history within its bound.
    std::size_t dropped = 0;
    if (!history.undoHistory.empty()) {
        FastUndoEntry step = std::move(history.undoHistory.back());
        history.undoHistory.pop_back();
        dropped = core_.recordUndoStep(history, std::move(step));
    }
    if (!core_.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt,
                                           std::move(changedPhotos)))
        return false;
    core_.noteTrimmedHistory(dropped);
    return true;
}

void FaceReview::setErrorMessage(std::string message) { core_.setErrorMessage(std::move(message)); }

void FaceReview::changed() {
    core_.markChanged(StoreChange::faceReview);
    // The other screens read the sheet's flag from the review screen's flags.
    const bool showing = state().showingFaceReview;
    if (navigation_.state().showingFaceReview != showing) navigation_.setShowingFaceReview(showing);
}

void FaceReview::busyChanged() { core_.links().lightroom().refreshLightroomInteractionGate(); }

}  // namespace selvarin
