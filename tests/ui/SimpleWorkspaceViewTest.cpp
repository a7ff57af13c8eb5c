// The simple interface's widgets, offscreen over a real store: they are
// clicked and driven, the store is checked, and the screen is saved in the
// states a person should look at (no project, mid-review with the save
// health panel open, everything decided, a failing save) to
// $SELVARIN_SCREENSHOT_DIR or a folder of the test's own.
#include "ui/SimpleWorkspaceView.h"

#include "store/SaveStatus.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "ui/FriendlySaveStatusView.h"
#include "ui/FriendlySidebarView.h"
#include "ui/ResettableSlider.h"
#include "ui/ReviewFilterChipsView.h"
#include "ui/SaveHealthPanelView.h"
#include "ui/SimpleSelectionBar.h"
#include "ui/SimpleWorkspaceHeader.h"
#include "ui/ThemePalette.h"
#include "workspace/SimpleWorkspaceHeaderModel.h"
#include "workspace/SaveHealthPanelModel.h"
#include "workspace/SimpleSelectionBarModel.h"
#include "workspace/SimpleWorkspaceRig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace selvarin {
namespace {

// Picks where screenshots go. A directory named by the environment is created if needed and
// returned; otherwise a TempFolder is built inside `scratch`. The caller owns that optional, so
// the TempFolder object outlives this call and the returned path can still be written to.
fs::path screenshotFolder(std::optional<testing::TempFolder>& scratch) {
    // A variable that is set but empty counts as unset; without the second check an empty path
    // would go to create_directories.
    if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        fs::create_directories(dir);
        return dir;
    }
    return scratch.emplace().path();
}

class SimpleWorkspaceScreen : public testing::QtTest {
protected:
    // The base SetUp runs first, then one default ThemeColors feeds the current theme, the palette
    // and the style sheet. Keep the three together: widgets that read the theme directly and
    // widgets styled by Qt then agree, and each test starts from the same look.
    void SetUp() override {
        QtTest::SetUp();
        ui::ThemeColors colors;
        ui::setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
    }

