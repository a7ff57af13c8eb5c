// The Lightroom settings page of the real application, offscreen: its sheet
// from the window's Lightroom item, the page's controls following the link
// (switch, interaction-only option, folder button and path, star pickers by
// mode, the export and reflect buttons), the status panel's judgement, counts
// and button, and the input tracking counting one click, key press or wheel
// turn once and a modifier key alone not at all. Screenshots of the page and
// of the status panel, light and dark, go to $SELVARIN_SCREENSHOT_DIR.
#include "lightroom/store/LightroomLink.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"
#include "ui/AppWindowRig.h"
#include "ui/lightroom/LightroomLinkSettingsView.h"
#include "ui/lightroom/LightroomSettingsSheet.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using lightroom::LightroomLink;
namespace texts = lightroom::LightroomSettingsTexts;

fs::path writeShoot(const fs::path& parent) {
    const fs::path folder = parent / "Lightroom撮影";
    fs::create_directories(folder);
    const auto photo = testing::shootPhoto;
    fixtures::writeJpegFixture(folder / "DSC03000.JPG", photo("2024:07:01 09:00:00", "100"));
    fixtures::writeJpegFixture(folder / "DSC03001.JPG", photo("2024:07:01 09:00:00", "500"));
    fixtures::writeJpegFixture(folder / "DSC03002.JPG", photo("2024:07:01 09:00:01", "000"));
    return folder;
}

class LightroomSettingsWindowTest : public ::testing::Test {
protected:
    testing::AppWindowRig rig;
    LightroomLink* link = nullptr;

    void SetUp() override {
        rig.waitForLaunch();
        rig.closeSheets();
        link = rig.store().lightroomLink();
        ASSERT_NE(link, nullptr);
    }

    ui::LightroomSettingsSheet* openSheet() {
        rig.app.session().setShowingLightroomSettings(true);
        EXPECT_TRUE(rig.settle([&] { return rig.root().presentedSheet() != nullptr; }));
        auto* sheet = dynamic_cast<ui::LightroomSettingsSheet*>(rig.root().presentedSheet());
        EXPECT_NE(sheet, nullptr) << "the Lightroom item shows the settings page";
        return sheet;
    }
    template <class T>
    T* find(QWidget* in, const char* name) {
        return in->findChild<T*>(QString::fromUtf8(name));
    }
    void openSection(QWidget* in, const char* name) {
        auto* toggle = find<QToolButton>(in, name);
        ASSERT_NE(toggle, nullptr) << name;
        toggle->setChecked(true);
        rig.pump();
    }
    void themed(const std::function<void(const std::string&)>& shoot) {
        for (const auto mode : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
            rig.app.session().setAppearanceMode(mode);
            rig.pump();
            shoot(mode == SelvarinAppearance::dark ? "dark" : "light");
        }
    }
};

