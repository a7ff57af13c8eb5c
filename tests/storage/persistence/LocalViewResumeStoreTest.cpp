/*
 * Covers how a project's view position is composed from the store's state, saved, loaded and
 * applied again. persistLocalViewResume() joins composing and saving and reports through the gate
 * and the sink. The rig switches between local mode, where the record is bytes under a preference
 * key, and external mode, where it is a file in the Views folder with the project's snapshot as
 * fallback. load() answers with nothing for a record it cannot accept, while saveChecked() and
 * validateExternal() throw, so a refusal can be told from a mere absence.
 */
#include "storage/persistence/LocalViewResumeStore.h"

#include "storage/recovery/CatalogRecoveryIssue.h"
#include "store/core/StoreViewState.h"
#include "storage/PersistenceFakes.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using testing::readFile;
using testing::writeFile;

// Takes the place of the user interface behind the gate: a test sets open before a call and reads
// the latest message from error afterwards.
struct Sink final : SaveConfirmationSink {
    std::optional<Uuid> open;
    std::optional<std::string> error;
    std::optional<Uuid> openProjectID() const override { return open; }
    void cancelScheduledPortableSave() override {}
    void pauseLightroomAfterUnconfirmedSave() override {}
    void showSaveError(const std::string& message) override { error = message; }
};

IndependentLoupePosition position(const std::string& fingerprint) {
    IndependentLoupePosition p;
    p.fingerprint = fingerprint;
    p.center = {0.25, 0.75};
    p.locked = true;
    p.locationSource = IndependentLoupePosition::kCenterSource;
    return p;
}

class LocalViewResumeStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: the rig and root are built from the folder, the project
    // from root, the store from the rig and the gate from the sink.
    testing::TempFolder folder;
    testing::PersistenceRig rig{folder.path()};
    fs::path root = folder.path() / "shoot";
    ProjectRecord project = testing::sampleProject(root, 10);
    LocalViewResumeStore store{rig.services()};
    Sink sink;
    SaveConfirmationGate gate{sink};

    // Returns the record as validated() leaves it, so tests can compare it directly with what
    // load() gives back. The optional is dereferenced without a check because the group and its
    // photos come from the project itself.
    LocalViewResume onFirstGroup() {
        LocalViewResume resume = LocalViewResume::forProject(project);
        resume.groupID = project.groups[0].id;
        resume.visibleAssetIDs = project.groups[0].assetIDs;
        return *resume.validated(project);
    }
    // A record that still fits the project and encodes to more than the bound.
    LocalViewResume oversized() {
        LocalViewResume resume = onFirstGroup();
        // Eight fingerprints of 2040 characters make 16320 bytes. The IDs and field names around
        // them carry the record past 16384.
        resume.inspectionPositions.emplace();
        for (const auto& asset : project.assets)
            if (resume.inspectionPositions->size() < 8)
                resume.inspectionPositions->emplace(asset.shotID, position(std::string(2040, 'f')));
        return resume;
    }
    fs::path viewFile() { return folder.path() / "external" / "Data" / "Views" / (project.projectID.text() + ".json"); }
    // Goes around saveChecked(), so a test can plant bytes that a regular save would refuse.
    void setStored(const std::string& bytes) {
        rig.defaults->setValue(LocalViewResumeStore::defaultsKey(project.projectID),
                               platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
    }
};

TEST_F(LocalViewResumeStoreTest, localModeStoresUnderTheUpperCaseKeyAndReadsBack) {
    const auto resume = onFirstGroup();
    store.saveChecked(resume, project);
    EXPECT_EQ(LocalViewResumeStore::defaultsKey(project.projectID), "Selvarin.localViewResume.v1." + project.projectID.text());
    EXPECT_EQ(store.load(project), resume);
    // A record saved for one project is not offered to another, even when both lie at the same
    // root.
    ProjectRecord other = testing::sampleProject(root);
    EXPECT_FALSE(store.load(other));
}

