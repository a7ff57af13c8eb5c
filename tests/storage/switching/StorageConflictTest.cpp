// The way out of a conflicting switch: the texts that show both sides, and
// "keep both", which saves the current work into a new folder inside the
// chosen one and loses nothing.
#include "storage/switching/SwitchScene.h"

#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/switching/StorageConflict.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::SwitchScene;
using testing::treeBelow;
using testing::writeFile;

// A fixed time zone for the texts that show a local time; restored afterwards.
class TokyoTime {
public:
    TokyoTime() {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
    }
    ~TokyoTime() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(StorageConflictSummary, DescribesARecordByItsCountsTimeAndRevision) {
    TokyoTime tokyo;
    SwitchScene scene;
    ProjectRecord project = scene.project;
    project.assets[1].review = ReviewState::reject;
    project.revision = 7;
    project.updatedAt = platform::Date::fromSecondsSince1970(1766016000);  // 2025-12-18 00:00 UTC
    EXPECT_EQ(StorageConflictSummary::describe(project),
              "photos\n採用 1・不採用 1・未確認 0・保留 0\n更新日時：2025/12/18 9:00（保存世代 7）");
}

TEST(StorageConflictSummary, TellsWhatTheChosenFolderHoldsOfTheProject) {
    SwitchScene scene;
    const fs::path chosen = scene.emptyFolder("chosen");
    EXPECT_EQ(StorageConflictSummary::destination(scene.files, chosen, nullptr), "保存先の既存ファイルは変更しません。");
    EXPECT_EQ(StorageConflictSummary::destination(scene.files, chosen, &scene.project),
              StorageConflictSummary::kNothingToCompare);

    scene.select(chosen);
    EXPECT_EQ(StorageConflictSummary::destination(scene.files, chosen, &scene.project),
              StorageConflictSummary::describe(scene.project));
    ProjectRecord elsewhere = scene.project;
    elsewhere.projectRootPath = (scene.disk / "other").string();
    EXPECT_EQ(StorageConflictSummary::destination(scene.files, chosen, &elsewhere),
              StorageConflictSummary::kOtherPhotoFolder);
    writeFile(chosen / "Data/Projects" / (scene.projectID() + ".recovery.json"), "{ damaged");
    EXPECT_EQ(StorageConflictSummary::destination(scene.files, chosen, &scene.project),
              StorageConflictSummary::kCannotCompare);
}

TEST(StorageConflict, KeepBothSavesTheCurrentWorkInANewFolderAndChangesNeitherSide) {
    SwitchScene scene;
    const fs::path chosen = scene.emptyFolder("chosen", true);
    writeFile(chosen / "notes.txt", "someone's files");
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { scene.select(chosen); }), StorageFailure::Case::conflict);
    const auto chosenBefore = treeBelow(chosen);
    const auto localBefore = treeBelow(scene.localProjects());

    const fs::path saved =
        StorageConflict::saveBoth(*scene.storage, *scene.switcher, scene.files, chosen, scene.records(), false);
    EXPECT_EQ(saved.parent_path(), chosen);
    EXPECT_TRUE(saved.filename().string().starts_with("Selvarin_別保存_"));
    EXPECT_EQ(scene.storage->root(false, 0), saved);
    EXPECT_EQ(testing::readSnapshot(saved / "Data/Projects" / (scene.projectID() + ".recovery.json")).project,
              scene.project);
    auto chosenAfter = treeBelow(chosen);
    std::erase_if(chosenAfter, [&](const auto& entry) { return entry.first.starts_with(saved.filename().string()); });
    EXPECT_EQ(chosenAfter, chosenBefore);
    EXPECT_EQ(treeBelow(scene.localProjects()), localBefore);
}

TEST(StorageConflict, KeepBothRefusesThePhotoFolderAndTheCurrentDataButTakesTheCurrentRoot) {
    SwitchScene scene;
    fs::create_directories(scene.photos / "inner");
    for (const fs::path& folder : {scene.photos, scene.photos / "inner", scene.disk.path()}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] {
                      StorageConflict::saveBoth(*scene.storage, *scene.switcher, scene.files, folder, scene.records(),
                                                false);
                  }),
                  AccessFailure::Case::invalidPath);
    }
    const fs::path current = scene.emptyFolder("current");
    scene.select(current);
    for (const fs::path& folder : {current / "Data", current / "Data/Projects"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] {
                      StorageConflict::saveBoth(*scene.storage, *scene.switcher, scene.files, folder, scene.records(),
                                                false);
                  }),
                  AccessFailure::Case::invalidPath);
    }
    const fs::path inside =
        StorageConflict::saveBoth(*scene.storage, *scene.switcher, scene.files, current, scene.records(), false);
    EXPECT_EQ(inside.parent_path(), current);
    EXPECT_EQ(scene.storage->root(false, 0), inside);
}

TEST(StorageConflict, AFailedSwitchLeavesTheNewFolderWhereItWasMade) {
    SwitchScene scene;
    const fs::path chosen = scene.emptyFolder("chosen");
    scene.freeBytes = 100;  // the switch's room check fails
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] {
                  StorageConflict::saveBoth(*scene.storage, *scene.switcher, scene.files, chosen, scene.records(),
                                            false);
              }),
              StorageFailure::Case::capacity);
    ASSERT_EQ(std::distance(fs::directory_iterator(chosen), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::directory_iterator(chosen)->path().filename().string().starts_with("Selvarin_別保存_"));
    EXPECT_TRUE(scene.storage->mode().local());
}

}  // namespace
}  // namespace selvarin
