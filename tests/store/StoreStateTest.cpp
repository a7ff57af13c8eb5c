/*
 * Exercises how a store keeps and derives state: the review catalog built from the open project,
 * the effective settings and workflow, the delayed save of an inspection draft, and the values
 * read while a store is built. The fixture opens a sample project in a rig, and the tests then
 * change records through the store's core and read back what it reports. Time passes only when a
 * test advances the rig's manual loop, so delays are checked exactly and without waiting. Tests of
 * construction or destruction build further stores over the same rig, because the rig's own store
 * already exists when their setup begins.
 */
#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"
#include "store/core/InspectionCoordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>

namespace selvarin {
namespace {

using namespace std::chrono_literals;
using platform::Uuid;

// All files of a case share one shot ID, so the catalog must hold exactly one representative,
// which is compared by asset ID with the file at index `expected`.
TEST(ProjectReviewCatalog, aShotIsRepresentedByItsRawThenItsJpegThenItsFirstFile) {
    struct Case {
        std::vector<std::string> extensions;  // in project order, one shot
        std::size_t expected;
    };
    // The order of files counts only within a kind, and letter case does not count. In the last
    // case two JPEGs come first, yet index 2 is expected: a raw beats both of them, and "ARW"
    // stands before "arw". With "png" and "tif" there is neither raw nor JPEG, so index 0 wins.
    const std::vector<Case> cases{
        {{"JPG", "ARW"}, 1},
        {{"arw", "jpg"}, 0},
        {{"tif", "jpeg"}, 1},
        {{"png", "tif"}, 0},
        {{"JPG", "jpeg", "ARW", "arw"}, 2},
    };
    for (const auto& c : cases) {
        ProjectRecord project;
        const Uuid shot = Uuid::random();
        for (const auto& ext : c.extensions) {
            AssetRecord asset;
            asset.id = Uuid::random();
            asset.shotID = shot;
            asset.ext = ext;
            project.assets.push_back(asset);
        }
        const ProjectReviewCatalog catalog(project);
        ASSERT_EQ(catalog.representatives.size(), 1u);
        EXPECT_EQ(catalog.representatives.at(shot).id, project.assets[c.expected].id) << c.extensions.front();
    }
}

class StoreStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot");
        rig.open(project);
    }
    testing::StoreRig rig;
    ProjectRecord project;
};

// Comparing pointers, not contents, shows that a second call returns the same catalog and does not
// build an equal one. `first` is not used after the commit, since the catalog it points to may be
// replaced then.
TEST_F(StoreStateTest, theCatalogIsKeptUntilTheProjectChanges) {
    const ProjectReviewCatalog* first = rig.store.core().reviewCatalog();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->representatives.size(), project.assets.size());
    EXPECT_EQ(rig.store.core().reviewCatalog(), first);
    ProjectRecord changed = *rig.store.core().project();
    // Each sample photo is a shot of its own, as the size check above shows, so dropping one asset
    // must drop exactly one representative.
    changed.assets.pop_back();
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                      std::nullopt));
    EXPECT_EQ(rig.store.core().reviewCatalog()->representatives.size(), project.assets.size() - 1);
    AppStoreTestAccess::setProject(rig.store, std::nullopt);
    EXPECT_FALSE(rig.store.core().reviewCatalog());
}