// Bytes handed in with the record are stored only when they stand for what
// the check lets through: a record the check changes is stored as checked.
TEST_F(LocalViewResumeStoreTest, givenBytesAreStoredOnlyForARecordTheCheckLeavesAsItIs) {
    const auto stored = [&] {
        const auto value = rig.defaults->value(LocalViewResumeStore::defaultsKey(project.projectID));
        return std::string(value->ifData()->begin(), value->ifData()->end());
    };
    const LocalViewResume resume = onFirstGroup();
    const std::string encoded = LocalViewResumeStore::encode(resume);
    store.saveChecked(resume, project, nullptr, &encoded);
    EXPECT_EQ(stored(), encoded);

    LocalViewResume unknownPhoto = resume;
    // This ID belongs to no photo of the project. validated() does not reject the record for it
    // but returns a changed one, so the bytes handed in no longer match what may be stored.
    unknownPhoto.visibleAssetIDs.push_back(platform::Uuid::random());
    const auto checked = unknownPhoto.validated(project);
    ASSERT_TRUE(checked);
    // If the two were equal, the last expectation could not tell newly encoded bytes from the ones
    // handed in.
    ASSERT_NE(*checked, unknownPhoto);
    const std::string handedIn = LocalViewResumeStore::encode(unknownPhoto);
    store.saveChecked(unknownPhoto, project, nullptr, &handedIn);
    EXPECT_EQ(stored(), LocalViewResumeStore::encode(*checked));
}

TEST_F(LocalViewResumeStoreTest, theBoundIs16384BytesOnReadingAndWriting) {
    std::string bytes = LocalViewResumeStore::encode(onFirstGroup());
    ASSERT_LT(bytes.size(), LocalViewResumeStore::kMaxBytes);
    // JSON allows spaces before the closing brace, so padding there brings the record to exactly
    // 16384 bytes without changing its meaning. The single space inserted further down makes it
    // 16385, and the same record is no longer loaded.
    bytes.insert(bytes.size() - 1, LocalViewResumeStore::kMaxBytes - bytes.size(), ' ');
    ASSERT_EQ(bytes.size(), LocalViewResumeStore::kMaxBytes);
    setStored(bytes);
    EXPECT_TRUE(store.load(project));
    bytes.insert(bytes.size() - 1, " ");
    setStored(bytes);
    EXPECT_FALSE(store.load(project));

    // The marker is not a valid record. Finding it unchanged afterwards shows that an oversized
    // record is refused before the stored value is touched.
    setStored("kept");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { store.saveChecked(oversized(), project); }),
              StorageFailure::Case::conflict);
    const auto kept = rig.defaults->value(LocalViewResumeStore::defaultsKey(project.projectID));
    EXPECT_EQ(std::string(kept->ifData()->begin(), kept->ifData()->end()), "kept");
}

TEST_F(LocalViewResumeStoreTest, aRecordOfAnotherFolderIsNeitherLoadedNorSaved) {
    LocalViewResume resume = onFirstGroup();
    // With a trailing slash the path still leads to the same folder, yet it counts as another
    // root.
    resume.rootPath += "/";
    // The record is planted directly, because saveChecked() refuses it, as the last expectation
    // shows.
    setStored(LocalViewResumeStore::encode(resume));
    EXPECT_FALSE(store.load(project));
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { store.saveChecked(resume, project); }),
              StorageFailure::Case::identity);
}

TEST_F(LocalViewResumeStoreTest, externalModeFallsBackToTheSnapshotAndRefusesALonePreviousCopy) {
    rig.locations->external = true;
    PersistenceService service(rig.services());
    // This snapshot is taken before a view has been saved. There is nothing to load yet, and
    // validateExternal() accepts that state as normal.
    service.saveRecovery(project, std::nullopt, std::nullopt);
    EXPECT_FALSE(store.load(project));
    EXPECT_NO_THROW(store.validateExternal(project));

    const auto resume = onFirstGroup();
    store.saveChecked(resume, project);
    EXPECT_EQ(store.load(project), resume);
    project.revision = 2;
    service.saveRecovery(project, std::nullopt, std::nullopt);  // now carries the view
    // With the view file gone, only the snapshot of revision 2 still holds the record, so load()
    // must have taken it from there.
    fs::remove(viewFile());
    EXPECT_EQ(store.load(project), resume);

    // A previous copy without a current one is not treated as having no record. Checking and
    // saving both throw, so a save does not place a new current file beside the leftover copy.
    writeFile(viewFile().parent_path() / (project.projectID.text() + ".previous.json"), "{}");
    try {
        store.validateExternal(project);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(issue.reason(), "表示位置のcurrentがなくpreviousが残っています。");
    }
    EXPECT_THROW(store.saveChecked(resume, project), CatalogRecoveryIssue);
}

TEST_F(LocalViewResumeStoreTest, externalModeRefusesADamagedViewFileAndDoesNotFallBack) {
    rig.locations->external = true;
    PersistenceService(rig.services()).saveRecovery(project, std::nullopt, std::nullopt);
    writeFile(viewFile(), "not json");
    EXPECT_FALSE(store.load(project));
    EXPECT_THROW(store.validateExternal(project), CatalogRecoveryIssue);
    // Neither loading nor validating repairs, replaces or removes the damaged file, so its bytes
    // remain available for recovery.
    EXPECT_EQ(readFile(viewFile()), "not json");
}

