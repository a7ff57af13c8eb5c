// A bench for the face review service: a project of real files in a folder
// of its own with a real folder context, the report storage in the test's
// home, a worker that runs one job at a time on a thread of its own when the
// test says, a manual main loop, dialogs that keep their requests until the
// test answers, and a host standing in for the store: the open project and
// its undo history as plain members, a commit that checks the revision and
// installs the change as the store's single commit path does, and an undo
// that puts back the last step's before states. The analyser is a stand-in
// that gives each photo the faces the test names (the real one runs in the
// portrait scenario) and counts what it analysed.
#pragma once

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewService.h"
#include "faces/FaceReviewStorage.h"
#include "faces/SteppedFaceWorker.h"
#include "model/FastUndoEntry.h"
#include "platform/CancellationError.h"
#include "platform/ManualMainLoop.h"
#include "platform/PosixFileSystem.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace selvarin::testing {

class FakeFaceDialogs final : public FaceReviewDialogs {
public:
    void chooseSaveLocation(const FaceReviewSavePanel& panel, Chosen chosen) override {
        savePanels.push_back(panel);
        answers.push_back(std::move(chosen));
    }
    void chooseFile(const FaceReviewOpenPanel& panel, Chosen chosen) override {
        openPanels.push_back(panel);
        answers.push_back(std::move(chosen));
    }
    // Answers the oldest request.
    void answer(std::optional<std::filesystem::path> file) {
        ASSERT_FALSE(answers.empty()) << "no panel was shown";
        Chosen chosen = std::move(answers.front());
        answers.pop_front();
        chosen(std::move(file));
    }
    std::vector<FaceReviewSavePanel> savePanels;
    std::vector<FaceReviewOpenPanel> openPanels;
    std::deque<Chosen> answers;
};

class FakeFaceHost final : public FaceReviewHost {
public:
    explicit FakeFaceHost(const platform::MainQueue& main) : main_(main) {}
    ~FakeFaceHost() override { EXPECT_EQ(callsOffMain_, 0) << "the host was called off the main thread"; }

    const ProjectRecord* project() const override { return here(), open ? &*open : nullptr; }
    std::shared_ptr<const ProjectRecord> projectSnapshot() const override {
        return here(), std::make_shared<const ProjectRecord>(*open);
    }
    std::shared_ptr<const ActiveProjectContext> activeContext() const override { return here(), context; }
    bool isOpeningProject() const override { return here(), opening; }
    bool isFileOperationRunning() const override { return here(), fileOperation; }
    bool showingFinishCheck() const override { return here(), finishCheck; }
    bool isBundledSample() const override { return here(), sample; }
    bool singletonReview() const override { return here(), singleton; }
    const ProjectV12Record* v12Record() const override { return here(), history ? &*history : nullptr; }
    ProjectRecord editableProject() override { return here(), *open; }
    ProjectV12Record editableHistory(const ProjectRecord& changed) override {
        here();
        return history ? *history : ProjectV12Record::bootstrap(changed);
    }
    std::optional<platform::Uuid> selectedGroupID() const override { return here(), group; }
    std::vector<platform::Uuid> selectedAssetIDs() const override { return here(), shown; }
    bool commit(ProjectRecord changed, ProjectV12Record record, std::vector<platform::Uuid> photos) override {
        here();
        ++commits;
        if (refuseCommit || !open || changed.projectID != open->projectID || changed.revision != open->revision)
            return false;
        changed.revision += 1;
        record.coreRevision = changed.revision;
        open = std::move(changed);
        history = std::move(record);
        committedPhotos = std::move(photos);
        return true;
    }
    void setErrorMessage(std::string message) override { here(), errorMessage = std::move(message); }
    void changed() override { here(), ++changes; }
    void busyChanged() override { here(), ++busyChanges; }

    // The store's undo: the last step's before states put back, the step kept for redo.
    bool undo() {
        if (!history || history->undoHistory.empty() || !open) return false;
        FastUndoEntry entry = history->undoHistory.back();
        history->undoHistory.pop_back();
        applyReviewChanges(*open, entry.before);
        open->revision += 1;
        history->redoHistory.push_back(std::move(entry));
        return true;
    }
    // A decision made by hand, committed.
    void decide(const platform::Uuid& photo, ReviewState review) {
        for (AssetRecord& a : open->assets)
            if (a.id == photo) {
                a.review = review;
                a.decisionOrigin = DecisionOrigin::manual;
            }
        open->revision += 1;
    }

    std::optional<ProjectRecord> open;
    std::shared_ptr<const ActiveProjectContext> context;
    bool opening = false, fileOperation = false, finishCheck = false, sample = false, singleton = false;
    bool refuseCommit = false;
    std::optional<ProjectV12Record> history;
    std::optional<platform::Uuid> group;
    std::vector<platform::Uuid> shown;
    std::string errorMessage;
    int commits = 0, changes = 0, busyChanges = 0;
    std::vector<platform::Uuid> committedPhotos;

private:
    void here() const {
        if (!main_.isMainThread()) ++callsOffMain_;
    }
    const platform::MainQueue& main_;
    mutable int callsOffMain_ = 0;
};

// The faces the stand-in analyser gives a photo, by file name: qualities of
// open-eyed faces, or a failure to throw.
struct StandInFaces {
    std::vector<double> qualities{0.8};
    bool closed = false;
    std::function<void()> during;  // run inside the analysis, e.g. to change the file
};

class FaceReviewRig {
public:
    FaceReviewRig() { storageFiles = std::make_unique<FaultInjectingFileSystem>(realFiles); makeService(); }
    ~FaceReviewRig() {
        service.reset();
        worker.drop();
    }