    // The screen over `context`, shown at the window's minimum size.
    std::unique_ptr<ui::SimpleWorkspaceView> show(SimpleWorkspaceContext& context) {
        // The view has no parent, so the unique_ptr is its sole owner and it is a top-level
        // window. The tests declare their rig before the view, so the view is destroyed first,
        // while the context it was built on still exists.
        auto view = std::make_unique<ui::SimpleWorkspaceView>(context, nullptr);
        view->resize(1100, 740);
        view->show();
        pump();
        return view;
    }
    // Alternates between the hand-driven loop and Qt's event queue, because work finished on one
    // side can post work to the other. Four rounds is a fixed limit, not a wait for a condition,
    // so a longer chain of hand-overs may be unfinished on return. Without a loop only Qt events
    // are processed, and tasks queued on a rig's loop stay there.
    void pump(platform::ManualMainLoop* loop = nullptr) {
        for (int i = 0; i < 4; ++i) {
            if (loop) loop->runUntilIdle();
            QApplication::processEvents();
        }
    }
    // The assertions here end only this helper: a picture that can't be grabbed or written marks
    // the test as failed, but the test goes on with its next line.
    void screenshot(QWidget& widget, const std::string& name) {
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const fs::path file = screenshotFolder(scratch_) / (name + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        std::cout << "screenshot: " << file << "\n";
    }
    // Looks through all descendants of `root` for a widget with both this type and this object
    // name. A miss is recorded with EXPECT, since ASSERT can't be used in a function that returns
    // a value, and null comes back, so a caller that must stop there needs its own check.
    template <class T>
    T* child(QWidget& root, const char* name) {
        T* found = root.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Runs the action `id` of `menu` as a user choosing it.
    void choose(QMenu& menu, const char* id) {
        // Sends the signal a menu gives before it opens, so that slots which fill or refresh its
        // actions have run before the lookup. The menu itself is never popped up, which keeps the
        // test from depending on a menu loop.
        Q_EMIT menu.aboutToShow();
        QAction* action = menu.findChild<QAction*>(QString::fromUtf8(id));
        ASSERT_NE(action, nullptr) << id;
        // A user can't pick a disabled action. Stopping here names the action at fault, instead of
        // leaving a later check to fail because nothing happened.
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }

    // Holds the fallback folder as a member because screenshot() returns before the test is over.
    // GoogleTest builds a new fixture for each test, so the optional starts empty every time.
    std::optional<testing::TempFolder> scratch_;
};

TEST_F(SimpleWorkspaceScreen, withoutAProjectTheSidebarWelcomesAndTheBarWaits) {
    testing::SimpleWorkspaceRig r;
    auto view = show(r.context);
    auto* welcome = child<QLabel>(*view, "friendlySidebar.welcomeTitle");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->text(), QStringLiteral("写真選びを、心地よく。"));
    auto* project = child<QWidget>(*view, "friendlySidebar.project");
    // The widget is fetched as a plain QWidget, so its text is read through Qt's property system
    // rather than a typed getter.
    EXPECT_EQ(project->property("text").toString(), QStringLiteral("写真を開く"));
    EXPECT_FALSE(child<QPushButton>(*view, "workspace.reviewOverview")->isEnabled());
    auto* save = view->saveStatus()->saveIndicator();
    EXPECT_EQ(save->property("fullText").toString().toStdString(), r.rig.store.saveStatus());
    EXPECT_FALSE(child<QWidget>(*view, "friendlySaveStatus.preparation")->isVisible());
    screenshot(*view, "simple-empty");
}

TEST_F(SimpleWorkspaceScreen, aNewUserDecidesAPageWithTheBarAndSeesTheSaveHealth) {
    testing::SimpleWorkspaceRig r;
    r.openProject(12);
    auto view = show(r.context);
    pump(&r.rig.loop);
    // The header shows the comparison way; the number toggle belongs to the check.
    EXPECT_TRUE(child<QPushButton>(*view, "simpleHeader.compare")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*view, "workspace.inspectionNumberMeansKeep")->isVisible());
    auto* groups = view->sidebar()->groupList();
    ASSERT_EQ(groups->count(), 3);
    EXPECT_TRUE(groups->item(0)->isSelected()) << "the current group is the selection";

    // Keep with the bar's button, then reject the next photo with the key's command.
    auto* keep = child<QPushButton>(*view, "simpleSelectionBar.keep");
    EXPECT_EQ(keep->property("keyHint").toString(), QStringLiteral("P"));
    (keep)->click();
    // The click only starts the decision; the rig's loop has to run before the counts, the undo
    // button and the sidebar are compared.
    pump(&r.rig.loop);
    EXPECT_GE(r.rig.store.reviewCounts().kept, 1);
    EXPECT_TRUE(child<QPushButton>(*view, "simpleSelectionBar.undo")->isEnabled());
    auto* kept = child<QPushButton>(*view, "friendlySidebar.kept");
    // The expected label is built from the catalog's own count, so one adopted photo must read "採用
    // 1". This ties the sidebar to the store without fixing how many photos the keep covers.
    EXPECT_EQ(kept->text().toStdString(), "採用 " + std::to_string(r.rig.store.reviewCatalog()->global.adopted));
    // The "操作" menu holds the photo.
    choose(*view->selectionBar()->operationsMenu(), "bar.hold");
    pump(&r.rig.loop);

