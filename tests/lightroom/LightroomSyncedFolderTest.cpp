// The link through a folder that a sync tool keeps the same on both
// computers: the application's real store on this computer with its link
// folder, the bundled plug-in's Lua code (lua5.1 and lua5.4) on a Windows PC
// or a Mac with a copy of that folder, and between them the tests' stand-in
// sync (StandInSync), which carries the files late, in an order of its own,
// under a temporary name first or written in place, and which removes on
// one side what it saw missing on the other, also in the middle of a write
// (the journal of the Lightroom computer's file system gives it every
// moment). The photos lie on a share both reach. Time is simulated, one
// second a step: the store polls every two seconds, the plug-in makes a
// pass every two seconds in between, and the sync looks at both sides every
// second. The status is checked at every step, and after every file the
// sync carries here as the store's poll would judge it had it come then
// (what stands in the mailbox then, with the store's record of arrivals).
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomStoreRig.h"
#include "lightroom/LuaPlugin.h"
#include "lightroom/StandInSync.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

namespace selvarin::lightroom::synced_folder_test {
namespace {

namespace fs = std::filesystem;
using testing::LightroomComputer;
using testing::LuaPlugin;
using testing::LuaVersion;
using testing::StandInSync;

constexpr const char* kConfirmed = "最新の連携を確認済み";
constexpr const char* kWaitingForLightroom =
    "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再接続します。";
constexpr const char* kLate =
    "Lightroomからの受信記録は、連携フォルダの同期などで遅れて届いています。届き続けている間は、この表示を保ちます。";

struct SyncCase {
    const char* name;
    LightroomComputer system;
    double delay;       // seconds the sync takes to carry a change
    bool inPlace;       // the sync writes files over where they stand
    double skew;        // Lightroom's clock minus this computer's
    bool comesLate;     // the status says that the receipts come late
    int every = 1;      // seconds between the sync's looks at a folder
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

const SyncCase kCases[] = {
    {"windowsTwelveSecondsLate", LightroomComputer::windows, 12, false, 0, true},
    {"windowsThirtySecondsLate", LightroomComputer::windows, 30, false, 0, true},
    {"windowsWrittenInPlace", LightroomComputer::windows, 3, true, 0, false},
    {"windowsAtOnceWhileItReplacesReceipts", LightroomComputer::windows, 0, false, 0, false},
    {"macTwelveSecondsLateWrittenInPlace", LightroomComputer::mac, 12, true, 0, true},
    {"macTwelveSecondsLateClockTenSecondsBehind", LightroomComputer::mac, 12, false, -10, true},
    // A sync that looks only every 20 seconds: the receipts come in bursts.
    {"windowsLookingEveryTwentySeconds", LightroomComputer::windows, 5, false, 0, false, 20},
};

class LightroomSyncedFolder : public ::testing::TestWithParam<std::tuple<LuaVersion, SyncCase>> {
protected:
    const LuaVersion& lua() const { return std::get<0>(GetParam()); }
    const SyncCase& c() const { return std::get<1>(GetParam()); }
    bool windows() const { return c().system == LightroomComputer::windows; }

    void SetUp() override {
        ASSERT_TRUE(testing::findLua(lua())) << testing::luaMissing(lua());
        rig.open({ReviewState::keep, ReviewState::keep, ReviewState::reject, ReviewState::hold,
                  ReviewState::unreviewed});
        rig.publish();
        sync = std::make_unique<StandInSync>(rig.mailbox(), lightroomSide,
                                             StandInSync::Options{c().delay, c().inPlace, 7});
        plugin = std::make_unique<LuaPlugin>(testing::bundledPlugin(), lua(), c().system);
        plugin->mount(windows() ? "S:" : "/Volumes/Sync", other.path());
        plugin->mount(windows() ? "P:" : "/Volumes/Photos", rig.folder.path());
        plugin->watch(lightroomSide);
        plugin->openCatalog(windows() ? "C:\\Users\\photographer\\Pictures\\Lightroom\\Selvarin.lrcat"
                                      : "/Users/photographer/Pictures/Lightroom/Selvarin.lrcat");
        for (const AssetRecord& asset : rig.core().project()->assets) {
            plugin->reportDiskTime(rig.shoot / asset.currentRelativePath, seenPhoto(asset));
        }
    }

    std::string seenShoot() const { return windows() ? "P:\\Shoot 2026" : "/Volumes/Photos/Shoot 2026"; }
    std::string seenPhoto(const AssetRecord& asset) const {
        return seenShoot() + (windows() ? "\\" : "/") + asset.currentRelativePath;
    }
    double selvarinNow() const { return rig.store->clock.secondsSinceReferenceDate(); }

    // What the store shows now.
    LightroomSyncAssessment shown() { return rig.lightroom().lightroomSyncAssessment(); }

    // The status a poll of the store would give now.
    std::string pollWouldShow() {
        return rig.lightroom().currentLightroomPollStatus(
            LightroomSyncReceipts::read(platform::realFileSystem(), rig.mailbox()), rig.store->clock);
    }

