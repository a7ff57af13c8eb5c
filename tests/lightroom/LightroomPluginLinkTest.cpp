// The bundled Lightroom plug-in's own Lua code against the application's
// real link over one mailbox folder: the application publishes with its
// mailbox, the plug-in (run by lua5.1 and by lua5.4 over the tests' stand-in catalog)
// takes the hand-over, and the application's evaluation judges what the
// plug-in wrote back. Covered: a confirmed sync and the next one, receipts
// kept fresh by the loop, a stop in Lightroom, a pause of Selvarin, a second
// catalog, older plug-in versions, existing flags and stars, the refusals
// the plug-in reports, and the folder and menu entries of its start.
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomLinkedInstance.h"
#include "lightroom/LuaPlugin.h"
#include "lightroom/LightroomMailboxText.h"
#include "platform/Sha256.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::readFile;
using selvarin::testing::TempFolder;
using testing::CatalogPhoto;
using testing::kNow;
using testing::LinkedInstance;
using testing::LuaPlugin;

constexpr const char* kCatalog = "/Users/photographer/Pictures/Lightroom/Selvarin.lrcat";
constexpr const char* kOtherCatalog = "/Users/photographer/Pictures/Lightroom/Wedding.lrcat";
constexpr const char* kConfirmed = "最新の連携を確認済み";
constexpr const char* kPluginWaitingForLightroom =
    "Lightroomからの応答を待っています。必要な操作：Lightroomを起動してください。初回の設定後は自動で再接続します。";
constexpr const char* kWaitingForThisHandover = "Lightroomがこの案件の最新記録を受け取るのを待っています。";
constexpr const char* kSelvarinIsNewer =
    "Selvarinがこのプラグインより新しい版で、選別記録の形式が新しくなっています。Selvarinの「設定」→「Lightroom連携」→「初回"
    "のプラグイン設定」の「プラグインを取り出す…」でプラグインを取り出し直し、Lightroomのプラグインマネージャーで追加し直し"
    "てください。";

// The fields of the plug-in's receipt `name` in `mailbox` as the application
// reads it (the newer of its two slots); none when there is none.
std::vector<std::string> receiptFields(const fs::path& mailbox, const std::string& name) {
    return LightroomSyncReceipts::read(platform::realFileSystem(), mailbox).fields(name).value_or(std::vector<std::string>{});
}

bool hasReceipt(const fs::path& mailbox, const std::string& name) {
    return LightroomSyncReceipts::read(platform::realFileSystem(), mailbox).files.count(name) == 1;
}

// Folders stand where the receipt `name` would be written (both its slots), or stand no more.
void blockReceipt(const fs::path& mailbox, const std::string& name) {
    for (const int slot : {1, 2}) {
        fs::remove(mailbox / MailboxText::slotName(name, slot));
        fs::create_directory(mailbox / MailboxText::slotName(name, slot));
    }
}
void unblockReceipt(const fs::path& mailbox, const std::string& name) {
    for (const int slot : {1, 2}) fs::remove(mailbox / MailboxText::slotName(name, slot));
}

// A copy of the bundled plug-in in `folder` that reports `version` as its version number.
fs::path pluginReporting(const fs::path& folder, int version) {
    const fs::path copy = folder / "Selvarin.lrplugin";
    fs::copy(testing::bundledPlugin(), copy, fs::copy_options::recursive);
    std::ofstream(copy / "SelvarinVersion.lua", std::ios::trunc)
        << "return { number = " << version << ", display = \"" << version << "\" }\n";
    return copy;
}

// The scene every test of the plug-in starts from, run under each Lua.
class LightroomPluginLink : public ::testing::Test {
public:
    virtual const testing::LuaVersion& lua() const = 0;

    void SetUp() override {
        ASSERT_TRUE(testing::findLua(lua())) << testing::luaMissing(lua());
        fs::create_directories(link);
        fs::create_directories(shoot);
        app = std::make_unique<LinkedInstance>(
            link, testing::projectWithPhotos(shoot, {ReviewState::keep, ReviewState::keep, ReviewState::reject,
                                                     ReviewState::hold, ReviewState::unreviewed}));
    }