    // The save indicator opens the panel; its texts are the store's.
    (view->saveStatus()->saveIndicator())->click();
    pump(&r.rig.loop);
    // Open or closed is recorded in the store's workspace state, and the panel follows it. Both
    // are checked on opening and again on closing, so neither can change without the other.
    EXPECT_TRUE(r.rig.store.workspace().showingSaveHealth);
    ui::SaveHealthPanelView* panel = view->saveStatus()->panel();
    ASSERT_TRUE(panel->isVisible());
    auto* status = child<QLabel>(*panel, "saveHealth.status");
    EXPECT_EQ(status->text().toStdString(), std::string(saveStatusText(r.rig.store.save().projectSaveStatus)));
    screenshot(*view, "simple-mid-review");
    (child<QPushButton>(*panel, "saveHealth.close"))->click();
    pump(&r.rig.loop);
    EXPECT_FALSE(r.rig.store.workspace().showingSaveHealth);
    EXPECT_FALSE(panel->isVisible());

    // The guide opens from the header and its list button opens the unreviewed overview.
    (child<QPushButton>(*view, "workspace.reviewGuide"))->click();
    pump(&r.rig.loop);
    EXPECT_TRUE(r.rig.store.workspace().showingReviewGuide);
    // The search starts at the window so that it doesn't depend on which widget is the guide's
    // parent. Here the view is top-level, so window() is the view itself.
    auto* list = view->window()->findChild<QPushButton*>("reviewGuide.unreviewedList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    screenshot(*view, "simple-review-guide");
    (list)->click();
    pump(&r.rig.loop);
    // One click has three effects: the guide closes, the overview board opens, and its filter is
    // narrowed to unreviewed photos.
    EXPECT_FALSE(r.rig.store.workspace().showingReviewGuide);
    EXPECT_TRUE(r.rig.store.review().showingOverviewBoard);
    EXPECT_EQ(r.rig.store.browse().overviewBrowse.metadata.review, BrowseReview::unreviewed);
}

TEST_F(SimpleWorkspaceScreen, whenEverythingIsDecidedTheResumeButtonOpensTheFinishedList) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    r.decideAll(8, ReviewState::keep);
    // Two rejects replace two of the eight keeps, leaving 6 kept and 2 rejected. The ratio must
    // still read 8 / 8, which shows that it counts decided photos and not kept ones.
    r.decide({{1, ReviewState::reject}, {5, ReviewState::reject}});
    auto view = show(r.context);
    pump(&r.rig.loop);
    auto* resume = child<QPushButton>(*view, "sidebar.continueRemainingReview");
    EXPECT_EQ(resume->text(), QStringLiteral("一覧で仕上がりを確認"));
    EXPECT_EQ(child<QLabel>(*view, "friendlySidebar.ratio")->text(), QStringLiteral("8 / 8"));
    screenshot(*view, "simple-all-done");
    (resume)->click();
    pump(&r.rig.loop);
    EXPECT_TRUE(r.rig.store.review().showingOverviewBoard);
    // Nothing is left to review, so the list opens unfiltered; the unreviewed filter would leave
    // it empty.
    EXPECT_EQ(r.rig.store.browse().overviewBrowse.metadata.review, BrowseReview::all);
    EXPECT_EQ(r.activity(), SimpleWorkspaceContext::kAllDecided);
}

TEST_F(SimpleWorkspaceScreen, theToolsMenuSwitchesToTheDetailedInterface) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    // Sets the simple interface explicitly, so the false checked below can only come from the menu
    // action and not from the starting state.
    r.session.setSimpleInterface(true);
    auto view = show(r.context);
    choose(*view->header()->toolsMenu(), "tools.detailed");
    EXPECT_FALSE(r.session.state().simpleInterface);
    // The switch has to reach the stored defaults as well as the session's state, or the choice
    // would not outlast the session.
    EXPECT_EQ(r.rig.persistence.defaults->boolValue("Selvarin.simpleInterface"), false);
}

