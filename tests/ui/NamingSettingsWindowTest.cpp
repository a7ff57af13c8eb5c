// The naming settings in the real application's settings sheet, offscreen,
// over a shoot written by the test with every photo kept: the original names
// in the preview, a composed rule typed into the template field with the
// preview following, a broken rule's own message in the preview box, a
// favourite saved and brought back, the rule applied and read back from the
// project's settings, and "設定を保存してコピー予定を確認…" closing the settings
// for the keep-copy plan. Screenshots of the sheet in both ways.
#include "output/store/FileOperations.h"
#include "ui/AppWindowRig.h"
#include "workspace/shell/ShellSession.h"

#include "model/ReviewState.h"
#include "output/OutputNamingFavorites.h"
#include "output/OutputNamingSettings.h"
#include "output/OutputNamingSheetModel.h"
#include "support/PhotoFixtures.h"
#include "ui/settings/OutputNamingSection.h"
#include "ui/sheets/OutputSheet.h"
#include "ui/settings/SettingsSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using selvarin::OutputNamingMode;
using selvarin::ReviewState;

class NamingRig : public selvarin::testing::AppWindowRig {
public:
    NamingRig() {
        app.session().setSimpleInterface(false);
        pump();
        closeSheets();
    }

    void openShootAllKept() {
        const fs::path folder = photos.path() / "撮影_運動会";
        fs::create_directories(folder);
        for (int i = 0; i < 3; ++i) {
            selvarin::fixtures::PhotoFixtureOptions options;
            options.width = 300;
            options.height = 200;
            options.seed = 5;
            options.frame = i;
            options.dateTimeOriginal = "2024:10:12 15:20:0" + std::to_string(i * 3);
            options.model = "ILCE-7M3";
            selvarin::fixtures::writeJpegFixture(folder / ("DSC0" + std::to_string(5000 + i) + ".JPG"), options);
        }
        store().opening().openChosenFolder(folder);
        ASSERT_TRUE(settle([&] {
            return store().core().project().has_value() && !store().core().openRequest().isOpeningProject;
        }));
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        closeSheets();
        selvarin::ProjectRecord kept = *store().core().project();
        for (auto& asset : kept.assets) asset.review = ReviewState::keep;
        ASSERT_TRUE(store().core().commitProjectDomainMutation(kept, store().core().open().v12Record, std::nullopt,
                                                               std::nullopt));
        pump();
    }

    selvarin::ui::OutputNamingSection* openSettings() {
        auto* settings = root().findChild<QPushButton*>("sidebar.settings");
        if (!settings) return nullptr;
        settings->click();
        pump();
        QDialog* up = root().presentedSheet();
        if (!up || up->objectName() != "sheet.settings") return nullptr;
        return up->findChild<selvarin::ui::OutputNamingSection*>("settings.naming");
    }
    // The settings' naming group over a shoot with every photo kept, "自由に組み合わせる" chosen; null when
    // it did not open.
    selvarin::ui::OutputNamingSection* openComposing() {
        openShootAllKept();
        if (::testing::Test::HasFatalFailure()) return nullptr;
        auto* naming = openSettings();
        if (naming) chooseComposing(naming);
        return naming;
    }
    // Chooses "自由に組み合わせる" in the sheet's way picker, as a click does.
    void chooseComposing(QWidget* naming) {
        auto* mode = in<QComboBox>(naming, "naming.mode");
        mode->setCurrentIndex(1);
        Q_EMIT mode->activated(1);
        pump();
    }
    template <class W>
    W* in(QWidget* parent, const char* name) {
        return parent->findChild<W*>(QString::fromUtf8(name));
    }
    void shoot(QWidget* naming, const char* widget, const std::string& name) {
        if (auto* settings = qobject_cast<selvarin::ui::SettingsSheet*>(root().presentedSheet()))
            settings->reveal(in<QWidget>(naming, widget));
        sheetScreenshot(name);
    }
};

