// The comparison preview preparation's panel: its failure list, open while
// runs go on, lists the failures found after it opened, and a list the user
// closed leaves nothing behind for the panel to touch; its row of controls
// wraps onto more rows in a narrow panel, whole, and its status line's
// digits are of one width. Screenshots of the panel wide and narrow.
#include "ui/comparison/ComparisonPreparationStatusView.h"

#include "store/StoreTestRig.h"
#include "support/QtTestApplication.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace selvarin::testing {
namespace {

using Result = imaging::ComparisonPreviewPreparationResult;
using Cancelled = imaging::ComparisonPreparationRun::Cancelled;

class PreparationFailureList : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        const ProjectRecord project = rig.makeProject("shoot", 6);
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
        rig.open(project);
        AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
        view = std::make_unique<ui::ComparisonPreparationStatusView>(rig.store.core(), rig.store.images());
        view->show();
    }
    void TearDown() override {
        view.reset();
        QtTest::TearDown();
    }

    // A run in which the files named by `fails` fail, run here to its end.
    void run(const std::set<std::string>& fails) {
        rig.store.images().startComparisonPreparation({}, [fails](const std::filesystem::path& file, const Cancelled&) {
            return fails.count(file.filename().string()) ? Result::failed("読めません: " + file.filename().string())
                                                         : Result::ready(false);
        });
        ASSERT_FALSE(rig.preparations.empty());
        auto work = std::move(rig.preparations.back());
        rig.preparations.clear();
        work();
        rig.loop.runUntilIdle();
        view->refresh();
    }
    std::set<std::string> names() const { return names(rig.store.images().comparisonPreparationMonitor().progress); }
    static std::set<std::string> names(const imaging::ComparisonPreparationProgress& progress) {
        std::set<std::string> out;
        for (const auto& failure : progress.failures) out.insert(failure.reason);
        return out;
    }
    // The reasons the open list shows.
    std::set<std::string> listed() const {
        std::set<std::string> out;
        for (const QLabel* label : view->failureList()->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("読めません"))) out.insert(label->text().toStdString());
        return out;
    }
    std::string file(std::size_t index) {
        return std::filesystem::path(rig.store.core().project()->assets.at(index).currentRelativePath).filename().string();
    }

    StoreRig rig;
    std::unique_ptr<ui::ComparisonPreparationStatusView> view;
};

// The advances of the ten digits in `font`: one value when they are all of one width.
std::set<qreal> digitAdvances(const QFont& font) {
    const QFontMetricsF metrics(font);
    std::set<qreal> advances;
    for (const QChar digit : QStringLiteral("0123456789")) advances.insert(metrics.horizontalAdvance(digit));
    return advances;
}

// The panel's shown controls of its row, in their order.
std::vector<QWidget*> rowControls(ui::ComparisonPreparationStatusView& view) {
    std::vector<QWidget*> shown;
    for (const char* name : {"preparationStatus.failures", "preparationStatus.cancel", "preparationStatus.start",
                             "preparationStatus.cacheMenu"})
        if (auto* w = view.findChild<QWidget*>(name); w && !w->isHidden()) shown.push_back(w);
    return shown;
}

TEST_F(PreparationFailureList, TheRowOfControlsWrapsWholeAndTheStatusDigitsAreOfOneWidth) {
    std::optional<TempFolder> scratch;
    run({file(0), file(1)});
    // After a run with failures: the failures button, the re-check and the cache menu.
    ASSERT_EQ(rowControls(*view).size(), 3u);
    const auto* line = view->findChild<QLabel*>("preparationStatus.line");
    ASSERT_NE(line, nullptr);
    // What the user sees, whichever monospaced family the desktop has (Qt
    // calls some, such as Noto Sans Mono, not fixed pitch): every digit of
    // the status line's font takes one advance, so a count does not shift
    // its neighbours as it grows. Also in a panel made while the window's
    // font is one whose digits differ in width (Noto Serif CJK JP, of the
    // Japanese fonts the program needs), so that the line's own font is what
    // keeps them even.
    EXPECT_EQ(digitAdvances(line->font()).size(), 1u) << "the status line's digits are of one width";
    const QFont before = QApplication::font();
    const QFont proportional(QStringLiteral("Noto Serif CJK JP"));
    ASSERT_GT(digitAdvances(proportional).size(), 1u) << "the stand-in font's digits differ in width";
    QApplication::setFont(proportional);
    ui::ComparisonPreparationStatusView underProportional(rig.store.core(), rig.store.images());
    QApplication::setFont(before);
    const auto* proportionalLine = underProportional.findChild<QLabel*>("preparationStatus.line");
    ASSERT_NE(proportionalLine, nullptr);
    EXPECT_EQ(digitAdvances(proportionalLine->font()).size(), 1u)
        << "the status line's digits are of one width under a window font whose digits are not";
    EXPECT_TRUE(line->wordWrap());

    struct Case {
        const char* name;
        int width;
        bool oneRow;
    };
    for (const Case& c : {Case{"wide", 640, true}, Case{"narrow", 170, false}}) {
        SCOPED_TRACE(c.name);
        view->setFixedWidth(c.width);
        view->resize(c.width, view->heightForWidth(c.width));
        QCoreApplication::processEvents();
        const std::vector<QWidget*> controls = rowControls(*view);
        std::set<int> tops;
        for (QWidget* w : controls) {
            tops.insert(w->y());
            EXPECT_GE(w->x(), 0) << w->objectName().toStdString();
            EXPECT_LE(w->geometry().right(), view->width() - 1)
                << w->objectName().toStdString() << " stands whole inside the panel";
        }
        EXPECT_EQ(tops.size() == 1, c.oneRow) << tops.size() << " rows";
        // No two controls overlap, and the panel holds every row.
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()));
        for (QWidget* w : controls) EXPECT_LE(w->geometry().bottom(), view->height() - 1);
        saveScreenshot(view->grab().toImage(), std::string("preparation-status-") + c.name, scratch);
    }
}

TEST_F(PreparationFailureList, FollowsTheFailuresFoundAfterItOpened) {
    std::set<std::string> all;
    for (std::size_t i = 0; i < rig.store.core().project()->assets.size(); ++i) all.insert(file(i));
    run({file(0)});
    ASSERT_EQ(names().size(), 1u);
    view->showFailures();
    ASSERT_NE(view->failureList(), nullptr);
    EXPECT_EQ(listed(), names());

    run(all);
    ASSERT_GT(names().size(), 1u);
    EXPECT_EQ(listed(), names()) << "the list shows only the failures of the moment it opened";
}

TEST_F(PreparationFailureList, AListTheUserClosedIsForgotten) {
    run({file(0)});
    view->showFailures();
    ASSERT_NE(view->failureList(), nullptr);
    view->failureList()->close();  // deletes itself
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->showingFailures());
    run({});  // no failure left: the panel would close a list that is gone
    EXPECT_EQ(view->failureList(), nullptr);
}

}  // namespace
}  // namespace selvarin::testing
