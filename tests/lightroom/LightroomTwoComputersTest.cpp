// The link as a photographer uses it: Selvarin on this Linux computer,
// Lightroom Classic on a Windows PC or a Mac, the photos and the link folder
// on a share both reach. The share is one folder; this computer sees it at
// its own path, the other one through a second folder that leads to the
// same files (a link) and that its file system (tests/lightroom/lua/
// HostShim.lua) shows as a drive ("S:"), a Windows share ("\\nas\photos")
// or a volume ("/Volumes/Photos"), with that system's rules (on Windows a
// rename onto an existing file fails). The plug-in's own Lua code runs under
// lua5.1 and lua5.4 over the tests' stand-in catalog; the application's side
// is its real mailbox and evaluation, and at the end its real store.
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomLinkedInstance.h"
#include "lightroom/LightroomStoreRig.h"
#include "lightroom/LuaPlugin.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::TempFolder;
using testing::LightroomComputer;
using testing::LuaPlugin;
using testing::LuaVersion;

constexpr const char* kConfirmed = "最新の連携を確認済み";

// The other computer and how it sees the share.
struct OtherComputer {
    const char* name;
    LightroomComputer system;
    const char* share;       // the share as that computer names it
    const char* linkFolder;  // the link folder as the user chooses it there
    const char* catalog;
    char separator;
};

void PrintTo(const OtherComputer& c, std::ostream* out) { *out << c.name; }

const OtherComputer kComputers[] = {
    {"windowsDrive", LightroomComputer::windows, "S:", "s:/LightroomLink/",
     "C:\\Users\\photographer\\Pictures\\Lightroom\\Selvarin.lrcat", '\\'},
    {"windowsShare", LightroomComputer::windows, "\\\\nas\\photos", "\\\\nas\\photos\\LightroomLink",
     "\\\\nas\\photos\\Catalogs\\Selvarin.lrcat", '\\'},
    {"mac", LightroomComputer::mac, "/Volumes/Photos", "/Volumes/Photos/LightroomLink",
     "/Users/photographer/Pictures/Lightroom/Selvarin.lrcat", '/'},
};

// The share: this computer's view of it, and the second folder the other
// computer's view is mounted from.
struct Share {
    TempFolder storage;
    TempFolder elsewhere;
    fs::path linux = storage.path();
    fs::path otherView = elsewhere / "share";
    fs::path link = linux / "LightroomLink";
    fs::path shoot = linux / "Shoot 2026";
    Share() {
        fs::create_directories(link);
        fs::create_directories(shoot);
        fs::create_directory_symlink(linux, otherView);
    }
};

class LightroomTwoComputers : public ::testing::TestWithParam<std::tuple<LuaVersion, OtherComputer>> {
protected:
    const LuaVersion& lua() const { return std::get<0>(GetParam()); }
    const OtherComputer& other() const { return std::get<1>(GetParam()); }

    void SetUp() override { ASSERT_TRUE(testing::findLua(lua())) << testing::luaMissing(lua()); }

    // `relative` below the share, as the other computer writes it.
    std::string seen(const std::string& relative) const {
        std::string path = std::string(other().share) + other().separator + relative;
        for (char& c : path) {
            if (c == '/' && other().separator == '\\') c = '\\';
        }
        return path;
    }
    std::string seenPhoto(const AssetRecord& asset) const { return seen("Shoot 2026/" + asset.currentRelativePath); }

    // The plug-in on the other computer, its clock at the tests' now, the
    // photos' times known to its host.
    void launch(const std::vector<AssetRecord>& assets) {
        plugin = std::make_unique<LuaPlugin>(testing::bundledPlugin(), lua(), other().system);
        plugin->mount(other().share, share.otherView);
        plugin->setNow(testing::kNow.secondsSinceReferenceDate());
        plugin->openCatalog(other().catalog);
        for (const AssetRecord& asset : assets) {
            plugin->reportDiskTime(share.shoot / asset.currentRelativePath, seenPhoto(asset));
        }
    }

    // The menu's first start there: the link folder, the catalog confirmed,
    // and on the first hand-over this project's folder, chosen as `folder`
    // below the share.
    void startChoosing(const std::string& folder) {
        plugin->answer("folder", other().linkFolder);
        plugin->answer("confirm", "yes");
        plugin->answer("confirm", "yes");
        plugin->answer("folder", seen(folder));
        ASSERT_EQ(plugin->result("start"), "started");
    }

