// A screen whose state is missing is a fault, not a screen still to come: a
// root view made without the Lightroom link, asked for the Lightroom
// settings, shows the fault sheet under the screen's own name, saying in
// Japanese that the screen could not be shown because of an internal error,
// and promising nothing; its close button dismisses the request. A
// screenshot of the sheet is saved for a person to look at.
#include "ui/sheets/ScreenFaultSheet.h"

#include "store/commands/WorkspaceCommands.h"
#include "ui/AppWindowRig.h"
#include "ui/shell/RootView.h"
#include "ui/shell/WindowSlices.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace selvarin {
namespace {

TEST(ScreenFaultSheetWindow, AMissingScreenIsReportedAsAnInternalFaultAndPromisesNothing) {
    testing::AppWindowRig rig;
    rig.waitForLaunch();
    // The window's own root view has its Lightroom link; this one is made without it.
    ui::RootView root(WindowSlices::of(rig.store()), rig.app.session(), rig.app.mainQueue());
    root.resize(900, 600);
    root.show();
    rig.store().commands().setShowingLightroomSettings(true);
    root.refresh();

    auto* sheet = qobject_cast<ui::ScreenFaultSheet*>(root.presentedSheet());
    ASSERT_NE(sheet, nullptr) << "the missing screen's request shows the fault sheet";
    EXPECT_EQ(sheet->objectName(), QStringLiteral("sheet.lightroomSettings"));
    ASSERT_TRUE(rig.settle([&] { return sheet->isVisible(); }));
    auto* line = sheet->findChild<QLabel*>("screenFault.line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("内部エラーのため、この画面を表示できませんでした。"));
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("まだ用意"))) << label->text().toStdString();
    rig.save(sheet->grab().toImage(), "screen-fault-sheet");

    auto* close = sheet->findChild<QPushButton*>("screenFault.close");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(rig.store().commands().state().showingLightroomSettings) << "closing it dismisses the request";
    EXPECT_EQ(root.presentedSheet(), nullptr);
}

}  // namespace
}  // namespace selvarin