TEST(NamingSettingsWindow, ARuleIsComposedPreviewedSavedAsAFavouriteAndAppliedToTheProject) {
    NamingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShootAllKept());
    auto* naming = rig.openSettings();
    ASSERT_NE(naming, nullptr);

    // A new project names its copies as the originals.
    auto* mode = rig.in<QComboBox>(naming, "naming.mode");
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->currentText(), QStringLiteral("元のファイル名"));
    auto* preview = rig.in<QLabel>(naming, "naming.preview");
    EXPECT_EQ(preview->text(), QStringLiteral("DSC05000.JPG → DSC05000.JPG\nDSC05001.JPG → DSC05001.JPG\n"
                                              "DSC05002.JPG → DSC05002.JPG"));
    EXPECT_FALSE(rig.in<QWidget>(naming, "naming.template")->isVisibleTo(naming));
    ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.preview", "naming-settings-original"));

    // Composing: the template field drives the preview as it is typed.
    rig.chooseComposing(naming);
    auto* field = rig.in<QLineEdit>(naming, "naming.template");
    ASSERT_TRUE(field->isVisibleTo(naming));
    EXPECT_EQ(field->text(), QStringLiteral("{元の名前}_採用_{連番}"));
    field->setText(QStringLiteral("{案件名}_{連番}"));
    Q_EMIT field->textEdited(field->text());
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("DSC05000.JPG → 撮影_運動会_0001.JPG\n"))) << preview->text().toStdString();
    // A broken rule shows its own message instead of the lines.
    field->setText(QStringLiteral("{案件名"));
    Q_EMIT field->textEdited(field->text());
    EXPECT_FALSE(preview->text().contains(QStringLiteral("→")));
    EXPECT_FALSE(preview->text().isEmpty());
    // The palette appends at the end.
    field->setText(QStringLiteral("{案件名}_"));
    Q_EMIT field->textEdited(field->text());
    auto* parts = rig.in<QToolButton>(naming, "naming.parts");
    const auto partActions = parts->menu()->actions();
    ASSERT_EQ(partActions.size(), 9);
    partActions.last()->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("{案件名}_{連番:8}"));

    // A favourite is saved under its name and chosen again from the examples.
    auto* savePreset = rig.in<QPushButton>(naming, "naming.savePreset");
    EXPECT_FALSE(savePreset->isEnabled());
    auto* title = rig.in<QLineEdit>(naming, "naming.presetTitle");
    title->setText(QStringLiteral("運動会用"));
    Q_EMIT title->textEdited(title->text());
    ASSERT_TRUE(savePreset->isEnabled());
    savePreset->click();
    auto* message = rig.in<QLabel>(naming, "naming.message");
    EXPECT_EQ(message->text().toStdString(), selvarin::OutputNamingFavorites::kSaved);
    auto* remove = rig.in<QToolButton>(naming, "naming.removePreset");
    EXPECT_TRUE(remove->isVisibleTo(naming));
    auto* examples = rig.in<QToolButton>(naming, "naming.examples");
    ASSERT_EQ(examples->menu()->actions().size(), 5);
    examples->menu()->actions().front()->trigger();  // "元の名前＋採用＋連番": the template only
    EXPECT_EQ(field->text(), QStringLiteral("{元の名前}_採用_{連番}"));
    examples->menu()->actions().back()->trigger();   // the favourite: the whole rule
    EXPECT_EQ(field->text(), QStringLiteral("{案件名}_{連番:8}"));
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("DSC05000.JPG → 撮影_運動会_00000001.JPG")))
        << preview->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.apply", "naming-settings-custom"));

    // Applying writes the rule into the project's settings and reads it back.
    rig.in<QPushButton>(naming, "naming.apply")->click();
    rig.pump();
    EXPECT_EQ(message->text().toStdString(), selvarin::OutputNamingSettings::kApplied);
    const auto& settings = rig.store().core().project()->settings;
    EXPECT_TRUE(settings.renameEnabled);
    EXPECT_EQ(settings.renameTemplate, selvarin::OutputNamingSettings::kCustomMarker);
    ASSERT_TRUE(settings.outputNaming);
    EXPECT_EQ(settings.outputNaming->templateText, "{案件名}_{連番:8}");

    // Save and check: the settings close and the plan comes up with the new names.
    rig.in<QPushButton>(naming, "naming.saveAndCheck")->click();
    ASSERT_TRUE(rig.settle([&] { return qobject_cast<selvarin::ui::OutputSheet*>(rig.root().presentedSheet()); }))
        << rig.store().core().save().activity;
    const auto plan = rig.store().fileOperations().state().outputPlan;
    ASSERT_TRUE(plan);
    ASSERT_FALSE(plan->items.empty());
    EXPECT_EQ(plan->items.front().destinationName, "撮影_運動会_00000001.JPG");
    rig.closeSheets();
}

