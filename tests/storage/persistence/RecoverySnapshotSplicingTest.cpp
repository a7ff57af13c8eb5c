// The recovery snapshot composed from the last file's bytes: after each kind
// of change the file holds exactly the bytes of a full encoding of the
// records, only the changed photos, groups and entries are encoded again, and
// only those are checked again, so a damaged one is still refused.
#include "platform/JsonTree.h"
#include "storage/persistence/PersistenceService.h"

#include "storage/PersistenceFakes.h"
#include "storage/failures/AccessFailure.h"
#include "support/FailureCase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

struct Records {
    ProjectRecord project;
    ProjectExtensionRecord extension;
    ProjectV12Record v12;
};

FastUndoEntry decisionStep(const AssetRecord& asset, ReviewState before, ReviewState after, int index) {
    FastUndoEntry entry;
    entry.id = platform::Uuid::random();
    entry.label = "採用";
    entry.createdAt = platform::Date::fromSecondsSince1970(1714555800 + index);
    entry.before.push_back(ReviewChange{asset.id, before, std::nullopt, std::nullopt, std::nullopt});
    entry.after.push_back(ReviewChange{asset.id, after, DecisionOrigin::manual, std::nullopt, std::nullopt});
    entry.beforeVisibleAssetIDs.push_back(asset.id);
    entry.afterVisibleAssetIDs.push_back(asset.id);
    return entry;
}

// An inspection session over the project's shots in pages of two.
FocusWorkflowRecord inspectionWorkflow(const ProjectRecord& project) {
    FocusWorkflowRecord workflow;
    workflow.singletonReview = true;
    InspectionSession session;
    for (std::size_t i = 0; i + 1 < project.assets.size(); i += 2) {
        InspectionBatch page;
        page.shotIDs = {project.assets[i].shotID, project.assets[i + 1].shotID};
        session.batches.push_back(page);
    }
    session.currentBatchID = session.batches.front().id;
    workflow.inspectionSession = session;
    return workflow;
}

// An inspection decision as the inspection records it: the photo rejected, the
// page's draft with it, the step with the workflow before and after, and the
// companion's workflow the one after.
// Without `decide` the photo keeps its state (a fixture's step that leaves the photos to the cases).
void inspectionStep(Records& r, std::size_t photo, const std::string& label, int index, bool decide = true) {
    AssetRecord& asset = r.project.assets[photo];
    FocusWorkflowRecord after = *r.v12.focusWorkflow;
    after.inspectionSession->batches[photo / 2].draftReject.insert(asset.shotID);
    FastUndoEntry entry = decisionStep(asset, asset.review, ReviewState::reject, index);
    entry.label = label;
    entry.beforeWorkflow = r.v12.focusWorkflow;
    entry.afterWorkflow = after;
    r.v12.undoHistory.push_back(std::move(entry));
    r.v12.redoHistory.clear();
    r.v12.focusWorkflow = std::move(after);
    if (!decide) return;
    asset.review = ReviewState::reject;
    asset.decisionOrigin = DecisionOrigin::manual;
}

// The text a full encoding of the records gives, through the snapshot's own coder.
std::string fullEncoding(const Records& records) {
    RecoverySnapshot snapshot{records.project, records.extension, records.v12, std::nullopt, std::nullopt};
    snapshot.extensionRecord.coreRevision = records.project.revision;
    snapshot.v12.coreRevision = records.project.revision;
    return PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding()));
}

