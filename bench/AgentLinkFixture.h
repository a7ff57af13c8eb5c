// The agent link benchmarks' link: a receiver over a link folder on the
// temporary disk, its own transport queue (a worker thread) and a project of
// `photos` photos held by the test application with a long undo history, a
// stand-in decision operation that publishes its running and completed
// receipts and keeps every photo, and requests written as an agent writes
// them. Main thread only, but for the transport queue's worker.
#pragma once

#include "agent/AgentFakes.h"
#include "agent/AgentTransportQueue.h"
#include "agent/SelvarinAutomationService.h"
#include "model/AssetRecord.h"
#include "model/FastUndoEntry.h"
#include "platform/Json.h"
#include "platform/ManualMainLoop.h"
#include "storage/access/ProjectAccessLease.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::bench {

namespace fs = std::filesystem;

constexpr int kPhotos = 10000;
constexpr int kWeddingPhotos = 2000;  // a wedding's shoot
constexpr int kUndoEntries = 200;

// Writes a request of `method` for `project` at `now` into the link at
// `root` as an agent does: a hidden file renamed in. Its id.
inline platform::Uuid sendRequest(const fs::path& root, const SelvarinAutomationService& receiver,
                                  const ProjectRecord& project, const std::string& method,
                                  const platform::Json& arguments, platform::Date now) {
    const platform::Uuid id = platform::Uuid::random();
    const double seconds = now.secondsSince1970();
    const platform::Json request{{"version", 1},
                                 {"id", id.text()},
                                 {"session", receiver.session().text()},
                                 {"projectID", project.projectID.text()},
                                 {"revision", project.revision},
                                 {"method", method},
                                 {"createdAt", seconds},
                                 {"expiresAt", seconds + 60.0},
                                 {"arguments", arguments}};
    const fs::path temporary = root / ("." + id.text() + ".json.partial");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << platform::writeJson(request, platform::JsonWriteOptions::platformDefault());
    }
    fs::rename(temporary, root / "requests" / (id.text() + ".json"));
    return id;
}

// Turns `loop` until the receiver's poll in flight has been taken back.
inline void finishLinkPoll(platform::ManualMainLoop& loop, const SelvarinAutomationService& receiver) {
    while (receiver.transportInFlight()) {
        if (loop.runUntilIdle() == 0) std::this_thread::yield();
    }
}

// Starts a poll and turns `loop` until the answer to `id` can be read in the link at `root`.
inline void pollLinkUntilAnswered(platform::ManualMainLoop& loop, SelvarinAutomationService& receiver,
                                  const fs::path& root, const platform::Uuid& id) {
    const fs::path response = root / "responses" / (id.text() + ".json");
    receiver.schedulePoll();
    while (!fs::exists(response)) {
        if (loop.runUntilIdle() == 0) std::this_thread::yield();
    }
    finishLinkPoll(loop, receiver);
}

// The answer to `id` in the link at `root` (null when it is not JSON).
inline platform::Json linkAnswer(const fs::path& root, const platform::Uuid& id) {
    std::ifstream in(root / "responses" / (id.text() + ".json"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::Json answer = platform::parseJson(bytes);
    return answer.is_object() ? answer : platform::Json::object();
}

// A receiver on a chosen folder with a project of `photos` photos open.
struct LinkBench {
    explicit LinkBench(int photos) {
        ProjectRecord project = ProjectRecord::makeNew(photoFolder.path().string(), test.wallClock);
        project.revision = 7;
        for (int i = 0; i < photos; ++i) {
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = platform::Uuid::random();
            asset.originalName = "IMG_" + std::to_string(10000 + i) + ".jpg";
            asset.originalRelativePath = asset.originalName;
            asset.currentRelativePath = asset.originalName;
            asset.ext = "jpg";
            asset.review = i % 3 == 0 ? ReviewState::keep : (i % 3 == 1 ? ReviewState::reject : ReviewState::unreviewed);
            project.assets.push_back(asset);
        }
        app->openProject = project;
        app->context = std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(photoFolder.path(), false), std::nullopt, ActiveProjectContext::Role::external,
            project.projectID, std::nullopt, test.services().access());
        app->v12 = ProjectV12Record::bootstrap(project);
        for (int i = 0; i < kUndoEntries; ++i) {
            app->v12->undoHistory.push_back(FastUndoEntry::recorded("採用", {}, {}, std::nullopt, std::nullopt, {}, {}));
        }

        AgentLinkServices services = AgentLinkServices::of(test.services(), loop);
        services.uptime = &loop.clock();
        services.now = [this] { return test.wallClock; };
        services.transportQueue = [] { return std::make_shared<SerialTransportQueue>(); };
        services.methods.faceCulling = decisions;
        decisions->answer = [this](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                                   AgentApplication&) {
            receiver.publishJob(request, receiver.job(request, "running", platform::Json::object()));
            ProjectRecord& open = *app->openProject;
            for (AssetRecord& asset : open.assets) asset.review = ReviewState::keep;
            const platform::Json record = receiver.job(
                request, "completed",
                platform::Json{{"revision", open.revision}, {"saved", true}, {"changedAssets", open.assets.size()},
                               {"undoToken", request.id.text()}});
            receiver.publishJob(request, record);
            return record;
        };
        receiver = SelvarinAutomationService::create(app, chosen.path(), project.projectID, true, services);
        receiver->start();
        finishPoll();  // the first listing of the empty folder
    }
    ~LinkBench() { receiver->stop(); }

    fs::path root() const { return chosen.path() / "Selvarin-ChatGPT/v1"; }

    // Writes a request of `method` as an agent does: a hidden file renamed in.
    platform::Uuid send(const std::string& method, const platform::Json& arguments) {
        return sendRequest(root(), *receiver, *app->openProject, method, arguments, test.wallClock);
    }

    // Turns the main loop until the poll in flight has been taken back.
    void finishPoll() { finishLinkPoll(loop, *receiver); }
    // Starts a poll and turns the main loop until the answer to `id` can be read.
    void pollUntilAnswered(const platform::Uuid& id) { pollLinkUntilAnswered(loop, *receiver, root(), id); }

    // Whether the answer to `id` says "ok".
    bool answeredWell(const platform::Uuid& id) const { return linkAnswer(root(), id).value("ok", false); }

    platform::ManualMainLoop loop;
    selvarin::testing::TestServices test;
    selvarin::testing::TempFolder chosen;
    selvarin::testing::TempFolder photoFolder;
    std::shared_ptr<selvarin::testing::FakeAgentApplication> app = std::make_shared<selvarin::testing::FakeAgentApplication>();
    std::shared_ptr<selvarin::testing::RecordingFamily> decisions = std::make_shared<selvarin::testing::RecordingFamily>();
    std::shared_ptr<SelvarinAutomationService> receiver;
};

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace selvarin::bench
