// Every control of the window leads somewhere: over a shoot opened for review,
// in the detailed and in the simple interface, the test walks every action of
// every menu of the menu bar (and of every button's own menu), every button
// of the toolbars, sidebars, header and panels, and every button of the
// settings sheet, and for each checks that it is either disabled with a
// reason (its tooltip or status tip) or that triggering it changes something
// observable: the project or its workflow, the view state, the settings in
// effect, the shell's choices, a screen flag, the status or error text, a
// sheet, a window or a panel shown, or a text on screen. A control disabled
// only by the state of the moment (nothing to undo yet) is named below with
// the state that disables it. Controls of screens other parts of the program
// are building now may only be disabled with a reason.
#include "ui/AppWindowRig.h"

#include "store/browse/BrowseSettings.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "ui/SmallShoot.h"
#include "ui/shell/MainMenus.h"
#include "ui/settings/SettingsSheet.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/ShellSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace selvarin {
namespace {

// What the user or the program can see of the application at one moment.
struct Observed {
    std::optional<ProjectRecord> project;
    FocusWorkflowRecord workflow;
    ScreenViewState view;
    ProjectSettings settings;
    ShellState shell;
    PhotoInfoOverlayMode overlay = PhotoInfoOverlayMode::off;
    std::vector<bool> flags;
    std::string activity;
    std::optional<std::string> error;
    std::set<std::string> shown;  // visible named widgets and top-level windows
    std::set<std::string> texts;  // texts of visible labels and buttons

    bool operator==(const Observed&) const = default;
};

// Controls disabled only by the state the walk finds them in, with that state.
const std::map<std::string, std::string>& disabledByState() {
    static const std::map<std::string, std::string> table{
        {"edit.undo", "nothing to undo yet"},
        {"edit.redo", "nothing to redo"},
        {"decision.enter", "no choose-then-Enter page"},
        {"migration.import", "a project is open"},
    };
    return table;
}

// Controls that, in the state the walk finds them in, ask for what already
// holds, with that state; each of them changes something in another state.
// And one that acts outside the window only.
const std::map<std::string, std::string>& unchangedByState() {
    static const std::map<std::string, std::string> table{
        {"decision.unreviewed", "every photo is unreviewed already"},
        {"decision.choice4", "the page shows three photos"},
        {"decision.choice5", "the page shows three photos"},
        {"decision.choice6", "the page shows three photos"},
        {"decision.choice7", "the page shows three photos"},
        {"decision.choice8", "the page shows three photos"},
        {"decision.previousPage", "the group has one page"},
        {"decision.nextPage", "the group has one page"},
        {"decision.previousCandidate", "the first group is shown"},
        {"view.fit", "the photos are fitted already"},
        {"view.leaveFocus", "focus mode is off and nothing is staged"},
        {"100%", "the loupe magnifies 100% already"},
        {"view.infoTopLeft", "the information sits top left already"},
        {"写真を覆わないドック", "the loupe is docked already"},
        {"虫眼鏡を戻す", "the floating lenses stand in their first place already"},
        {"appearance.brightness.0", "the brightness follows the desktop already"},
        {"appearance.palette.apricot", "the palette is apricot already"},
        {"settings.openSelectedFolder", "it shows the kept folder in the file manager, outside the window"},
        {"settings.groupingTime.apply", "the field holds the grouping time in force"},
        {"simpleSelectionBar.reject", "it decides the photo under the pointer; the walk has none"},
        {"simpleSelectionBar.keep", "it decides the photo under the pointer; the walk has none"},
    };
    return table;
}

// Controls whose answer comes from work off the main thread, with that work:
// the walk waits for their answer to show (only a hang reaches the rig's
// guard), where every other control is judged once the event loop has run
// what it posted.
const std::map<std::string, std::string>& answeredOffTheMainThread() {
    static const std::map<std::string, std::string> table{
        {"settings.prepareOrganization", "the organisation plan, made from a walk of the folder"},
    };
    return table;
}

class WalkRig : public testing::AppWindowRig {
public:
    void openShoot() {
        const fs::path folder = photos.path() / "撮影_一巡";
        // Two groups of three, ten minutes apart.
        testing::writeSmallShoot(folder, 6);
        openForReview(folder);
        pump();
        firstGroup = store().core().view().selectedGroupID;
    }

    std::optional<platform::Uuid> firstGroup;