    // One second: the store's clock and timer (a poll every two seconds),
    // the plug-in's pass every other second while it runs, the sync's looks
    // at both sides (every second: also at each moment of the plug-in's
    // writes; else now and then, at the folders as they stand), and what it
    // carries now; `check` judges the status line at the end of the step and
    // after every file carried here.
    void step(const std::function<void(const std::string&)>& check = {}) {
        rig.advance(1);
        rig.runBuilds();
        rig.runPolls();
        ++seconds;
        const bool looks = seconds % c().every == 0;
        if (looks) sync->scanSelvarin(seconds);
        if (running && seconds % 2 == 1) {
            plugin->setNow(selvarinNow() + c().skew);
            lastPass = plugin->result("tick");
            const auto journal = plugin->scans();
            if (c().every == 1) sync->scanLightroom(journal, seconds);
        }
        if (looks) sync->scanLightroom(seconds);
        sync->deliver(seconds, [&](const fs::path& file) {
            if (check && file.parent_path() == rig.mailbox()) check(pollWouldShow());
        });
        if (check) check(shown().compactTitle());
    }

    // Steps until `done` holds (at most `limit` steps); the steps taken.
    int stepUntil(const std::function<bool()>& done, int limit) {
        for (int taken = 1; taken <= limit; ++taken) {
            step();
            if (done()) return taken;
        }
        return -1;
    }

    testing::LightroomStoreRig rig;
    selvarin::testing::TempFolder other;  // the Lightroom computer's copy of the link folder
    fs::path lightroomSide = other / "LightroomLink" / "Selvarin-Lightroom-Auto" / "v2";
    std::unique_ptr<StandInSync> sync;
    std::unique_ptr<LuaPlugin> plugin;
    int seconds = 0;
    bool running = false;
    std::string lastPass;
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<LuaVersion, SyncCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Started on the Lightroom computer once the mailbox has arrived there, the
// link is confirmed once the receipts have come back; it stays confirmed
// while they keep coming, however late, whatever the sync does in between,
// and says that they come late; a new decision is confirmed only once
// Lightroom holds it; and when Lightroom stops writing, the status falls
// back to the waiting state with its own texts.
TEST_P(LightroomSyncedFolder, TheStatusStaysConfirmedWhileReceiptsKeepComingAndFallsBackWhenTheyStop) {
    // The longest a change takes to reach the other side.
    const int carry = static_cast<int>(c().delay) + c().every + 3;
    ASSERT_GT(stepUntil([&] { return fs::exists(lightroomSide / "current.txt") && fs::exists(lightroomSide / "control.tsv"); },
                        carry),
              0);
    plugin->answer("folder", windows() ? "S:\\LightroomLink" : "/Volumes/Sync/LightroomLink");
    plugin->answer("confirm", "yes");  // the catalog
    plugin->answer("confirm", "yes");  // the project's folder is asked for
    plugin->answer("folder", seenShoot());
    plugin->setNow(selvarinNow() + c().skew);
    ASSERT_EQ(plugin->result("start"), "started");
    running = true;

    ASSERT_GT(stepUntil([&] { return shown().confirmation.has_value(); }, 3 * carry + 20), 0)
        << shown().title << " " << shown().detail;
    // A sync that comes only now and then shows its rhythm from its second
    // burst on; until then a receipt counts for the freshness limit alone.
    if (c().every > 1) {
        for (int i = 0; i < 2 * c().every; ++i) step();
        ASSERT_TRUE(shown().confirmation) << shown().title << " " << shown().detail;
    }

    // A minute and a half of receipts that keep coming.
    EXPECT_EQ(shown().title, kConfirmed);
    const std::string confirmed = shown().compactTitle();
    ASSERT_EQ(confirmed, "Lightroomに連携済み（5枚）");
    for (int i = 0; i < 90; ++i) {
        step([&](const std::string& status) {
            ASSERT_EQ(status, confirmed) << "at " << seconds << " s: " << shown().detail;
        });
        if (HasFatalFailure()) return;
    }
    const LightroomSyncAssessment steady = shown();
    EXPECT_EQ(steady.detail.find(kLate) != std::string::npos, c().comesLate) << steady.detail;

    // A new decision: confirmed only once Lightroom holds it.
    rig.decide(4, ReviewState::keep);
    const std::int64_t revision = rig.core().project()->revision;
    const int confirmedAgain = stepUntil(
        [&] {
            const auto now = shown();
            if (now.confirmation && now.confirmation->revision == revision) {
                EXPECT_EQ(plugin->dump().photos.size(), 5u);
                for (const auto& photo : plugin->dump().photos) {
                    if (photo.path == seenPhoto(rig.core().project()->assets[4])) EXPECT_EQ(photo.decision, "keep");
                }
                return true;
            }
            return false;
        },
        4 * carry + 20);
    ASSERT_GT(confirmedAgain, 0) << shown().title << " " << shown().detail;

    // Lightroom ends: the receipts stop; once the last ones have come, the
    // status falls back within the freshness limit (or, where the sync comes
    // only every so often, once the next look's would have been due).
    running = false;
    const int limit = std::max(15, c().every + 2);
    const int fellBack = stepUntil([&] { return !shown().confirmation; }, carry + limit + 10);
    ASSERT_GT(fellBack, 0);
    EXPECT_LE(fellBack, carry + limit + 2);
    for (int i = 0; i < 20; ++i) step();
    const LightroomSyncAssessment stopped = shown();
    EXPECT_EQ(stopped.title, "連携待ち");
    EXPECT_EQ(stopped.detail, kWaitingForLightroom);
}

INSTANTIATE_TEST_SUITE_P(Syncs, LightroomSyncedFolder,
                         ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::ValuesIn(kCases)),
                         caseName);

}  // namespace
}  // namespace selvarin::lightroom::synced_folder_test