TEST(NamingSettingsWindow, AnOlderProjectsNamingIsKeptAndTheCheckAsksForThePlanWithoutChangingIt) {
    NamingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShootAllKept());
    rig.store().display().updateSettings([](selvarin::ProjectSettings& settings) {
        settings.renameEnabled = true;
        settings.renameTemplate = "yyyy-MM-dd_HH-mm-ss_連番";
    });
    rig.pump();
    const selvarin::ProjectSettings before = rig.store().core().project()->settings;
    ASSERT_EQ(before.renameTemplate, "yyyy-MM-dd_HH-mm-ss_連番");
    auto* naming = rig.openSettings();
    ASSERT_NE(naming, nullptr);
    auto* mode = rig.in<QComboBox>(naming, "naming.mode");
    ASSERT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->currentText(), QStringLiteral("以前の命名設定を維持"));
    EXPECT_FALSE(rig.in<QWidget>(naming, "naming.previewBox")->isVisibleTo(naming));
    EXPECT_FALSE(rig.in<QWidget>(naming, "naming.apply")->isVisibleTo(naming));
    ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.saveAndCheck", "naming-settings-legacy"));
    rig.in<QPushButton>(naming, "naming.saveAndCheck")->click();
    ASSERT_TRUE(rig.settle([&] { return qobject_cast<selvarin::ui::OutputSheet*>(rig.root().presentedSheet()); }))
        << rig.store().core().save().activity;
    EXPECT_EQ(rig.store().core().project()->settings, before);
    rig.closeSheets();
}

// The counter's fields keep what is typed: emptied to type anew, or given
// "1,000", they do not jump back; a whole number out of the rule's range is
// the rule's to refuse, in the preview; a field left empty stays empty.
TEST(NamingSettingsWindow, TheCounterFieldsKeepWhatIsTypedAndLeaveTheRangeToTheRule) {
    NamingRig rig;
    auto* naming = rig.openComposing();
    ASSERT_NE(naming, nullptr);
    auto* start = rig.in<QLineEdit>(naming, "naming.start");
    auto* increment = rig.in<QLineEdit>(naming, "naming.increment");
    auto* preview = rig.in<QLabel>(naming, "naming.preview");
    ASSERT_TRUE(start->isVisibleTo(naming));
    EXPECT_EQ(start->text(), QStringLiteral("1"));

    start->setFocus();
    start->selectAll();
    QTest::keyClick(start, Qt::Key_Backspace);
    rig.pump();
    EXPECT_EQ(start->text(), QString()) << "an emptied field jumps back";
    QTest::keyClicks(start, QStringLiteral("1,000"));
    rig.pump();
    EXPECT_EQ(start->text(), QStringLiteral("1,000"));
    EXPECT_EQ(naming->model().content().options.start, 1000);
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("DSC05000.JPG → DSC05000_採用_1000.JPG")))
        << preview->text().toStdString();
    Q_EMIT start->editingFinished();
    EXPECT_EQ(start->text(), QStringLiteral("1000")) << "the field left shows the number without grouping";

    // Any whole number is taken; the rule's validation judges the range.
    increment->setFocus();
    increment->selectAll();
    QTest::keyClicks(increment, QStringLiteral("-3"));
    rig.pump();
    EXPECT_EQ(increment->text(), QStringLiteral("-3"));
    EXPECT_EQ(naming->model().content().options.increment, -3);
    EXPECT_FALSE(preview->text().contains(QStringLiteral("→"))) << "the rule refuses the range in the preview";
    EXPECT_FALSE(preview->text().isEmpty());
    ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.preview", "naming-settings-counter-out-of-range"));

    // A field left empty stays empty and says what it needs (below).
    increment->selectAll();
    QTest::keyClick(increment, Qt::Key_Backspace);
    rig.pump();
    EXPECT_EQ(increment->text(), QString());
    Q_EMIT increment->editingFinished();
    EXPECT_EQ(increment->text(), QString()) << "the number before came back without a word";
    auto* needs = rig.in<QLabel>(naming, "naming.counterNeeds");
    ASSERT_NE(needs, nullptr) << "no line says what the emptied field needs";
    EXPECT_EQ(needs->text().toStdString(), selvarin::OutputNamingSheetModel::kIncrementNeeded);
    rig.closeSheets();
}