    // The menu's choice of the project folder, this time the right one; the
    // next pass applies the hand-over and the application confirms it.
    void chooseTheProjectFolderAgain(testing::LinkedInstance& app) {
        plugin->answer("confirm", "yes");
        plugin->answer("folder", seen("Shoot 2026"));
        EXPECT_EQ(plugin->result("project-folder"), "chosen");
        EXPECT_EQ(plugin->result("tick"), "applied");
        const LightroomSyncAssessment assessment = app.pollAndEvaluate();
        EXPECT_TRUE(assessment.confirmation) << assessment.title << " " << assessment.detail;
    }

    std::string projectFolderKey(const ProjectRecord& project) const {
        return "projectFolder." + project.projectID.text();
    }

    Share share;
    std::unique_ptr<LuaPlugin> plugin;
};

std::string caseName(const ::testing::TestParamInfo<std::tuple<LuaVersion, OtherComputer>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// The first start there asks for the link folder, the catalog and, on the
// first hand-over, this project's folder as that computer sees it; the
// photographer's own flag in Lightroom is kept; the next hand-overs are
// applied with no question, each receipt replaced by that system's rules.
TEST_P(LightroomTwoComputers, TheProjectFolderIsAskedOnceAndEveryHandOverIsConfirmed) {
    testing::LinkedInstance app(share.link, testing::projectWithPhotos(share.shoot,
                                                                         {ReviewState::keep, ReviewState::keep,
                                                                          ReviewState::reject, ReviewState::hold,
                                                                          ReviewState::unreviewed}));
    launch(app.project().assets);
    // The photographer had rejected the first photo in Lightroom before.
    plugin->registerPhoto(seenPhoto(app.project().assets[0]), -1, 0);
    app.handOver();

    plugin->answer("folder", other().linkFolder);
    plugin->answer("confirm", "yes");  // the catalog
    plugin->answer("confirm", "yes");  // the project's folder is asked for
    plugin->answer("folder", seen("Shoot 2026"));
    ASSERT_EQ(plugin->result("start"), "started");
    const auto asked = plugin->dialogs();
    ASSERT_GE(asked.size(), 4u);
    EXPECT_EQ(asked[2].title, "Selvarinの案件「Shoot 2026」の写真フォルダを選んでください");
    EXPECT_NE(asked[2].detail.find(share.shoot.string()), std::string::npos);

    LightroomSyncAssessment assessment = app.pollAndEvaluate();
    EXPECT_EQ(assessment.title, kConfirmed) << assessment.detail;
    ASSERT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.confirmation->catalog, other().catalog);
    EXPECT_EQ(assessment.confirmation->preserved, 1);
    testing::CatalogDump catalog = plugin->dump();
    ASSERT_EQ(catalog.photos.size(), 5u);
    const auto photoAt = [&](const testing::CatalogDump& dump, std::size_t index) {
        for (const auto& photo : dump.photos) {
            if (photo.path == seenPhoto(app.project().assets[index])) return photo;
        }
        return testing::CatalogPhoto{};
    };
    EXPECT_EQ(photoAt(catalog, 0), (testing::CatalogPhoto{seenPhoto(app.project().assets[0]), -1, 0, "keep"}));
    EXPECT_EQ(photoAt(catalog, 2).decision, "reject");
    EXPECT_EQ(plugin->preferences().at(projectFolderKey(app.project())), seen("Shoot 2026"));

    // The next decisions: every receipt is replaced, with no question asked.
    app.project().assets[4].review = ReviewState::keep;
    ++app.project().revision;
    app.handOver();
    EXPECT_EQ(plugin->result("tick"), "applied");
    EXPECT_TRUE(plugin->dialogs().empty());
    assessment = app.pollAndEvaluate();
    ASSERT_TRUE(assessment.confirmation) << assessment.title << " " << assessment.detail;
    EXPECT_EQ(assessment.confirmation->token, *app.token());
    EXPECT_EQ(assessment.confirmation->keep, 3);
    catalog = plugin->dump();
    EXPECT_EQ(photoAt(catalog, 4).decision, "keep");
    EXPECT_EQ(photoAt(catalog, 0).flag, -1);
}

