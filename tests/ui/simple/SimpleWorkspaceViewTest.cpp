// The simple interface's widgets, offscreen over a real store: they are
// clicked and driven, the store is checked, and the screen is saved in the
// states a person should look at (no project, mid-review with the save
// health panel open, everything decided, a failing save) to
// $SELVARIN_SCREENSHOT_DIR or a folder of the test's own.
#include "ui/simple/SimpleWorkspaceView.h"

#include "platform/PreferenceStore.h"
#include "store/core/SaveStatus.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "ui/settings/CullingShortcutEditor.h"
#include "ui/settings/CullingShortcutEditorSection.h"
#include "ui/simple/DecisionModePicker.h"
#include "ui/simple/FriendlySaveStatusView.h"
#include "ui/simple/FriendlySidebarView.h"
#include "ui/widgets/ResettableSlider.h"
#include "ui/simple/ReviewFilterChipsView.h"
#include "ui/sheets/SaveHealthPanelView.h"
#include "ui/widgets/SimplePopover.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/simple/SimpleSelectionBar.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/comparison/WorkspaceAdjustmentPanel.h"
#include "workspace/simple/SimpleWorkspaceHeaderModel.h"
#include "workspace/sheets/SaveHealthPanelModel.h"
#include "workspace/simple/SimpleSelectionBarModel.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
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
#include <ostream>

namespace fs = std::filesystem;

namespace selvarin {
namespace {

// The environment variable wins when it is set and not empty, and its folder is made if it does
// not exist. Otherwise a new temporary folder is built inside the caller's optional. emplace
// destroys a folder already held there, so without the variable each call answers with a new one,
// and the path is only meant to be used while the optional holds it.
fs::path screenshotFolder(std::optional<testing::TempFolder>& scratch) {
    if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        fs::create_directories(dir);
        return dir;
    }
    return scratch.emplace().path();
}

// Tests declare their rig before the view or widget built over it. Locals are destroyed in reverse
// order, so the widgets go first and never outlive the store, slices and context they were given.
// Keep that order in a new test.
class SimpleWorkspaceScreen : public testing::QtTest {
protected:
    // The colours go to three places, the current theme, the palette and the style sheet, and must
    // be there before a test builds its widgets. Since this runs before each test, the dark theme
    // that the brightness test leaves behind does not reach the next one.
    void SetUp() override {
        QtTest::SetUp();
        ui::ThemeColors colors;
        ui::setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
    }

    // The screen over `slices` and `context`, shown at the window's minimum size.
    std::unique_ptr<ui::SimpleWorkspaceView> show(const WorkspaceSlices& slices, SimpleWorkspaceContext& context) {
        auto view =
            std::make_unique<ui::SimpleWorkspaceView>(ui::SimpleWorkspaceViewSlices::of(slices), context, nullptr);
        view->resize(1100, 740);
        view->show();
        // No main loop is passed, so only Qt's own events run here. A test whose store has work
        // waiting on the rig's manual loop calls pump again with that loop before it looks at the
        // view.
        pump();
        return view;
    }
    // Store work and Qt events can each give rise to the other: a task on the loop may post an
    // event, and an event handler may queue a task. Both are therefore run in turn, four rounds
    // long. The number is fixed, so this does not wait for work on other threads.
    void pump(platform::ManualMainLoop* loop = nullptr) {
        for (int i = 0; i < 4; ++i) {
            if (loop) loop->runUntilIdle();
            QApplication::processEvents();
        }
    }
    // Pending layout and paint events are handled first, so that the picture shows the latest
    // state. A failed ASSERT in here returns from this helper only: the test is marked as failed
    // but goes on with its next line.
    void screenshot(QWidget& widget, const std::string& name) {
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const fs::path file = screenshotFolder(scratch_) / (name + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        std::cout << "screenshot: " << file << "\n";
    }
    // Searches the whole tree below the root for a widget of type T with this object name. A miss
    // is recorded with EXPECT, because ASSERT needs a function that returns void, and null is
    // handed back. A caller that goes on to use the pointer for long should assert it first.
    template <class T>
    T* child(QWidget& root, const char* name) {
        T* found = root.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Runs the action `id` of `menu` as a user choosing it.
    void choose(QMenu& menu, const char* id) {
        // Qt sends this signal just before a menu appears. Sending it by hand lets the menu do
        // whatever it does at that moment without a popup being opened, so the action is looked up
        // and its enabled state read only afterwards.
        Q_EMIT menu.aboutToShow();
        QAction* action = menu.findChild<QAction*>(QString::fromUtf8(id));
        ASSERT_NE(action, nullptr) << id;
        // Triggering a disabled QAction does nothing and reports nothing. The check turns that
        // silence into a failure that names the action.
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }

    // Empty until a screenshot is saved without the environment variable. It is a member so that
    // the folder still exists when the image is written, after screenshotFolder has returned.
    std::optional<testing::TempFolder> scratch_;
};

TEST_F(SimpleWorkspaceScreen, withoutAProjectTheSidebarWelcomesAndTheBarWaits) {
    testing::SimpleWorkspaceRig r;
    auto view = show(r.slices, r.context);
    auto* welcome = child<QLabel>(*view, "friendlySidebar.welcomeTitle");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->text(), QStringLiteral("写真選びを、心地よく。"));
    auto* project = child<QWidget>(*view, "friendlySidebar.project");
    EXPECT_EQ(project->property("text").toString(), QStringLiteral("写真を開く"));
    EXPECT_FALSE(child<QPushButton>(*view, "workspace.reviewOverview")->isEnabled());
    auto* save = view->saveStatus()->saveIndicator();
    // Compared with the store's own line and not with a fixed text, so the test checks that the
    // indicator follows the store whatever the wording is.
    EXPECT_EQ(save->property("fullText").toString().toStdString(), r.rig.store.core().saveStatus());
    EXPECT_FALSE(child<QWidget>(*view, "friendlySaveStatus.preparation")->isVisible());
    screenshot(*view, "simple-empty");
}

TEST_F(SimpleWorkspaceScreen, aNewUserDecidesAPageWithTheBarAndSeesTheSaveHealth) {
    testing::SimpleWorkspaceRig r;
    r.openProject(12);
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    // The header shows the comparison way; the number toggle belongs to the check.
    EXPECT_TRUE(child<QPushButton>(*view, "simpleHeader.compare")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*view, "workspace.inspectionNumberMeansKeep")->isVisible());
    auto* groups = view->sidebar()->groupList();
    // Twelve photos make three groups in this rig, so the list has three rows. It is an ASSERT
    // because the next line reads row 0.
    ASSERT_EQ(groups->count(), 3);
    EXPECT_TRUE(groups->item(0)->isSelected()) << "the current group is the selection";

