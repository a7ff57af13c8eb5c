// The settings sheet and the appearance in the real window, offscreen: the
// six tabs in order, each shown and photographed in light and dark drawing;
// the grouping-time field's Return and "適用" committing without closing the
// sheet, a refusal's red line, a quick value, and the stored value back on
// reopening; the toggles reaching the store; "完了" closing it; the sheet
// kept between opens, opened again with what changed while it was closed and
// as a new one opens. The palette
// picker's names, its mark for the earlier palette, and a mode choice
// reaching the window. The appearance modes with the desktop switching
// between light and dark while the window runs.
#include "ui/AppWindowRig.h"

#include "model/SelvarinTheme.h"
#include "output/OutputNamingSettings.h"
#include "workspace/shell/SelvarinAppearanceCoordinator.h"
#include "ui/SmallShoot.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/appearance/DesktopColorScheme.h"
#include "ui/settings/AppearancePalettePicker.h"
#include "ui/settings/SettingsSheet.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/ShellSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace selvarin {
namespace {

// Holds the state the tests below share: each begins in the detailed interface with sheets closed,
// and the default appearance is put back at its end. The helpers end in a pump where they change
// something, so a test can check the window on its next line.
class SettingsWindowRig : public testing::AppWindowRig {
public:
    SettingsWindowRig() {
        // The simple-header test switches the simple interface on again after construction; the
        // others stay in the detailed one.
        app.session().setSimpleInterface(false);
        pump();
        closeSheets();
    }
    // The body runs before the base class is torn down, so the application and its window can
    // still be used here.
    ~SettingsWindowRig() override {
        // The appearance is the application's: the next test starts from the default.
        app.session().setAppearanceMode(SelvarinAppearance::system);
        app.session().setUITheme(SelvarinTheme::apricot);
        // With the system mode restored, the desktop's own brightness decides the drawing, so a
        // test that left the desktop dark would otherwise pass that on.
        window().desktopColorScheme().desktopSwitched(false);
        pump();
    }

    // Callers wrap this in ASSERT_NO_FATAL_FAILURE because a fatal assertion inside a helper
    // returns from the helper alone; the test would go on without its shoot.
    void openShoot() {
        const fs::path folder = photos.path() / "撮影_設定";
        testing::writeSmallShoot(folder, 3);
        openForReview(folder);
    }

    // Raises the session's flag instead of clicking a menu, then lets the window present the
    // sheet. The result is null when no sheet is up or when another kind is, so callers assert on
    // it before using it.
    ui::SettingsSheet* openSettings() {
        app.session().setShowingSettings(true);
        pump();
        return qobject_cast<ui::SettingsSheet*>(root().presentedSheet());
    }

    // Searches the whole tree below the sheet by object name, so controls on tabs that are not in
    // front are found too. A wrong name or a control of another class gives null.
    template <class W>
    W* in(QWidget* sheet, const char* name) {
        return sheet->findChild<W*>(QString::fromUtf8(name));
    }

    // Sends the key straight to the field and returns once it is handled, so the event can live on
    // the stack. A key press the field does not accept travels on to its parents, which is how
    // Return could reach the sheet and close it.
    void pressReturn(QWidget* field) {
        field->setFocus(Qt::OtherFocusReason);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        pump();
    }
};

TEST(SettingsSheetWindow, ShowsTheSixTabsInOrderInLightAndDark) {
    SettingsWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    // In tab order: the loop below compares each label with the tab at the same index, and the
    // other tests pick their tabs by these positions.
    const char* labels[] = {"見た目", "Lightroom連携", "選別", "表示", "書き出し", "仕上げ・保存"};
    for (SelvarinAppearance mode : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(mode);
        rig.pump();
        // Fatal, so that no photograph is saved under the name of a mode the window is not
        // drawing.
        ASSERT_EQ(rig.window().drawsDark(), mode == SelvarinAppearance::dark);
        ui::SettingsSheet* sheet = rig.openSettings();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->size(), QSize(620, 520)) << "it opens at its least size";
        QTabWidget* tabs = sheet->tabs();
        ASSERT_EQ(tabs->count(), 6);
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("選別")) << "it opens on the culling tab";
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(labels[i]));
            tabs->setCurrentIndex(i);
            rig.pump();
            rig.sheetScreenshot("settings-tab-" + std::to_string(i + 1) + "-" + std::string(rawValue(mode)));
        }
        // The model keeps a key of its own, not the label: the sixth tab reads "仕上げ・保存" but is
        // stored as "仕上げ".
        EXPECT_EQ(rig.root().model().settingsTab, "仕上げ") << "the last tab chosen is kept";
        rig.in<QPushButton>(sheet, "settings.done")->click();
        ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
        EXPECT_FALSE(rig.store().commands().state().showingSettings);
        // The first round ends on the sixth tab, and that choice is kept. Without this reset the
        // dark round would fail its check that the sheet opens on the culling tab.
        rig.root().model().settingsTab = "選別";
    }
    // The data folder's own group and the Lightroom link's page stand in their places.
    ui::SettingsSheet* sheet = rig.openSettings();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QPushButton*>("settings.externalStorage.choose"), nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>("settings.externalStorage.state"), nullptr) << "no stand-in line";
    EXPECT_NE(sheet->findChild<QWidget*>("lightroom.settings"), nullptr);
    EXPECT_EQ(sheet->findChild<QCheckBox*>("settings.lightroom.link"), nullptr) << "no stand-in row";
}