TEST_F(SimpleWorkspaceScreen, theGroupListSelectsThroughTheStoreAndRestartsFromItsMenu) {
    testing::SimpleWorkspaceRig r;
    r.openProject(12);
    auto view = show(r.context);
    pump(&r.rig.loop);
    auto* groups = view->sidebar()->groupList();
    ASSERT_EQ(groups->count(), 3);
    // setSelected adds this row and leaves the first one selected, so the store should receive two
    // group IDs, not one.
    groups->item(1)->setSelected(true);  // the user adds a row
    pump(&r.rig.loop);
    EXPECT_EQ(r.rig.store.review().sidebarSelectedGroupIDs.size(), 2u);
    r.rig.store.keyboardReview(ReviewState::keep);
    pump(&r.rig.loop);
    // Taken after the keep, so the keep's own history entry is already counted and the restart has
    // to account for exactly one more.
    const auto before = r.history().undoHistory.size();
    auto menu = view->sidebar()->rowMenu(0);
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("friendlySidebar.restart")->trigger();
    pump(&r.rig.loop);
    EXPECT_EQ(r.history().undoHistory.size(), before + 1);
    // The restart clears the keep and also adds a history entry, so it is a new undoable step and
    // not an undo of the earlier one.
    EXPECT_EQ(r.rig.store.reviewCounts().kept, 0);
}

// A store whose record files go through a file system that starts failing.
class FailingSaveRig {
public:
    // The order of these members matters. The store's initializer calls environment(), which reads
    // `rig` and `files`; the session needs the store, and the context needs both. Destruction runs
    // in reverse, so the file system outlives the store that was given its address.
    testing::StoreRig rig;
    testing::FaultInjectingFileSystem files{platform::realFileSystem()};
    AppStore store{environment()};
    ShellSession session{store, rig.persistence.defaults.get(), rig.loop};
    SimpleWorkspaceContext context{store, session, {}};

    AppStore::Environment environment() {
        AppStore::Environment made = rig.environment();
        // Only the file system is swapped; everything else in the environment stays as the rig
        // made it. The pointer is to this object's own member and passes no ownership.
        made.persistence.files = &files;
        return made;
    }
    void open(int photos) {
        const ProjectRecord project = rig.makeProject("雨の撮影", photos);
        // Opens the project directly, without choosing or scanning a folder. The extension and V12
        // records are both bootstrapped from the same project, so all three describe the same
        // photos.
        store.finishOpen(project, ProjectExtensionRecord::bootstrap(project), ProjectV12Record::bootstrap(project),
                         std::nullopt, std::nullopt, false, store.opening().scanRequest, nullptr);
        // Lets the work queued by opening finish while writes still succeed, so that a refusal set
        // later hits the test's own save.
        rig.loop.runUntilIdle();
    }
};

TEST_F(SimpleWorkspaceScreen, aFailingSaveTurnsTheStatusRedAndThePanelExplainsIt) {
    FailingSaveRig f;
    f.open(8);
    auto view = show(f.context);
    pump(&f.rig.loop);
    // The disk fills: every write of a record fails from now on.
    f.files.refuseEvery(testing::FileCall::write, ENOSPC);
    (child<QPushButton>(*view, "simpleSelectionBar.keep"))->click();
    pump(&f.rig.loop);
    const std::string line = f.store.saveStatus();
    const SaveHealth health = classifySaveHealth(line);
    ASSERT_TRUE(isAlarm(health)) << line;
    // A keep whose save fails must not be counted: the count stays at 0 instead of showing a
    // decision that was not recorded.
    EXPECT_EQ(f.store.reviewCounts().kept, 0) << "nothing changed";
    auto* save = view->saveStatus()->saveIndicator();
    EXPECT_EQ(save->property("fullText").toString().toStdString(), line);
    EXPECT_EQ(save->property("symbol").toString(), QStringLiteral("exclamationmark.circle"));
    (save)->click();
    pump(&f.rig.loop);
    auto* explanation = child<QLabel>(*view->saveStatus()->panel(), "saveHealth.explanation");
    // The expected text comes from the health classified from the status line, so the panel must
    // explain the same state that the indicator shows.
    EXPECT_EQ(explanation->text().toStdString(), saveHealthExplanation(health));
    screenshot(*view, "simple-save-failing");
}