    // Keep with the bar's button, then reject the next photo with the key's command.
    auto* keep = child<QPushButton>(*view, "simpleSelectionBar.keep");
    EXPECT_EQ(keep->property("keyHint").toString(), QStringLiteral("P"));
    (keep)->click();
    // The click changes the store, and the view hears of it through the rig's loop. Without this
    // pump the counts and the undo button below could still be in their earlier state.
    pump(&r.rig.loop);
    EXPECT_GE(r.rig.store.navigation().reviewCounts().kept, 1);
    EXPECT_TRUE(child<QPushButton>(*view, "simpleSelectionBar.undo")->isEnabled());
    auto* kept = child<QPushButton>(*view, "friendlySidebar.kept");
    // The expected number is read from the store's catalogue, so the label is held to the same
    // count the store has and the test does not depend on how many photos the steps before it
    // kept.
    EXPECT_EQ(kept->text().toStdString(), "採用 " + std::to_string(r.rig.store.core().reviewCatalog()->global.adopted));
    // The "操作" menu holds the photo.
    choose(*view->selectionBar()->operationsMenu(), "bar.hold");
    pump(&r.rig.loop);

    // The save indicator opens the panel; its texts are the store's.
    (view->saveStatus()->saveIndicator())->click();
    pump(&r.rig.loop);
    // Whether the panel is open is state of the store, and the widget follows it. Both are checked
    // here and again after the close button, so a panel that hides itself without telling the
    // store would fail.
    EXPECT_TRUE(r.rig.store.commands().state().showingSaveHealth);
    ui::SaveHealthPanelView* panel = view->saveStatus()->panel();
    ASSERT_TRUE(panel->isVisible());
    auto* status = child<QLabel>(*panel, "saveHealth.status");
    EXPECT_EQ(status->text().toStdString(), std::string(saveStatusText(r.rig.store.core().save().projectSaveStatus)));
    screenshot(*view, "simple-mid-review");
    (child<QPushButton>(*panel, "saveHealth.close"))->click();
    pump(&r.rig.loop);
    EXPECT_FALSE(r.rig.store.commands().state().showingSaveHealth);
    EXPECT_FALSE(panel->isVisible());

    // The guide opens from the header and its list button opens the unreviewed overview.
    (child<QPushButton>(*view, "workspace.reviewGuide"))->click();
    pump(&r.rig.loop);
    EXPECT_TRUE(r.rig.store.commands().state().showingReviewGuide);
    // Looked up from the window and not from the view, so the button is found wherever in that
    // window the guide is placed. It is asserted by hand because the child helper only records a
    // miss.
    auto* list = view->window()->findChild<QPushButton*>("reviewGuide.unreviewedList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    screenshot(*view, "simple-review-guide");
    (list)->click();
    pump(&r.rig.loop);
    EXPECT_FALSE(r.rig.store.commands().state().showingReviewGuide);
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    // One click has three effects to check: the guide closes, the overview board opens, and the
    // board's filter is set to the unreviewed photos. The resume button in the next test opens the
    // same board with the filter on all.
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, BrowseReview::unreviewed);
}

TEST_F(SimpleWorkspaceScreen, whenEverythingIsDecidedTheResumeButtonOpensTheFinishedList) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    r.decideAll(8, ReviewState::keep);
    // Photos 1 and 5 were kept by the line above and are now rejected, so the finished project
    // holds both kinds of decision. A rejected shot counts as decided too, which is why the ratio
    // below still reads 8 of 8.
    r.decide({{1, ReviewState::reject}, {5, ReviewState::reject}});
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    auto* resume = child<QPushButton>(*view, "sidebar.continueRemainingReview");
    EXPECT_EQ(resume->text(), QStringLiteral("一覧で仕上がりを確認"));
    EXPECT_EQ(child<QLabel>(*view, "friendlySidebar.ratio")->text(), QStringLiteral("8 / 8 ショット"));
    screenshot(*view, "simple-all-done");
    (resume)->click();
    pump(&r.rig.loop);
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, BrowseReview::all);
    EXPECT_EQ(r.activity(), SimpleWorkspaceContext::kAllDecided);
}

