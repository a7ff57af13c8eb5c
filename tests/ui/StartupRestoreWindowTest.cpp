// The real application started twice over one home folder, offscreen: the
// project open when it quit comes back into the comparison workspace by
// itself, and a folder that was replaced meanwhile is refused, the window
// staying on the welcome screen with the reason shown and the recent project
// kept. Screenshots of both.
#include "ui/AppWindowRig.h"

#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "workspace/shell/ShellSession.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using WindowRig = selvarin::testing::AppWindowRig;
using selvarin::StartupRestorePhase;
using selvarin::testing::TempFolder;

constexpr const char* kNotRestored =
    "最後の案件を自動で開けません。接続・アクセス権を確認してください。保存済みの判定は保持しています。\n";

fs::path writeShootToRestore(const fs::path& parent, const std::string& name) {
    return selvarin::testing::writeThreePhotoShoot(parent, name, "2024:06:15 10:00:03");
}

// A first run of the application that opens `shoot` by choosing it and quits.
void openAndQuit(const fs::path& home, const fs::path& shoot) {
    WindowRig first(home);
    first.closeSheets();
    first.store().opening().openChosenFolder(shoot);
    ASSERT_TRUE(first.settle([&] {
        return !first.store().core().openRequest().isOpeningProject && first.store().core().project() &&
               first.store().core().project()->projectRootPath == shoot.string();
    }));
    first.closeSheets();
    ASSERT_TRUE(first.app.quit());
}

QString mainAreaPage(WindowRig& rig) {
    auto* mainArea = rig.root().findChild<QStackedWidget*>("root.mainArea");
    return mainArea && mainArea->currentWidget() ? mainArea->currentWidget()->objectName() : QString();
}

}  // namespace

TEST(StartupRestoreWindow, ARestartReopensTheLastProjectIntoTheWorkspace) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeShootToRestore(photos.path(), "卒業式_2024");
    ASSERT_NO_FATAL_FAILURE(openAndQuit(home.path(), shoot));

    WindowRig rig(home.path());  // waits for the launch's restore to end
    ASSERT_EQ(rig.store().opening().state().startupRestorePhase, StartupRestorePhase::restored)
        << rig.store().opening().state().startupRestoreMessage;
    EXPECT_EQ(rig.store().opening().state().startupRestoreMessage, "最後に開いた案件を復元しました");
    ASSERT_TRUE(rig.store().core().project());
    EXPECT_EQ(rig.store().core().project()->projectRootPath, shoot.string());
    EXPECT_EQ(rig.store().opening().state().startupRestoredProjectID, rig.store().core().project()->projectID);
    EXPECT_FALSE(rig.store().opening().state().showingStartBoard) << "a reopened project is no new one";
    rig.closeSheets();
    EXPECT_EQ(mainAreaPage(rig), "workspaceLayout");
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().presentation().presentation.slots.empty(); }));
    auto* notice = rig.root().findChild<QLabel*>("welcome.restoreNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    rig.screenshot("startup-restored-workspace");
}

TEST(StartupRestoreWindow, AReplacedFolderIsRefusedOnTheWelcomeScreenAndNothingIsLost) {
    TempFolder home;
    TempFolder photos;
    const fs::path shoot = writeShootToRestore(photos.path(), "七五三");
    ASSERT_NO_FATAL_FAILURE(openAndQuit(home.path(), shoot));
    // Another folder now stands where the project was.
    fs::rename(shoot, photos.path() / "七五三_元");
    writeShootToRestore(photos.path(), "七五三");

    WindowRig rig(home.path());
    rig.closeSheets();
    EXPECT_EQ(rig.store().opening().state().startupRestorePhase, StartupRestorePhase::blocked);
    EXPECT_FALSE(rig.store().core().project());
    const std::string& message = rig.store().opening().state().startupRestoreMessage;
    ASSERT_TRUE(message.starts_with(kNotRestored)) << message;
    EXPECT_GT(message.size(), std::string(kNotRestored).size()) << "the reason follows";
    EXPECT_EQ(rig.store().core().save().activity, message);
    EXPECT_EQ(mainAreaPage(rig), "welcome");
    auto* notice = rig.root().findChild<QLabel*>("welcome.restoreNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), message);
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    ASSERT_EQ(rig.store().opening().state().recentProjects.size(), 1u) << "the recent project is kept";
    EXPECT_EQ(rig.store().opening().state().recentProjects.front().path, shoot.string());
    rig.screenshot("startup-refused-welcome");

    // The detailed interface keeps the notice on its welcome screen too.
    rig.app.session().setSimpleInterface(false);
    rig.pump();
    EXPECT_TRUE(notice->isVisible());
    rig.screenshot("startup-refused-welcome-detailed");

    // Opening another folder by hand takes the place of the notice.
    rig.store().opening().openChosenFolder(writeShootToRestore(photos.path(), "別の撮影"));
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().project().has_value()
                                && !rig.store().core().openRequest().isOpeningProject; }));
    rig.closeSheets();
    EXPECT_FALSE(notice->isVisible());
}
