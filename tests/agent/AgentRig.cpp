#include "agent/AgentRig.h"

#include "model/AssetRecord.h"
#include "storage/access/ProjectAccessLease.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>

namespace selvarin::testing {

AgentRig::AgentRig(const std::filesystem::path& linkParent) : chosen(linkParent) {
    app->status = "ChatGPT連携オフ";
}

std::filesystem::path AgentRig::fastTemporaryParent() {
    struct statfs facts {};
    if (::statfs("/dev/shm", &facts) == 0 && facts.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

AgentRig::~AgentRig() {
    // Work a receiver left queued runs before the folders go.
    queue->runAll();
}

AgentLinkServices AgentRig::services() {
    AgentLinkServices out = AgentLinkServices::of(test.services(), loop);
    out.uptime = &loop.clock();
    out.now = [this] { return test.wallClock; };
    const std::shared_ptr<SteppedTransportQueue> stepped = queue;
    out.transportQueue = [stepped] { return stepped; };
    out.application = AgentApplicationInfo{"/opt/selvarin/bin/selvarin", bundleVersion};
    out.methods = families;
    if (files != nullptr) out.files = files;
    return out;
}

std::shared_ptr<SelvarinAutomationService> AgentRig::makeReceiver(bool followsCurrentProject,
                                                                  std::optional<std::filesystem::path> folder) {
    const platform::Uuid projectID = app->openProject ? app->openProject->projectID : platform::Uuid::random();
    return SelvarinAutomationService::create(app, folder.value_or(chosen.path()), projectID, followsCurrentProject,
                                             services());
}

std::shared_ptr<SelvarinAutomationService> AgentRig::startReceiver(bool followsCurrentProject) {
    auto receiver = makeReceiver(followsCurrentProject);
    receiver->start();
    return receiver;
}

ProjectRecord& AgentRig::openProject(std::size_t count) {
    ProjectRecord project = ProjectRecord::makeNew(photos.path().string(), test.wallClock);
    project.revision = 7;
    for (std::size_t i = 0; i < count; ++i) {
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = platform::Uuid::random();
        asset.originalName = "IMG_" + std::to_string(1000 + i) + ".jpg";
        asset.originalRelativePath = asset.originalName;
        asset.currentRelativePath = asset.originalName;
        asset.ext = "jpg";
        project.assets.push_back(asset);
    }
    app->openProject = project;
    app->context = std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(photos.path(), false),
                                                          std::nullopt, ActiveProjectContext::Role::external,
                                                          project.projectID, std::nullopt, test.services().access());
    app->v12 = ProjectV12Record::bootstrap(project);
    return *app->openProject;
}

void AgentRig::closeProject() {
    app->openProject.reset();
    app->context.reset();
    app->v12.reset();
}

void AgentRig::processNow(SelvarinAutomationService& receiver, const std::string& name) {
    receiver.process(linkRoot() / "requests" / name, linkRoot() / "responses" / name);
    pump();
}

void AgentRig::pump() {
    for (;;) {
        const std::size_t ran = loop.runUntilIdle() + queue->runAll();
        if (ran == 0) return;
    }
}

void AgentRig::tick() {
    test.wallClock = test.wallClock.addingSeconds(0.5);
    loop.advance(SelvarinAutomationService::kPollInterval);
    pump();
}

}  // namespace selvarin::testing