TEST_F(SimpleWorkspaceScreen, theToolsMenuSwitchesToTheDetailedInterface) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    // Turned on first so that the false read at the end can only come from the menu's action, not
    // from the state the session started in.
    r.session.setSimpleInterface(true);
    auto view = show(r.slices, r.context);
    choose(*view->header()->toolsMenu(), "tools.detailed");
    EXPECT_FALSE(r.session.state().simpleInterface);
    // The session's state and the saved preference are separate, and both must change. With the
    // state alone the choice would not be in the preferences for a later start to read.
    EXPECT_EQ(r.rig.persistence.defaults->boolValue("Selvarin.simpleInterface"), false);
}

TEST_F(SimpleWorkspaceScreen, theGroupListSelectsThroughTheStoreAndRestartsFromItsMenu) {
    testing::SimpleWorkspaceRig r;
    r.openProject(12);
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    auto* groups = view->sidebar()->groupList();
    ASSERT_EQ(groups->count(), 3);
    // Row 0, the current group, is selected already, and this adds row 1 to it. The store must
    // then list two selected groups, which shows that a change made in the widget travels back to
    // the store.
    groups->item(1)->setSelected(true);  // the user adds a row
    pump(&r.rig.loop);
    EXPECT_EQ(r.rig.store.navigation().state().sidebarSelectedGroupIDs.size(), 2u);
    r.rig.store.decisions().keyboardReview(ReviewState::keep);
    pump(&r.rig.loop);
    // Taken after the keep, so that only the restart is measured. The history must grow by exactly
    // one, meaning that the restart is a single undo step, and no photo may count as kept
    // afterwards.
    const auto before = r.history().undoHistory.size();
    auto menu = view->sidebar()->rowMenu(0);
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("friendlySidebar.restart")->trigger();
    pump(&r.rig.loop);
    EXPECT_EQ(r.history().undoHistory.size(), before + 1);
    EXPECT_EQ(r.rig.store.navigation().reviewCounts().kept, 0);
}

// The decision buttons of the bar and the sidebar's export button wear the
// friendly style in both brightness modes: keep and export on the accent
// with no visible outline, reject and next on the panel inside a border, the
// reject title in the palette's reject colour; each padded around its title.
TEST_F(SimpleWorkspaceScreen, theDecisionAndExportButtonsWearTheFriendlyStyleInBothBrightnessModes) {
    // The theme is put in place before the rig and the view are made, and both live inside the
    // loop's body. Each pass therefore builds its buttons under its own brightness and destroys
    // them before the next pass changes the colours.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ui::ThemeColors colors{SelvarinTheme::apricot, dark};
        ui::setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
        testing::SimpleWorkspaceRig r;
        r.openProject(12);
        auto view = show(r.slices, r.context);
        pump(&r.rig.loop);

        using R = SelvarinColorRole;
        // The object name of a button and the colour roles expected on it. Where face and edge are
        // the same role, the outline cannot be told from the button itself, which is how keep and
        // export are described.
        struct Look {
            const char* button;
            R face;
            R edge;
            R title;
        };
        for (const Look look : {Look{"simpleSelectionBar.keep", R::accent, R::accent, R::onAccent},
                                Look{"friendlySidebar.export", R::accent, R::accent, R::onAccent},
                                Look{"simpleSelectionBar.reject", R::panel, R::border, R::reject},
                                Look{"simpleSelectionBar.next", R::panel, R::border, R::text}}) {
            SCOPED_TRACE(look.button);
            auto* button = child<QPushButton>(*view, look.button);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            ASSERT_TRUE(button->isEnabled());
            // The checks below read single pixels of this image. Their coordinates match the
            // widget's own points only when the device pixel ratio is 1; on a scaled screen x = 8
            // would lie nearer to the edge than the padding suggests.
            const QImage drawn = button->grab().toImage();
            // A point of the face inside the 16-point padding, clear of the rounded corners.
            EXPECT_EQ(drawn.pixelColor(8, drawn.height() / 2), colors(look.face));
            // Column 0 at half height is the border on the left side, far from the rounded
            // corners, where the pixel would show what lies behind the button.
            EXPECT_EQ(drawn.pixelColor(0, drawn.height() / 2), colors(look.edge));
            EXPECT_EQ(button->palette().color(QPalette::ButtonText), colors(look.title));
            EXPECT_EQ(ui::friendlyForeground(*button), colors(look.title)) << "the symbol takes the title's colour";
            EXPECT_GE(drawn.height(), 20 + 13) << "padded 10 above and below a 13-pixel title";
        }
        screenshot(*view, dark ? "simple-friendly-buttons-dark" : "simple-friendly-buttons-light");
    }
}

// A store whose record files go through a file system that starts failing.
class FailingSaveRig {
public:
    // The order of these members matters, because they are built from top to bottom. The store's
    // initialiser calls environment(), which reads rig and files, so both must stand above it;
    // session, slices and context are each made from members above them. Destruction runs the
    // other way, so the store is gone before the file system it writes through.
    testing::StoreRig rig;
    testing::FaultInjectingFileSystem files{platform::realFileSystem()};
    AppStore store{environment()};
    ShellSession session{store.core(), store.commands(), store.keepCopyControls(), rig.persistence.defaults.get(),
                         rig.loop};
    WorkspaceSlices slices = WorkspaceSlices::of(store);
    SimpleWorkspaceContext context{SimpleWorkspaceContextSlices::of(slices), session, {}};