struct Change {
    const char* name;
    std::function<void(Records&)> apply;
    std::size_t assetsEncoded;
    std::size_t groupsEncoded;
    std::size_t entriesEncoded;  // undo and redo entries
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

void moveAsset(ProjectRecord& project, std::size_t asset, std::size_t toGroup) {
    AssetRecord& moved = project.assets[asset];
    for (auto& group : project.groups) std::erase(group.assetIDs, moved.id);
    project.groups[toGroup].assetIDs.push_back(moved.id);
    moved.groupID = project.groups[toGroup].id;
}

const Change kChanges[] = {
    {"decision",
     [](Records& r) {
         auto& asset = r.project.assets[9];
         r.v12.undoHistory.push_back(decisionStep(asset, asset.review, ReviewState::keep, 90));
         r.v12.redoHistory.clear();
         asset.review = ReviewState::keep;
         asset.decisionOrigin = DecisionOrigin::manual;
     },
     1, 0, 1},
    {"undo",
     [](Records& r) {
         // The last step goes back: its photo takes the before state and the entry moves to redo.
         FastUndoEntry step = r.v12.undoHistory.back();
         r.v12.undoHistory.pop_back();
         for (auto& asset : r.project.assets) {
             if (asset.id != step.before.front().assetID) continue;
             asset.review = step.before.front().review;
             asset.decisionOrigin = step.before.front().origin;
         }
         r.v12.redoHistory.push_back(std::move(step));
     },
     1, 0, 0},
    {"groupEdit", [](Records& r) { moveAsset(r.project, 1, 2); }, 1, 2, 0},
    {"addAsset",
     [](Records& r) {
         AssetRecord added = r.project.assets.back();
         added.id = platform::Uuid::random();
         added.shotID = platform::Uuid::random();
         added.originalName = "DSC9999.ARW";
         added.originalRelativePath = r.project.allDataRelativePath + "/" + added.originalName;
         added.currentRelativePath = added.originalRelativePath;
         added.groupID = r.project.groups.back().id;
         r.project.groups.back().assetIDs.push_back(added.id);
         r.project.assets.insert(r.project.assets.begin() + 3, added);
     },
     1, 1, 0},
    {"removeAsset",
     [](Records& r) {
         const platform::Uuid removed = r.project.assets[0].id;
         r.project.assets.erase(r.project.assets.begin());
         std::erase(r.project.groups[0].assetIDs, removed);
     },
     0, 1, 0},
    {"reorderGroups", [](Records& r) { std::swap(r.project.groups[0], r.project.groups[2]); }, 0, 0, 0},
    {"settings",
     [](Records& r) {
         r.project.settings.timeWindowSeconds = 4.5;
         // A header text that spells a list's key is escaped and never taken for it.
         r.project.settings.renameTemplate = "\"assets\":[]\\/\"groups\":[]";
     },
     0, 0, 0},
    {"companionEdit",
     [](Records& r) { r.extension.checklistItems.push_back(ChecklistItem{platform::Uuid::random(), "空", 3}); }, 0,
     0, 0},
    {"photoTextsThatNeedEscaping",
     [](Records& r) {
         r.project.assets[2].originalName = "引用\"符\\と/斜線\n.ARW";
         r.project.groups[1].title = "\"undoHistory\":[]";
     },
     1, 1, 0},
    {"inspectionStep", [](Records& r) { inspectionStep(r, 10, "不採用", 92); }, 1, 0, 1},
    {"inspectionStepUndone",
     [](Records& r) {
         // The first step (an inspection step) goes back: the companion takes its workflow before.
         FastUndoEntry step = r.v12.undoHistory.front();
         r.v12.undoHistory.erase(r.v12.undoHistory.begin());
         r.v12.focusWorkflow = step.beforeWorkflow;
         r.v12.redoHistory.push_back(std::move(step));
     },
     0, 0, 0},
    {"workflowVerdictOnly",
     [](Records& r) {
         InspectionRecord verdict;
         verdict.shotID = r.project.assets[3].shotID;
         verdict.status = InspectionStatus::confirmedRetain;
         r.v12.focusWorkflow->records[verdict.shotID] = verdict;
     },
     0, 0, 0},
    {"workflowTextsThatSpellTheirKeys",
     [](Records& r) {
         // Texts that spell a workflow's key and its stand-in are escaped and never taken for them.
         InspectionRecord verdict;
         verdict.shotID = r.project.assets[5].shotID;
         verdict.fingerprint = "\"focusWorkflow\":{}\"afterWorkflow\":{}";
         r.v12.focusWorkflow->records[verdict.shotID] = verdict;
         r.project.settings.renameTemplate = "\"focusWorkflow\":{}";
         inspectionStep(r, 12, "\"beforeWorkflow\":{}", 93);
     },
     1, 0, 1},
    {"historyDropsItsOldestEntry",
     [](Records& r) {
         r.v12.undoHistory.erase(r.v12.undoHistory.begin());
         r.v12.undoHistory.push_back(decisionStep(r.project.assets[7], ReviewState::unreviewed, ReviewState::reject, 91));
         r.project.assets[7].review = ReviewState::reject;
     },
     1, 0, 1},
};

class RecoverySnapshotSplicing : public ::testing::TestWithParam<Change> {
protected:
    testing::TempFolder folder;
    testing::PersistenceRig rig{folder.path()};
    Records records = initial();

