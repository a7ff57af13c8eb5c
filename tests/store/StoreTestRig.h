// A store over the persistence test stand-ins, a manual main loop and a
// recording set of features, with a helper that opens a sample project.
#pragma once

#include "platform/JsonReader.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "store/AppStore.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace selvarin::testing {

// Records what the store asked of its features; answers as set.
class RecordingFeatures final : public AppStoreFeatures {
public:
    std::vector<std::string> calls;
    bool loupeOutput = false;
    bool fileOperationRunning = false;
    bool bundledSample = false;
    bool quitAnswer = false;
    std::function<void()> checkpoint;

    bool loupeDisplayHasOutput() const override { return loupeOutput; }
    void stopLoupeDisplay() override { calls.push_back("stopLoupeDisplay"); }
    void presentationChanged(bool force) override { calls.push_back(force ? "presentation!" : "presentation"); }
    void offerAutomaticLightroomCompletion(LightroomOrigin origin) override {
        calls.push_back(origin == LightroomOrigin::open ? "offerLightroom:open" : "offerLightroom:edit");
    }
    void queueLightroomAutoSync(bool force) override { calls.push_back(force ? "lightroomSync!" : "lightroomSync"); }
    void pauseLightroomAfterUnconfirmedSave() override { calls.push_back("pauseLightroom"); }
    void checkpointInspectionResume(bool) override {
        calls.push_back("checkpointInspection");
        if (checkpoint) checkpoint();
    }
    void saveInspectionDraft() override { calls.push_back("saveInspectionDraft"); }
    void endInspection() override { calls.push_back("endInspection"); }
    void resumeInspection(const std::optional<platform::Uuid>&) override { calls.push_back("resumeInspection"); }
    void cancelOutputPreparation(bool) override { calls.push_back("cancelOutputPreparation"); }
    bool isFileOperationRunning() const override { return fileOperationRunning; }
    void cancelImagePreparation() override { calls.push_back("cancelImagePreparation"); }
    bool isBundledSample() const override { return bundledSample; }
    void showFileOperationRunningAlert() override { calls.push_back("fileOperationAlert"); }
    bool confirmQuitWithProjectFolderBehind() override {
        calls.push_back("askQuit");
        return quitAnswer;
    }

    bool called(const std::string& name) const {
        for (const auto& call : calls)
            if (call == name) return true;
        return false;
    }
};

class StoreRig {
public:
    TempFolder folder;
    PersistenceRig persistence{folder.path()};
    platform::ManualMainLoop loop;
    RecordingFeatures features;
    platform::Date clock = platform::Date::fromSecondsSince1970(1765000000);
    // While set, writes the rig's store's recovery snapshots in place of its persistence service.
    AppStore::RecoveryWriter recoveryWriter;

    // What a store over this rig is made with: its persistence, loop, features and clock.
    AppStore::Environment environment() {
        return AppStore::Environment{persistence.services(), &loop, &features, [this] { return clock; }, {}};
    }

    AppStore store{withRigWriter(environment())};

    // A folder with a sample project in it, covered by the fake access.
    ProjectRecord makeProject(const std::string& name, int photos = 6) {
        const auto root = folder.path() / name;
        std::filesystem::create_directories(root);
        persistence.access->roots.push_back(root);
        return sampleProject(root, photos);
    }

    // Opens `project` the way a finished open does, with its fresh companion records.
    void open(const ProjectRecord& project, std::optional<std::int64_t> portableRevision = std::nullopt) {
        store.finishOpen(project, ProjectExtensionRecord::bootstrap(project), ProjectV12Record::bootstrap(project),
                         std::nullopt, portableRevision, false, store.save.scanRequest, nullptr);
    }

    // The open project with its first photo's decision changed, as a decision operation builds it.
    ProjectRecord decided(ReviewState review) const {
        ProjectRecord changed = *store.project();
        changed.assets[0].review = review;
        return changed;
    }
    bool commit(ReviewState review) {
        return store.commitProjectDomainMutation(decided(review), store.open.v12Record, std::nullopt, std::nullopt);
    }

    // Stores `resume` as this computer's view position of its project.
    void storeView(const LocalViewResume& resume) {
        const std::string bytes = LocalViewResumeStore::encode(resume);
        persistence.defaults->setValue(
            LocalViewResumeStore::defaultsKey(resume.projectID),
            platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
    }

    // The recovery snapshot on disk, and the revision of the portable "project.json".
    RecoverySnapshot snapshot(const ProjectRecord& project) {
        const auto file = PersistenceService::recoveryFile(persistence.locations->projects(), project.projectID);
        return RecoverySnapshot::fromJson(
            platform::JsonReader(platform::parseJson(readFile(file)), platform::JsonCoding::iso8601()));
    }
    std::optional<std::int64_t> portableRevision(const ProjectRecord& project) {
        const auto file = std::filesystem::path(project.projectRootPath) / project.recordsRelativePath / "project.json";
        if (!std::filesystem::exists(file)) return std::nullopt;
        return platform::parseJson(readFile(file)).at("revision").get<std::int64_t>();
    }

private:
    AppStore::Environment withRigWriter(AppStore::Environment environment) {
        environment.recoveryWriter = [this](const ProjectRecord& project,
                                            const std::optional<ProjectExtensionRecord>& extension,
                                            const std::optional<ProjectV12Record>& history) {
            if (recoveryWriter) {
                recoveryWriter(project, extension, history);
            } else {
                store.persistence().saveRecovery(project, extension, history);
            }
        };
        return environment;
    }
};

}  // namespace selvarin::testing