    // Everything is taken from the rig's own environment except the file system of the persistence
    // layer. Only a pointer to files is stored there, so files has to live as long as the store.
    // This runs while the object is still being built and may touch only rig and files.
    AppStore::Environment environment() {
        AppStore::Environment made = rig.environment();
        made.persistence.files = &files;
        return made;
    }
    void open(int photos) {
        const ProjectRecord project = rig.makeProject("雨の撮影", photos);
        // The extension and V12 records are both derived from the project record just made, so the
        // three describe the same photos.
        store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                   ProjectV12Record::bootstrap(project),
                         std::nullopt, std::nullopt, false, store.core().openRequest().scanRequest, nullptr);
        // Work queued by the opening is run here, while the files still behave normally. A test
        // that orders failures after open() returns therefore starts from a project that opened
        // properly.
        rig.loop.runUntilIdle();
    }
};

TEST_F(SimpleWorkspaceScreen, aFailingSaveTurnsTheStatusRedAndThePanelExplainsIt) {
    FailingSaveRig f;
    f.open(8);
    auto view = show(f.slices, f.context);
    pump(&f.rig.loop);
    // The disk fills: every write of a record fails from now on.
    f.files.refuseEvery(testing::FileCall::write, ENOSPC);
    (child<QPushButton>(*view, "simpleSelectionBar.keep"))->click();
    pump(&f.rig.loop);
    const std::string line = f.store.core().saveStatus();
    const SaveHealth health = classifySaveHealth(line);
    // An ASSERT, because the comparisons below take their expected texts from this line and its
    // class. If the save had gone through, the indicator would match an ordinary line just as well
    // and the test would prove nothing about failures.
    ASSERT_TRUE(isAlarm(health)) << line;
    // The decision is not counted as long as its record could not be written, so a failed save
    // leaves the count at zero and does not show a keep that exists only in memory.
    EXPECT_EQ(f.store.navigation().reviewCounts().kept, 0) << "nothing changed";
    auto* save = view->saveStatus()->saveIndicator();
    EXPECT_EQ(save->property("fullText").toString().toStdString(), line);
    EXPECT_EQ(save->property("symbol").toString(), QStringLiteral("exclamationmark.circle"));
    (save)->click();
    pump(&f.rig.loop);
    auto* explanation = child<QLabel>(*view->saveStatus()->panel(), "saveHealth.explanation");
    EXPECT_EQ(explanation->text().toStdString(), saveHealthExplanation(health));
    screenshot(*view, "simple-save-failing");
}

TEST_F(SimpleWorkspaceScreen, theReviewChipsCountAndChooseTheFilter) {
    testing::SimpleWorkspaceRig r;
    r.openProject(10);
    // Three kept, two rejected and one held make six decided photos, so of the ten 10 - 6 = 4 are
    // unreviewed. Keeping photo 6 later moves one across: 4 kept and 3 unreviewed.
    r.decide({{0, ReviewState::keep}, {1, ReviewState::keep}, {2, ReviewState::keep}, {3, ReviewState::reject},
              {4, ReviewState::reject}, {5, ReviewState::hold}});
    BrowseReview chosen = BrowseReview::all;
    // The chips get the photos, the current choice and the way to change it as three functions,
    // and the choice itself lives in the local variable above. The return type of the first is
    // spelled out because a lambda without it would return a copy of the whole vector.
    ui::ReviewFilterChipsView chips([&]() -> const std::vector<AssetRecord>& { return r.project().assets; },
                                    [&] { return chosen; },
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
    // Remembered as the look of a chosen chip. After the refresh below the unreviewed chip must
    // have exactly this style sheet and the keep chip must have lost it, so the test needs no
    // colours of its own.
    const QString keepLook = child<QPushButton>(chips, "overview.review.keep")->styleSheet();
    EXPECT_NE(keepLook, child<QPushButton>(chips, "overview.review.all")->styleSheet()) << "the chosen chip stands out";

    // A later refresh reads the decisions afresh and restyles the chips whose choice changed.
    r.decide({{6, ReviewState::keep}});
    // Changed directly, without a click, so the chips have not been told. Only the refresh() after
    // it makes them read the new choice and the new counts, whereas the click above updated the
    // checked chip by itself.
    chosen = BrowseReview::unreviewed;
    chips.refresh();
    EXPECT_EQ(child<QPushButton>(chips, "overview.review.unreviewed")->text(), QStringLiteral("未確認 3"));
    EXPECT_EQ(child<QPushButton>(chips, "overview.review.keep")->text(), QStringLiteral("採用 4"));
    EXPECT_TRUE(child<QPushButton>(chips, "overview.review.unreviewed")->isChecked());
    EXPECT_EQ(child<QPushButton>(chips, "overview.review.unreviewed")->styleSheet(), keepLook);
    EXPECT_NE(child<QPushButton>(chips, "overview.review.keep")->styleSheet(), keepLook);
    screenshot(chips, "simple-review-chips");
}

TEST_F(SimpleWorkspaceScreen, theSliderResetsOnADoubleClickWithOneBeginAndEnd) {
    ui::ResettableSlider slider;
    double bound = 0.8;
    std::vector<bool> edits;
    // The first function receives each new value; the second receives true when an edit begins and
    // false when it ends. Both write into the locals above, so the test can see the value as well
    // as the order of the calls.
    auto binding = [&] {
        return ResettableSliderBinding{[&](double v) { bound = v; }, [&](bool on) { edits.push_back(on); }};
    };
    slider.resize(300, 30);
    // The range is -2 to 2, and the third number, 0, is the value the slider returns to on a
    // reset. It starts at 0.8 so that the reset has something to change.
    slider.update(-2.0, 2.0, 0.0, bound, binding());
    slider.show();
    pump();
    EXPECT_NEAR(slider.doubleValue(), 0.8, 0.005);
    // A double-click as the platform delivers it: press, release, double-click, release.
    const QPointF at(20, 15);
    const QPointF global = slider.mapToGlobal(at.toPoint());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // For a release the set of buttons still held is empty, because Qt leaves the released
        // button out of it. The presses and the double-click carry the left button in both places.
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    }
    pump();
    EXPECT_NEAR(bound, 0.0, 1e-9);
    // The count is left open, since the first press may be an edit of its own. Both {true, false}
    // and {true, false, true, false} pass, while two begins in a row or an edit left open fail.
    ASSERT_GE(edits.size(), 2u);
    // Begins and ends alternate, starting with a begin and ending with an end.
    for (std::size_t i = 0; i < edits.size(); ++i) EXPECT_EQ(edits[i], i % 2 == 0) << i;
    EXPECT_FALSE(edits.back());
    // A key step is one edit.
    edits.clear();
    slider.setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&slider, &press);
    EXPECT_EQ(edits, (std::vector<bool>{true, false}));
    EXPECT_GT(bound, 0.0);
}

