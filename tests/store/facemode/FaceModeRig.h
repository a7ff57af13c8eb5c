// A store in face mode over the store rig: its own comparison workflow and
// settings path, a face analysis that answers from a script the test writes,
// and a face queue the test steps by hand.
#pragma once

#include "storage/failures/StorageFailure.h"
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"
#include "store/facemode/FaceMode.h"
#include "support/SteppedWorkQueue.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace selvarin::testing {

// Answers detect() with the faces scripted for the file's name; a name
// scripted as failing throws. The page key names the group, the reference,
// each photo and `generation`, which a test raises to stand for a changed file.
class ScriptedFaceDetection final : public FaceDetection {
public:
    std::vector<DetectedFace> detect(const std::filesystem::path& url) override;
    std::string pageKey(const std::optional<platform::Uuid>& group, const std::optional<platform::Uuid>& reference,
                        const std::vector<PagePhoto>& photos) const override;

    void script(const std::string& name, std::vector<DetectedFace> faces) {
        const std::lock_guard lock(mutex_);
        FaceDetection::order(faces);
        faces_[name] = std::move(faces);
    }
    void fail(const std::string& name) {
        const std::lock_guard lock(mutex_);
        failing_.insert(name);
    }
    std::vector<std::string> detected() {
        const std::lock_guard lock(mutex_);
        return detected_;
    }

    std::atomic<int> generation{0};

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<DetectedFace>> faces_;
    std::set<std::string> failing_;
    std::vector<std::string> detected_;
};

// A face of bounds centred on (x, y), `size` wide and high, with its eyes
// at a quarter of the size either side of the centre, above it.
inline DetectedFace faceAt(double x, double y, double size = 0.1, bool eyes = true) {
    DetectedFace face;
    face.bounds = {x - size / 2, y - size / 2, size, size};
    if (eyes) {
        face.imageLeftEye = NormalizedPoint{x - size / 4, y - size / 4};
        face.imageRightEye = NormalizedPoint{x + size / 4, y - size / 4};
        face.eyes = NormalizedPoint{x, y - size / 4};
    }
    return face;
}

class FaceModeRig {
public:
    explicit FaceModeRig(const std::vector<GroupShots>& groups = {{{"jpg"}, {"jpg"}, {"jpg"}}, {{"jpg"}, {"jpg"}}});
    ~FaceModeRig();

    StoreRig base;
    std::shared_ptr<ScriptedFaceDetection> detection = std::make_shared<ScriptedFaceDetection>();
    std::shared_ptr<SteppedWorkQueue> queue = std::make_shared<SteppedWorkQueue>();
    bool failRecovery = false;  // the recovery snapshot's write fails: every commit is refused
    std::unique_ptr<AppStore> store;
    std::filesystem::path root;

    AppStore& s() { return *store; }
    const ProjectRecord& project() const { return *store->core().project(); }
    const AssetRecord& asset(int i) const { return project().assets[static_cast<std::size_t>(i)]; }
    platform::Uuid id(int i) const { return asset(i).id; }
    std::string name(int i) const { return asset(i).originalName; }
    const GroupRecord& group(int i) const { return project().groups[static_cast<std::size_t>(i)]; }
    const FaceModeState& faces() const { return store->faceMode().state(); }
    const ScreenViewState& view() const { return store->core().view(); }
    const ProjectV12Record& history() const { return *store->core().open().v12Record; }

    // Runs every queued detection run, then the main loop.
    void runDetection() {
        queue->runAll();
        base.loop.runUntilIdle();
    }
    // Face mode on with the results of the shown page installed.
    void detectPage() {
        store->faceMode().setFaceMode(true);
        runDetection();
    }
    // The page memory of the installed page; none when it has none.
    std::optional<FacePageMemory> pageMemory() const {
        if (!view().faceMemoryKey || !history().facePages) return std::nullopt;
        const auto entry = history().facePages->find(*view().faceMemoryKey);
        if (entry == history().facePages->end()) return std::nullopt;
        return entry->second;
    }
};

}  // namespace selvarin::testing
