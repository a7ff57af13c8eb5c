// A store that opens real photo folders: the store rig's persistence, loop and
// hooks, with the scan over the rig's open folders, the real decoder, a small
// worker pool and the scan's own regrouping; a shoot folder with photos made by
// the fixture writers. Opens run on a background queue of their own unless a
// test holds them back to run them itself.
#pragma once

#include "project/ScanImageSource.h"
#include "project/ScanWorkers.h"
#include "store/ScanRegrouping.h"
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
    bool permitsReading(const std::filesystem::path& file) const override {
        if (onRead) onRead(file);
        try {
            access_.context(file, false);
            return true;
        } catch (const Error&) {
            return false;
        }
    }
    std::function<void(const std::filesystem::path&)> onRead;

private:
    FakeAccess& access_;
};

class ProjectOpenRig {
public:
    explicit ProjectOpenRig(bool holdOpenWork = false) : holdOpenWork(holdOpenWork) {
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
        store = makeStore();
    }

    StoreRig rig;
    bool holdOpenWork;
    std::vector<platform::Work> heldWork;  // the open work held back, in order
    RigPhotoAccess access{*rig.persistence.access};
    DecoderScanImageSource images{access};
    ScanWorkers workers{2};
    std::filesystem::path recents = rig.folder.path() / "data" / "Selvarin" / "RecentProjects.json";
    std::unique_ptr<AppStore> store;

    // A store over the rig as the application builds it (a restart: a second one).
    std::unique_ptr<AppStore> makeStore() {
        AppStore::Environment environment = rig.environment();
        environment.opening.scan = ScanServices{&access, &access, &images, &workers, [this] { return rig.clock; }};
        environment.opening.folderAccess = rig.accessServices.services().access();
        if (holdOpenWork)
            environment.opening.runInBackground = [this](platform::Work work) { heldWork.push_back(std::move(work)); };
        environment.regrouping.grouping = scanRegrouping(images, workers);
        environment.regrouping.runInBackground = nullptr;
        environment.recentProjectsFile = recents;
        auto made = std::make_unique<AppStore>(std::move(environment));
        AppStoreTestAccess::setStartupRestorePhase(*made, StartupRestorePhase::none);
        return made;
    }

    // A photo folder under the rig's folder, covered by its open folders.
    std::filesystem::path folderNamed(const std::string& name) {
        const auto folder = rig.folder.path() / name;
        std::filesystem::create_directories(folder);
        rig.persistence.access->addRoot(folder);
        return folder;
    }

    // "Wedding": two RAW+JPEG pairs and a JPEG within a second, and a JPEG half
    // an hour later: 6 files, 4 shots, a group of three shots and one of one.
    std::filesystem::path writeShoot(const std::string& name = "Wedding") {
        const auto folder = folderNamed(name);
        fixtures::writeArwFixture(folder / "DSC01000.ARW", shootPhoto("2024:06:15 10:00:00", "100"));
        fixtures::writeJpegFixture(folder / "DSC01000.JPG", shootPhoto("2024:06:15 10:00:00", "100"));
        fixtures::writeArwFixture(folder / "DSC01001.ARW", shootPhoto("2024:06:15 10:00:00", "500"));
        fixtures::writeJpegFixture(folder / "DSC01001.JPG", shootPhoto("2024:06:15 10:00:00", "500"));
        fixtures::writeJpegFixture(folder / "DSC01002.JPG", shootPhoto("2024:06:15 10:00:01", "000"));
        fixtures::writeJpegFixture(folder / "DSC01003.JPG", shootPhoto("2024:06:15 10:30:00", "000"));
        return folder;
    }

    std::shared_ptr<ActiveProjectContext> contextFor(const std::filesystem::path& folder) {
        return rig.contextAt(folder);
    }

    // Turns the main loop until `done` holds (at most about 20 s).
    bool settle(const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {
            rig.loop.runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Opens `folder` with a context of its own and waits for the open to end.
    bool openAndWait(const std::filesystem::path& folder, bool automation = false, AppStore* on = nullptr) {
        AppStore& target = on ? *on : *store;
        target.open(folder, contextFor(folder), automation);
        const bool ended = settle([&] { return !target.opening().isOpeningProject; });
        rig.loop.runUntilIdle();
        return ended;
    }
    // Runs the held open work in order, each on a thread of its own as the
    // open's queue would (the work refuses the main thread), then the main loop.
    void runHeldWork() {
        std::vector<platform::Work> work = std::move(heldWork);
        heldWork.clear();
        for (auto& item : work) std::thread(item).join();
        rig.loop.runUntilIdle();
    }
};

}  // namespace selvarin::testing