// "開始" emptied: the field stays empty, says beside it what it needs, and the
// buttons that would apply the rule wait, saying why, until it holds a
// number; 完了 keeps the sheet open on the rule meanwhile.
TEST(NamingSettingsWindow, AnEmptiedStartFieldSaysWhatItNeedsAndTheButtonsWaitForIt) {
    NamingRig rig;
    auto* naming = rig.openComposing();
    ASSERT_NE(naming, nullptr);
    auto* start = rig.in<QLineEdit>(naming, "naming.start");
    auto* needs = rig.in<QLabel>(naming, "naming.counterNeeds");
    auto* blocked = rig.in<QLabel>(naming, "naming.confirmBlocked");
    auto* apply = rig.in<QPushButton>(naming, "naming.apply");
    auto* saveAndCheck = rig.in<QPushButton>(naming, "naming.saveAndCheck");
    ASSERT_NE(needs, nullptr) << "no line says what a number field needs";
    ASSERT_NE(blocked, nullptr);
    EXPECT_FALSE(needs->isVisibleTo(naming));
    EXPECT_FALSE(blocked->isVisibleTo(naming));
    EXPECT_TRUE(apply->isEnabled());

    start->setFocus();
    start->selectAll();
    QTest::keyClick(start, Qt::Key_Backspace);
    Q_EMIT start->editingFinished();  // the field is left
    rig.pump();
    EXPECT_EQ(start->text(), QString()) << "the emptied field took the number before back";
    ASSERT_TRUE(needs->isVisibleTo(naming));
    EXPECT_EQ(needs->text().toStdString(), selvarin::OutputNamingSheetModel::kStartNeeded);
    EXPECT_EQ(rig.in<QLabel>(naming, "naming.preview")->text().toStdString(), selvarin::OutputNamingSheetModel::kStartNeeded)
        << "the preview shows names counted from the number before";
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(saveAndCheck->isEnabled());
    ASSERT_TRUE(blocked->isVisibleTo(naming));
    EXPECT_EQ(blocked->text().toStdString(), selvarin::OutputNamingSheetModel::kConfirmBlocked);
    for (const auto appearance : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        const std::string mode = appearance == selvarin::SelvarinAppearance::light ? "light" : "dark";
        ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.counterNeeds", "naming-settings-start-emptied-field-" + mode));
        ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.confirmBlocked", "naming-settings-start-emptied-buttons-" + mode));
    }
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);

    // 完了 keeps the sheet open and says what the field needs; nothing was written.
    const auto before = rig.store().core().project()->settings;
    rig.root().presentedSheet()->findChild<QPushButton*>("settings.done")->click();
    rig.pump();
    ASSERT_NE(rig.root().presentedSheet(), nullptr) << "完了 took the number before for the emptied field";
    EXPECT_EQ(rig.in<QLabel>(naming, "naming.message")->text().toStdString(), selvarin::OutputNamingSheetModel::kStartNeeded);
    EXPECT_EQ(rig.store().core().project()->settings, before);

    // A number typed: the line goes, the buttons come back, and the rule applies with it.
    start->setText(QStringLiteral("７"));  // a full-width digit, as an input method gives it, reads as 7
    Q_EMIT start->textEdited(start->text());
    rig.pump();
    EXPECT_FALSE(needs->isVisibleTo(naming));
    EXPECT_FALSE(blocked->isVisibleTo(naming));
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    ASSERT_TRUE(rig.settle([&] {
        const auto& naming = rig.store().core().project()->settings.outputNaming;
        return naming && naming->start == 7;
    }));
    rig.closeSheets();
}