TEST_F(SimpleWorkspaceScreen, theDecisionModePickerSwitchesThroughTheStoreAndFallsBackWhenRefused) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    // Until start-up has put the last view back the picker is disabled.
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    EXPECT_FALSE(view->selectionBar()->decisionModePicker()->segments()->isEnabled());
    // The phase is set straight in the store through the test access, so the view is refreshed by
    // hand before the picker is looked at again.
    AppStoreTestAccess::setStartupRestorePhase(r.rig.store, StartupRestorePhase::idle);
    view->refresh();
    ui::DecisionModePicker* picker = view->selectionBar()->decisionModePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->objectName(), QStringLiteral("workspace.decisionMode"));
    EXPECT_EQ(picker->width(), 222);
    EXPECT_EQ(child<QLabel>(*picker, "workspace.decisionMode.caption")->text(), QStringLiteral("採用操作"));
    EXPECT_TRUE(child<QLabel>(*picker, "workspace.decisionMode.hintKey")->isVisible());
    EXPECT_EQ(child<QLabel>(*picker, "workspace.decisionMode.hintKey")->text(), QStringLiteral("Ctrl+Shift+B"));
    EXPECT_TRUE(picker->toolTip().startsWith(QStringLiteral("Ctrl+Shift+Bで切り替え。選んでEnterは")));
    ui::SimpleSegmentedControl* segments = picker->segments();
    EXPECT_EQ(segments->segment(0)->text(), QStringLiteral("番号で即決"));
    EXPECT_EQ(segments->segment(1)->text(), QStringLiteral("選んでEnter"));
    EXPECT_EQ(segments->chosen(), 0);
    screenshot(*view->selectionBar(), "simple-decision-mode-instant");

    segments->segment(1)->click();
    pump(&r.rig.loop);
    // The store's mode and the picker's segment are checked together, here and after the refused
    // click. A picker that only remembered the last click would pass here but fail there, where
    // the store keeps the explicit mode.
    EXPECT_TRUE(r.rig.store.core().view().viewExplicitBatchMode);
    EXPECT_EQ(segments->chosen(), 1);
    EXPECT_EQ(child<QPushButton>(*view, "simpleSelectionBar.next")->property("keyHint").toString(), QStringLiteral("↵"));
    // With a staged choice the store refuses to go back; the picker shows what the store holds.
    r.stage({0}, {});
    pump(&r.rig.loop);
    segments->segment(0)->click();
    pump(&r.rig.loop);
    EXPECT_TRUE(r.rig.store.core().view().viewExplicitBatchMode);
    EXPECT_EQ(segments->chosen(), 1);
    // The refusal is not silent: the activity line tells the user that undecided choices are
    // waiting and which keys save or cancel them.
    EXPECT_EQ(r.activity(), "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます");
    screenshot(*view->selectionBar(), "simple-decision-mode-explicit");

    // Key hints off: the caption alone.
    r.session.setShowsShortcutHints(false);
    pump(&r.rig.loop);
    EXPECT_FALSE(child<QLabel>(*picker, "workspace.decisionMode.hintKey")->isVisible());
    // The single-shot check has no picker.
    r.rig.store.staged().cancelExplicitDecisions();
    r.singleShot();
    pump(&r.rig.loop);
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(SimpleWorkspaceScreen, theCurrentGroupRowIsOnALightTintNotTheSelectionColour) {
    testing::SimpleWorkspaceRig r;
    r.openProject(12);
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    QListWidget* groups = view->sidebar()->groupList();
    ASSERT_TRUE(groups->item(0)->isSelected()) << "the current group is the selection";
    // The viewport is grabbed and not the list widget, because visualItemRect gives its rectangles
    // in the viewport's coordinates. With the list's frame in the picture every sample point would
    // be shifted.
    const QImage image = groups->viewport()->grab().toImage();
    const QRect current = groups->visualItemRect(groups->item(0));
    const QRect other = groups->visualItemRect(groups->item(1));
    // A point of the row's background right of its text.
    const QColor currentColour = image.pixelColor(current.right() - 4, current.center().y());
    const QColor otherColour = image.pixelColor(other.right() - 4, other.center().y());
    const ui::ThemeColors& colors = ui::currentTheme();
    const QColor accent = colors(SelvarinColorRole::accent);
    // The ground is read from row 1, which is neither current nor selected, so the blend is worked
    // out from what is really drawn under a row and not from a theme role that might not be the
    // one in use.
    const QColor ground = otherColour;
    // 12 % of the accent over the list's ground, within rounding.
    auto blend = [&](int a, int g) { return static_cast<int>(std::lround(0.12 * a + 0.88 * g)); };
    EXPECT_NEAR(currentColour.red(), blend(accent.red(), ground.red()), 3);
    EXPECT_NEAR(currentColour.green(), blend(accent.green(), ground.green()), 3);
    EXPECT_NEAR(currentColour.blue(), blend(accent.blue(), ground.blue()), 3);
    EXPECT_NE(currentColour, accent);
    EXPECT_EQ(groups->item(0)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("selected"));
    screenshot(*view->sidebar(), "simple-sidebar-current-tint");
}