    // The plug-in in `pluginFolder`, its clock at the tests' now and the
    // photos' times known to its host.
    void launch(const fs::path& pluginFolder = testing::bundledPlugin()) {
        plugin = std::make_unique<LuaPlugin>(pluginFolder, lua());
        plugin->setNow(now);
        plugin->openCatalog(kCatalog);
        for (const AssetRecord& asset : app->project().assets) plugin->reportDiskTime(shoot / asset.currentRelativePath);
    }

    // The menu's start with the link folder chosen and the catalog confirmed.
    void start() {
        plugin->answer("folder", link.string());
        plugin->answer("confirm", "yes");
        ASSERT_EQ(plugin->result("start"), "started");
    }

    // The plug-in started on a published project that it applied and the
    // application confirmed.
    void startConfirmed() {
        launch();
        app->handOver();
        start();
        ASSERT_TRUE(app->pollAndEvaluate().confirmation);
    }

    std::string photo(std::size_t index) const { return (shoot / app->project().assets[index].currentRelativePath).string(); }

    // A committed decision: the project's next revision.
    void decide(std::size_t index, ReviewState decision) {
        app->project().assets[index].review = decision;
        ++app->project().revision;
    }

    std::string collection(const std::string& name) const {
        return std::string("Selvarin/Shoot 2026 (") + app->project().projectID.text().substr(0, 8) + ")/" + name;
    }

    TempFolder folder;
    fs::path link = folder / "LightroomLink";
    fs::path shoot = folder / "Shoot 2026";
    fs::path mailbox = link / "Selvarin-Lightroom-Auto" / "v2";
    std::unique_ptr<LinkedInstance> app;
    std::unique_ptr<LuaPlugin> plugin;
    double now = kNow.secondsSinceReferenceDate();
};

class LightroomPluginLinkTest : public LightroomPluginLink, public ::testing::WithParamInterface<testing::LuaVersion> {
public:
    const testing::LuaVersion& lua() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Lua, LightroomPluginLinkTest, ::testing::ValuesIn(testing::kLuaVersions),
                         [](const auto& info) { return std::string(info.param.name); });

// A table of cases, each run under each Lua.
template <class Case>
class LightroomPluginCaseTest : public LightroomPluginLink,
                                public ::testing::WithParamInterface<std::tuple<testing::LuaVersion, Case>> {
public:
    const testing::LuaVersion& lua() const override { return std::get<0>(this->GetParam()); }
    const Case& c() const { return std::get<1>(this->GetParam()); }
};

// "lua51_caseName".
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }
};

TEST_P(LightroomPluginLinkTest, APublishedProjectIsConfirmedAndSoIsTheNextPublish) {
    launch();
    // The catalog already holds two of the photos; the photographer picked the rejected one.
    plugin->registerPhoto(photo(0), 0, 0);
    plugin->registerPhoto(photo(2), 1, 0);
    app->handOver();
    start();

    LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, kConfirmed);
    EXPECT_EQ(assessment.detail, "既存の評価1項目を維持しました。");
    ASSERT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.confirmation->token, *app->token());
    EXPECT_EQ(assessment.confirmation->revision, 3);
    EXPECT_EQ(assessment.confirmation->applied, 5);
    EXPECT_EQ(assessment.confirmation->preserved, 1);
    EXPECT_EQ(assessment.confirmation->catalog, kCatalog);

    testing::CatalogDump catalog = plugin->dump();
    EXPECT_EQ(catalog.photos, (std::vector<CatalogPhoto>{{photo(0), 1, 0, "keep"},
                                                         {photo(1), 1, 0, "keep"},
                                                         {photo(2), 1, 0, "reject"},
                                                         {photo(3), 0, 0, "hold"},
                                                         {photo(4), 0, 0, "unreviewed"}}));
    EXPECT_EQ(catalog.collections[collection("採用")], 2);
    EXPECT_EQ(catalog.collections[collection("未確認")], 1);
    // The delivery names the very file the application published.
    EXPECT_EQ(receiptFields(mailbox, "delivery-ack.tsv").at(21), platform::sha256Hex(app->document()));
    EXPECT_TRUE(fs::exists(mailbox / ("verified-" + app->token()->text() + ".tsv")));

    // More decisions: the plug-in's own pick is replaced, the photographer's is kept.
    decide(0, ReviewState::reject);
    decide(3, ReviewState::reject);
    decide(4, ReviewState::keep);
    app->handOver();
    EXPECT_EQ(app->pollAndEvaluate().detail, kWaitingForThisHandover);
    EXPECT_EQ(plugin->result("tick"), "applied");

    assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, kConfirmed);
    ASSERT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.confirmation->token, *app->token());
    EXPECT_EQ(assessment.confirmation->revision, 6);
    EXPECT_EQ(assessment.confirmation->keep, 2);
    EXPECT_EQ(assessment.confirmation->reject, 3);
    EXPECT_EQ(assessment.confirmation->unreviewed, 0);
    catalog = plugin->dump();
    EXPECT_EQ(catalog.photos, (std::vector<CatalogPhoto>{{photo(0), -1, 0, "reject"},
                                                         {photo(1), 1, 0, "keep"},
                                                         {photo(2), 1, 0, "reject"},
                                                         {photo(3), -1, 0, "reject"},
                                                         {photo(4), 1, 0, "keep"}}));
    EXPECT_EQ(catalog.collections[collection("採用")], 2);
    EXPECT_EQ(catalog.collections[collection("未確認")], 0);
}