    Records initial() {
        Records r{testing::sampleProject(folder.path() / "shoot", 24), {}, {}};
        r.extension = ProjectExtensionRecord::bootstrap(r.project);
        r.v12 = ProjectV12Record::bootstrap(r.project);
        r.v12.focusWorkflow = inspectionWorkflow(r.project);
        inspectionStep(r, 23, "不採用", 20, false);
        for (int i = 0; i < 6; ++i) {
            AssetRecord& asset = r.project.assets[static_cast<std::size_t>(i)];
            r.v12.undoHistory.push_back(decisionStep(asset, ReviewState::unreviewed, ReviewState::keep, i));
            asset.review = ReviewState::keep;
            asset.decisionOrigin = DecisionOrigin::manual;
        }
        return r;
    }
    fs::path snapshotFile() { return PersistenceService::recoveryFile(rig.locations->projects(), records.project.projectID); }
    void save(PersistenceService& service) {
        service.saveRecovery(records.project, records.extension, records.v12);
        ASSERT_EQ(readFile(snapshotFile()), fullEncoding(records));
    }
};

TEST_P(RecoverySnapshotSplicing, theFileEqualsAFullEncodingAndOnlyTheChangeIsEncodedAndChecked) {
    PersistenceService service(rig.services());
    save(service);
    ++records.project.revision;
    save(service);  // a commit of nothing new: everything reused
    const auto& unchanged = service.lastEncodingStatistics();
    EXPECT_EQ(unchanged.assets.encoded + unchanged.groups.encoded + unchanged.encoded, 0u);

    const Change& change = GetParam();
    ++records.project.revision;
    change.apply(records);
    save(service);
    const auto statistics = service.lastEncodingStatistics();
    EXPECT_EQ(statistics.assets.encoded, change.assetsEncoded);
    EXPECT_EQ(statistics.assets.checked, change.assetsEncoded);
    EXPECT_EQ(statistics.assets.reused, records.project.assets.size() - change.assetsEncoded);
    EXPECT_EQ(statistics.groups.encoded, change.groupsEncoded);
    EXPECT_EQ(statistics.groups.checked, change.groupsEncoded);
    EXPECT_EQ(statistics.encoded, change.entriesEncoded);
    EXPECT_EQ(statistics.checked, change.entriesEncoded);

    // The same change once more on the composed bytes, then a decode of the file.
    ++records.project.revision;
    records.project.assets.back().byteSize += 1;
    save(service);
    const auto stored = service.recovery(records.project);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->project.assets, records.project.assets);
    EXPECT_EQ(stored->project.groups, records.project.groups);
    EXPECT_EQ(stored->v12.undoHistory, records.v12.undoHistory);
    EXPECT_EQ(stored->v12.redoHistory, records.v12.redoHistory);
    EXPECT_EQ(stored->v12.focusWorkflow, records.v12.focusWorkflow);
}

TEST_P(RecoverySnapshotSplicing, aServiceThatReadsTheFileFirstWritesTheSameBytes) {
    PersistenceService(rig.services()).saveRecovery(records.project, records.extension, records.v12);
    ++records.project.revision;
    GetParam().apply(records);
    PersistenceService fresh(rig.services());
    save(fresh);
    // Elements equal to the stored file's decoded ones are not checked again.
    EXPECT_EQ(fresh.lastEncodingStatistics().assets.checked, GetParam().assetsEncoded);
    EXPECT_EQ(fresh.lastEncodingStatistics().assets.encoded, records.project.assets.size());
}