TEST_F(SimpleWorkspaceScreen, thePhotoDisplayPopoverHoldsThePanelAndLeavesTheBarFree) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    auto* display = child<QPushButton>(*view, "simpleHeader.display");
    display->click();
    pump(&r.rig.loop);
    ui::WorkspaceAdjustmentPanel* panel = view->header()->displayPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(580, 500));
    EXPECT_EQ(panel->model().selected(), WorkspaceAdjustmentSection::loupe);
    EXPECT_TRUE(child<QScrollArea>(*panel, "photoDisplay.content.loupe")->isVisible());
    QWidget* popover = panel->parentWidget();
    // The popover, the bar and the button have different parents, so all three rectangles are
    // mapped into the view's coordinates before they are compared.
    const QRect popoverRect(popover->mapTo(view.get(), QPoint(0, 0)), popover->size());
    const QRect barRect(view->selectionBar()->mapTo(view.get(), QPoint(0, 0)), view->selectionBar()->size());
    const QRect anchorRect(display->mapTo(view.get(), QPoint(0, 0)), display->size());
    EXPECT_FALSE(popoverRect.intersects(barRect)) << "the bar's controls stay in reach";
    // QRect::bottom() is the last row of pixels inside the rectangle, so a top greater than it
    // means that the two do not share a single row.
    EXPECT_GT(popoverRect.top(), anchorRect.bottom()) << "hung under its button";

    // The magnification picker stores through the store.
    auto* magnification = child<ui::SimpleSegmentedControl>(*panel, "photoDisplay.magnification");
    ASSERT_EQ(magnification->count(), 6);
    EXPECT_EQ(magnification->segment(4)->text(), QStringLiteral("200%"));
    // Segment 4 is the one labelled 200%, and the store keeps the factor, not the label or the
    // index: 2.0.
    magnification->segment(4)->click();
    pump(&r.rig.loop);
    EXPECT_EQ(r.rig.store.core().displaySettings().magnification, 2.0);
    EXPECT_EQ(magnification->chosen(), 4);
    auto* loupe = child<QCheckBox>(*panel, "photoDisplay.loupeEnabled");
    loupe->click();
    pump(&r.rig.loop);
    EXPECT_FALSE(r.rig.store.core().displaySettings().loupeEnabled);
    EXPECT_FALSE(loupe->isChecked());
    screenshot(*view, "simple-photo-display-loupe");

    // The photograph section: the photo size slider resets on a double-click and stores 1.0.
    panel->sections()->segment(2)->click();
    pump(&r.rig.loop);
    EXPECT_EQ(panel->model().selected(), WorkspaceAdjustmentSection::photograph);
    auto* scale = child<ui::ResettableSlider>(*panel, "photoDisplay.photoScale");
    // Set through the store so that the slider has a value other than 1.0 to reset. It also shows
    // that an open panel follows a change made elsewhere.
    r.rig.store.display().commitPhotoScale(1.3);
    pump(&r.rig.loop);
    EXPECT_NEAR(scale->doubleValue(), 1.3, 0.002);
    const QPointF at(20, scale->height() / 2.0);
    const QPointF global = scale->mapToGlobal(at.toPoint());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scale, &event);
    }
    pump(&r.rig.loop);
    EXPECT_DOUBLE_EQ(r.rig.store.core().displaySettings().photoScale, 1.0);
    // A live scale is kept apart from the stored one while the slider is being moved. After the
    // reset none may be left, or it could go on hiding the stored 1.0.
    EXPECT_FALSE(r.rig.store.loupe().liveLoupe().photoScale());
    child<QPushButton>(*panel, "photoDisplay.cyclePhotoInfo")->click();
    EXPECT_EQ(r.rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number);
    screenshot(*view, "simple-photo-display-photograph");

    // The comparison section's count picker.
    panel->sections()->segment(4)->click();
    pump(&r.rig.loop);
    auto* count = child<QComboBox>(*panel, "photoDisplay.comparisonCount");
    EXPECT_EQ(count->itemText(count->count() - 1), QStringLiteral("自動"));
    screenshot(*view, "simple-photo-display-comparison");

    // Closing: its own button; opening again shows the loupe section.
    child<QPushButton>(*panel, "photoDisplay.close")->click();
    pump(&r.rig.loop);
    EXPECT_FALSE(panel->isVisible());
    display->click();
    pump(&r.rig.loop);
    EXPECT_TRUE(panel->isVisible());
    // The comparison section was showing when the panel was closed, so this proves that each
    // opening starts at the loupe section and does not return to the last one used.
    EXPECT_EQ(panel->model().selected(), WorkspaceAdjustmentSection::loupe);
    display->click();
    pump(&r.rig.loop);
    EXPECT_FALSE(panel->isVisible()) << "pressed twice it closes";
}