TEST_P(LightroomPluginLinkTest, TheLoopKeepsTheReceiptsFreshWithoutWritingTheCatalogAgain) {
    launch();
    app->handOver();
    start();
    ASSERT_TRUE(app->pollAndEvaluate().confirmation);
    const int writes = plugin->dump().fieldWrites;

    // Lightroom falls silent: the confirmation ages out.
    EXPECT_EQ(app->pollAndEvaluate(kNow.addingSeconds(20)).detail, kPluginWaitingForLightroom);

    // Three passes of the plug-in's loop, two seconds apart, the last one at +18 s.
    plugin->setNow(now + 14);
    const auto loop = plugin->command({"loop", "3"});
    EXPECT_EQ(loop.at(0), (std::vector<std::string>{"result", "ended", "3"}));
    EXPECT_EQ(receiptFields(mailbox, "runtime-state.tsv").at(4), MailboxText::formatSeconds(now + 18));
    EXPECT_TRUE(app->pollAndEvaluate(kNow.addingSeconds(20)).confirmation);
    EXPECT_EQ(plugin->dump().fieldWrites, writes);
}

TEST_P(LightroomPluginLinkTest, AStopInLightroomHoldsTheDecisionsUntilTheLinkIsStartedAgain) {
    launch();
    app->handOver();
    start();
    ASSERT_TRUE(app->pollAndEvaluate().confirmation);

    EXPECT_EQ(plugin->result("stop"), "stopped");
    LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "Lightroom側で停止中");
    EXPECT_EQ(assessment.detail, "Lightroom側で自動連携を開始してください。");

    decide(4, ReviewState::keep);
    app->handOver();
    EXPECT_EQ(plugin->result("tick"), "stopped");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "unreviewed");
    EXPECT_EQ(app->pollAndEvaluate().title, "Lightroom側で停止中");

    // Started again in the same catalog: no folder or catalog question this time.
    (void)plugin->dialogs();
    EXPECT_EQ(plugin->result("start"), "started");
    const auto shown = plugin->dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Selvarinの自動連携を開始しました。");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "keep");
    assessment = app->pollAndEvaluate();
    ASSERT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.confirmation->token, *app->token());
}

TEST_P(LightroomPluginLinkTest, WhileSelvarinPausesOrIsGoneNoNewFileIsTaken) {
    startConfirmed();

    // A hold of the application: the new file is there, but no project is offered.
    decide(4, ReviewState::keep);
    app->handOver();
    app->pause();
    EXPECT_EQ(plugin->result("tick"), "refreshed");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "unreviewed");

    // The application gone: its last control line ages.
    app->handOver();
    plugin->setNow(now + 15);
    EXPECT_EQ(plugin->result("tick"), "refreshed");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "unreviewed");

    // Offered again by a live application.
    plugin->setNow(now);
    app->pollAndEvaluate();
    EXPECT_EQ(plugin->result("tick"), "applied");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "keep");
    EXPECT_TRUE(app->pollAndEvaluate().confirmation);
}