TEST_F(LightroomSettingsWindowTest, ThePageFollowsTheLinkAndItsChangesGoStraightToIt) {
    ui::LightroomSettingsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ui::LightroomLinkSettingsView& page = sheet->page();

    // Off, without a folder: the option and the reflect buttons are disabled, the folder button is not.
    auto* autoToggle = find<QCheckBox>(&page, "lightroom.settings.autoEnabled");
    auto* option = find<QCheckBox>(&page, "lightroom.settings.onlyWhileInteracting");
    auto* folder = find<QPushButton>(&page, "lightroom.settings.folder");
    auto* path = find<QLabel>(&page, "lightroom.settings.folderPath");
    ASSERT_TRUE(autoToggle && option && folder && path);
    EXPECT_FALSE(autoToggle->isChecked());
    EXPECT_FALSE(option->isEnabled());
    EXPECT_TRUE(option->isChecked());
    EXPECT_TRUE(folder->isEnabled());
    EXPECT_EQ(folder->text().toStdString(), texts::kChooseFolder);
    EXPECT_FALSE(path->isVisibleTo(&page));
    auto* reflect = find<QPushButton>(&page, "lightroom.syncDetails.reflect");
    ASSERT_NE(reflect, nullptr);
    EXPECT_FALSE(reflect->isEnabled());
    EXPECT_FALSE(find<QLabel>(&page, "lightroom.syncDetails.counts")->isVisibleTo(&page));

    // In mode flags no star picker exists; in stars all four do, hold and unreviewed with "leave unchanged".
    auto* keepStars = find<QComboBox>(&page, "lightroom.settings.keepStars");
    auto* holdStars = find<QComboBox>(&page, "lightroom.settings.holdStars");
    ASSERT_TRUE(keepStars && holdStars);
    EXPECT_FALSE(keepStars->isVisibleTo(&page));
    auto* mode = find<QComboBox>(&page, "lightroom.settings.mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->itemText(2).toStdString(), "フラグと星");
    link->setLightroomSettings([&] {
        lightroom::LightroomLinkSettings s = link->state().settings;
        s.mode = lightroom::LightroomLinkMode::both;
        return s;
    }());
    rig.pump();
    EXPECT_TRUE(keepStars->isVisibleTo(&page));
    EXPECT_EQ(keepStars->count(), 6);
    EXPECT_EQ(keepStars->currentText().toStdString(), "★★★★★");
    EXPECT_EQ(holdStars->count(), 7);
    EXPECT_EQ(holdStars->currentText().toStdString(), "Lightroomの評価を変更しない");
    // A choice in a picker is stored at once through the settings' write path.
    keepStars->setCurrentIndex(keepStars->findText(QStringLiteral("★★★")));
    Q_EMIT keepStars->activated(keepStars->currentIndex());
    rig.pump();
    EXPECT_EQ(link->state().settings.keepStars, 3);
    EXPECT_EQ(lightroom::LightroomLinkSettings::load(rig.app.preferences()).keepStars, 3);

    // A link folder chosen: the link is on, the path shown, the button renamed.
    const fs::path linkFolder = rig.photos.path() / "LightroomLink";
    fs::create_directories(linkFolder);
    link->useChosenFolder(linkFolder, true);
    rig.pump();
    EXPECT_TRUE(autoToggle->isChecked());
    EXPECT_TRUE(option->isEnabled());
    EXPECT_EQ(folder->text().toStdString(), texts::kChangeFolder);
    EXPECT_TRUE(path->isVisibleTo(&page));
    EXPECT_EQ(path->text().toStdString(), linkFolder.string());
    EXPECT_TRUE(fs::is_directory(linkFolder / "Selvarin-Lightroom-Auto" / "v2"));

    // The option's toggle goes straight to the link.
    option->click();
    rig.pump();
    EXPECT_FALSE(link->state().onlyWhileInteracting);

    // Without a project the export is disabled too.
    openSection(&page, "lightroom.settings.manual.toggle");
    auto* exportButton = find<QPushButton>(&page, "lightroom.settings.export");
    ASSERT_NE(exportButton, nullptr);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_EQ(exportButton->text().toStdString(), texts::kExport);
    EXPECT_FALSE(find<QPushButton>(&page, "lightroom.settings.reflectNow")->isEnabled());
    rig.closeSheets();
}

// The folder button opens the panel of the link folder with its message:
// Lightroom runs on another computer, so the user is told to choose a folder
// both reach and to choose the same one in Lightroom. Cancelled, nothing changes.
TEST_F(LightroomSettingsWindowTest, TheLinkFolderPanelTellsToChooseTheSameFolderInLightroom) {
    ui::LightroomSettingsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto* folder = find<QPushButton>(&sheet->page(), "lightroom.settings.folder");
    ASSERT_NE(folder, nullptr);
    folder->click();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(rig.settle([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->isVisible() && dialog->objectName() == QStringLiteral("lightroom.folderPanel")) {
                panel = dialog;
            }
        }
        return panel != nullptr;
    }));
    EXPECT_EQ(panel->windowTitle().toStdString(), lightroom::LightroomLinkTexts::kFolderPanelTitle);
    auto* message = panel->findChild<QLabel*>(QStringLiteral("lightroom.folderPanel.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text().toStdString(), lightroom::LightroomLinkTexts::kFolderPanelMessage);
    EXPECT_NE(message->text().toStdString().find("Lightroomでも初回だけ同じフォルダを指定します。"), std::string::npos);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    rig.save(panel->grab().toImage(), "lightroom-link-folder-panel");
    panel->reject();
    rig.pump();
    EXPECT_TRUE(link->state().folderPath.empty());
    EXPECT_FALSE(link->state().autoEnabled);
    rig.closeSheets();
}

TEST_F(LightroomSettingsWindowTest, WithAProjectOpenThePanelCountsAndThePageIsShownLightAndDark) {
    const fs::path linkFolder = rig.photos.path() / "LightroomLink";
    fs::create_directories(linkFolder);
    link->useChosenFolder(linkFolder, true);
    link->setLightroomInteractionOnly(false);
    rig.openForReview(writeShoot(rig.photos.path()));
    ASSERT_TRUE(rig.settle([&] { return link->state().token.has_value(); })) << link->state().autoStatus;

    ui::LightroomSettingsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ui::LightroomLinkSettingsView& page = sheet->page();
    auto* counts = find<QLabel>(&page, "lightroom.syncDetails.counts");
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->isVisibleTo(&page));
    EXPECT_EQ(counts->text().toStdString(), "Selvarin：全3・採用0・不採用0");
    auto* reflect = find<QPushButton>(&page, "lightroom.syncDetails.reflect");
    EXPECT_TRUE(reflect->isEnabled());
    EXPECT_EQ(reflect->text().toStdString(), "今の案件をLightroomに追加・反映");
    auto* title = find<QLabel>(&page, "lightroom.syncDetails.title");
    EXPECT_EQ(title->text().toStdString(), link->lightroomSyncAssessment().title);

    openSection(&page, "lightroom.settings.plugin.toggle");
    openSection(&page, "lightroom.settings.manual.toggle");
    EXPECT_TRUE(find<QPushButton>(&page, "lightroom.settings.export")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(&page, "lightroom.settings.reflectNow")->isEnabled());

    sheet->resize(620, 1180);
    themed([&](const std::string& theme) {
        rig.sheetScreenshot("lightroom-settings-" + theme);
        auto* panel = page.findChild<ui::LightroomSyncStatusPanel*>("lightroom.syncDetails");
        ASSERT_NE(panel, nullptr);
        rig.save(panel->grab().toImage(), "lightroom-status-panel-" + theme);
    });

    // The panel's button starts an explicit hand-over and then reads as its stop.
    reflect->click();
    rig.pump();
    EXPECT_TRUE(link->explicitLightroomSyncActive());
    EXPECT_EQ(reflect->text().toStdString(), "今回の反映を停止");
    reflect->click();
    rig.pump();
    EXPECT_FALSE(link->explicitLightroomSyncActive());
    rig.closeSheets();
}