    // A new service over the same storage and host, as after a restart of the application.
    void makeService() {
        storage = std::make_unique<FaceReviewStorage>(
            FaceReviewStorage::Services{platform::Folders::under(test.home().path()), storageFiles.get()});
        FaceReviewServices services;
        services.main = &loop;
        services.worker = &worker;
        services.storage = storage.get();
        services.dialogs = &dialogs;
        services.analyze = analyzer ? analyzer : standIn();
        services.now = [this] { return test.wallClock; };
        services.analysers = analysers;
        services.keepLoaded = keepLoaded;
        service = std::make_unique<FaceReviewService>(host, std::move(services));
    }

    FaceReviewRun::Analyze standIn() {
        return [this](const AssetRecord& asset, const std::filesystem::path& root, const FaceReviewRun::Cancelled& cancelled) {
            if (cancelled()) throw platform::CancellationError();
            {
                const std::lock_guard lock(mutex);
                analysed.push_back(asset.originalName);
            }
            const StandInFaces wanted = faces.count(asset.originalName) ? faces.at(asset.originalName) : StandInFaces{};
            FaceAssetReview review;
            review.id = asset.id;
            review.source = FaceSourceStamp::read(asset, root);
            if (wanted.during) wanted.during();
            if (!(FaceSourceStamp::read(asset, root) == review.source)) throw FaceReviewFailure::sourceChanged();
            review.pixelWidth = 640;
            review.pixelHeight = 480;
            for (std::size_t i = 0; i < wanted.qualities.size(); ++i) {
                FaceReviewFace face;
                face.id = static_cast<std::int64_t>(i);
                face.bounds = {0.05 + 0.1 * static_cast<double>(i), 0.4, 0.08, 0.1};
                face.detectionConfidence = 0.9;
                face.landmarkConfidence = 0.9;
                face.captureQuality = wanted.qualities[i];
                face.leftEye.estimate = wanted.closed ? EyeEstimate::closedPossible : EyeEstimate::openLikely;
                face.rightEye.estimate = EyeEstimate::openLikely;
                review.faces.push_back(face);
            }
            review.detectedFaceCount = static_cast<std::int64_t>(review.faces.size());
            return review;
        };
    }

    // Writes a photo file and adds it to the project (a new shot of `group`, or the shot given).
    AssetRecord& addPhoto(const std::string& name, const platform::Uuid& group,
                          std::optional<platform::Uuid> shot = std::nullopt) {
        fixtures::writeFileBytes(photos.path() / name, std::vector<std::uint8_t>(64 + name.size(), 1));
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = shot.value_or(platform::Uuid::random());
        a.groupID = group;
        a.originalName = a.originalRelativePath = a.currentRelativePath = name;
        project.assets.push_back(a);
        bool listed = false;
        for (GroupRecord& g : project.groups)
            if (g.id == group) listed = true, g.assetIDs.push_back(a.id);
        if (!listed) {
            GroupRecord g;
            g.id = group;
            g.assetIDs = {a.id};
            project.groups.push_back(g);
        }
        return project.assets.back();
    }
    // `count` photos "IMG_0000.JPG" … each its own shot, in groups of two.
    void addPhotos(std::size_t count) {
        platform::Uuid group;
        for (std::size_t i = 0; i < count; ++i) {
            if (i % 2 == 0) group = platform::Uuid::random();
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04zu.JPG", i);
            addPhoto(name, group);
        }
    }

    // Opens `project` in the host with a fresh folder context.
    void open() {
        project.projectRootPath = photos.path().string();
        host.open = project;
        host.context = std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(photos.path(), false), std::nullopt, ActiveProjectContext::Role::external,
            project.projectID, ProjectAccessCoordinator::identity(photos.path()), test.services().access());
    }
    // The open project as the host holds it now.
    ProjectRecord& current() { return *host.open; }

    // Runs the next worker job and what it hands back.
    bool step() {
        const bool ran = worker.runNext();
        loop.runUntilIdle();
        return ran;
    }
    void settle() {
        loop.runUntilIdle();
        while (step()) {
        }
    }
    // The report in the project's file now, unchecked.
    std::optional<FaceReviewReport> saved() { return storage->loadUnvalidated(project.projectID); }
    const FaceReviewState& state() const { return service->state(); }
    // A copy of the report shown now, none when there is none.
    std::optional<FaceReviewReport> shown() const {
        return state().report ? std::optional<FaceReviewReport>(*state().report) : std::nullopt;
    }

    TestServices test;
    TempFolder photos;
    platform::ManualMainLoop loop;
    SteppedFaceWorker worker;
    FakeFaceDialogs dialogs;
    FakeFaceHost host{loop};
    platform::PosixFileSystem realFiles;
    std::unique_ptr<FaultInjectingFileSystem> storageFiles;
    std::unique_ptr<FaceReviewStorage> storage;
    std::unique_ptr<FaceReviewService> service;
    FaceReviewRun::Analyze analyzer;  // none: the stand-in
    std::size_t analysers = 1;        // photos a run analyses at once
    std::function<std::shared_ptr<void>()> keepLoaded;  // what each run holds while it runs; none: nothing
    std::map<std::string, StandInFaces> faces;
    std::mutex mutex;
    std::vector<std::string> analysed;
    ProjectRecord project = [this] {
        ProjectRecord p = ProjectRecord::makeNew(photos.path().string(), test.wallClock);
        p.revision = 5;
        return p;
    }();
};

}  // namespace selvarin::testing