TEST_P(LightroomPluginLinkTest, ASecondCatalogIsNeverWritten) {
    launch();
    app->handOver();
    start();
    ASSERT_TRUE(app->pollAndEvaluate().confirmation);

    plugin->openCatalog(kOtherCatalog);
    decide(4, ReviewState::keep);
    app->handOver();
    EXPECT_EQ(plugin->result("tick"), "catalog");
    LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "連携先カタログの確認待ち");
    EXPECT_EQ(assessment.detail, "Lightroomで連携開始時に確認したカタログを開いてください。");
    testing::CatalogDump other = plugin->dump();
    EXPECT_TRUE(other.photos.empty());
    EXPECT_TRUE(other.collections.empty());

    // Starting in the other catalog asks for it; declined, nothing changes.
    (void)plugin->dialogs();
    plugin->answer("confirm", "no");
    EXPECT_EQ(plugin->result("start"), "cancelled");
    const auto shown = plugin->dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "confirm");
    EXPECT_NE(shown[0].detail.find(kOtherCatalog), std::string::npos);
    EXPECT_EQ(plugin->result("tick"), "catalog");
    EXPECT_TRUE(plugin->dump().photos.empty());

    // Back in the confirmed catalog, the waiting decisions are applied.
    plugin->openCatalog(kCatalog);
    EXPECT_EQ(plugin->result("tick"), "applied");
    assessment = app->pollAndEvaluate();
    ASSERT_TRUE(assessment.confirmation);
    EXPECT_EQ(assessment.confirmation->keep, 3);
}

TEST_P(LightroomPluginLinkTest, AStartDeclinedLeavesTheLinkStoppedInLightroom) {
    launch();
    app->handOver();
    plugin->answer("folder", link.string());
    plugin->answer("confirm", "no");
    EXPECT_EQ(plugin->result("start"), "cancelled");
    EXPECT_EQ(receiptFields(mailbox, "runtime-state.tsv").at(5), "stopped");
    EXPECT_EQ(app->pollAndEvaluate().title, "Lightroom側で停止中");
    EXPECT_TRUE(plugin->dump().photos.empty());
}

// An older plug-in's report and what the application makes of it.
struct VersionCase {
    const char* name;
    int version;
    const char* title;
    const char* detail;  // none: the confirmed detail
    bool writesDelivery;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class LightroomPluginVersionTest : public LightroomPluginCaseTest<VersionCase> {};

TEST_P(LightroomPluginVersionTest, TheReportedVersionDecidesWhatTheApplicationAccepts) {
    TempFolder copies;
    launch(pluginReporting(copies.path(), c().version));
    app->handOver();
    start();
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, c().title);
    if (c().detail) EXPECT_EQ(assessment.detail, c().detail);
    EXPECT_EQ(hasReceipt(mailbox, "delivery-ack.tsv"), c().writesDelivery);
    EXPECT_EQ(receiptFields(mailbox, "runtime-state.tsv").at(2), std::to_string(c().version));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, LightroomPluginVersionTest,
    ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::Values(VersionCase{"tooOldToBeHeard", 6, "連携待ち", kPluginWaitingForLightroom, false},
                      VersionCase{"confirmedWithoutADeliveryReceipt", 10, kConfirmed, nullptr, false},
                      VersionCase{"confirmedWithItsDeliveryReceipt", 11, kConfirmed, nullptr, true})),
    CaseName());

// One photo whose flag and stars the photographer set before, handed over
// with some settings, and what the catalog holds afterwards.
struct ExistingCase {
    const char* name;
    ReviewState decision;
    LightroomLinkSettings settings;
    int flagBefore, ratingBefore;
    int flagAfter, ratingAfter;
    std::int64_t preserved;
};

void PrintTo(const ExistingCase& c, std::ostream* out) { *out << c.name; }

class LightroomPluginExistingValuesTest : public LightroomPluginCaseTest<ExistingCase> {};

TEST_P(LightroomPluginExistingValuesTest, ExistingFlagsAndStarsWinOnlyWhenPreserved) {
    const ExistingCase& c = this->c();
    app->project().assets.resize(1);
    app->project().assets[0].review = c.decision;
    launch();
    plugin->registerPhoto(photo(0), c.flagBefore, c.ratingBefore);
    app->handOver(c.settings);
    start();
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    ASSERT_TRUE(assessment.confirmation) << assessment.title << " " << assessment.detail;
    EXPECT_EQ(assessment.confirmation->preserved, c.preserved);
    const auto photos = plugin->dump().photos;
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].flag, c.flagAfter);
    EXPECT_EQ(photos[0].rating, c.ratingAfter);
    EXPECT_EQ(photos[0].decision, std::string(DecisionMapping::decisionWord(c.decision)));
}