// "完了" takes a composed rule with it: applied as "この命名設定を適用" does; a
// rule that cannot be applied keeps the sheet open on its tab, saying why.
TEST(NamingSettingsWindow, DoneAppliesAComposedRuleAndStaysOpenOnOneThatCannotBe) {
    NamingRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.openShootAllKept());
    auto* naming = rig.openSettings();
    ASSERT_NE(naming, nullptr);
    rig.chooseComposing(naming);
    auto* field = rig.in<QLineEdit>(naming, "naming.template");
    field->setText(QStringLiteral("{案件名}_{連番}"));
    Q_EMIT field->textEdited(field->text());
    rig.pump();
    rig.root().presentedSheet()->findChild<QPushButton*>("settings.done")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    const auto& settings = rig.store().core().project()->settings;
    EXPECT_TRUE(settings.renameEnabled);
    EXPECT_EQ(settings.renameTemplate, selvarin::OutputNamingSettings::kCustomMarker);
    ASSERT_TRUE(settings.outputNaming);
    EXPECT_EQ(settings.outputNaming->templateText, "{案件名}_{連番}");

    // Unchanged, the sheet closes as it always did.
    naming = rig.openSettings();
    ASSERT_NE(naming, nullptr);
    EXPECT_FALSE(naming->model().hasUnappliedChoice());
    rig.root().presentedSheet()->findChild<QPushButton*>("settings.done")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));

    naming = rig.openSettings();
    ASSERT_NE(naming, nullptr);
    field = rig.in<QLineEdit>(naming, "naming.template");
    field->setText(QStringLiteral("{案件名"));
    Q_EMIT field->textEdited(field->text());
    rig.pump();
    auto* sheet = qobject_cast<selvarin::ui::SettingsSheet*>(rig.root().presentedSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->tabs()->setCurrentIndex(0);
    sheet->findChild<QPushButton*>("settings.done")->click();
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), sheet) << "a rule that cannot be applied is dropped by 完了";
    EXPECT_EQ(sheet->tabs()->currentWidget()->property("tabID").toString(), QStringLiteral("書き出し"));
    auto* message = rig.in<QLabel>(naming, "naming.message");
    EXPECT_TRUE(message->isVisibleTo(naming));
    EXPECT_FALSE(message->text().isEmpty());
    EXPECT_EQ(rig.store().core().project()->settings.outputNaming->templateText, "{案件名}_{連番}");
    for (const auto appearance : {selvarin::SelvarinAppearance::light, selvarin::SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        ASSERT_NO_FATAL_FAILURE(rig.shoot(naming, "naming.message",
                                          appearance == selvarin::SelvarinAppearance::light
                                              ? "naming-settings-done-refused-light"
                                              : "naming-settings-done-refused-dark"));
    }
    rig.app.session().setAppearanceMode(selvarin::SelvarinAppearance::light);
    rig.closeSheets();
}

}  // namespace
