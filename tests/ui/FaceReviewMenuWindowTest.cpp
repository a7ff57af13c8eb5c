// The face and eye review opens from the simple interface's tools menu and
// from the window's menu bar, as its button on the review guide does, and
// closing its sheet closes the review in the store. Drives the real window
// offscreen; screenshots go to $SELVARIN_SCREENSHOT_DIR, else a folder of the
// test's own.
#include "faces/store/FaceReview.h"
#include "store/AppStore.h"
#include "store/navigation/ReviewNavigation.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "ui/AppWindowRig.h"
#include "ui/shell/MainMenus.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

using Rig = selvarin::testing::AppWindowRig;

void openShoot(Rig& rig) {
    const fs::path folder = rig.photos.path() / "顔の撮影";
    fs::create_directories(folder);
    const auto photo = selvarin::testing::shootPhoto;
    selvarin::fixtures::writeJpegFixture(folder / "DSC03000.JPG", photo("2024:07:01 09:00:00", "100"));
    selvarin::fixtures::writeJpegFixture(folder / "DSC03001.JPG", photo("2024:07:01 09:00:00", "500"));
    rig.openForReview(folder);
}

// Triggers `open`, checks that the review's sheet comes up over the store's
// open review, then closes it with its button and checks the store closed it.
void opensAndClosesTheReview(Rig& rig, const std::function<void()>& open, const std::string& shot) {
    ASSERT_FALSE(rig.store().faceReview().state().showingFaceReview);
    open();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() != nullptr; }));
    QDialog* sheet = rig.root().presentedSheet();
    EXPECT_EQ(sheet->objectName(), QStringLiteral("sheet.faceReview"));
    EXPECT_TRUE(rig.store().faceReview().state().showingFaceReview);
    EXPECT_TRUE(rig.store().navigation().state().showingFaceReview);
    rig.sheetScreenshot(shot);
    auto* close = sheet->findChild<QPushButton*>("faceReview.close");
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    EXPECT_FALSE(rig.store().faceReview().state().showingFaceReview) << "the sheet closed the review";
    EXPECT_FALSE(rig.store().navigation().state().showingFaceReview);
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr) << "the closed review does not come back";
}

}  // namespace

TEST(FaceReviewMenuWindow, theToolsMenuItemAndTheMenuBarItemOpenTheReviewAsItsButtonDoes) {
    Rig rig;
    openShoot(rig);
    ASSERT_TRUE(rig.app.session().state().simpleInterface);

    QAction* item = rig.simpleToolsItem("tools.faceReview");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("顔・目元・AI選別…"));
    ASSERT_TRUE(item->isEnabled());
    opensAndClosesTheReview(rig, [&] { item->trigger(); }, "face-review-from-tools-menu");

    QAction* bar = rig.window().menus().action("view.faceReview");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isEnabled());
    opensAndClosesTheReview(rig, [&] { bar->trigger(); }, "face-review-from-menu-bar");
}