LightroomLinkSettings settingsOf(LightroomLinkMode mode, bool preserve, std::int64_t keepStars = 5,
                                 std::int64_t holdStars = -1) {
    LightroomLinkSettings settings;
    settings.mode = mode;
    settings.preserveExisting = preserve;
    settings.keepStars = keepStars;
    settings.holdStars = holdStars;
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Existing, LightroomPluginExistingValuesTest,
    ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::Values(
        ExistingCase{"preservedRejectOfAKeptPhoto", ReviewState::keep, settingsOf(LightroomLinkMode::flags, true), -1,
                     0, -1, 0, 1},
        ExistingCase{"overwrittenRejectOfAKeptPhoto", ReviewState::keep, settingsOf(LightroomLinkMode::flags, false),
                     -1, 0, 1, 0, 0},
        ExistingCase{"noFlagIsNoExistingValue", ReviewState::reject, settingsOf(LightroomLinkMode::flags, true), 0, 0,
                     -1, 0, 0},
        ExistingCase{"starsLeaveFlagsAlone", ReviewState::keep, settingsOf(LightroomLinkMode::stars, true, 3), -1, 0,
                     -1, 3, 0},
        ExistingCase{"preservedStarsBesideTheFlag", ReviewState::keep, settingsOf(LightroomLinkMode::both, true), 0, 2,
                     1, 2, 1},
        ExistingCase{"bothPreserved", ReviewState::keep, settingsOf(LightroomLinkMode::both, true), -1, 2, -1, 2, 2},
        ExistingCase{"overwrittenStars", ReviewState::keep, settingsOf(LightroomLinkMode::both, false, 4), 0, 2, 1, 4,
                     0},
        ExistingCase{"holdWithoutStarsLeavesTheRating", ReviewState::hold, settingsOf(LightroomLinkMode::both, true),
                     0, 4, 0, 4, 0},
        ExistingCase{"holdWithZeroStarsClearsThem", ReviewState::hold,
                     settingsOf(LightroomLinkMode::both, false, 5, 0), 0, 4, 0, 0, 0})),
    CaseName());

// A fault met while the plug-in applies a hand-over, and what the application shows.
struct PluginFaultCase {
    const char* name;
    std::function<void(LightroomPluginLink&)> spoil;
    const char* title;
    std::function<std::string(LightroomPluginLink&)> detail;
    const char* outcome;
};

void PrintTo(const PluginFaultCase& c, std::ostream* out) { *out << c.name; }

class LightroomPluginFaultTest : public LightroomPluginCaseTest<PluginFaultCase> {};