// The window builds the sheet once, before it is first asked for, and keeps
// it: opened again it is the same sheet, showing what the store holds now
// (settings changed elsewhere while it was closed, which it did not redraw
// while closed), and opening as a new one would: its least size, every
// scroll view at its top, the Lightroom sections closed and the naming
// section's unapplied way let go.
TEST(SettingsSheetWindow, OpenedAgainItShowsWhatChangedWhileClosedAndOpensAsANewOne) {
    SettingsWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    EXPECT_NE(rig.root().findChild<ui::SettingsSheet*>(), nullptr) << "built before the first open";
    ui::SettingsSheet* first = rig.openSettings();
    ASSERT_NE(first, nullptr);
    // These pointers are used again after the sheet is closed and reopened, which works because
    // the sheet and its controls are kept and not rebuilt.
    auto* loupe = rig.in<QCheckBox>(first, "settings.loupeEnabled");
    auto* visual = rig.in<QCheckBox>(first, "settings.visualGrouping");
    auto* instant = rig.in<QCheckBox>(first, "settings.preferInstantDecisions");
    auto* namingMode = rig.in<QComboBox>(first, "naming.mode");
    ASSERT_TRUE(loupe && visual && instant && namingMode);
    // The starting values are read, not assumed; the change made later is their opposite, so it is
    // a real change whichever way each one began.
    const bool loupeWas = loupe->isChecked();
    const bool visualWas = visual->isChecked();
    const bool instantWas = instant->isChecked();
    const QVariant storedNaming = namingMode->currentData();
    // The stored way must differ from the custom one chosen below, or the reopened sheet could not
    // show that the unapplied choice was dropped.
    ASSERT_EQ(storedNaming.toInt(), static_cast<int>(OutputNamingMode::original));

    // Left as a user leaves it: larger, the Lightroom page scrolled with a
    // section opened, a composed way chosen and not applied.
    first->resize(900, 820);
    QTabWidget* tabs = first->tabs();
    tabs->setCurrentIndex(1);
    rig.pump();
    auto* pluginToggle = first->findChild<QToolButton*>("lightroom.settings.plugin.toggle");
    auto* pluginBody = first->findChild<QWidget*>("lightroom.settings.plugin.content");
    ASSERT_TRUE(pluginToggle && pluginBody);
    pluginToggle->click();
    rig.pump();
    ASSERT_TRUE(pluginBody->isVisibleTo(first));
    auto* lightroomPage = qobject_cast<QScrollArea*>(tabs->currentWidget());
    ASSERT_NE(lightroomPage, nullptr);
    // Done after the section is open and laid out, since the scroll bar's maximum grows with the
    // page's content.
    lightroomPage->verticalScrollBar()->setValue(lightroomPage->verticalScrollBar()->maximum());
    tabs->setCurrentIndex(4);
    rig.pump();
    namingMode->setCurrentIndex(namingMode->findData(static_cast<int>(OutputNamingMode::custom)));
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it to stand for that choice.
    Q_EMIT namingMode->activated(namingMode->currentIndex());
    rig.pump();
    ASSERT_TRUE(rig.in<QLineEdit>(first, "naming.template")->isVisibleTo(first));
    rig.sheetScreenshot("settings-kept-before-closing");
    // Closes by the session's flag this time; the end of the test closes the sheet by its button.
    rig.app.session().setShowingSettings(false);
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    EXPECT_FALSE(first->isVisible());

    // Changed elsewhere while the sheet is closed.
    rig.store().display().updateSettings([&](ProjectSettings& settings) {
        settings.loupeEnabled = !loupeWas;
        settings.visualGrouping = !visualWas;
    });
    // This preference goes in through the staged part of the store, not through updateSettings, so
    // the reopened sheet has to pick up changes made by both routes.
    rig.store().staged().setPreferInstantDecisions(!instantWas);
    rig.pump();
    EXPECT_EQ(loupe->isChecked(), loupeWas) << "a closed sheet redraws nothing";

    // The tab last chosen was the fifth, so the model is set back to culling before the sheet
    // opens again.
    rig.root().model().settingsTab = "選別";
    ui::SettingsSheet* second = rig.openSettings();
    // Fatal, because the checks below read controls that were taken from the first sheet.
    ASSERT_EQ(second, first) << "the same sheet, kept";
    EXPECT_EQ(loupe->isChecked(), !loupeWas);
    EXPECT_EQ(visual->isChecked(), !visualWas);
    EXPECT_EQ(instant->isChecked(), !instantWas);
    EXPECT_EQ(second->size(), QSize(620, 520)) << "it opens at its least size";
    // Takes in the scroll views of every tab and the one above the tabs, not just the page in
    // front; the object name in the message tells which one failed.
    for (QScrollArea* scroll : second->findChildren<QScrollArea*>())
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << scroll->objectName().toStdString();
    EXPECT_FALSE(pluginToggle->isChecked());
    EXPECT_FALSE(pluginBody->isVisibleTo(second)) << "the Lightroom section closed as at first";
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("選別"));
    rig.sheetScreenshot("settings-kept-reopened-culling");
    tabs->setCurrentIndex(3);
    rig.pump();
    rig.sheetScreenshot("settings-kept-reopened-display");
    tabs->setCurrentIndex(4);
    rig.pump();
    EXPECT_EQ(namingMode->currentData(), storedNaming) << "the way in effect, not the one left unapplied";
    EXPECT_FALSE(rig.in<QLineEdit>(second, "naming.template")->isVisibleTo(second));
    rig.sheetScreenshot("settings-kept-reopened-output");
    rig.in<QPushButton>(second, "settings.done")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    // Closing with the button must not write an old value back: the store still holds the loupe
    // setting changed while the sheet was closed.
    EXPECT_EQ(rig.store().core().displaySettings().loupeEnabled, !loupeWas);
}

