// The switch between the simple and the detailed interface, both ways,
// through the window's own controls: the simple header's tools menu leads to
// the detailed one, whose header leads back. Screenshots of both.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"
#include "support/ShootPhotos.h"
#include "ui/shell/RootView.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

TEST(InterfaceSwitchWindow, TheDetailedInterfaceLeadsBackToTheSimpleOne) {
    {
        AppWindowRig rig;
        ASSERT_TRUE(rig.app.session().state().simpleInterface);
        rig.closeSheets();
        rig.store().opening().openChosenFolder(writeThreePhotoShoot(rig.photos.path(), "切り替え", "2024:06:15 11:00:00"));
        ASSERT_TRUE(rig.settle([&] {
            return rig.store().core().project().has_value() && !rig.store().core().openRequest().isOpeningProject;
        }));
        for (int i = 0; i < 3; ++i) rig.closeSheets();
        if (rig.store().opening().state().showingStartBoard) rig.store().opening().setShowingStartBoard(false);
        rig.pump();

        // Simple to detailed, from the tools menu.
        QAction* detailed = rig.simpleToolsItem("tools.detailed");
        ASSERT_NE(detailed, nullptr);
        detailed->trigger();
        rig.pump();
        ASSERT_FALSE(rig.app.session().state().simpleInterface);
        EXPECT_FALSE(rig.root().simpleHeader()->isVisible());
        auto* back = rig.root().findChild<QPushButton*>("workspace.simpleInterface");
        ASSERT_NE(back, nullptr) << "the detailed interface has no way back";
        ASSERT_TRUE(rig.settle([&] { return back->isVisible(); }));
        EXPECT_EQ(back->text(), QStringLiteral("シンプル表示に戻す"));
        EXPECT_TRUE(back->isEnabled());
        rig.screenshot("interface-detailed-with-way-back");

        // And back.
        back->click();
        rig.pump();
        EXPECT_TRUE(rig.app.session().state().simpleInterface);
        EXPECT_TRUE(rig.settle([&] { return rig.root().simpleHeader()->isVisible(); }));
        EXPECT_FALSE(back->isVisible());
        rig.screenshot("interface-simple-again");
    }
}

}  // namespace
}  // namespace selvarin::testing
