// The sheet that says every photo has been culled, in the real window over a
// small open shoot: it shows when the store says so, with its title and both
// ways on; "閉じる" only closes it, "一覧ボードを見る" closes it onto the
// overview board. A screenshot of the sheet is saved for a person to look at.
#include "ui/sheets/SelectionCompletionSheet.h"

#include "store/comparison/ComparisonWorkflow.h"
#include "store/navigation/ReviewNavigation.h"
#include "ui/AppWindowRig.h"
#include "ui/SmallShoot.h"
#include "ui/shell/RootView.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace selvarin {
namespace {

class CompletionRig : public testing::AppWindowRig {
public:
    CompletionRig() {
        waitForLaunch();
        const auto folder = photos.path() / "完了";
        testing::writeSmallShoot(folder, 3);
        openForReview(folder);
    }
    ui::SelectionCompletionSheet* show() {
        store().comparison().setShowingSelectionCompletion(true);
        ui::SelectionCompletionSheet* sheet = nullptr;
        settle([&] {
            sheet = qobject_cast<ui::SelectionCompletionSheet*>(root().presentedSheet());
            return sheet && sheet->isVisible();
        });
        return sheet;
    }
};

TEST(SelectionCompletionSheetWindow, ClosesItselfOrOntoTheOverviewBoard) {
    struct Way {
        const char* button;
        bool board;
    };
    for (const Way way : {Way{"completion.close", false}, Way{"completion.board", true}}) {
        SCOPED_TRACE(way.button);
        CompletionRig rig;
        ui::SelectionCompletionSheet* sheet = rig.show();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->objectName(), QStringLiteral("sheet.selectionCompletion"));
        bool titled = false;
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            titled = titled || label->text() == QStringLiteral("写真の選別がすべて完了しました");
        EXPECT_TRUE(titled);
        if (!way.board) rig.sheetScreenshot("selection-completion-sheet");
        sheet->findChild<QPushButton*>(way.button)->click();
        ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
        EXPECT_FALSE(rig.store().comparison().state().showingSelectionCompletion);
        EXPECT_EQ(rig.store().navigation().state().showingOverviewBoard, way.board);
    }
}

}  // namespace
}  // namespace selvarin