TEST_P(LightroomPluginFaultTest, TheFaultIsShownAndANewHandOverIsAppliedOnceItIsMended) {
    launch();
    app->handOver();
    c().spoil(*this);
    start();
    EXPECT_EQ(plugin->result("tick"), c().outcome);
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_FALSE(assessment.confirmation);
    EXPECT_EQ(assessment.title, c().title);
    EXPECT_EQ(assessment.detail, c().detail(*this));

    // The application publishes again (with the photos as they are now).
    for (const AssetRecord& asset : app->project().assets) plugin->reportDiskTime(shoot / asset.currentRelativePath);
    app->handOver();
    EXPECT_EQ(plugin->result("tick"), "applied");
    EXPECT_TRUE(app->pollAndEvaluate().confirmation);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LightroomPluginFaultTest,
    ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::Values(
        PluginFaultCase{"aPhotoChangedAfterThePublish",
                  [](LightroomPluginLink& t) { std::ofstream(t.photo(1), std::ios::app) << "more"; },
                  "Lightroomの連携を確認",
                  [](LightroomPluginLink& t) {
                      return "写真を確認できません：" + t.photo(1) +
                             "。写真フォルダを確認してから、Selvarinで判定を送り直してください。";
                  },
                  "refreshed"},
        PluginFaultCase{"aPhotoTouchedAfterThePublish",
                  [](LightroomPluginLink& t) {
                      fs::last_write_time(t.photo(1), fs::last_write_time(t.photo(1)) + std::chrono::hours(1));
                      t.plugin->reportDiskTime(t.photo(1));
                  },
                  "Lightroomの連携を確認",
                  [](LightroomPluginLink& t) {
                      return "写真を確認できません：" + t.photo(1) +
                             "。写真フォルダを確認してから、Selvarinで判定を送り直してください。";
                  },
                  "refreshed"},
        PluginFaultCase{"aDamagedDecisionFile",
                  [](LightroomPluginLink& t) {
                      std::ofstream(t.mailbox / (t.app->token()->text() + ".tsv"), std::ios::trunc)
                          << "SELVARIN_LIGHTROOM\t1\nPROJECT\tx\n";
                  },
                  "Lightroomの連携を確認",
                  [](LightroomPluginLink&) {
                      return std::string(
                          "Selvarinの選別記録を読み取れません。Selvarinで最新の判定を送り直してください。");
                  },
                  "refreshed"},
        PluginFaultCase{"aDecisionFileOfANewerFormat",
                  [](LightroomPluginLink& t) {
                      const fs::path file = t.mailbox / (t.app->token()->text() + ".tsv");
                      std::string text = readFile(file);
                      text.replace(text.find("\t2\n"), 3, "\t3\n");
                      std::ofstream(file, std::ios::trunc) << text;
                  },
                  "Lightroomの連携を確認",
                  [](LightroomPluginLink&) { return std::string(kSelvarinIsNewer); },
                  "refreshed"},
        PluginFaultCase{"aCatalogThatCannotBeWrittenNow",
                  // The start's own pass and the next one find the catalog busy.
                  [](LightroomPluginLink& t) { t.plugin->blockWrites(2); }, "Lightroomの書込み待ち",
                  [](LightroomPluginLink&) {
                      return std::string(
                          "Lightroomのカタログが書込み可能になるのを待っています。処理の終了をお待ちください。");
                  },
                  "blocked"})),
    CaseName());

// The decision document of an earlier release: version 1, its PROJECT line
// without the project folder and its PHOTO lines without the relative path.
std::string asVersionOne(const std::string& document) {
    std::istringstream lines(document);
    std::string line;
    std::string out;
    while (std::getline(lines, line)) {
        if (line.rfind("SELVARIN_LIGHTROOM\t", 0) == 0) {
            line = "SELVARIN_LIGHTROOM\t1";
        } else if (line.rfind("PROJECT\t", 0) == 0 || line.rfind("PHOTO\t", 0) == 0) {
            line.erase(line.rfind('\t'));
        }
        out += line + "\n";
    }
    return out;
}

