// The Lightroom sync status panel as its own window, offscreen, over the real
// store's link and the bundled plug-in's Lua code on the same mailbox: the
// check mark and the block "受信確認：全…ファイル" once Lightroom confirmed
// the hand-over, then the clock and the block of the previous confirmation
// once newer decisions wait, never the block of another project's; and the
// sentence on a Lightroom computer whose clock is 40 seconds behind.
// Screenshots of each, light and dark.
#include "lightroom/LightroomStoreRig.h"
#include "lightroom/LuaPlugin.h"
#include "support/QtTestApplication.h"
#include "support/Screenshot.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace selvarin {
namespace {

using lightroom::testing::LightroomStoreRig;
using lightroom::testing::LuaPlugin;

// Starts each test from a finished first hand-over: five photos are decided and published by the
// store, then the Lua plug-in starts and is set to use the same link folder. The panel is built
// last. If a fatal check in SetUp fails, the test body is skipped but TearDown still runs,
// possibly on members that are still empty.
class LightroomStatusPanelWindow : public testing::QtTest {
protected:
    // Seconds the Lightroom computer's clock is ahead of this one's.
    virtual double lightroomClockLead() const { return 0; }

    void SetUp() override {
        QtTest::SetUp();
        ASSERT_TRUE(lightroom::testing::findLua()) << lightroom::testing::kLuaMissing;
        rig.emplace();
        rig->open({ReviewState::keep, ReviewState::keep, ReviewState::reject, ReviewState::hold,
                   ReviewState::unreviewed});
        rig->publish();
        plugin = std::make_unique<LuaPlugin>();
        // The plug-in's time comes from the store's clock, not the system's, so the gap between
        // the two is exactly the lead: at store time T and a lead of -40, the plug-in sees T - 40.
        plugin->setNow(rig->store->clock.secondsSinceReferenceDate() + lightroomClockLead());
        plugin->openCatalog("/home/photographer/Pictures/Lightroom/Selvarin.lrcat");
        for (const AssetRecord& asset : rig->core().project()->assets)
            plugin->reportDiskTime(rig->shoot / asset.currentRelativePath);
        // Both answers are in place before "start" runs.
        plugin->answer("folder", rig->link.string());
        plugin->answer("confirm", "yes");
        ASSERT_EQ(plugin->result("start"), "started");
        rig->advance(2);

        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        // The window is the parent and deletes the panel; the fixture's pointer only borrows it.
        panel = new ui::LightroomSyncStatusPanel(rig->lightroom(), window.get());
        column->addWidget(panel);
        column->addStretch(1);
        window->resize(560, 300);
        window->show();
        pump();
    }
    // The window goes first because its panel was built on the link inside the rig. The theme is
    // shared beyond this fixture, and screenshots leaves it dark, so it is put back to the default
    // here.
    void TearDown() override {
        window.reset();
        plugin.reset();
        rig.reset();
        ui::setCurrentTheme(ui::ThemeColors{});
        QtTest::TearDown();
    }
    // The store's loop runs first, so that widget events caused by its work are handled in the
    // same call.
    void pump() {
        rig->loop().runUntilIdle();
        QApplication::processEvents();
    }
    // The name must be that of a QLabel below the panel, as the lookup is not checked. Hidden
    // labels give their text too, so visibility needs its own check with shown.
    QString text(const char* name) { return panel->findChild<QLabel*>(QString::fromUtf8(name))->text(); }
    // Visibility is measured relative to the panel: a hidden widget between the two makes this
    // false, whatever the state of the window.
    bool shown(const char* name) { return panel->findChild<QWidget*>(QString::fromUtf8(name))->isVisibleTo(panel); }
    void screenshots(const std::string& name) {
        for (const bool dark : {false, true}) {
            ui::ThemeColors colors;
            colors.dark = dark;
            ui::setCurrentTheme(colors);
            QApplication::setPalette(colors.palette());
            qApp->setStyleSheet(colors.styleSheet());
            panel->refresh();
            pump();
            testing::saveScreenshot(window->grab().toImage(), name + (dark ? "-dark" : "-light"), scratch);
        }
    }