// A write told which photos changed takes the others as unchanged and
// confirms that before the file gets its name: told nothing changed, or only
// an unchanged photo, it publishes the full encoding all the same, once; told
// the truth, it encodes only those photos.
TEST_P(RecoverySnapshotSplicing, aWriteToldTooFewChangedPhotosStillPublishesOnlyTheFullEncoding) {
    PersistenceService service(rig.services());
    save(service);
    const std::string name = snapshotFile().filename().string();
    std::vector<std::string> published;
    service.setCheckpointHooks({}, [&](const std::string& step, AtomicRecordCheckpoint point) {
        if (point == AtomicRecordCheckpoint::afterRename && step == name) published.push_back(readFile(snapshotFile()));
    });
    for (const bool naming : {false, true}) {
        SCOPED_TRACE(naming ? "an unchanged photo named" : "nothing named");
        ++records.project.revision;
        GetParam().apply(records);
        const std::vector<platform::Uuid> hint =
            naming ? std::vector<platform::Uuid>{records.project.assets[11].id} : std::vector<platform::Uuid>{};
        service.expectRecoveryChanges(records.project.projectID, records.project.revision, hint);
        published.clear();
        save(service);
        ASSERT_EQ(published.size(), 1u);
        EXPECT_EQ(published.front(), fullEncoding(records));
    }

    ++records.project.revision;
    records.project.assets[4].review = ReviewState::reject;
    records.project.assets[17].byteSize += 1;
    service.expectRecoveryChanges(records.project.projectID, records.project.revision,
                                  std::vector<platform::Uuid>{records.project.assets[17].id, records.project.assets[4].id});
    save(service);
    EXPECT_EQ(service.lastEncodingStatistics().assets.encoded, 2u);
    // A hint for another revision is dropped unused.
    service.expectRecoveryChanges(records.project.projectID, records.project.revision + 5, std::vector<platform::Uuid>{});
    ++records.project.revision;
    records.project.assets[20].review = ReviewState::reject;
    save(service);
    EXPECT_EQ(service.lastEncodingStatistics().assets.encoded, 1u);
}

INSTANTIATE_TEST_SUITE_P(Changes, RecoverySnapshotSplicing, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

class RecoverySnapshotChangedPartCheck : public ::testing::Test {
protected:
    testing::TempFolder folder;
    testing::PersistenceRig rig{folder.path()};
    ProjectRecord project = testing::sampleProject(folder.path() / "shoot", 12);
    fs::path snapshotFile() { return PersistenceService::recoveryFile(rig.locations->projects(), project.projectID); }
};

// The check of what changed is the full record check on the changed photo: a
// path that leaves the project folder is refused, and nothing is written.
TEST_F(RecoverySnapshotChangedPartCheck, aChangedPhotoWithAPathOutsideTheFolderIsRefused) {
    PersistenceService service(rig.services());
    const ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
    service.saveRecovery(project, std::nullopt, v12);
    for (const char* path : {"../outside.ARW", "/absolute.ARW", ""}) {
        SCOPED_TRACE(path);
        const std::string before = readFile(snapshotFile());
        ProjectRecord changed = project;
        changed.revision = project.revision + 1;
        changed.assets[4].currentRelativePath = path;
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { service.saveRecovery(changed, std::nullopt, v12); }),
                  AccessFailure::Case::invalidPath);
        EXPECT_EQ(readFile(snapshotFile()), before);
        // A refusal empties the cache; the next good save decodes the file and goes on.
        ProjectRecord good = project;
        good.revision = project.revision + 1;
        good.assets[4].review = ReviewState::reject;
        service.saveRecovery(good, std::nullopt, v12);
        project = good;
        const std::string written = readFile(snapshotFile());
        EXPECT_NE(written, before);
        service.saveRecovery(project, std::nullopt, v12);  // the same revision again: the same project
    }
}