// The sheet can be made larger and maximised, and the tabs take the room:
// the data folder's block above them keeps its height in a scroll view of its
// own, every part of it still in reach.
TEST(SettingsSheetWindow, GrowsAndMaximisesWithTheTabsTakingTheRoom) {
    SettingsWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    ui::SettingsSheet* sheet = rig.openSettings();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->minimumSize(), QSize(620, 520));
    EXPECT_GT(sheet->maximumWidth(), 620);
    EXPECT_GT(sheet->maximumHeight(), 520);
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QTabWidget* tabs = sheet->tabs();
    auto* above = rig.in<QScrollArea>(sheet, "settings.aboveTabsScroll");
    ASSERT_NE(above, nullptr);
    // Measured anew at each call, so the same lambda gives the page's height before and after a
    // resize.
    const auto page = [&] { return tabs->currentWidget()->height(); };
    EXPECT_GE(page(), 240) << "the tab's page gets " << page() << " of 520";
    // The data folder's choice stays in reach through its scroll view.
    auto* choose = sheet->findChild<QPushButton*>("settings.externalStorage.choose");
    ASSERT_NE(choose, nullptr);
    above->ensureWidgetVisible(choose);
    rig.pump();
    // The button's centre is converted to the viewport's coordinates, because its own position is
    // relative to its parent and would not show whether it is scrolled into view.
    EXPECT_TRUE(above->viewport()->rect().contains(choose->mapTo(above->viewport(), choose->rect().center())));

    const int abovePart = above->height();
    const int before = page();
    sheet->resize(900, 880);
    rig.pump();
    EXPECT_EQ(above->height(), abovePart) << "the block above takes the room the tabs should";
    // The sheet grew from 520 to 880, and with the block above unchanged the whole 360 goes to the
    // page: a page of 250 would become 610.
    EXPECT_EQ(page(), before + 360);
    for (SelvarinAppearance mode : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(mode);
        rig.pump();
        rig.sheetScreenshot("settings-enlarged-" + std::string(rawValue(mode)));
    }
    // Back to the least size, so the next photographs show the tightest layout in both modes.
    sheet->resize(620, 520);
    rig.pump();
    for (SelvarinAppearance mode : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(mode);
        rig.pump();
        rig.sheetScreenshot("settings-least-" + std::string(rawValue(mode)));
    }
    sheet->showMaximized();
    rig.pump();
    EXPECT_TRUE(sheet->isMaximized());
    rig.in<QPushButton>(sheet, "settings.done")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
}

