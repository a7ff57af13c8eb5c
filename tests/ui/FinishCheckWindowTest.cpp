// The finish check in the real window, offscreen, over a shoot of fifteen
// photos in groups of about three, decided in the comparison (every photo
// kept, then one rejected and a whole group rejected): undoing and redoing
// with the finish check up, and two groups joined, redraw only the rows whose
// counts changed; every other row keeps its widgets and its text, and the
// scroll stays where the user left it. Photographed after each step.
#include "ui/AppWindowRig.h"

#include "store/decisions/ReviewDecisions.h"
#include "store/groups/GroupEdits.h"
#include "store/navigation/ReviewNavigation.h"
#include "ui/SmallShoot.h"
#include "ui/shell/FinishCheckView.h"
#include "workspace/shell/ShellSession.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace selvarin {
namespace {

using R = ReviewState;

class FinishCheckWindowRig : public testing::AppWindowRig {
public:
    FinishCheckWindowRig() {
        app.session().setSimpleInterface(false);
        pump();
        closeSheets();
    }
    ui::FinishCheckView* check() { return root().finishCheck(); }
    // The group rows in the order they are laid out.
    std::vector<QWidget*> rows() {
        std::vector<QWidget*> made;
        QLayout* column = check()->findChild<QWidget*>("finishCheck.groups")->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* row = column->itemAt(i)->widget()) made.push_back(row);
        return made;
    }
    std::vector<std::string> counts() {
        std::vector<std::string> texts;
        for (QWidget* row : rows())
            texts.push_back(row->findChild<QLabel*>("finishCheck.groupCounts")->text().toStdString());
        return texts;
    }
    // The rows showing the orange mark of a group with nothing kept (every
    // row holds the mark's place; it is empty while something is kept).
    std::set<std::size_t> marked() {
        std::set<std::size_t> found;
        const std::vector<QWidget*> all = rows();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (auto* mark = all[i]->findChild<QLabel*>("finishCheck.noKeepMark");
                mark && mark->isVisibleTo(all[i]) && !mark->text().isEmpty())
                found.insert(i);
        return found;
    }
    QScrollBar* scrollBar() { return check()->findChild<QScrollArea*>("finishCheck.scroll")->verticalScrollBar(); }
    const ProjectRecord& project() { return *store().core().project(); }
    void decide(R review, const std::set<platform::Uuid>& files) {
        store().decisions().setReview(review, files);
        pump();
    }
};

TEST(FinishCheckWindow, EachChangeRedrawsOnlyTheRowsItChangedAndKeepsTheScroll) {
    FinishCheckWindowRig rig;
    const fs::path folder = rig.photos.path() / "撮影_仕上げ";
    testing::writeSmallShoot(folder, 15);
    ASSERT_NO_FATAL_FAILURE(rig.openForReview(folder));
    const std::size_t groups = rig.project().groups.size();
    ASSERT_GE(groups, 4u);
    const std::size_t last = groups - 1;
    const auto keptOf = [&](std::size_t files) { return "採用 " + std::to_string(files) + " / 保留 0 / 未判定 0"; };
    std::vector<std::string> allKept;
    for (const GroupRecord& group : rig.project().groups) allKept.push_back(keptOf(group.assetIDs.size()));
    // Decided in the comparison: every photo kept, then one of the third
    // group rejected, then the whole last group.
    std::set<platform::Uuid> every;
    for (const AssetRecord& asset : rig.project().assets) every.insert(asset.id);
    rig.decide(R::keep, every);
    const std::vector<platform::Uuid> third = rig.project().groups[2].assetIDs;
    rig.decide(R::reject, {third[0]});
    const std::vector<platform::Uuid> lastFiles = rig.project().groups[last].assetIDs;
    rig.decide(R::reject, std::set<platform::Uuid>(lastFiles.begin(), lastFiles.end()));
    rig.closeSheets();  // a finished page may offer its completion
    std::vector<std::string> decided = allKept;
    decided[2] = keptOf(third.size() - 1);
    decided[last] = "採用 0 / 保留 0 / 未判定 0";

    rig.window().resize(1100, 640);
    rig.store().navigation().setShowingFinishCheck(true);
    rig.pump();
    ASSERT_NE(rig.check(), nullptr);
    ASSERT_TRUE(rig.check()->isVisible());
    const std::vector<QWidget*> rows = rig.rows();
    ASSERT_EQ(rows.size(), groups);
    EXPECT_EQ(rig.counts(), decided);
    EXPECT_EQ(rig.marked(), std::set<std::size_t>{last});
    rig.screenshot("finish-check-rows-marked");
    ASSERT_GT(rig.scrollBar()->maximum(), 0);
    rig.scrollBar()->setValue(rig.scrollBar()->maximum() / 2 + 1);
    const int scrolled = rig.scrollBar()->value();
    rig.screenshot("finish-check-rows-decided");

    // Undone with the finish check up: the last group kept again, its row
    // alone redrawn and its mark gone.
    rig.store().decisions().undoReview();
    rig.pump();
    std::vector<std::string> expected = decided;
    expected[last] = allKept[last];
    EXPECT_EQ(rig.rows(), rows) << "every row kept";
    EXPECT_EQ(rig.counts(), expected);
    EXPECT_TRUE(rig.marked().empty());
    EXPECT_EQ(rig.scrollBar()->value(), scrolled);
    rig.screenshot("finish-check-rows-undone");

    // Undone once more, then redone: the third group's row follows.
    rig.store().decisions().undoReview();
    rig.pump();
    EXPECT_EQ(rig.rows(), rows);
    EXPECT_EQ(rig.counts(), allKept);
    rig.store().decisions().redoReview();
    rig.pump();
    EXPECT_EQ(rig.rows(), rows);
    EXPECT_EQ(rig.counts(), expected);
    EXPECT_EQ(rig.scrollBar()->value(), scrolled);

    // The second group joined to the first: the rows that stay keep their
    // widgets, in their order.
    rig.store().navigation().select(rig.project().groups[0].id);
    rig.store().groups().mergeNextGroup();
    rig.pump();
    ASSERT_TRUE(rig.store().navigation().state().showingFinishCheck);
    ASSERT_EQ(rig.project().groups.size(), groups - 1);
    std::vector<QWidget*> stayed = rows;
    stayed.erase(stayed.begin() + 1);
    EXPECT_EQ(rig.rows(), stayed);
    expected.erase(expected.begin() + 1);
    expected[0] = keptOf(rig.project().groups[0].assetIDs.size());
    EXPECT_EQ(rig.counts(), expected);
    EXPECT_TRUE(rig.marked().empty());
    rig.screenshot("finish-check-rows-joined");
    rig.scrollBar()->setValue(0);
    rig.pump();
    rig.screenshot("finish-check-rows-top");
}

}  // namespace
}  // namespace selvarin