    std::string where() {
        const auto pages = store().paging().comparisonPages();
        std::size_t at = pages.size();
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].groupID == store().core().view().selectedGroupID) at = i;
        return " (page " + std::to_string(at) + " of " + std::to_string(pages.size()) + (store().navigation().state().showingAutoKeptSingletonGroups ? ", singles" : "") + (store().core().workflow().singletonReview ? ", inspection" : "") + ")";
    }

    Observed observe() {
        Observed o;
        StoreCore& core = store().core();
        o.project = core.project();
        o.workflow = core.workflow();
        o.view = core.view();
        o.settings = core.displaySettings();
        o.shell = app.session().state();
        o.overlay = store().display().state().photoInfoOverlayMode;
        const WorkspaceCommandState& commands = store().commands().state();
        const auto& navigation = store().navigation().state();
        o.flags = {commands.focusMode,          commands.showingHelpCenter,   commands.showingSettings,
                   commands.showingLightroomSettings, commands.showingSaveHealth, commands.showingReviewGuide,
                   navigation.showingFinishCheck, navigation.showingOverviewBoard, navigation.showingFaceReview,
                   navigation.showingAutoKeptSingletonGroups, store().opening().state().showingStartBoard};
        o.activity = core.save().activity;
        o.error = core.save().errorMessage;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            o.shown.insert("top:" + std::string(top->metaObject()->className()) + "#" + top->objectName().toStdString());
            for (QWidget* child : top->findChildren<QWidget*>()) {
                if (!child->isVisible()) continue;
                if (!child->objectName().isEmpty()) o.shown.insert(child->objectName().toStdString());
                if (auto* label = qobject_cast<QLabel*>(child)) o.texts.insert(label->text().toStdString());
                if (auto* field = qobject_cast<QLineEdit*>(child)) o.texts.insert("field:" + field->text().toStdString());
                if (auto* button = qobject_cast<QAbstractButton*>(child))
                    o.texts.insert(button->text().toStdString() + (button->isChecked() ? "✓" : ""));
            }
        }
        return o;
    }

    // Back to the review screen as the walk found it.
    void restore() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window() && top->isVisible() && qobject_cast<QDialog*>(top)) qobject_cast<QDialog*>(top)->reject();
        closeSheets();
        if (store().navigation().state().showingOverviewBoard) store().navigation().setShowingOverviewBoard(false);
        if (store().navigation().state().showingFinishCheck) store().navigation().setShowingFinishCheck(false);
        if (store().commands().state().focusMode) app.session().setFocusMode(false);
        // A control that started the single-shot check: back to the duplicate session.
        if (store().core().workflow().singletonReview) store().navigation().startDuplicateSession();
        if (store().core().view().viewExplicitBatchMode) {
            store().staged().cancelExplicitDecisions();
            store().staged().changeExplicitDecisionMode(false, false);
        }
        pump();
        // Back to the first group, wherever a control has moved the view.
        for (int step = 0; step < 4 && store().core().view().selectedGroupID != firstGroup; ++step) {
            store().navigation().moveGroup(-1);
            pump();
        }
        pump();
        closeSheets();
        // A message said again counts as said.
        store().core().setActivity("");
        pump();
    }
};

struct Control {
    std::string name;   // where it is and what it says
    std::string id;     // object name or menu id
    QPointer<QObject> object;
};

std::string reasonOf(QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object)) return action->statusTip().toStdString();
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->toolTip().toStdString();
    return {};
}

bool enabled(QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isEnabled();
    return false;
}

void addMenu(QMenu* menu, const std::string& where, std::vector<Control>& into) {
    for (QAction* action : menu->actions()) {
        // A panel shown in the menu is a view, not a control.
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action)) continue;
        if (action->menu()) {
            addMenu(action->menu(), where + " › " + action->text().toStdString(), into);
            continue;
        }
        // Text rows of a menu are not controls.
        if (!action->isEnabled() && action->objectName() == "migration.note") continue;
        into.push_back({where + " › " + action->text().toStdString(), action->objectName().toStdString(), action});
    }
}

// Every control the window shows now: the menu bar's actions, then the
// visible buttons (a button with a menu gives that menu's actions instead).
std::vector<Control> controlsOf(QWidget* root, QMenuBar* bar) {
    std::vector<Control> controls;
    if (bar)
        for (QAction* action : bar->actions())
            if (action->menu()) addMenu(action->menu(), "menu " + action->text().toStdString(), controls);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->objectName().startsWith("qt_")) continue;
        // A text field's own clear button shows only over typed text.
        if (auto* field = qobject_cast<QLineEdit*>(button->parentWidget()); field && field->text().isEmpty()) continue;
        QMenu* menu = nullptr;
        if (auto* tool = qobject_cast<QToolButton*>(button)) menu = tool->menu();
        if (auto* push = qobject_cast<QPushButton*>(button)) menu = push->menu();
        const std::string id = button->objectName().isEmpty() ? button->text().toStdString()
                                                              : button->objectName().toStdString();
        const std::string name = button->objectName().toStdString() + " \"" + button->text().toStdString() + "\" (" +
                                 button->metaObject()->className() + " in " +
                                 (button->parentWidget() ? button->parentWidget()->objectName().toStdString() : "") + ")";
        if (menu) {
            addMenu(menu, "button " + name, controls);
            continue;
        }
        controls.push_back({"button " + name, id, button});
    }
    return controls;
}