TEST_F(SimpleWorkspaceScreen, theReviewChipsCountAndChooseTheFilter) {
    testing::SimpleWorkspaceRig r;
    r.openProject(10);
    // Three keeps, two rejects and one hold decide 6 of the 10 photos, which leaves the 4 that the
    // unreviewed chip must show.
    r.decide({{0, ReviewState::keep}, {1, ReviewState::keep}, {2, ReviewState::keep}, {3, ReviewState::reject},
              {4, ReviewState::reject}, {5, ReviewState::hold}});
    BrowseReview chosen = BrowseReview::all;
    // The chips read the photos and the current filter through callbacks and report a choice
    // through the third. The lambdas capture `chosen` by reference, so it must be declared before
    // the chips and outlive them.
    ui::ReviewFilterChipsView chips([&] { return r.project().assets; }, [&] { return chosen; },
                                    [&](BrowseReview review) { chosen = review; });
    chips.show();
    pump();
    EXPECT_EQ(child<QPushButton>(chips, "overview.review.all")->text(), QStringLiteral("すべて 10"));
    EXPECT_EQ(child<QPushButton>(chips, "overview.review.unreviewed")->text(), QStringLiteral("未確認 4"));
    EXPECT_EQ(child<QPushButton>(chips, "overview.review.hold")->text(), QStringLiteral("保留 1"));
    (child<QPushButton>(chips, "overview.review.keep"))->click();
    EXPECT_EQ(chosen, BrowseReview::keep);
    EXPECT_TRUE(child<QPushButton>(chips, "overview.review.keep")->isChecked());
    EXPECT_FALSE(child<QPushButton>(chips, "overview.review.all")->isChecked());
    screenshot(chips, "simple-review-chips");
}

TEST_F(SimpleWorkspaceScreen, theSliderResetsOnADoubleClickWithOneBeginAndEnd) {
    ui::ResettableSlider slider;
    double bound = 0.8;
    std::vector<bool> edits;
    // The first callback receives new values, the second true when an edit begins and false when
    // it ends. `edits` therefore records the order of begins and ends.
    auto binding = [&] {
        return ResettableSliderBinding{[&](double v) { bound = v; }, [&](bool on) { edits.push_back(on); }};
    };
    slider.resize(300, 30);
    slider.update(-2.0, 2.0, 0.0, bound, binding());
    slider.show();
    pump();
    EXPECT_NEAR(slider.doubleValue(), 0.8, 0.005);
    // A double-click as the platform delivers it: press, release, double-click, release.
    const QPointF at(20, 15);
    const QPointF global = slider.mapToGlobal(at.toPoint());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Qt's `buttons` argument is the state after the event, so a release reports no button
        // held while a press or double-click reports the left one.
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    }
    pump();
    // The reset must deliver the default 0.0 itself, hence a much tighter tolerance than for the
    // value read back from the slider above.
    EXPECT_NEAR(bound, 0.0, 1e-9);
    // Two entries are the least one edit can leave. The first press may add a pair of its own, so
    // true, false, true, false passes too.
    ASSERT_GE(edits.size(), 2u);
    // Begins and ends alternate, starting with a begin and ending with an end.
    for (std::size_t i = 0; i < edits.size(); ++i) EXPECT_EQ(edits[i], i % 2 == 0) << i;
    // Alternation alone would accept true, false, true, an edit left open; this check rules that
    // out.
    EXPECT_FALSE(edits.back());
    // A key step is one edit.
    edits.clear();
    slider.setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&slider, &press);
    // The comparison is exact: one key press must give a single begin and end, with no pair left
    // over from the double-click, since `edits` was cleared.
    EXPECT_EQ(edits, (std::vector<bool>{true, false}));
    EXPECT_GT(bound, 0.0);
}

}  // namespace
}  // namespace selvarin
