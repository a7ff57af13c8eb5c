// The application's store with its own face review slice: the store rig's
// persistence, loop and recording features (the face review link and the
// Lightroom hold answered by the slice and recorded), the report storage in
// the rig's folder shared by every store the rig makes (so that a restart
// finds what the one before saved), a face review worker the test steps, and
// an open project of photo files with a real folder context. The analysis is
// the store's own (the image cache and the dlib engine) unless the test sets
// one before making the store.
#pragma once

#include "faces/store/FaceReview.h"
#include "faces/FaceReviewRig.h"
#include "faces/FaceReviewStorage.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/StorageFailure.h"
#include "store/StoreTestRig.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace selvarin::testing {

class FaceReviewStoreRig {
public:
    FaceReviewStoreRig() {
        project = base.makeProject("shoot", 0);
        root = project.projectRootPath;
        std::filesystem::create_directories(root);
    }
    ~FaceReviewStoreRig() {
        store.reset();
        worker->drop();
    }

    // A photo file of the project, a new shot of `group` (its group made when new).
    AssetRecord& addPhoto(const std::string& name, const platform::Uuid& group) {
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = platform::Uuid::random();
        a.groupID = group;
        a.ext = std::filesystem::path(name).extension().string().substr(1);
        a.originalName = a.originalRelativePath = a.currentRelativePath = name;
        a.decisionOrigin = DecisionOrigin::fresh;
        project.assets.push_back(a);
        bool listed = false;
        for (GroupRecord& g : project.groups)
            if (g.id == group) listed = true, g.assetIDs.push_back(a.id);
        if (!listed) project.groups.push_back(GroupRecord{group, "グループ" + std::to_string(project.groups.size() + 1), {a.id}});
        if (!std::filesystem::exists(root / name))
            fixtures::writeFileBytes(root / name, std::vector<std::uint8_t>(64 + name.size(), 1));
        return project.assets.back();
    }

    // A store as the application makes it, with `project` open in it.
    void start() {
        AppStore::Environment environment = base.environment();
        environment.hooks.faces = nullptr;
        environment.recoveryWriter = [this](const ProjectRecord& p, const std::optional<ProjectExtensionRecord>& e,
                                            const std::optional<ProjectV12Record>& h) {
            if (failRecovery) throw StorageFailure::conflict();
            AppStoreTestAccess::persistence(store->core()).saveRecovery(p, e, h);
        };
        FaceReview::Parts parts;
        parts.storage = storage;
        parts.worker = worker;
        parts.dialogs = dialogs;
        parts.analyze = analyze;
        FaceReview::plugInto(environment, std::move(parts));
        if (extend) extend(environment);
        store = std::make_unique<AppStore>(std::move(environment));
        AppStoreTestAccess::setStartupRestorePhase(*store, StartupRestorePhase::idle);
        store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                    ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                    store->core().openRequest().scanRequest, nullptr);
        AppStoreTestAccess::setActiveContext(store->core(), contextFor(project));
        store->navigation().select(project.groups.front().id);
        base.loop.runUntilIdle();
    }
    // The application quits in the middle of whatever it does: the store goes,
    // the work still queued for it with it; the files stay.
    void quit() {
        project = *store->core().project();
        store.reset();
        worker->drop();
        base.loop.runUntilIdle();
    }

    std::shared_ptr<ActiveProjectContext> contextFor(const ProjectRecord& p) {
        const std::filesystem::path folder = p.projectRootPath;
        return std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(folder, false), std::nullopt,
                                                      ActiveProjectContext::Role::external, p.projectID,
                                                      ProjectAccessCoordinator::identity(folder),
                                                      base.accessServices.services().access());
    }

    // Runs the next worker job and what it hands back to the main thread.
    bool step() {
        const bool ran = worker->runNext();
        base.loop.runUntilIdle();
        return ran;
    }
    void settle() {
        base.loop.runUntilIdle();
        while (step()) {
        }
    }

    FaceReview& review() { return store->faceReview(); }
    const FaceReviewState& state() { return store->faceReview().state(); }
    const ProjectRecord& open() const { return *store->core().project(); }
    const AssetRecord& asset(const std::string& name) const {
        for (const AssetRecord& a : open().assets)
            if (a.originalName == name) return a;
        throw std::out_of_range(name);
    }
    std::optional<FaceReviewReport> saved() { return storage->loadUnvalidated(project.projectID); }

    StoreRig base;
    ProjectRecord project;
    std::filesystem::path root;
    std::shared_ptr<FaceReviewStorage> storage = std::make_shared<FaceReviewStorage>(
        FaceReviewStorage::Services{platform::Folders::under(base.folder.path() / "faces-home"), &platform::realFileSystem()});
    std::shared_ptr<SteppedFaceWorker> worker = std::make_shared<SteppedFaceWorker>();
    std::shared_ptr<FakeFaceDialogs> dialogs = std::make_shared<FakeFaceDialogs>();
    FaceReviewRun::Analyze analyze;  // none: the store's own
    std::function<void(AppStore::Environment&)> extend;  // more slices or hooks, before the store is made
    bool failRecovery = false;       // the recovery snapshot's write fails: every commit is refused
    std::unique_ptr<AppStore> store;
};

// An analysis that gives every photo one open-eyed face, of quality 0.9 for
// a name ending in "1" and 0.7 for the others, and keeps the names of the
// photos it analysed.
struct OneFaceAnalysis {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> analysed = std::make_shared<std::vector<std::string>>();

    FaceReviewRun::Analyze analyze() const {
        return [mutex = mutex, analysed = analysed](const AssetRecord& asset, const std::filesystem::path& folder,
                                                    const FaceReviewRun::Cancelled& cancelled) {
            if (cancelled()) throw platform::CancellationError();
            {
                const std::lock_guard lock(*mutex);
                analysed->push_back(asset.originalName);
            }
            FaceAssetReview review;
            review.id = asset.id;
            review.source = FaceSourceStamp::read(asset, folder);
            review.pixelWidth = 640;
            review.pixelHeight = 480;
            FaceReviewFace face;
            face.bounds = {0.4, 0.4, 0.1, 0.12};
            face.detectionConfidence = face.landmarkConfidence = 0.9;
            face.captureQuality = asset.originalName.find("1.") != std::string::npos ? 0.9 : 0.7;
            face.leftEye.estimate = face.rightEye.estimate = EyeEstimate::openLikely;
            review.faces.push_back(face);
            review.detectedFaceCount = 1;
            return review;
        };
    }
    std::vector<std::string> names() const {
        const std::lock_guard lock(*mutex);
        return *analysed;
    }
};

}  // namespace selvarin::testing
