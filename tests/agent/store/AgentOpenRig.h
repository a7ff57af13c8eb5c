// The agent link over a real store that opens real photo folders: the wire
// client in a temporary link folder, a photo library the user allowed through
// the store's own folder question, the agent's "projects" and "open" with the
// application's folder access and records, and the store's scan of the
// opened folder on threads of its own (held back while a test says so). The
// wall clock and the main loop's clock move only by hand. Test thread only.
#pragma once

#include "agent/AgentControlMethods.h"
#include "agent/AgentProjectOpenMethod.h"
#include "agent/store/AgentLink.h"
#include "agent/store/AgentLinkDriver.h"
#include "project/ScanImageSource.h"
#include "storage/access/AccessGrantStore.h"
#include "project/ScanWorkers.h"
#include "storage/LocationsFixtures.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/persistence/PersistenceService.h"
#include "store/ProjectOpenRig.h"
#include "store/groups/ScanRegrouping.h"
#include "store/StoreTestRig.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::testing {

class AgentOpenRig : public ::testing::Test, public AgentLinkDriver {
protected:
    using json = nlohmann::json;

    platform::ManualMainLoop& linkLoop() override { return base.loop; }

    void SetUp() override {
        AppStore::Environment environment = base.environment();
        environment.hooks.agent = nullptr;  // the slice answers for the agent link
        // The reopening at launch finds nothing to reopen, so the link is not held back for it.
        environment.reopenLastProjectAtLaunch = true;
        environment.startupTargetProvider = [] { return std::optional<StartupProjectTarget>(); };
        environment.opening.scan = ScanServices{&access, &access, &images, &workers, [this] { return base.clock; }};
        environment.opening.folderAccess = base.accessServices.services().access();
        // The open's decision work refuses the main thread: it runs on a thread of its own.
        environment.opening.runInBackground = [this](platform::Work work) {
            if (holdOpenWork) return heldOpenWork.push_back(std::move(work));
            background.push_back([work = std::move(work)] { std::thread(work).join(); });
        };
        environment.regrouping.grouping = scanRegrouping(images, workers);
        environment.regrouping.runInBackground = nullptr;

        AppServices& services = base.accessServices.services();
        AgentLinkSliceServices slice;
        slice.link = linkServices(services);
        slice.bookmarks = &bookmarks;
        slice.visual = {&services.files(), AppStorageLocations::internalSupport(services.folders())};
        slice.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
        slice.runUserWork = [this](platform::Work work) { background.push_back(std::move(work)); };
        libraries = AgentPhotoLibraryServices{slice.link.preferences, &bookmarks, std::nullopt};
        AgentProjectSources projects;
        projects.libraries = [this] { return AgentPhotoLibraryStore::load(libraries); };
        projects.grants = [this] { return base.accessServices.services().access().grantStore().readAll(); };
        projects.savedProject = [this](const std::string& root, const platform::Uuid& projectID) {
            return PersistenceService(base.persistence.services()).findLocalValidated(root, projectID, std::nullopt);
        };
        projects.files = &services.files();
        slice.link.methods.control = std::make_shared<AgentControlMethods>(
            projects, std::make_shared<AgentProjectOpenMethod>(AgentProjectOpenSources::of(
                          projects, services.access(), base.loop, [this] { return wall; })));
        if (extendLink) extendLink(environment, slice);
        AgentLink::plugInto(environment, slice);
        store = std::make_unique<AppStore>(std::move(environment));
        pump();
        ASSERT_FALSE(agent().startupRestorePending());
        if (!connectAtSetUp) return;
        agent().useChosenFolder(chosen.path());
        ASSERT_TRUE(agent().linkSwitch().agentEnabled()) << agent().agentStatus();
        pump();
    }
    void TearDown() override {
        store.reset();
        for (platform::Work& work : heldOpenWork) std::thread(work).join();
        transport_->runAll();
    }

    AgentLink& agent() { return *store->agentLink(); }
    const std::shared_ptr<SelvarinAutomationService>& receiver() { return agent().linkSwitch().automationService(); }
    const ProjectRecord* project() const { return store->core().project() ? &*store->core().project() : nullptr; }
    std::optional<std::string> errorMessage() const { return store->core().save().errorMessage; }

    // The user allows `folder` as a photo library through the store's folder question.
    void allowLibrary(const std::filesystem::path& folder) {
        agent().chooseAgentPhotoLibrary();
        ASSERT_FALSE(base.hooks.folderRequests.empty());
        auto request = std::move(base.hooks.folderRequests.back());
        base.hooks.folderRequests.pop_back();
        request.chosen(folder);
        pump();
    }
    // A folder of `photos` JPEG shots inside the library, readable by the store's scan.
    std::filesystem::path shootIn(const std::string& name, int photos = 2) {
        const std::filesystem::path folder = library.path() / name;
        std::filesystem::create_directories(folder);
        for (int i = 0; i < photos; ++i) {
            fixtures::writeJpegFixture(folder / ("DSC0100" + std::to_string(i) + ".JPG"),
                                       shootPhoto("2024:06:15 10:0" + std::to_string(i) + ":00", "100"));
        }
        base.persistence.access->addRoot(folder);
        return folder;
    }
    // The candidate id "projects" lists for the folder `name`.
    std::string candidateOf(const std::string& name) {
        const json listed = call("projects", json::object());
        if (listed.value("ok", false) != true) throw std::runtime_error(listed.dump());
        for (const json& candidate : listed.at("result").at("candidates"))
            if (candidate.at("name") == name) return candidate.at("candidateID").get<std::string>();
        throw std::runtime_error(name + " is not listed: " + listed.dump());
    }
    // An "open" envelope as the agent addresses it: the open project and its
    // revision, or the control session and 0 with none open.
    json openEnvelope(const std::string& candidateID) {
        tick();
        json request = client.envelope("open", {{"candidateID", candidateID}}, wall.secondsSince1970());
        const json status = *client.state();
        request["projectID"] = status.value("projectID", status.at("controlProjectID").get<std::string>());
        return request;
    }
    // Polls until the record of `id` is no longer "running" (at most `ticks` polls).
    json settled(const std::string& id, int ticks = 20) {
        for (int i = 0; i < ticks; ++i) {
            const std::optional<json> job = client.jobFile(id);
            if (job && job->at("phase") != "running") return *job;
            tick();
        }
        throw std::runtime_error("the opening " + id + " did not end");
    }

    StoreRig base;
    // More of the store and the link (method families, the face review's own
    // link), set before SetUp makes the store.
    std::function<void(AppStore::Environment&, AgentLinkSliceServices&)> extendLink;
    bool connectAtSetUp = true;  // the link is switched on at the chosen folder
    bool holdOpenWork = false;
    std::vector<platform::Work> heldOpenWork;
    RigPhotoAccess access{*base.persistence.access};
    DecoderScanImageSource images{access};
    ScanWorkers workers{2};
    FakeBookmarks bookmarks;
    AgentPhotoLibraryServices libraries;
    TempFolder library;
    std::unique_ptr<AppStore> store;
};

}  // namespace selvarin::testing