TEST_F(SimpleWorkspaceScreen, theSaveHealthPopoverOpensAboveTheBarNotOverIt) {
    testing::SimpleWorkspaceRig r;
    r.openProject(8);
    auto view = show(r.slices, r.context);
    pump(&r.rig.loop);
    (view->saveStatus()->saveIndicator())->click();
    pump(&r.rig.loop);
    ui::SaveHealthPanelView* panel = view->saveStatus()->panel();
    ASSERT_TRUE(panel->isVisible());
    // Climbs from the panel through its parents until it meets the popover, however many widgets
    // lie between them. The whole popover has to stay above the bar, not only the panel inside it.
    QWidget* popover = panel;
    while (popover->parentWidget() && !qobject_cast<ui::SimplePopover*>(popover)) popover = popover->parentWidget();
    const QRect popoverRect(popover->mapTo(view.get(), QPoint(0, 0)), popover->size());
    const QRect barRect(view->selectionBar()->mapTo(view.get(), QPoint(0, 0)), view->selectionBar()->size());
    EXPECT_LT(popoverRect.bottom(), barRect.top());
    screenshot(*view, "simple-save-health-above-bar");
}

struct PlacementCase {
    // Also used as the last part of the test's name, so it must differ from case to case and hold
    // only what GoogleTest accepts there, such as letters and digits.
    const char* name;
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
    QRect anchor;
    // Areas the popover may not run into, such as the bar. It is made shorter to stop above them,
    // but not below its minimum height, and an area outside its own columns has no effect.
    std::vector<QRect> keepClear;
    QRect expected;
    // Areas it should not cover, such as a loupe. It moves to the left of one if there is room,
    // otherwise to the right, otherwise it becomes shorter; if that would go below the minimum, it
    // keeps its full size and covers the area. The default lets cases without such an area leave
    // it out, so it has to stay the last field.
    std::vector<QRect> keepUncovered = {};
};

class PopoverPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacement, hangsFromItsAnchorAndKeepsClear) {
    // Each case uses a wanted size of 300 by 200, a minimum of 100 by 80 and a window of 800 by
    // 600. Only the anchor and the two lists of areas change.
    const PlacementCase& c = GetParam();
    EXPECT_EQ(ui::SimplePopover::placement(QSize(300, 200), QSize(100, 80), c.anchor, QSize(800, 600), c.keepClear,
                                           c.keepUncovered),
              c.expected);
}