TEST_F(LocalViewResumeStoreTest, externalSaveNeedsTheProjectsSnapshot) {
    rig.locations->external = true;
    // No recovery snapshot has been saved in this test, so the view has no project record to
    // belong to in the external folder. The save fails before a view file appears.
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { store.saveChecked(onFirstGroup(), project); }),
              StorageFailure::Case::identity);
    EXPECT_FALSE(fs::exists(viewFile()));
}

TEST_F(LocalViewResumeStoreTest, composingTakesTheStoreStateWithinItsLimits) {
    StoreViewState state;
    state.screen.selectedGroupID = project.groups[0].id;
    // Fifteen selected photos and fourteen pending rejections both exceed the limit of twelve, so
    // each list must come out cut to that size.
    for (int i = 0; i < 15; ++i) state.screen.selectedAssetIDs.push_back(Uuid::random());
    for (int i = 0; i < 14; ++i) state.screen.viewPendingRejectIDs.insert(Uuid::random());
    auto composed = composeLocalViewResume(LocalViewResume::forProject(project), state);
    EXPECT_EQ(composed.visibleAssetIDs.size(), 12u);
    EXPECT_FALSE(composed.explicitBatchMode);
    // The state holds fourteen pending rejections, but they are taken over only in explicit batch
    // mode, which is switched on next.
    EXPECT_FALSE(composed.pendingRejectIDs);

    state.screen.viewExplicitBatchMode = true;
    composed = composeLocalViewResume(LocalViewResume::forProject(project), state);
    ASSERT_TRUE(composed.pendingRejectIDs);
    ASSERT_EQ(composed.pendingRejectIDs->size(), 12u);
    // The set iterates in the order of the ID texts, as the is_sorted check confirms, so the
    // twelve that are kept are the first in that order and do not depend on the order of
    // insertion.
    std::vector<Uuid> sorted(state.screen.viewPendingRejectIDs.begin(), state.screen.viewPendingRejectIDs.end());
    sorted.resize(12);
    EXPECT_EQ(*composed.pendingRejectIDs, sorted);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                               [](const Uuid& a, const Uuid& b) { return a.text() < b.text(); }));

    LocalViewResume start = LocalViewResume::forProject(project);
    start.inspectionPositions = std::map<Uuid, IndependentLoupePosition>{{project.assets[0].shotID, position("f")}};
    state.inspectionPositions = {{project.assets[1].shotID, position("g")}};
    composed = composeLocalViewResume(start, state);
    EXPECT_EQ(composed.inspectionPositions, start.inspectionPositions);  // outside one-shot inspection

    state.workflow.singletonReview = true;
    std::vector<Uuid> batch;
    for (const auto& asset : project.assets) batch.push_back(asset.shotID);  // ten shots
    state.inspectionBatchShotIDs = batch;
    // Index 7 is the eighth shot of the batch and its position is kept. Index 8 is the ninth and
    // falls outside, so one of the two positions remains. The one in start is not carried over
    // this time.
    state.inspectionPositions = {{batch[7], position("in")}, {batch[8], position("beyond")}};
    composed = composeLocalViewResume(start, state);
    ASSERT_TRUE(composed.inspectionPositions);
    EXPECT_EQ(composed.inspectionPositions->size(), 1u);
    EXPECT_TRUE(composed.inspectionPositions->count(batch[7]));

    // The workflow's fields come from the store's workflow: its settings and
    // the session's selected shot, none without a session.
    FocusWorkflowRecord workflow;
    workflow.singletonReview = true;
    workflow.comparisonPolicy = 4;
    workflow.singletonBatchSize = 8;
    workflow.destination = LoupeDestination::secondaryDisplay;
    workflow.inspectionSession.emplace().selectedShotID = batch[3];
    state.workflow = WorkflowViewFields::of(workflow);
    composed = composeLocalViewResume(start, state);
    EXPECT_EQ(composed.selectedShotID, batch[3]);
    EXPECT_TRUE(composed.singletonReview);
    EXPECT_EQ(composed.comparisonCount, 4);
    EXPECT_EQ(composed.singletonBatchSize, 8);
    EXPECT_EQ(composed.destination, LoupeDestination::secondaryDisplay);
    workflow.inspectionSession.reset();
    state.workflow = WorkflowViewFields::of(workflow);
    EXPECT_FALSE(composeLocalViewResume(start, state).selectedShotID);
}