// A folder chosen there that does not hold the photos: the receipt names the
// photos not found, and the folder chosen again from the menu is the one the
// next pass applies to.
TEST_P(LightroomTwoComputers, PhotosNotFoundAreNamedAndTheFolderCanBeChosenAgain) {
    fs::create_directories(share.linux / "Other");
    testing::LinkedInstance app(share.link, testing::projectWithPhotos(share.shoot,
                                                                         {ReviewState::keep, ReviewState::reject}));
    launch(app.project().assets);
    app.handOver();
    startChoosing("Other");
    LightroomSyncAssessment assessment = app.pollAndEvaluate();
    EXPECT_EQ(assessment.title, "Lightroomの連携を確認");
    EXPECT_EQ(assessment.detail, "Lightroomのコンピュータの案件フォルダ（" + seen("Other") +
                                     "）に写真2枚が見つかりません：IMG_0001.JPG、IMG_0002.JPG。Selvarinと同じ案件フォル"
                                     "ダを選んだか、共有・同期が済んでいるかを確認してください。");
    EXPECT_TRUE(plugin->dump().photos.empty());
    (void)plugin->dialogs();
    EXPECT_EQ(plugin->result("tick"), "error");
    EXPECT_TRUE(plugin->dialogs().empty());
    chooseTheProjectFolderAgain(app);
}

// Declining to choose the project folder is asked again only from the menu:
// the loop says what to do and asks nothing every two seconds.
TEST_P(LightroomTwoComputers, ADeclinedProjectFolderIsAskedForAgainOnlyFromTheMenu) {
    testing::LinkedInstance app(share.link, testing::projectWithPhotos(share.shoot, {ReviewState::keep}));
    launch(app.project().assets);
    EXPECT_EQ(plugin->result("project-folder"), "no project");
    app.handOver();
    plugin->answer("folder", other().linkFolder);
    plugin->answer("confirm", "yes");
    plugin->answer("confirm", "no");
    ASSERT_EQ(plugin->result("start"), "started");
    LightroomSyncAssessment assessment = app.pollAndEvaluate();
    EXPECT_EQ(assessment.title, "Lightroomの連携を確認");
    EXPECT_NE(assessment.detail.find("Selvarin 案件フォルダを選び直す…"), std::string::npos) << assessment.detail;
    (void)plugin->dialogs();
    EXPECT_EQ(plugin->result("tick"), "error");
    EXPECT_TRUE(plugin->dialogs().empty());
    chooseTheProjectFolderAgain(app);
}

// A receipt is never missing while the plug-in replaces it, on Windows,
// where a rename cannot replace a file, as elsewhere: at every moment of
// its writes (the journal of that computer's file system, each moment a
// sync tool could look at the folder) each receipt written once is there,
// whole, under one of its names.
TEST_P(LightroomTwoComputers, AReceiptIsNeverMissingWhileThePluginReplacesIt) {
    testing::LinkedInstance app(share.link, testing::projectWithPhotos(share.shoot,
                                                                         {ReviewState::keep, ReviewState::reject}));
    launch(app.project().assets);
    plugin->watch(share.otherView / "LightroomLink" / "Selvarin-Lightroom-Auto" / "v2");
    app.handOver();
    startChoosing("Shoot 2026");
    for (int pass = 0; pass < 4; ++pass) {
        ASSERT_TRUE(app.pollAndEvaluate().confirmation);
        EXPECT_EQ(plugin->result("tick"), "refreshed");
    }
    app.project().assets[1].review = ReviewState::keep;
    ++app.project().revision;
    app.handOver();
    EXPECT_EQ(plugin->result("tick"), "applied");
    EXPECT_EQ(plugin->result("tick"), "refreshed");
    EXPECT_TRUE(app.pollAndEvaluate().confirmation);

    const auto journal = plugin->scans();
    ASSERT_GT(journal.size(), 20u);
    std::map<std::string, std::size_t> firstSeen;
    for (std::size_t moment = 0; moment < journal.size(); ++moment) {
        std::map<std::string, bool> whole;
        for (const auto& [name, bytes] : journal[moment]) {
            for (const char* receipt : {"runtime-state", "ack", "delivery-ack", "collections-ack", "lightroom-clock"}) {
                const std::string stem = receipt;
                if (name.rfind(stem + ".", 0) != 0) continue;
                const bool clean = bytes && !bytes->empty() && bytes->back() == '\n' &&
                                   bytes->find('\n') == bytes->size() - 1;
                whole[stem] = whole[stem] || clean;
            }
        }
        for (const auto& [stem, there] : whole) {
            if (there && firstSeen.count(stem) == 0) firstSeen[stem] = moment;
            EXPECT_TRUE(there || firstSeen.count(stem) == 0) << stem << " missing at moment " << moment;
        }
    }
    EXPECT_EQ(firstSeen.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Computers, LightroomTwoComputers,
                         ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::ValuesIn(kComputers)),
                         caseName);

