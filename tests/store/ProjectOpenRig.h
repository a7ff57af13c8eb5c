// A store that opens real photo folders: the store rig's persistence, loop and
// hooks, with the scan over the rig's open folders, the real decoder, a small
// worker pool and the scan's own regrouping; a shoot folder with photos made by
// the fixture writers. Opens run on a background queue of their own unless a
// test holds them back to run them itself.
#pragma once

#include "project/ScanImageSource.h"
#include "project/ScanWorkers.h"
#include "store/groups/ScanRegrouping.h"
#include "store/StoreTestRig.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace selvarin::testing {

// The rig's open folders as the scan asks them; `onRead` is called before
// each photo's metadata is read, on the scan's threads.
class RigPhotoAccess final : public ResourceAccess, public PhotoAccessCheck {
public:
    explicit RigPhotoAccess(FakeAccess& access) : access_(access) {}
    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool writing) override {
        return access_.context(file, writing);
    }
    bool permitsReading(const std::filesystem::path& file) const override;
    std::function<void(const std::filesystem::path&)> onRead;

private:
    FakeAccess& access_;
};

class ProjectOpenRig {
public:
    explicit ProjectOpenRig(bool holdOpenWork = false);
    ~ProjectOpenRig();

    StoreRig rig;
    bool holdOpenWork;
    std::vector<platform::Work> heldWork;  // the open work held back, in order
    RigPhotoAccess access{*rig.persistence.access};
    DecoderScanImageSource images{access};
    ScanWorkers workers{2};
    std::filesystem::path recents = rig.folder.path() / "data" / "Selvarin" / "RecentProjects.json";
    std::unique_ptr<AppStore> store;

    // A store over the rig as the application builds it (a restart: a second one).
    std::unique_ptr<AppStore> makeStore();

    // A photo folder under the rig's folder, covered by its open folders.
    std::filesystem::path folderNamed(const std::string& name);

    // "Wedding": two RAW+JPEG pairs and a JPEG within a second, and a JPEG half
    // an hour later: 6 files, 4 shots, a group of three shots and one of one.
    std::filesystem::path writeShoot(const std::string& name = "Wedding");

    std::shared_ptr<ActiveProjectContext> contextFor(const std::filesystem::path& folder) {
        return rig.contextAt(folder);
    }

    // Turns the main loop until `done` holds (at most about 20 s).
    bool settle(const std::function<bool()>& done);
    // Opens `folder` with a context of its own and waits for the open to end.
    bool openAndWait(const std::filesystem::path& folder, bool automation = false, AppStore* on = nullptr);
    // Runs the held open work in order, each on a thread of its own as the
    // open's queue would (the work refuses the main thread), then the main loop.
    void runHeldWork();
};

}  // namespace selvarin::testing