// The document's forms as the plug-in meets them in the mailbox: the form
// this application writes (version 2), the form of earlier releases
// (version 1), each applied, and a later form, which the plug-in reports as
// Selvarin being newer than it.
struct FormCase {
    const char* name;
    std::string (*rewrite)(const std::string& document);
    bool applied;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class LightroomPluginDocumentFormTest : public LightroomPluginCaseTest<FormCase> {};

TEST_P(LightroomPluginDocumentFormTest, BothFormsAreAppliedAndALaterOneAsksForTheNewerPlugin) {
    launch();
    app->handOver();
    const fs::path file = mailbox / (app->token()->text() + ".tsv");
    ASSERT_EQ(readFile(file).substr(0, 21), "SELVARIN_LIGHTROOM\t2\n");
    selvarin::testing::writeFile(file, c().rewrite(readFile(file)));
    start();
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    const auto photos = plugin->dump().photos;
    if (c().applied) {
        ASSERT_TRUE(assessment.confirmation) << assessment.title << " " << assessment.detail;
        EXPECT_EQ(photos, (std::vector<CatalogPhoto>{{photo(0), 1, 0, "keep"},
                                                     {photo(1), 1, 0, "keep"},
                                                     {photo(2), -1, 0, "reject"},
                                                     {photo(3), 0, 0, "hold"},
                                                     {photo(4), 0, 0, "unreviewed"}}));
    } else {
        EXPECT_FALSE(assessment.confirmation);
        EXPECT_EQ(assessment.title, "Lightroomの連携を確認");
        EXPECT_EQ(assessment.detail, kSelvarinIsNewer);
        EXPECT_TRUE(photos.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LightroomPluginDocumentFormTest,
    ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions),
                       ::testing::Values(FormCase{"versionTwo", [](const std::string& d) { return d; }, true},
                                         FormCase{"versionOneOfEarlierReleases", asVersionOne, true},
                                         FormCase{"aLaterVersion",
                                                  [](const std::string& d) {
                                                      return "SELVARIN_LIGHTROOM\t3" + d.substr(d.find('\n'));
                                                  },
                                                  false})),
    CaseName());

// A decision file of an earlier release, exported by hand and imported from the menu.
TEST_P(LightroomPluginLinkTest, ADecisionFileOfTheEarlierFormIsImportedByHand) {
    launch();
    app->handOver();
    const fs::path exported = folder / "exported.tsv";
    selvarin::testing::writeFile(exported, asVersionOne(app->document()));
    plugin->answer("file", exported.string());
    plugin->answer("confirm", "yes");
    EXPECT_EQ(plugin->result("import"), "imported");
    const auto photos = plugin->dump().photos;
    ASSERT_EQ(photos.size(), 5u);
    EXPECT_EQ(photos[2].decision, "reject");
    EXPECT_EQ(photos[4].decision, "unreviewed");
}

TEST_P(LightroomPluginLinkTest, AnEditOfAPhotoWhileItsDecisionIsWrittenIsReported) {
    launch();
    plugin->registerPhoto(photo(1), 0, 0);
    app->handOver();
    plugin->command({"edit-during-write", photo(1)});
    start();
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "編集内容の変化を確認");
    EXPECT_FALSE(assessment.confirmation);
}

// A file of the mailbox that cannot be written (here a folder stands at its
// name) is reported as such: never "applied" while Selvarin cannot read it,
// and written once it can.
TEST_P(LightroomPluginLinkTest, AReceiptThatCannotBeWrittenIsReportedAndWrittenOnceItCan) {
    launch();
    app->handOver();
    fs::create_directories(mailbox);
    blockReceipt(mailbox, "runtime-state.tsv");
    plugin->answer("folder", link.string());
    plugin->answer("confirm", "yes");
    EXPECT_EQ(plugin->result("start"), "write failed");
    const auto shown = plugin->dialogs();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().title, "連携フォルダに書き込めません。");
    EXPECT_NE(shown.back().detail.find("runtime-state.tsv"), std::string::npos);
    unblockReceipt(mailbox, "runtime-state.tsv");
    EXPECT_EQ(plugin->result("tick"), "applied");
    ASSERT_TRUE(app->pollAndEvaluate().confirmation);

    decide(4, ReviewState::keep);
    app->handOver();
    blockReceipt(mailbox, "ack.tsv");
    EXPECT_EQ(plugin->result("tick"), "write failed");
    EXPECT_FALSE(app->pollAndEvaluate().confirmation);
    unblockReceipt(mailbox, "ack.tsv");
    EXPECT_EQ(plugin->result("tick"), "applied");
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    ASSERT_TRUE(assessment.confirmation) << assessment.title << " " << assessment.detail;
    EXPECT_EQ(assessment.confirmation->token, *app->token());
}

// A named pipe where Selvarin's file belongs is never opened (reading one
// would wait for a writer for ever, and the link with it): the pass goes on
// without the file, and the file is read again once it is one.
TEST_P(LightroomPluginLinkTest, ANamedPipeInTheMailboxIsNeverOpened) {
    startConfirmed();
    decide(4, ReviewState::keep);
    app->handOver();
    for (const std::string& name : {std::string("current.txt"), std::string("control.tsv"), app->token()->text() + ".tsv"}) {
        SCOPED_TRACE(name);
        const fs::path file = mailbox / name;
        const std::string kept = readFile(file);
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        EXPECT_NE(plugin->result("tick"), "applied");
        fs::remove(file);
        selvarin::testing::writeFile(file, kept);
    }
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "unreviewed");
    EXPECT_EQ(plugin->result("tick"), "applied");
    EXPECT_EQ(plugin->dump().photos.at(4).decision, "keep");
}