TEST_F(LightroomSettingsWindowTest, EachInputReachingTheWindowCountsOnceAndAModifierAloneNot) {
    QWindow* window = rig.window().windowHandle();
    ASSERT_NE(window, nullptr);
    const lightroom::LightroomInteractionGate& gate = link->gate();
    const auto counted = [&] { return gate.recordedInputs(); };
    const std::uint64_t before = counted();

    QTest::keyClick(window, Qt::Key_Shift);
    rig.pump();
    EXPECT_EQ(counted(), before) << "a modifier key alone is no interaction";
    QTest::mouseMove(window, QPoint(40, 40));
    rig.pump();
    EXPECT_EQ(counted(), before) << "moving the mouse is no interaction";

    // A click is one press, however many widgets the press passes on its way.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    rig.pump();
    EXPECT_EQ(counted(), before + 1);
    ASSERT_TRUE(gate.lastInputUptime());

    QTest::keyClick(window, Qt::Key_A);
    rig.pump();
    EXPECT_EQ(counted(), before + 2);

    // A turn of the wheel (or a swipe of the touchpad) counts too.
    const QPointF at(80, 80);
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &wheel);
    rig.pump();
    EXPECT_EQ(counted(), before + 3);

    // In the background nothing counts.
    link->setApplicationActive(false);
    QTest::keyClick(window, Qt::Key_B);
    rig.pump();
    EXPECT_EQ(counted(), before + 3);
    EXPECT_FALSE(gate.lastInputUptime());
    link->setApplicationActive(true);
}

}  // namespace
}  // namespace selvarin
