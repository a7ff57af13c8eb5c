// A store whose inspection mode is its own slice (not the recording stand-in),
// over a shoot of single shots whose photo files exist, with a face detector
// that answers from a table, and a face queue and a file-check queue the test steps.
#pragma once

#include "store/StoreTestRig.h"
#include "support/SteppedWorkQueue.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace selvarin::testing {

// Faces by file name; a name listed in `failing` throws.
class TableFaceDetection final : public FaceDetection {
public:
    std::vector<DetectedFace> detect(const std::filesystem::path& url) override {
        const std::lock_guard lock(mutex_);
        ++calls;
        const std::string name = url.filename().string();
        if (failing.count(name)) throw FaceDetectionFailure(FaceDetectionFailure::Case::unreadable);
        const auto found = faces.find(name);
        return found == faces.end() ? std::vector<DetectedFace>{} : found->second;
    }
    std::string pageKey(const std::optional<platform::Uuid>&, const std::optional<platform::Uuid>&,
                        const std::vector<PagePhoto>&) const override {
        return std::string(64, '0');
    }
    std::map<std::string, std::vector<DetectedFace>> faces;
    std::set<std::string> failing;
    int calls = 0;

private:
    std::mutex mutex_;
};

struct InspectionRig {
    // A shoot of `singles` single shots (every third one a RAW and a JPEG)
    // and one comparison group of two shots, opened with its folder.
    explicit InspectionRig(int singles = 13);
    // The same with `pairs` of the single shots a RAW and a JPEG, spread
    // evenly through the shoot (a wedding's 2,000 shots in 3,400 files: 1,400);
    // a negative count keeps every third.
    InspectionRig(int singles, int pairs);

    std::shared_ptr<TableFaceDetection> faces = std::make_shared<TableFaceDetection>();
    std::shared_ptr<SteppedWorkQueue> faceQueue = std::make_shared<SteppedWorkQueue>();
    // Where the photos behind the recorded verdicts are looked at.
    std::shared_ptr<SteppedWorkQueue> fileChecks = std::make_shared<SteppedWorkQueue>();
    StoreRig rig;
    ProjectRecord project;
    std::vector<platform::Uuid> singleShots;      // in group order
    std::vector<platform::Uuid> comparisonShots;  // the two shots of the comparison group

    AppStore& store() { return rig.store; }
    InspectionReview& inspection() { return rig.store.inspection(); }
    StoreCore& core() { return rig.store.core(); }
    const ProjectRecord& open() const { return *rig.store.core().project(); }
    FocusWorkflowRecord workflow() const { return rig.store.core().workflow(); }
    InspectionSession session() const { return *workflow().inspectionSession; }
    std::optional<InspectionBatch> currentBatch() const { return rig.store.inspection().inspectionBatch(); }
    // The photo files of a shot in the open project, and the effective state of the shot.
    std::vector<AssetRecord> filesOf(const platform::Uuid& shot) const;
    ReviewState stateOf(const platform::Uuid& shot) const;
    // Decides the shot by hand outside the inspection (as a comparison page would), committed.
    void decide(const platform::Uuid& shot, ReviewState state);
    // Every shot of the current page counts as drawn at original size.
    void drawPage();
    void draw(const platform::Uuid& shot);
    // Rewrites the shot's representative file with other bytes (a new fingerprint).
    void replaceFile(const platform::Uuid& shot);
    // Runs the looks at the recorded photos that wait and delivers their answers.
    void checkFiles();
    // Records a confirmed keep verdict for every shot, with its photo's
    // fingerprint read now, in the working copy of the workflow (a session
    // must be open).
    void recordConfirmedVerdicts();
    // Opens the project again (as after a restart) in the same store.
    void reopen();
    std::filesystem::path root() const { return project.projectRootPath; }
};

}  // namespace selvarin::testing