TEST(SettingsSheetWindow, TheGroupingFieldCommitsOnReturnAndApplyAndRefusesBadText) {
    SettingsWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    ui::SettingsSheet* sheet = rig.openSettings();
    ASSERT_NE(sheet, nullptr);
    auto* field = rig.in<QLineEdit>(sheet, "settings.groupingTime");
    auto* error = rig.in<QLabel>(sheet, "settings.groupingTime.error");
    auto* current = rig.in<QLabel>(sheet, "settings.groupingTime.current");
    ASSERT_TRUE(field && error && current);
    EXPECT_EQ(field->text(), QStringLiteral("2"));

    // Selecting everything first makes the typed text replace the old value instead of joining it.
    field->selectAll();
    // Spaces around the number and a decimal comma are accepted: " 2,5 " is stored as 2.5, and the
    // field is rewritten as "2.5".
    QTest::keyClicks(field, QStringLiteral(" 2,5 "));
    rig.pressReturn(field);
    ASSERT_EQ(rig.root().presentedSheet(), sheet) << "Return in the field commits it and leaves the sheet open";
    EXPECT_EQ(rig.store().core().displaySettings().timeWindowSeconds, 2.5);
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));
    EXPECT_EQ(current->text(), QStringLiteral("現在：2.5秒"));

    field->selectAll();
    // Just above the upper limit of 30 that the error line names, so the stored 2.5 has to survive
    // the refusal.
    QTest::keyClicks(field, QStringLiteral("30.01"));
    rig.in<QPushButton>(sheet, "settings.groupingTime.apply")->click();
    rig.pump();
    EXPECT_TRUE(error->isVisibleTo(sheet));
    EXPECT_EQ(error->text(), QStringLiteral("0〜30の数字を入力してください。現在の値は変更していません。"));
    EXPECT_EQ(rig.store().core().displaySettings().timeWindowSeconds, 2.5);
    rig.sheetScreenshot("settings-grouping-refused");

    // A quick value is stored without Return or the apply button; it also replaces the refused
    // text in the field and takes the error line away.
    rig.in<QPushButton>(sheet, "settings.quick.10")->click();
    rig.pump();
    EXPECT_FALSE(error->isVisibleTo(sheet));
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_EQ(rig.store().core().displaySettings().timeWindowSeconds, 10);

    // An abandoned draft does not survive the reopening.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("4"));
    rig.in<QPushButton>(sheet, "settings.done")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    sheet = rig.openSettings();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rig.in<QLineEdit>(sheet, "settings.groupingTime")->text(), QStringLiteral("10"));

    // The toggles reach the store; the loupe toggle is this computer's.
    auto* visual = rig.in<QCheckBox>(sheet, "settings.visualGrouping");
    // The click below flips the box, so it must start checked for the expected false to mean that
    // the change arrived.
    ASSERT_TRUE(visual->isChecked());
    visual->click();
    rig.pump();
    // Visual grouping is read from the open project's settings, while the loupe setting below is
    // read from the display settings.
    EXPECT_FALSE(rig.store().core().project()->settings.visualGrouping);
    auto* loupe = rig.in<QCheckBox>(sheet, "settings.loupeEnabled");
    loupe->click();
    rig.pump();
    EXPECT_FALSE(rig.store().core().displaySettings().loupeEnabled);
    EXPECT_FALSE(loupe->isChecked());
}