TEST_F(LocalViewResumeStoreTest, persistingReportsItsOutcomeThroughTheViewSaveState) {
    std::optional<LocalViewResume> current;
    StoreViewState state;
    // Without a project there is nothing to save. The call returns false but leaves the gate idle,
    // so this does not count as a failed save.
    EXPECT_FALSE(persistLocalViewResume(nullptr, current, state, store, gate, sink, false));
    EXPECT_EQ(gate.viewSaveState(), ViewSaveState::idle);

    state.screen.selectedGroupID = project.groups[0].id;
    state.screen.selectedAssetIDs = project.groups[0].assetIDs;
    EXPECT_TRUE(persistLocalViewResume(&project, current, state, store, gate, sink, false));
    EXPECT_EQ(gate.viewSaveState(), ViewSaveState::saved);
    // A successful call also leaves the composed record in current, which serves as the starting
    // point for the next one.
    ASSERT_TRUE(current);
    EXPECT_EQ(store.load(project), current);

    const auto before = current;
    // Composing starts from current, and outside one-shot inspection its positions are carried
    // over as they are. The composed record is therefore still too large and the save is refused.
    current = oversized();
    state.workflow.singletonReview = false;
    EXPECT_FALSE(persistLocalViewResume(&project, current, state, store, gate, sink, false));
    EXPECT_EQ(gate.viewSaveState(), ViewSaveState::failed);
    EXPECT_EQ(sink.error, "表示・編集位置を保存できません。以前の正常記録は保持しています");
    // The refused save has not replaced the earlier record, which is what the message promises.
    EXPECT_EQ(store.load(project), before);

    sink.open = project.projectID;
    // An unconfirmed save noted for the open project blocks saving the view as well, and the sink
    // now gets the unconfirmed message instead of the general one from above.
    gate.noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project.projectID);
    EXPECT_FALSE(persistLocalViewResume(&project, current, state, store, gate, sink, false));
    EXPECT_EQ(sink.error, StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
}

TEST_F(LocalViewResumeStoreTest, onlyPositionsOfUnchangedPhotosAreRestored) {
    fs::create_directories(root / project.allDataRelativePath);
    // The fingerprints are taken from the files under root, so the files must exist before the
    // saved positions are made.
    for (const auto& asset : project.assets) writeFile(root / asset.currentRelativePath, "raw");
    const auto fingerprint = [&](const AssetRecord& asset) { return sourceFingerprint(asset, root); };
    std::map<Uuid, const AssetRecord*> representatives;
    // The map points into project.assets, so that vector must not grow or shrink while the map is
    // in use.
    for (const auto& asset : project.assets) representatives[asset.shotID] = &asset;

    const auto& kept = project.assets[0];
    const auto& touched = project.assets[1];
    const auto& replaced = project.assets[2];
    LocalViewResume resume = LocalViewResume::forProject(project);
    resume.inspectionPositions = std::map<Uuid, IndependentLoupePosition>{
        {kept.shotID, position(fingerprint(kept))},
        {touched.shotID, position(fingerprint(touched))},
        {replaced.shotID, position(fingerprint(replaced))},
        {Uuid::random(), position("gone")},
    };
    // The file changes after its fingerprint went into the record, so the saved position no longer
    // fits the photo and must be left out.
    writeFile(root / touched.currentRelativePath, "raw, edited");

    // One live position competes with a saved one and the other has no counterpart in the record.
    // The first is overwritten, because its photo is unchanged, and the second stays as it is.
    std::map<Uuid, IndependentLoupePosition> positions{{replaced.shotID, position("live")},
                                                       {project.assets[3].shotID, position("other")}};
    (*resume.inspectionPositions)[replaced.shotID].locationSource = "saved";
    restoreLocalInspectionPositions(resume, &project, representatives, fingerprint, positions);
    EXPECT_EQ(positions.at(kept.shotID), resume.inspectionPositions->at(kept.shotID));
    EXPECT_FALSE(positions.count(touched.shotID));
    EXPECT_EQ(positions.at(replaced.shotID).locationSource, "saved");
    EXPECT_EQ(positions.at(project.assets[3].shotID).fingerprint, "other");
    // The three are the kept, the replaced and the fourth photo. The edited photo and the shot
    // unknown to the project add nothing.
    EXPECT_EQ(positions.size(), 3u);

    // Without a root folder no saved position is accepted, not even that of the photo that has not
    // changed.
    std::map<Uuid, IndependentLoupePosition> none;
    restoreLocalInspectionPositions(resume, &project, representatives,
                                    [](const AssetRecord& asset) { return sourceFingerprint(asset, std::nullopt); },
                                    none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace selvarin