// The Lightroom computer's clock differs from this one's: the link is made
// and confirmed all the same, the control line judged there by its moving
// and the receipts here by their arriving; a difference above the freshness
// limit is told on both sides, with the computer and the seconds (at least:
// what the two sides' measures prove). Each step the plug-in makes a pass
// and then the application polls, two seconds apart, so the plug-in sees
// each control line two seconds after it was written.
struct SkewCase {
    const char* name;
    double skew;  // Lightroom's clock minus this computer's
    const char* note;    // the application's sentence beside its detail, or none
    const char* dialog;  // the plug-in's message, or none
};

void PrintTo(const SkewCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kClockAction = "連携は続けます。必要な操作：両方のコンピュータで、時計を自動で合わせる設定にしてください。";

const SkewCase kSkews[] = {
    {"tenSecondsBehind", -10, nullptr, nullptr},
    {"tenSecondsAhead", 10, nullptr, nullptr},
    {"fortySecondsBehind", -40, "Lightroomのコンピュータの時計が、このコンピュータより38秒以上遅れています。",
     "このコンピュータの時計が、Selvarinのコンピュータより38秒以上遅れています。"},
    {"fortySecondsAhead", 40, "Lightroomのコンピュータの時計が、このコンピュータより40秒以上進んでいます。",
     "このコンピュータの時計が、Selvarinのコンピュータより40秒以上進んでいます。"},
};

class LightroomClockSkew : public ::testing::TestWithParam<std::tuple<LuaVersion, SkewCase>> {};

TEST_P(LightroomClockSkew, TheLinkIsConfirmedAndADifferenceAboveTheLimitIsToldOnBothSides) {
    const LuaVersion& lua = std::get<0>(GetParam());
    const SkewCase& c = std::get<1>(GetParam());
    ASSERT_TRUE(testing::findLua(lua)) << testing::luaMissing(lua);
    Share share;
    testing::LinkedInstance app(share.link, testing::projectWithPhotos(share.shoot,
                                                                         {ReviewState::keep, ReviewState::reject}));
    LuaPlugin plugin(testing::bundledPlugin(), lua, LightroomComputer::windows);
    plugin.mount("S:", share.otherView);
    plugin.openCatalog("C:\\Lightroom\\Selvarin.lrcat");
    for (const AssetRecord& asset : app.project().assets) {
        plugin.reportDiskTime(share.shoot / asset.currentRelativePath, "S:\\Shoot 2026\\" + asset.currentRelativePath);
    }
    app.handOver();
    plugin.setNow(testing::kNow.secondsSinceReferenceDate() + c.skew);
    plugin.answer("folder", "S:\\LightroomLink");
    plugin.answer("confirm", "yes");
    plugin.answer("confirm", "yes");
    plugin.answer("folder", "S:\\Shoot 2026");
    ASSERT_EQ(plugin.result("start"), "started");

    LightroomSyncAssessment assessment;
    std::vector<testing::ShownDialog> told;
    for (int step = 1; step <= 20; ++step) {
        const platform::Date now = testing::kNow.addingSeconds(2.0 * step);
        plugin.setNow(now.secondsSinceReferenceDate() + c.skew);
        (void)plugin.result("tick");
        for (auto& shown : plugin.dialogs()) {
            if (shown.title == "コンピュータの時計がずれています。") told.push_back(shown);
        }
        assessment = app.pollAndEvaluate(now);
        if (step >= 8) {
            ASSERT_TRUE(assessment.confirmation) << step << ": " << assessment.title << " " << assessment.detail;
        }
    }
    EXPECT_EQ(assessment.title, "最新の連携を確認済み");
    std::string detail = "採否と自動更新コレクションの応答が一致しました。";
    if (c.note) detail += std::string(c.note) + kClockAction;
    EXPECT_EQ(assessment.detail, detail);
    if (c.dialog) {
        ASSERT_EQ(told.size(), 1u) << "told once, not on every pass";
        EXPECT_EQ(told[0].detail, std::string(c.dialog) + kClockAction);
    } else {
        EXPECT_TRUE(told.empty()) << told[0].detail;
    }
}

INSTANTIATE_TEST_SUITE_P(Skews, LightroomClockSkew,
                         ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::ValuesIn(kSkews)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The application's real store end to end with the plug-in on the other
// computer: its sync driver publishes and its poll cycle reads back, over
// the two views of the share, until the decisions are confirmed, the
// photographer's flags kept.
class LightroomTwoComputersStore : public LightroomTwoComputers {};

TEST_P(LightroomTwoComputersStore, TheStoreReachesAConfirmedSyncWithThePhotographersFlagsKept) {
    testing::LightroomStoreRig rig;
    const fs::path otherView = share.elsewhere / "rig-share";
    fs::create_directory_symlink(rig.folder.path(), otherView);
    rig.open({ReviewState::keep, ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed});
    rig.publish();
    ASSERT_EQ(rig.state().autoStatus, LightroomLinkTexts::kPublished);

    plugin = std::make_unique<LuaPlugin>(testing::bundledPlugin(), lua(), other().system);
    plugin->mount(other().share, otherView);
    plugin->setNow(rig.store->clock.secondsSinceReferenceDate());
    plugin->openCatalog(other().catalog);
    const auto& assets = rig.core().project()->assets;
    for (const AssetRecord& asset : assets) plugin->reportDiskTime(rig.shoot / asset.currentRelativePath, seenPhoto(asset));
    // The photographer's own flags: a pick on the rejected photo, a reject on the held one.
    plugin->registerPhoto(seenPhoto(assets[2]), 1, 0);
    plugin->registerPhoto(seenPhoto(assets[3]), -1, 0);

    plugin->answer("folder", other().linkFolder);
    plugin->answer("confirm", "yes");
    plugin->answer("confirm", "yes");
    plugin->answer("folder", seen("Shoot 2026"));
    ASSERT_EQ(plugin->result("start"), "started");
    const auto poll = [&] {
        rig.advance(2);
        rig.runPolls();
        plugin->setNow(rig.store->clock.secondsSinceReferenceDate());
    };
    poll();
    LightroomSyncAssessment judged = rig.lightroom().lightroomSyncAssessment();
    EXPECT_EQ(judged.title, kConfirmed) << judged.detail;
    ASSERT_TRUE(judged.confirmation);
    EXPECT_EQ(judged.detail, "既存の評価2項目を維持しました。");
    EXPECT_EQ(judged.confirmation->catalog, other().catalog);

    rig.decide(4, ReviewState::keep);
    rig.publish();
    plugin->setNow(rig.store->clock.secondsSinceReferenceDate());
    EXPECT_EQ(plugin->result("tick"), "applied");
    poll();
    judged = rig.lightroom().lightroomSyncAssessment();
    EXPECT_EQ(judged.title, kConfirmed) << judged.detail;
    ASSERT_TRUE(judged.confirmation);
    EXPECT_EQ(judged.confirmation->revision, rig.core().project()->revision);
    std::map<std::string, testing::CatalogPhoto> byPath;
    for (const auto& photo : plugin->dump().photos) byPath[photo.path] = photo;
    EXPECT_EQ(byPath[seenPhoto(assets[2])].flag, 1);   // the photographer's pick is kept
    EXPECT_EQ(byPath[seenPhoto(assets[2])].decision, "reject");
    EXPECT_EQ(byPath[seenPhoto(assets[3])].flag, -1);  // and so is the reject
    EXPECT_EQ(byPath[seenPhoto(assets[4])].flag, 1);
}

INSTANTIATE_TEST_SUITE_P(Computers, LightroomTwoComputersStore,
                         ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::ValuesIn(kComputers)),
                         caseName);

}  // namespace
}  // namespace selvarin::lightroom