    std::optional<LightroomStoreRig> rig;
    std::unique_ptr<LuaPlugin> plugin;
    std::unique_ptr<QWidget> window;
    std::optional<testing::TempFolder> scratch;
    ui::LightroomSyncStatusPanel* panel = nullptr;
};

TEST_F(LightroomStatusPanelWindow, AConfirmedHandOverShowsItsBlockAndLaterAsThePreviousOne) {
    ASSERT_TRUE(rig->lightroom().lightroomSyncAssessment().confirmation);
    EXPECT_EQ(text("lightroom.syncDetails.title").toStdString(), "最新の連携を確認済み");
    EXPECT_TRUE(shown("lightroom.syncDetails.confirmation"));
    EXPECT_EQ(text("lightroom.syncDetails.confirmation.title").toStdString(), "受信確認：全5ファイル");
    // The counts follow the decisions made in SetUp: 2 keep, 1 reject, 1 unreviewed and 1 hold
    // make the 5 files of the title.
    EXPECT_EQ(text("lightroom.syncDetails.confirmation.counts").toStdString(),
              "採用 2 ・ 不採用 1 ・ 未確認 1 ・ 保留 1");
    EXPECT_EQ(text("lightroom.syncDetails.confirmation.catalog").toStdString(),
              "応答元カタログ：/home/photographer/Pictures/Lightroom/Selvarin.lrcat");
    EXPECT_EQ(text("lightroom.syncDetails.counts").toStdString(), "Selvarin：全5・採用2・不採用1");
    screenshots("lightroom-status-confirmed");

    // A newer decision waits for Lightroom: the last one is shown as the previous.
    rig->decide(4, ReviewState::reject);
    // Index 4 is the photo that was unreviewed. No "tick" of the plug-in is run after this
    // publish, so the new decision stays unconfirmed.
    rig->publish();
    rig->advance(2);
    pump();
    EXPECT_EQ(text("lightroom.syncDetails.title").toStdString(), "連携待ち");
    EXPECT_FALSE(rig->lightroom().lightroomSyncAssessment().confirmation);
    EXPECT_TRUE(shown("lightroom.syncDetails.confirmation"));
    EXPECT_EQ(text("lightroom.syncDetails.confirmation.title").toStdString(),
              "前回確認した結果（現在の連携成功を表すものではありません）");
    screenshots("lightroom-status-previous");

    // Another project open: no block of this one.
    ProjectRecord other = *rig->core().project();
    // Only the ID differs in this copy; photos and decisions stay the same, so the block must
    // disappear because of the ID alone.
    other.projectID = platform::Uuid::random();
    AppStoreTestAccess::setProject(rig->app(), other);
    panel->refresh();
    EXPECT_FALSE(shown("lightroom.syncDetails.confirmation"));
}

class LightroomStatusPanelWindowClockBehind : public LightroomStatusPanelWindow {
protected:
    // SetUp already uses this value, so the plug-in is behind from its start.
    double lightroomClockLead() const override { return -40; }
};

TEST_F(LightroomStatusPanelWindowClockBehind, TheConfirmationSaysWhichClockIsBehindAndWhatToDo) {
    // Each pass sets the plug-in's clock again to keep the gap at 40 seconds while time advances.
    // The limit of six passes makes a confirmation that never comes fail at the check below
    // instead of looping forever.
    for (int pass = 0; pass < 6 && !rig->lightroom().lightroomSyncAssessment().confirmation; ++pass) {
        plugin->setNow(rig->store->clock.secondsSinceReferenceDate() + lightroomClockLead());
        (void)plugin->result("tick");
        rig->advance(2);
        pump();
    }
    ASSERT_TRUE(rig->lightroom().lightroomSyncAssessment().confirmation);
    panel->refresh();
    EXPECT_EQ(text("lightroom.syncDetails.title").toStdString(), "最新の連携を確認済み");
    const std::string detail = text("lightroom.syncDetails.detail").toStdString();
    EXPECT_NE(detail.find("Lightroomのコンピュータの時計が、このコンピュータより"), std::string::npos) << detail;
    // The sentence is checked in two parts, leaving out the number of seconds between them.
    EXPECT_NE(detail.find("秒以上遅れています。連携は続けます。必要な操作：両方のコンピュータで、時計を自動で合わせる設定に"
                          "してください。"),
              std::string::npos)
        << detail;
    screenshots("lightroom-status-clock-behind");
}

}  // namespace
}  // namespace selvarin