void trigger(QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object)) action->trigger();
    if (auto* button = qobject_cast<QAbstractButton*>(object)) button->click();
}

// Walks `controls`: every one disabled with a reason, disabled by the state
// named in the table, or changing what can be seen. Returns the faults.
std::vector<std::string> walk(WalkRig& rig, const std::vector<Control>& controls,
                              const std::function<void()>& before = {}) {
    std::vector<std::string> faults;
    int quits = 0;
    QObject::connect(&rig.window(), &ui::MainWindow::quitRequested, &rig.window(), [&] { ++quits; });
    for (const Control& control : controls) {
        if (before) before();
        if (!control.object) continue;  // gone with a screen an earlier control closed
        if (auto* widget = qobject_cast<QWidget*>(control.object.data()); widget && !widget->isVisible()) continue;
        if (!enabled(control.object)) {
            if (reasonOf(control.object).empty() && !disabledByState().count(control.id))
                faults.push_back(control.name + " [" + control.id + "]: disabled without a reason");
            continue;
        }
        const Observed before_ = rig.observe();
        const int quitsBefore = quits;
        // A control that asks in a window of its own run in its own loop (a
        // folder question, an alert) has shown something; the window is
        // cancelled from inside that loop, so the walk goes on.
        bool asked = false;
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || !(qobject_cast<QFileDialog*>(top) || qobject_cast<QMessageBox*>(top))) continue;
                asked = true;
                qobject_cast<QDialog*>(top)->reject();
            }
        });
        answer.start();
        trigger(control.object);
        rig.pump();
        // A control that answers from work off the main thread is waited
        // for until its answer shows; every other one has answered in what
        // the event loop has run by now, however loaded the machine is.
        if (answeredOffTheMainThread().count(control.id))
            rig.settle([&] { return asked || quits != quitsBefore || !(rig.observe() == before_); });
        answer.stop();
        const Observed after = rig.observe();
        if (after == before_ && !asked && quits == quitsBefore && !unchangedByState().count(control.id))
            faults.push_back(control.name + " [" + control.id + "]: enabled but changes nothing" + rig.where());
        rig.restore();
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& line : lines) out << "\n  " << line;
    return out.str();
}

struct InterfaceCase {
    const char* name;
    bool simple;
    std::size_t leastControls;
};

void PrintTo(const InterfaceCase& c, std::ostream* out) { *out << c.name; }

class ControlWalkWindow : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(ControlWalkWindow, EveryControlIsDisabledWithAReasonOrDoesSomething) {
    WalkRig rig;
    rig.app.session().setSimpleInterface(GetParam().simple);
    rig.pump();
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    rig.restore();
    const std::vector<Control> controls = controlsOf(&rig.window(), rig.window().menuBar());
    ASSERT_GT(controls.size(), GetParam().leastControls);
    const std::vector<std::string> faults = walk(rig, controls);
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << controls.size() << " controls:" << joined(faults);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ControlWalkWindow,
                         ::testing::Values(InterfaceCase{"detailed", false, 40}, InterfaceCase{"simple", true, 20}),
                         [](const ::testing::TestParamInfo<InterfaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ControlWalkSettingsSheet, EveryControlIsDisabledWithAReasonOrDoesSomething) {
    WalkRig rig;
    rig.app.session().setSimpleInterface(false);
    rig.pump();
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    rig.restore();
    std::vector<std::string> faults;
    for (std::size_t tab = 0; tab < SettingsSheetModel::kTabs.size(); ++tab) {
        auto open = [&] {
            if (!rig.root().presentedSheet()) {
                rig.root().model().settingsTab = SettingsSheetModel::kTabs[tab].id;
                rig.app.session().setShowingSettings(true);
                rig.pump();
            }
        };
        open();
        auto* sheet = qobject_cast<ui::SettingsSheet*>(rig.root().presentedSheet());
        ASSERT_NE(sheet, nullptr);
        QWidget* page = sheet->tabs()->currentWidget();
        std::vector<Control> controls = controlsOf(page, nullptr);
        if (tab == 0) {
            const std::vector<Control> header = controlsOf(sheet->findChild<QWidget*>("settings.header"), nullptr);
            controls.insert(controls.end(), header.begin(), header.end());
        }
        for (const std::string& fault : walk(rig, controls, open)) faults.push_back(fault);
        rig.restore();
    }
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

}  // namespace
}  // namespace selvarin
