// The comparison preview preparation's failure list, open while runs go on:
// it lists the failures found after it opened, and a list the user closed
// leaves nothing behind for the panel to touch.
#include "ui/ComparisonPreparationStatusView.h"

#include "store/StoreTestRig.h"
#include "support/QtTestApplication.h"

#include <QLabel>

#include <gtest/gtest.h>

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