TEST_F(StoreStateTest, effectiveSettingsAndWorkflowPreferWhatThisComputerHolds) {
    // Starts from the project's own settings, so the loupe size is the one value that differs and
    // the time window must still come through unchanged.
    LocalDisplayPreferences display = LocalDisplayPreferences::from(project.settings);
    display.loupeSize = 300.0;
    rig.store.core().setLocalDisplayPreferences(display);
    const ProjectSettings effective = rig.store.core().displaySettings();
    EXPECT_DOUBLE_EQ(effective.loupeSize, 300.0);
    EXPECT_EQ(effective.timeWindowSeconds, project.settings.timeWindowSeconds);

    FocusWorkflowRecord stored;
    stored.singletonBatchSize = 4;
    ProjectV12Record v12 = *rig.store.core().open().v12Record;
    v12.focusWorkflow = stored;
    rig.store.core().setV12Record(v12);
    // The three steps walk down the order of preference: with no local workflow the stored one
    // (batch size 4) shows, a local one (8) then hides it, and with both gone a default record is
    // returned.
    rig.store.core().setLocalWorkflow(std::nullopt);
    EXPECT_EQ(rig.store.core().workflow(), stored);
    FocusWorkflowRecord local;
    local.singletonBatchSize = 8;
    rig.store.core().setLocalWorkflow(local);
    EXPECT_EQ(rig.store.core().workflow(), local);
    rig.store.core().setLocalWorkflow(std::nullopt);
    v12.focusWorkflow.reset();
    rig.store.core().setV12Record(v12);
    EXPECT_EQ(rig.store.core().workflow(), FocusWorkflowRecord{});
}

// The edits fall at 0 and 300 ms. At 600 ms a timer counted from the first edit would be long due,
// but only 300 ms have passed since the second, so nothing may be saved yet. At 700 ms, 400 ms
// after the last edit, the save must have run.
TEST_F(StoreStateTest, theDraftSaveRunsOnceAfterTheLastEditAndEndsThePendingNote) {
    rig.store.core().setProjectSaveStatus(SaveStatus::portableSaved);
    // An empty local workflow holds no position for the shot, so a count of 1 later can only come
    // from the draft.
    rig.store.core().setLocalWorkflow(FocusWorkflowRecord{});
    const platform::Uuid shot = project.assets[0].shotID;
    rig.store.core().inspectionCoordinator().move({0.2, 0.3}, shot, "fp");
    const auto saved = [&] { return rig.store.core().workflow().positions.count(shot) == 1; };
    rig.store.core().scheduleInspectionDraft();
    rig.loop.advance(300ms);
    rig.store.core().scheduleInspectionDraft();
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::pending);
    EXPECT_EQ(rig.store.core().saveStatus(), "案件フォルダ保存済み／閲覧位置の保存待ち");
    rig.loop.advance(300ms);
    EXPECT_FALSE(saved()) << "not before the delay after the last edit";
    rig.loop.advance(100ms);
    EXPECT_TRUE(saved()) << "the draft's positions are in the workflow";
    EXPECT_FALSE(rig.store.core().save().draftSaveWork);
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::saved) << "the view position was saved with it";
    EXPECT_EQ(rig.store.core().saveStatus(), "案件フォルダ保存済み");
}

TEST_F(StoreStateTest, switchingProjectsDropsTheDraftSaveOfTheOldOne) {
    rig.store.core().scheduleInspectionDraft();
    // Keeps a handle of its own, so the work can still be asked whether it was cancelled after the
    // store has let go of it.
    const auto work = rig.store.core().save().draftSaveWork;
    ProjectRecord same = *rig.store.core().project();
    same.revision += 1;
    AppStoreTestAccess::setProject(rig.store, same);  // a commit of the same project keeps it
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::pending);

    ProjectRecord moved = same;
    // The project ID stays the same here; a different root path alone is enough to count as
    // another project, while the higher revision above was not.
    moved.projectRootPath += "-moved";
    AppStoreTestAccess::setProject(rig.store, moved);
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::idle);
    EXPECT_TRUE(work->isCancelled());
}

TEST_F(StoreStateTest, scheduledWorkDoesNothingOnceTheStoreIsGone) {
    // A separate store on the rig's loop, so it can be destroyed while the loop that holds its
    // scheduled work lives on.
    auto store = std::make_unique<AppStore>(rig.environment());
    store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project), ProjectV12Record::bootstrap(project),
                                std::nullopt, std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
    store->core().scheduleInspectionDraft();
    const auto work = store->core().save().draftSaveWork;
    store.reset();
    EXPECT_TRUE(work->isCancelled());
    rig.loop.advance(1s);  // runs nothing of the store that is gone (the sanitizer watches)
}

}  // namespace
}  // namespace selvarin