TEST(SettingsSheetWindow, ThePalettePickerNamesThePalettesAndMarksTheEarlierOneAsSage) {
    SettingsWindowRig rig;
    // No shoot is opened here: the settings sheet and its palette picker work without a project.
    ui::SettingsSheet* sheet = rig.openSettings();
    ASSERT_NE(sheet, nullptr);
    sheet->tabs()->setCurrentIndex(0);
    rig.pump();
    auto* picker = rig.in<ui::AppearancePalettePicker>(sheet, "settings.palettePicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->rows().size(), 3u);
    EXPECT_EQ(picker->rows()[0]->text(), QStringLiteral("あんず"));
    EXPECT_EQ(picker->rows()[1]->text(), QStringLiteral("セージ"));
    EXPECT_EQ(picker->rows()[2]->text(), QStringLiteral("ローズ"));
    EXPECT_EQ(picker->rows()[2]->accessibleName(), QStringLiteral("配色：ローズ"));
    EXPECT_TRUE(picker->rows()[0]->isChecked());

    // Set through the session because none of the three rows stands for night alone.
    rig.app.session().setUITheme(SelvarinTheme::night);
    rig.pump();
    EXPECT_TRUE(picker->rows()[1]->isChecked()) << "the earlier palette marks the sage row";
    EXPECT_FALSE(picker->rows()[0]->isChecked());
    // This row is already checked, since night is shown as sage. The click must still store sage,
    // so the picker cannot skip a row just because it is marked.
    picker->rows()[1]->click();
    rig.pump();
    EXPECT_EQ(rig.app.session().state().uiTheme, SelvarinTheme::sage) << "choosing sage replaces the stored night";

    picker->rows()[2]->click();
    rig.pump();
    EXPECT_EQ(rig.app.session().state().uiTheme, SelvarinTheme::rose);
    EXPECT_TRUE(picker->rows()[2]->isChecked());
    rig.save(picker->grab().toImage(), "palette-picker-rose-light");

    // The third segment is dark. The click is followed through the session's state, the window's
    // drawing and the coordinator's last mode, then back to the picker's own mark.
    picker->brightness()->segment(2)->click();
    rig.pump();
    EXPECT_EQ(rig.app.session().state().appearanceMode, SelvarinAppearance::dark);
    EXPECT_TRUE(rig.window().drawsDark());
    EXPECT_EQ(rig.app.session().appearanceCoordinator().lastMode, SelvarinAppearance::dark);
    EXPECT_EQ(picker->brightness()->chosen(), 2);
    rig.save(picker->grab().toImage(), "palette-picker-rose-dark");
    rig.sheetScreenshot("settings-appearance-rose-dark");
}

TEST(SettingsSheetWindow, TheSimpleHeadersColourChoiceIsThePalettePickerWithItsNames) {
    SettingsWindowRig rig;
    rig.app.session().setSimpleInterface(true);
    rig.pump();
    ASSERT_NO_FATAL_FAILURE(rig.openShoot());
    auto* tools = rig.window().findChild<QMenu*>("simpleHeader.toolsMenu");
    ASSERT_NE(tools, nullptr);
    // The menu is never popped up in this test, so the signal is emitted by hand before the action
    // is looked up; entries made when the menu is about to show exist by then.
    Q_EMIT tools->aboutToShow();
    QAction* appearance = tools->findChild<QAction*>("tools.appearance");
    ASSERT_NE(appearance, nullptr);
    appearance->trigger();
    rig.pump();
    auto* popover = rig.window().findChild<QWidget*>("simpleHeader.appearance");
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->isVisible());
    auto* picker = popover->findChild<ui::AppearancePalettePicker*>();
    ASSERT_NE(picker, nullptr);
    QStringList names;
    for (auto* row : picker->rows()) names << row->text();
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into further macro arguments.
    EXPECT_EQ(names, (QStringList{QStringLiteral("あんず"), QStringLiteral("セージ"), QStringLiteral("ローズ")}))
        << "the palettes by their names, never their stored values";
    picker->rows()[1]->click();
    rig.pump();
    EXPECT_EQ(rig.app.session().state().uiTheme, SelvarinTheme::sage);
    EXPECT_TRUE(popover->isVisible()) << "the choice shows at once in the panel that stays open";
    rig.screenshot("simple-header-palette-picker");
    auto* close = popover->findChild<QPushButton*>("simpleHeader.appearance.close");
    ASSERT_NE(close, nullptr);
    close->click();
    rig.pump();
    EXPECT_FALSE(popover->isVisible());
}

// --- The appearance modes with the desktop switching while running ------------------------------