// A gap of 4 explains the numbers. Under an anchor ending at 40 the top is 44; at the right edge x
// is 800 - 300 - 4 = 496; above an anchor at 560 the top is 560 - 200 - 4 = 356. A bar at 200
// leaves 200 - 4 - 44 = 152 of height, and one at 100 would leave 52, so the minimum of 80 holds.
// Left of a loupe at 500, x is 500 - 300 - 4 = 196.
INSTANTIATE_TEST_SUITE_P(
    SimplePopover, PopoverPlacement,
    ::testing::Values(
        PlacementCase{"underItsAnchor", QRect(100, 10, 80, 30), {}, QRect(100, 44, 300, 200)},
        PlacementCase{"keptInsideTheWindowsRightEdge", QRect(700, 10, 80, 30), {}, QRect(496, 44, 300, 200)},
        PlacementCase{"aboveAnAnchorAtTheBottom", QRect(100, 560, 80, 30), {}, QRect(100, 356, 300, 200)},
        PlacementCase{"aboveTheBarWhenItsAnchorIsUnderTheBar", QRect(100, 570, 80, 20), {QRect(0, 480, 800, 80)},
                      QRect(100, 276, 300, 200)},
        PlacementCase{"shorterAboveTheBarWhenRoomIsShort", QRect(100, 10, 80, 30), {QRect(0, 200, 800, 80)},
                      QRect(100, 44, 300, 152)},
        PlacementCase{"neverShorterThanItsMinimum", QRect(100, 10, 80, 30), {QRect(0, 100, 800, 80)},
                      QRect(100, 44, 300, 80)},
        PlacementCase{"aWidgetBesideItsColumnDoesNotCount", QRect(100, 10, 80, 30), {QRect(500, 100, 200, 80)},
                      QRect(100, 44, 300, 200)},
        // A loupe at the right: the panel moves to its left.
        PlacementCase{"leftOfALoupeItWouldCover", QRect(600, 10, 80, 30), {}, QRect(196, 44, 300, 200),
                      {QRect(500, 40, 300, 560)}},
        // A loupe at the left: to its right.
        PlacementCase{"rightOfALoupeWithNoRoomLeftOfIt", QRect(100, 10, 80, 30), {}, QRect(254, 44, 300, 200),
                      {QRect(0, 40, 250, 560)}},
        // A loupe across the window: shorter, stopping above it.
        PlacementCase{"shorterAboveALoupeAcrossTheWindow", QRect(100, 10, 80, 30), {}, QRect(100, 44, 300, 152),
                      {QRect(0, 200, 800, 400)}},
        // No room above it either: it covers rather than becoming too short to use.
        PlacementCase{"overALoupeWhenNoRoomIsLeft", QRect(100, 10, 80, 30), {}, QRect(100, 44, 300, 200),
                      {QRect(0, 100, 800, 500)}},
        PlacementCase{"aLoupeOutOfTheWayChangesNothing", QRect(100, 10, 80, 30), {}, QRect(100, 44, 300, 200),
                      {QRect(0, 400, 800, 200)}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The user clicks into `field`, replaces its text by typing `text`, and
// presses Return when `submit`.
void typeInto(QLineEdit* field, const QString& text, bool submit) {
    field->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // With everything selected the first character typed replaces the old text, and the rest are
    // added after it.
    field->selectAll();
    for (const QChar c : text) {
        // The line edit inserts the text carried by the event, so the key code can stay 0 and any
        // character can be typed this way, whatever the keyboard layout.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    // Without Return the text stays in the field as an unfinished entry, which lets a test see
    // what happens when the field loses focus or is hidden.
    if (submit) {
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &ret);
    }
}

TEST_F(SimpleWorkspaceScreen, theShortcutRowsChangeTheKeysAndShowWhyAnEntryIsRefused) {
    testing::SimpleWorkspaceRig r;
    ui::CullingShortcutEditorSection section(r.rig.store.core(), r.rig.store.commands());
    section.resize(560, 520);
    section.show();
    pump(&r.rig.loop);
    ASSERT_EQ(section.rows().size(), 4u);
    ui::CullingShortcutEditor* pick = section.rows()[0];
    ui::CullingShortcutEditor* reject = section.rows()[1];
    ui::CullingShortcutEditor* hold = section.rows()[2];
    EXPECT_EQ(pick->field()->text(), QStringLiteral("P, Z"));
    EXPECT_EQ(pick->field()->placeholderText(), QStringLiteral("例：P, Z"));
    EXPECT_EQ(pick->field()->accessibleName(), QStringLiteral("採用（Pick）のショートカット"));
    EXPECT_FALSE(pick->error()->isVisible());

    // The user types Z into the reject row and presses Return: pick loses Z.
    section.activateWindow();
    // Widgets get their focus events only while their window is active. The hold row below is
    // judged when its field loses focus, so without an active window that step would not happen.
    QApplication::setActiveWindow(&section);
    typeInto(reject->field(), QStringLiteral("z"), true);
    pump(&r.rig.loop);
    // The store keeps the key in lower case and the field shows it in upper case. One letter can
    // serve one decision only, so giving Z to reject takes it from pick.
    EXPECT_EQ(r.rig.store.commands().cullingShortcuts().reject, std::vector<std::string>{"z"});
    EXPECT_EQ(reject->field()->text(), QStringLiteral("Z"));
    EXPECT_EQ(pick->field()->text(), QStringLiteral("P")) << "the untouched row follows the store";
    EXPECT_EQ(r.activity(), "不採用キーを Z に変更しました");
    auto* summary = child<QLabel>(section, "settings.shortcuts.summary");
    EXPECT_EQ(summary->text(), QStringLiteral("1〜8：採否切替　0：表示中を全不採用　P：採用　Z：不採用　Ctrl+Z：Undo"));

    // A digit in the hold row is refused when the field loses focus; the message is in the caution colour.
    typeInto(hold->field(), QStringLiteral("1"), false);
    EXPECT_TRUE(hold->model().focused());
    // Moving to another field is what commits the digit. It is refused: the store still has h for
    // hold, while the field goes on showing the 1 that was typed so that the user can correct it.
    pick->field()->setFocus(Qt::MouseFocusReason);
    pump(&r.rig.loop);
    EXPECT_EQ(r.rig.store.commands().cullingShortcuts().hold, std::vector<std::string>{"h"});
    ASSERT_TRUE(hold->error()->isVisible());
    EXPECT_EQ(hold->error()->text(),
              QStringLiteral("英字1文字ずつ、カンマや空白で区切ってください。元の設定は変更していません。"));
    EXPECT_EQ(hold->field()->text(), QStringLiteral("1")) << "what was typed stays";
    EXPECT_TRUE(hold->error()->styleSheet().contains(ui::currentTheme()(SelvarinColorRole::caution).name()));

    // The focus-mode picker.
    QComboBox* focus = section.focusPicker();
    ASSERT_EQ(focus->count(), 2);
    EXPECT_EQ(focus->itemText(1), QStringLiteral("Alt+P（DaVinci風）"));
    focus->setCurrentIndex(1);
    // Changing the index in code does not make a QComboBox send activated, which is kept for a
    // choice by the user. The signal is sent by hand so that the section stores the new shortcut.
    Q_EMIT focus->activated(1);
    EXPECT_EQ(r.rig.store.commands().focusShortcut(), FocusModeShortcut::optionP);
    screenshot(section, "settings-shortcut-rows");

    // Typing again clears the message; hiding the section commits what is typed.
    typeInto(hold->field(), QStringLiteral("k"), false);
    EXPECT_FALSE(hold->error()->isVisible());
    // Neither Return nor a move to another field came after the k, so hiding the section is the
    // only thing that can have committed it when the store is read below.
    section.hide();
    pump(&r.rig.loop);
    EXPECT_EQ(r.rig.store.commands().cullingShortcuts().hold, std::vector<std::string>{"k"});
}

}  // namespace
}  // namespace selvarin