// A workflow is checked once, wherever it stands: one of a schema this
// version does not know is refused as the companion's and as a step's, also
// when the same text stands twice in the snapshot, and nothing is written.
TEST_F(RecoverySnapshotChangedPartCheck, aWorkflowOfAnUnknownSchemaIsRefusedWhereverItStands) {
    PersistenceService service(rig.services());
    Records r{project, ProjectExtensionRecord::bootstrap(project), ProjectV12Record::bootstrap(project)};
    r.v12.focusWorkflow = inspectionWorkflow(project);
    service.saveRecovery(r.project, r.extension, r.v12);
    const std::string before = readFile(snapshotFile());

    FocusWorkflowRecord unknown = *r.v12.focusWorkflow;
    unknown.schemaVersion = 2;
    const std::vector<std::pair<const char*, std::function<void(Records&)>>> placements = {
        {"the companion's", [&](Records& c) { c.v12.focusWorkflow = unknown; }},
        {"a step's before", [&](Records& c) {
             FastUndoEntry step = decisionStep(c.project.assets[1], ReviewState::unreviewed, ReviewState::keep, 1);
             step.beforeWorkflow = unknown;
             step.afterWorkflow = c.v12.focusWorkflow;
             c.v12.undoHistory.push_back(step);
         }},
        {"a step's after and the companion's", [&](Records& c) {
             FastUndoEntry step = decisionStep(c.project.assets[1], ReviewState::unreviewed, ReviewState::keep, 1);
             step.beforeWorkflow = c.v12.focusWorkflow;
             step.afterWorkflow = unknown;
             c.v12.undoHistory.push_back(step);
             c.v12.focusWorkflow = unknown;
         }},
    };
    for (const auto& [where, place] : placements) {
        SCOPED_TRACE(where);
        Records changed = r;
        changed.project.revision = r.project.revision + 1;
        place(changed);
        EXPECT_ANY_THROW(service.saveRecovery(changed.project, changed.extension, changed.v12));
        EXPECT_EQ(readFile(snapshotFile()), before);
    }
    // The good workflow, checked before, is written again unchanged.
    ++r.project.revision;
    service.saveRecovery(r.project, r.extension, r.v12);
    EXPECT_EQ(readFile(snapshotFile()), fullEncoding(r));
}

// A file changed behind the service's back is not the cache's: it is decoded
// whole and judged, as on the first save.
TEST_F(RecoverySnapshotChangedPartCheck, aFileChangedBehindTheServiceIsDecodedAgain) {
    PersistenceService service(rig.services());
    const ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
    service.saveRecovery(project, std::nullopt, v12);
    ProjectRecord other = project;
    other.revision = 9;
    PersistenceService(rig.services()).saveRecovery(other, std::nullopt, v12);
    project.revision = 2;
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { service.saveRecovery(project, std::nullopt, v12); }),
              StorageFailure::Case::conflict);
}

// A file replaced behind the service's back by an earlier state of the same
// project is not the one the new snapshot was first composed over: the new
// snapshot is composed again over the file decoded, and takes its companion
// from there.
TEST_F(RecoverySnapshotChangedPartCheck, aSnapshotComposedOverTheLastFileIsComposedAgainWhenTheFileChanged) {
    PersistenceService service(rig.services());
    const ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
    service.saveRecovery(project, std::nullopt, v12);

    ProjectRecord behind = project;
    behind.revision = project.revision + 1;
    ProjectExtensionRecord extension = ProjectExtensionRecord::bootstrap(behind);
    extension.presetName = "written elsewhere";
    PersistenceService(rig.services()).saveRecovery(behind, extension, v12);

    ProjectRecord next = behind;
    next.revision = behind.revision + 1;
    next.assets[2].review = ReviewState::keep;
    service.saveRecovery(next, std::nullopt, v12);
    const auto stored = service.recovery(next);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->extensionRecord.presetName, "written elsewhere");
    EXPECT_EQ(stored->project, next);
    EXPECT_EQ(readFile(snapshotFile()), fullEncoding({next, extension, v12}));
}

}  // namespace
}  // namespace selvarin
