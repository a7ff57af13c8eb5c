// The real store with its real Lightroom link slice for the link's tests: a
// link folder and a shoot of small photo files in a temporary folder, the
// tests' bookmarks, a system uptime the test sets, the document builds held
// until the test runs them, and the poll steps run at once or, when the test
// says so, held too (each on the test's thread, so every interleaving is the
// test's choice; an invalidated poll waits for the held steps as the poll
// queue's drain does). Opening the shoot gives the store
// an accepting folder context bound to it, as a finished open does.
#pragma once

#include "lightroom/LightroomFixtures.h"
#include "lightroom/store/LightroomLink.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "store/StoreTestRig.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace selvarin::lightroom::testing {

class LightroomStoreRig {
public:
    explicit LightroomStoreRig(bool autoEnabled = true, bool onlyWhileInteracting = false) {
        std::filesystem::create_directories(link);
        std::filesystem::create_directories(shoot);
        if (autoEnabled) {
            preferences().setValue(LightroomAutoMailbox::kFolderBookmarkKey, FakeBookmarks::bookmarkOf(link));
            preferences().setValue(LightroomLinkKeys::kFolderPath, link.string());
            preferences().setValue(LightroomLinkKeys::kEnabled, true);
        }
        preferences().setValue(LightroomLinkKeys::kOnlyWhileInteracting, onlyWhileInteracting);
        store = std::make_unique<selvarin::testing::StoreRig>(8ULL << 30, [this](AppStore::Environment& environment) {
            environment.hooks.lightroom = nullptr;  // the real link answers
            environment.persistence.defaults = defaults;
            LightroomLinkServices services;
            services.bookmarks = &bookmarks;
            services.runInBackground = [this](platform::Work work) { builds.push_back(std::move(work)); };
            services.runPoll = [this](platform::Work work) {
                if (holdPolls) {
                    polls.push_back(std::move(work));
                } else {
                    work();  // at once, as the poll queue starts it; its result comes through the loop
                }
            };
            // As the poll queue's drain: every step handed over runs before it returns.
            services.drainPoll = [this] { runPollSteps(); };
            services.agentOperationActive = [this] { return agentBusy; };
            services.chooseFolder = [this](const LightroomFolderPanel& panel, LightroomPanelDone done) {
                folderPanels.emplace_back(panel, std::move(done));
            };
            services.chooseFile = [this](const LightroomSavePanel& panel, LightroomPanelDone done) {
                filePanels.emplace_back(panel, std::move(done));
            };
            services.uptime = [this] { return uptime; };
            LightroomLink::plugInto(environment, std::move(services));
        });
        AppStoreTestAccess::setStartupRestorePhase(store->store, StartupRestorePhase::none);
    }

    platform::PreferenceStore& preferences() { return *defaults; }
    AppStore& app() { return store->store; }
    StoreCore& core() { return store->store.core(); }
    LightroomLink& lightroom() { return *store->store.lightroomLink(); }
    const LightroomLinkState& state() { return lightroom().state(); }
    platform::ManualMainLoop& loop() { return store->loop; }

    // A shoot of photos with `decisions`, opened with a folder context bound to it.
    void open(const std::vector<ReviewState>& decisions) {
        ProjectRecord project = projectWithPhotos(shoot, decisions, 1);
        open(std::move(project));
    }
    void open(ProjectRecord project) {
        store->persistence.access->addRoot(project.projectRootPath);
        context = std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(project.projectRootPath, false), std::nullopt,
            ActiveProjectContext::Role::external, project.projectID,
            ProjectAccessCoordinator::identity(project.projectRootPath), store->accessServices.services().access());
        app().opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                   ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                   core().openRequest().scanRequest, context);
        loop().runUntilIdle();
    }

    // Commits `decision` for the photo at `index`, as a decision key does.
    bool decide(std::size_t index, ReviewState decision) {
        ProjectRecord changed = *core().project();
        changed.assets.at(index).review = decision;
        const bool done = core().commitProjectDomainMutation(changed, core().open().v12Record, std::nullopt,
                                                             std::nullopt);
        loop().runUntilIdle();
        return done;
    }

    // Runs the held document builds, then the main loop.
    void runBuilds() {
        while (!builds.empty()) {
            std::vector<platform::Work> work = std::move(builds);
            builds.clear();
            for (auto& item : work) item();
            loop().runUntilIdle();
        }
    }
    // Runs the held poll steps, then the main loop.
    void runPolls() {
        runPollSteps();
        loop().runUntilIdle();
    }
    void runPollSteps() {
        std::vector<platform::Work> work = std::move(polls);
        polls.clear();
        for (auto& item : work) item();
    }
    // Moves the store's wall clock, the uptime and the main loop on together.
    void advance(double seconds) {
        store->clock = store->clock.addingSeconds(seconds);
        uptime += seconds;
        loop().advance(std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
    }
    // A hand-over queued now, carried to its end: the pause, the build, the publish.
    void publish() {
        loop().runUntilIdle();
        advance(0.7);
        runBuilds();
    }
    // A click in the application now.
    void click() { lightroom().noteLightroomNativeInteraction(); }

    std::filesystem::path mailbox() const { return link / "Selvarin-Lightroom-Auto" / "v2"; }
    // The last field of the control line: the offered project, or "paused".
    std::string controlOffer() const {
        std::string text = selvarin::testing::readFile(mailbox() / "control.tsv");
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\t') + 1);
    }

    selvarin::testing::TempFolder folder;
    std::filesystem::path link = folder / "LightroomLink";
    std::filesystem::path shoot = folder / "Shoot 2026";
    std::shared_ptr<platform::PreferenceStore> defaults = std::make_shared<platform::InMemoryPreferenceStore>();
    FakeBookmarks bookmarks;
    std::vector<platform::Work> builds;
    std::vector<platform::Work> polls;
    bool holdPolls = false;  // true: poll steps wait in `polls` until run
    std::vector<std::pair<LightroomFolderPanel, LightroomPanelDone>> folderPanels;
    std::vector<std::pair<LightroomSavePanel, LightroomPanelDone>> filePanels;
    bool agentBusy = false;
    double uptime = 1000;
    std::shared_ptr<ActiveProjectContext> context;
    std::unique_ptr<selvarin::testing::StoreRig> store;
};

}  // namespace selvarin::lightroom::testing