struct DesktopSwitchCase {
    // Used in the test's name and in the screenshot's file name, so it must be unique and keep to
    // letters, digits and underscores.
    const char* name;
    SelvarinAppearance mode;
    bool drawsDarkOnLightDesktop;
    bool drawsDarkOnDarkDesktop;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// a failure then prints the case's name instead of the struct's raw bytes.
void PrintTo(const DesktopSwitchCase& c, std::ostream* out) { *out << c.name; }

class AppearanceDesktopSwitch : public ::testing::TestWithParam<DesktopSwitchCase> {};

TEST_P(AppearanceDesktopSwitch, TheWindowAndItsIconFollowTheModeAndTheDesktop) {
    const DesktopSwitchCase& c = GetParam();
    SettingsWindowRig rig;
    ui::DesktopColorScheme& desktop = rig.window().desktopColorScheme();
    // A reference, so the later checks read the coordinator's current values and not a copy taken
    // at the start.
    const SelvarinAppearanceCoordinator& coordinator = rig.app.session().appearanceCoordinator();
    // Starts from a light desktop whatever the machine running the test prefers; the expectations
    // below depend on it.
    desktop.desktopSwitched(false);
    rig.app.session().setAppearanceMode(c.mode);
    rig.pump();
    ASSERT_TRUE(coordinator.active);
    EXPECT_EQ(coordinator.lastMode, c.mode);
    EXPECT_EQ(rig.window().drawsDark(), c.drawsDarkOnLightDesktop);
    EXPECT_EQ(coordinator.lastIcon,
              c.drawsDarkOnLightDesktop ? SelvarinIconStyle::dark : SelvarinIconStyle::light);
    // The colour in effect under the light desktop, which in the dark mode is already the dark
    // one. It is a copy, so it can be compared after the palette changes.
    const QColor lightWindow = QApplication::palette().color(QPalette::Window);

    // The desktop turns dark while the window runs.
    desktop.desktopSwitched(true);
    rig.pump();
    EXPECT_EQ(rig.window().drawsDark(), c.drawsDarkOnDarkDesktop);
    EXPECT_EQ(coordinator.lastIcon,
              c.drawsDarkOnDarkDesktop ? SelvarinIconStyle::dark : SelvarinIconStyle::light);
    // Checks both directions. In the system mode the drawing goes from light to dark, so the
    // colour must differ; in the fixed light and dark modes both flags are equal, so it must stay
    // the same.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window) != lightWindow,
              c.drawsDarkOnDarkDesktop != c.drawsDarkOnLightDesktop)
        << "the window is recoloured exactly when the brightness in effect changed";
    rig.screenshot(std::string("appearance-") + c.name + "-dark-desktop");

    // And light again.
    desktop.desktopSwitched(false);
    rig.pump();
    EXPECT_EQ(rig.window().drawsDark(), c.drawsDarkOnLightDesktop);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
}

// Only the system case has two different flags; the fixed modes expect the same drawing on either
// desktop.
INSTANTIATE_TEST_SUITE_P(Modes, AppearanceDesktopSwitch,
                         ::testing::Values(DesktopSwitchCase{"system", SelvarinAppearance::system, false, true},
                                           DesktopSwitchCase{"light", SelvarinAppearance::light, false, false},
                                           DesktopSwitchCase{"dark", SelvarinAppearance::dark, true, true}),
                         [](const ::testing::TestParamInfo<DesktopSwitchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DesktopColorSchemeValues, ThePortalsValueOrThePalettesWhenItHasNoPreference) {
    ui::DesktopColorScheme scheme(true, false);
    int changes = 0;
    // The lambda is connected without a receiver, so it runs directly at each emission and the
    // count is right without an event loop.
    QObject::connect(&scheme, &ui::DesktopColorScheme::changed, [&] { ++changes; });
    EXPECT_TRUE(scheme.prefersDark());
    // As the checks show, 2 means light, 1 means dark and 0 no preference, which falls back to the
    // dark the scheme was built with.
    scheme.portalValue(2);
    EXPECT_FALSE(scheme.prefersDark());
    scheme.portalValue(1);
    EXPECT_TRUE(scheme.prefersDark());
    scheme.portalValue(2);
    scheme.portalValue(0);
    EXPECT_TRUE(scheme.prefersDark()) << "no preference: the platform palette's dark";
    scheme.portalValue(0);
    // Starting dark, the values 2, 1, 2 and 0 give light, dark, light and dark again: four
    // changes. The second 0 leaves it dark and is not counted.
    EXPECT_EQ(changes, 4) << "only a change is told";
}

}  // namespace
}  // namespace selvarin