// A hand-over of registered photos only, to a catalog that holds three of
// the five: the three are applied, and the link ends with the count of the
// two it could not apply instead of waiting for ever.
TEST_P(LightroomPluginLinkTest, ARegisteredOnlyHandOverToACatalogLackingPhotosEndsWithTheirCount) {
    launch();
    for (std::size_t i = 0; i < 3; ++i) plugin->registerPhoto(photo(i), 0, 0);
    LightroomLinkSettings registeredOnly;
    registeredOnly.addMissingPhotos = false;
    app->handOver(registeredOnly);
    start();
    const LightroomSyncAssessment assessment = app->pollAndEvaluate();
    EXPECT_EQ(assessment.title, "未登録の写真は未反映");
    EXPECT_NE(assessment.detail.find("Lightroomのカタログにない写真2枚には"), std::string::npos) << assessment.detail;
    EXPECT_FALSE(assessment.confirmation);
    const auto photos = plugin->dump().photos;
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[2].decision, "reject");
    EXPECT_EQ(receiptFields(mailbox, "delivery-ack.tsv").at(22), "2");
}

// A folder chosen at the start and whether it leads to the mailbox.
struct FolderCase {
    const char* name;
    std::string (*chosen)(const fs::path& link);
    const char* outcome;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class LightroomPluginFolderTest : public LightroomPluginCaseTest<FolderCase> {};

TEST_P(LightroomPluginFolderTest, TheChosenFolderLeadsToTheMailboxOrIsRefused) {
    launch();
    app->handOver();
    plugin->answer("folder", c().chosen(link));
    plugin->answer("confirm", "yes");
    EXPECT_EQ(plugin->result("start"), c().outcome);
    const auto shown = plugin->dialogs();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().title, "Selvarinとの連携フォルダを選ぶ（Selvarinで選んだ共有フォルダ）");
    const std::string outcome = c().outcome;
    if (outcome == "started") {
        EXPECT_TRUE(app->pollAndEvaluate().confirmation);
    } else {
        if (outcome == "no mailbox") EXPECT_EQ(shown.back().title, "連携フォルダにSelvarinの受け渡し先がありません。");
        EXPECT_FALSE(hasReceipt(mailbox, "runtime-state.tsv"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LightroomPluginFolderTest,
    ::testing::Combine(::testing::ValuesIn(testing::kLuaVersions), ::testing::Values(FolderCase{"theLinkFolder", [](const fs::path& l) { return l.string(); }, "started"},
                      FolderCase{"withATrailingSlash", [](const fs::path& l) { return l.string() + "/"; }, "started"},
                      FolderCase{"theMailboxItself",
                                 [](const fs::path& l) { return (l / "Selvarin-Lightroom-Auto" / "v2").string(); },
                                 "started"},
                      FolderCase{"theMailboxParent",
                                 [](const fs::path& l) { return (l / "Selvarin-Lightroom-Auto").string(); }, "started"},
                      FolderCase{"aFolderWithoutAMailbox",
                                 [](const fs::path& l) { return l.parent_path().string(); }, "no mailbox"},
                      FolderCase{"cancelled", [](const fs::path&) { return std::string("-"); }, "cancelled"})),
    CaseName());

TEST_P(LightroomPluginLinkTest, TheMenuEntriesReadAsTheirTexts) {
    launch();
    std::vector<std::vector<std::string>> menus;
    std::vector<std::string> texts;
    std::vector<std::string> version;
    for (auto& line : plugin->command({"info"})) {
        if (line[0] == "menu") menus.push_back(line);
        if (line[0] == "texts") texts.assign(line.begin() + 1, line.end());
        if (line[0] == "version") version.assign(line.begin() + 1, line.end());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Selvarin 自動連携を開始…", "Selvarin 自動連携を停止",
                                               "Selvarin 選別記録を取り込む…", "Selvarin 案件フォルダを選び直す…"}));
    // Library and File, Plug-in Extras, each with the four entries in that order.
    ASSERT_EQ(menus.size(), 8u);
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i][2], texts[i % 4]) << menus[i][1];
        EXPECT_TRUE(fs::exists(testing::bundledPlugin() / menus[i][3])) << menus[i][3];
    }
    EXPECT_EQ(version.at(0), version.at(1));
}

}  // namespace
}  // namespace selvarin::lightroom