namespace selvarin {
namespace {

// A second store over a rig's services, built after the stored values were written.
struct StoredValuesCase {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores,
    // and must be unique in the list.
    std::string name;
    friend void PrintTo(const StoredValuesCase& c, std::ostream* os) { *os << c.name; }
    // Empty means the key is never written, which is a different case from a stored value of the
    // wrong type.
    std::optional<platform::PreferenceValue> sortOrder;
    std::optional<platform::PreferenceValue> thumbnailSize;
    OverviewSortOrder expectedOrder;
    double expectedSize;
};

class StoredValuesAtConstruction : public ::testing::TestWithParam<StoredValuesCase> {};

// The rig's own store was built before these values were written, so only the second store can
// show what construction reads.
TEST_P(StoredValuesAtConstruction, areReadIntoTheOverviewFields) {
    testing::StoreRig rig;
    const StoredValuesCase& c = GetParam();
    if (c.sortOrder) rig.persistence.defaults->setValue(kOverviewSortOrderKey, *c.sortOrder);
    if (c.thumbnailSize) rig.persistence.defaults->setValue(kOverviewThumbnailSizeKey, *c.thumbnailSize);
    const AppStore store(rig.environment());
    EXPECT_EQ(store.navigation().state().overviewSortOrder, c.expectedOrder);
    EXPECT_EQ(store.navigation().state().overviewThumbnailSize, c.expectedSize);
}

// An integer is accepted as a size (96 becomes 96.0), while text in its place gives the default
// 150. An unknown order name and a value that is not text both fall back to chronological.
INSTANTIATE_TEST_SUITE_P(
    StoreState, StoredValuesAtConstruction,
    ::testing::Values(
        StoredValuesCase{"nothingStored", std::nullopt, std::nullopt, OverviewSortOrder::chronological, 150.0},
        StoredValuesCase{"groupOrderAndDoubleSize", "候補グループ順", 220.5, OverviewSortOrder::group, 220.5},
        StoredValuesCase{"fileOrderAndIntegerSize", "ファイル名順", std::int64_t{96}, OverviewSortOrder::filename, 96.0},
        StoredValuesCase{"unknownOrderAndWrongType", "名前順", "large", OverviewSortOrder::chronological, 150.0},
        StoredValuesCase{"orderOfWrongType", true, std::nullopt, OverviewSortOrder::chronological, 150.0}),
    [](const auto& info) { return info.param.name; });

TEST(StoredValuesAtConstruction, theRecentProjectsAreReadNewestFirstAndAMissingOrDamagedFileGivesNone) {
    testing::StoreRig rig;
    const auto file = rig.folder.path() / "data" / RecentProjectRegistry::kFile;
    const auto entry = [](const char* path, double at) {
        return RecentProjectEntry{path, path, platform::Date::fromSecondsSince1970(at), std::nullopt, std::nullopt};
    };
    AppStore::Environment environment = rig.environment();
    environment.recentProjectsFile = file;
    EXPECT_TRUE(AppStore(environment).opening().state().recentProjects.empty());

    // Saved in the order 100, 300, 200, so neither the given order nor its reverse would pass as
    // newest first.
    RecentProjectRegistry::save({entry("/a", 100), entry("/c", 300), entry("/b", 200)}, file,
                                platform::realFileSystem());
    const AppStore store(environment);
    std::vector<std::string> paths;
    for (const auto& recent : store.opening().state().recentProjects) paths.push_back(recent.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/c", "/b", "/a"}));

    // Cutting the file to seven bytes leaves it present but damaged; building a store must then
    // give an empty list and not throw.
    std::filesystem::resize_file(file, 7);
    EXPECT_TRUE(AppStore(environment).opening().state().recentProjects.empty());
}

}  // namespace
}  // namespace selvarin
