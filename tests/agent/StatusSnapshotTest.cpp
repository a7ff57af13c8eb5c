// The status snapshot the agent reads as "state.json".
#include "agent/AgentRig.h"
#include "model/FastUndoEntry.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::Uuid;
using testing::AgentRig;

std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> out;
    for (const auto& [key, value] : object.items()) out.insert(key);
    return out;
}

// The keys every snapshot holds.
const std::set<std::string> kAlways{"analysisProgress", "analysisStatus", "appBundlePath", "appearanceActive",
                                    "appearanceMode", "backgroundResponseActivity", "build", "busy",
                                    "capabilities", "controlProjectID", "controlReady", "dockIconStyle", "enabled",
                                    "lightroomStatus", "limitation", "pinnedProjectID", "processID", "ready",
                                    "saveResultUnconfirmed", "session", "startupRestoreMessage",
                                    "startupRestorePhase", "startupRestoredProjectID", "status",
                                    "transportDiagnostics", "updatedAt", "version", "welcomeSeen"};

std::set<std::string> with(std::set<std::string> keys, std::initializer_list<const char*> more) {
    for (const char* key : more) keys.insert(key);
    return keys;
}

TEST(StatusSnapshot, WithoutTheStoreItHoldsTheDefaultsAndNothingOfTheProject) {
    AgentRig rig;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    rig.app.reset();
    const Json snapshot = receiver->statusSnapshot();
    EXPECT_EQ(keysOf(snapshot), kAlways);
    EXPECT_EQ(snapshot.at("status"), "待機中");
    EXPECT_EQ(snapshot.at("analysisStatus"), "未解析");
    EXPECT_EQ(snapshot.at("lightroomStatus"), "不明");
    EXPECT_EQ(snapshot.at("analysisProgress"), 0);
    EXPECT_EQ(snapshot.at("appearanceMode"), "unknown");
    EXPECT_EQ(snapshot.at("appearanceActive"), false);
    EXPECT_EQ(snapshot.at("dockIconStyle"), "pending");
    EXPECT_EQ(snapshot.at("startupRestorePhase"), "idle");
    EXPECT_EQ(snapshot.at("startupRestoreMessage"), "");
    EXPECT_EQ(snapshot.at("startupRestoredProjectID"), "");
    EXPECT_EQ(snapshot.at("saveResultUnconfirmed"), false);
    EXPECT_EQ(snapshot.at("ready"), false);
    EXPECT_EQ(snapshot.at("busy"), false);
    EXPECT_EQ(snapshot.at("enabled"), true);
    EXPECT_EQ(snapshot.at("version"), 1);
    EXPECT_EQ(snapshot.at("session"), receiver->session().text());
    EXPECT_EQ(snapshot.at("controlProjectID"), receiver->session().text());
    EXPECT_EQ(snapshot.at("processID"), ::getpid());
    EXPECT_EQ(snapshot.at("appBundlePath"), "/opt/selvarin/bin/selvarin");
    EXPECT_EQ(snapshot.at("limitation"), "目元は試験的推定。未検出の人物は未知。実Lightroomの接続完了とは別。");
    EXPECT_EQ(snapshot.at("updatedAt"), rig.wallSeconds());
    EXPECT_EQ(snapshot.at("backgroundResponseActivity"), true);
}

// What the snapshot holds after each kind of change of the application.
struct ChangeCase {
    std::string name;
    std::function<void(AgentRig&, SelvarinAutomationService&)> change;
    std::set<std::string> keys;
    std::function<void(const Json&, AgentRig&)> check = [](const Json&, AgentRig&) {};
};

void PrintTo(const ChangeCase& value, std::ostream* out) { *out << value.name; }

class StatusAfterChange : public ::testing::TestWithParam<ChangeCase> {};

const std::set<std::string> kWithStore = with(kAlways, {"lightroom", "reviewInput"});
const std::set<std::string> kWithProject = with(kWithStore, {"assetCount", "projectFolder", "projectID",
                                                             "projectName", "recentChanges", "reviews", "revision"});

// An undo step of the open project: the agent's operation `operation` when
// given, else the user's.
FastUndoEntry stepOf(const std::string& label, std::optional<Uuid> operation, std::size_t changed) {
    FastUndoEntry step = FastUndoEntry::recorded(label + (operation ? FastUndoEntry::agentLabelSuffix(*operation) : ""),
                                                 {}, {}, std::nullopt, std::nullopt, {}, {});
    step.after.resize(changed);
    return step;
}

TEST_P(StatusAfterChange, ShowsWhatTheApplicationHasNow) {
    AgentRig rig;
    rig.openProject(5);
    const auto receiver = rig.startReceiver();
    GetParam().change(rig, *receiver);
    const Json snapshot = receiver->statusSnapshot();
    EXPECT_EQ(keysOf(snapshot), GetParam().keys);
    GetParam().check(snapshot, rig);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusAfterChange,
    ::testing::Values(
        ChangeCase{"AProjectOpen", [](AgentRig&, SelvarinAutomationService&) {}, kWithProject,
                   [](const Json& s, AgentRig& rig) {
                       const ProjectRecord& p = *rig.app->openProject;
                       EXPECT_EQ(s.at("ready"), true);
                       EXPECT_EQ(s.at("busy"), false);
                       EXPECT_EQ(s.at("projectID"), p.projectID.text());
                       EXPECT_EQ(s.at("pinnedProjectID"), p.projectID.text());
                       EXPECT_EQ(s.at("revision"), p.revision);
                       EXPECT_EQ(s.at("assetCount"), 5);
                       EXPECT_EQ(s.at("projectFolder"), p.projectRootPath);
                       EXPECT_EQ(s.at("projectName"), p.originalProjectName);
                       EXPECT_EQ(s.at("reviews"), (Json{{"unreviewed", 5}}));
                       EXPECT_EQ(s.at("status"), "ChatGPT連携オフ");
                       EXPECT_EQ(s.at("reviewInput").size(), 9u);
                       EXPECT_EQ(s.at("lightroom").size(), 11u);
                   }},
        ChangeCase{"DecisionsTaken",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       auto& assets = rig.app->openProject->assets;
                       for (int i = 0; i < 3; ++i) assets[static_cast<std::size_t>(i)].review = ReviewState::keep;
                       rig.app->openProject->revision += 1;
                   },
                   kWithProject,
                   [](const Json& s, AgentRig& rig) {
                       EXPECT_EQ(s.at("reviews"), (Json{{"keep", 3}, {"unreviewed", 2}}));
                       EXPECT_EQ(s.at("revision"), rig.app->openProject->revision);
                   }},
        ChangeCase{"TheAgentsChangesNamedNewestFirstWithTheirUndoTokens",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       auto& steps = rig.app->v12->undoHistory;
                       steps.push_back(stepOf("保留にする", std::nullopt, 1));
                       for (std::size_t i = 0; i < 6; ++i) steps.push_back(stepOf("AIで採否を保存", Uuid::random(), i));
                       // A label that only looks like the agent's is the user's.
                       steps.push_back(stepOf("メモ [ChatGPT:not-an-operation]", std::nullopt, 2));
                   },
                   kWithProject,
                   [](const Json& s, AgentRig& rig) {
                       const auto& steps = rig.app->v12->undoHistory;
                       const Json& changes = s.at("recentChanges");
                       ASSERT_EQ(changes.size(), 5u);
                       for (std::size_t i = 0; i < 5; ++i) {
                           const FastUndoEntry& step = steps[steps.size() - 2 - i];
                           EXPECT_EQ(changes[i].at("undoToken"), step.agentOperation()->text());
                           EXPECT_EQ(changes[i].at("label"), "AIで採否を保存");
                           EXPECT_EQ(changes[i].at("changedAssets"), 5 - i);
                           EXPECT_EQ(changes[i].at("createdAt"), step.createdAt.secondsSince1970());
                           EXPECT_EQ(changes[i].at("undoable"), false) << "a step of the user's is newer";
                       }
                   }},
        ChangeCase{"TheAgentsLatestChangeIsTheOneUndoTakesBack",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->v12->undoHistory.push_back(stepOf("AIで採否を保存", Uuid::random(), 3));
                   },
                   kWithProject,
                   [](const Json& s, AgentRig& rig) {
                       const FastUndoEntry& step = rig.app->v12->undoHistory.back();
                       EXPECT_EQ(s.at("recentChanges"),
                                 (Json::array({Json{{"undoToken", step.agentOperation()->text()},
                                                    {"label", "AIで採否を保存"},
                                                    {"changedAssets", 3},
                                                    {"createdAt", step.createdAt.secondsSince1970()},
                                                    {"undoable", true}}})));
                   }},
        ChangeCase{"TheProjectClosed", [](AgentRig& rig, SelvarinAutomationService&) { rig.closeProject(); },
                   kWithStore,
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("ready"), false);
                       EXPECT_NE(s.at("pinnedProjectID"), "");
                   }},
        ChangeCase{"AnAgentOperationRunning",
                   [](AgentRig&, SelvarinAutomationService& r) { r.beginOperation(Uuid::random(), nullptr); },
                   with(kWithProject, {"activeOperationID"}),
                   [](const Json& s, AgentRig&) { EXPECT_EQ(s.at("busy"), true); }},
        ChangeCase{"TheStartupRestoreRunning",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->restorePending = true;
                       rig.app->inputs.startupRestorePhase = StartupRestorePhase::restoring;
                       rig.app->inputs.startupRestoreMessage = "前回の案件を開いています";
                   },
                   kWithProject,
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("ready"), false);
                       EXPECT_EQ(s.at("busy"), true);
                       EXPECT_EQ(s.at("controlReady"), false);
                       EXPECT_EQ(s.at("startupRestorePhase"), "restoring");
                       EXPECT_EQ(s.at("startupRestoreMessage"), "前回の案件を開いています");
                   }},
        ChangeCase{"AFaceAnalysisRunning",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->work.faceReviewBusy = true;
                       rig.app->inputs.faceReviewProgress = 12;
                       rig.app->inputs.faceReviewStatus = "顔と目元を解析中…";
                   },
                   kWithProject,
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("busy"), true);
                       EXPECT_EQ(s.at("ready"), true);
                       EXPECT_EQ(s.at("analysisProgress"), 12);
                       EXPECT_EQ(s.at("analysisStatus"), "顔と目元を解析中…");
                   }},
        ChangeCase{"AShowOnlyCondition",
                   [](AgentRig& rig, SelvarinAutomationService&) { rig.app->work.finishCheckShown = true; },
                   kWithProject, [](const Json& s, AgentRig&) { EXPECT_EQ(s.at("busy"), false); }},
        ChangeCase{"TheOneShotInspectionOn",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->work.singletonReview = true;
                       rig.app->inputs.inspection = AgentInspectionState{"保留を先に判断", 3, 1, 2, "次へ", 4, true};
                   },
                   with(kWithProject, {"inspection"}),
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("inspection"), (Json{{"active", true},
                                                           {"guidance", "保留を先に判断"},
                                                           {"holds", 1},
                                                           {"nextAction", "次へ"},
                                                           {"originalsPending", 2},
                                                           {"pendingRejectsOnEnter", 4},
                                                           {"rejectUnreviewedOnEnter", true},
                                                           {"undecided", 3}}));
                   }},
        ChangeCase{"StagedChooseThenEnterDecisions",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->work.explicitDecisionsStaged = true;
                       rig.app->inputs.reviewInput = AgentReviewInput{false, false, true, true, "採用", 2, 1};
                   },
                   kWithProject,
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("busy"), true);
                       EXPECT_EQ(s.at("reviewInput"), (Json{{"attachedSheet", false},
                                                            {"chooseThenEnter", true},
                                                            {"controlsAvailable", true},
                                                            {"fileOperation", false},
                                                            {"lastKeyboardOutcome", "採用"},
                                                            {"modalWindow", false},
                                                            {"openingProject", false},
                                                            {"pendingKeeps", 2},
                                                            {"pendingRejects", 1}}));
                   }},
        ChangeCase{"ASheetOverTheWindowDuringAFileOperation",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->work.fileOperationRunning = true;
                       rig.app->inputs.reviewInput.attachedSheet = true;
                       rig.app->inputs.reviewInput.workspaceKeyboardAvailable = true;
                   },
                   kWithProject,
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("busy"), true);
                       EXPECT_EQ(s.at("reviewInput").at("controlsAvailable"), false);
                       EXPECT_EQ(s.at("reviewInput").at("fileOperation"), true);
                   }},
        ChangeCase{"LightroomConfirmedTheDecisions",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       AgentLightroomState& l = rig.app->inputs.lightroom;
                       l.title = "Lightroomに連携済み";
                       l.holdReason = "操作中";
                       l.confirmation = AgentLightroomConfirmation{rig.app->openProject->projectID, 7, "Main.lrcat",
                                                                   platform::Date::fromSecondsSince1970(1765000000.5),
                                                                   5, 3, 1, 1, 0, 2};
                       l.lastVerifiedRevision = 7;
                       l.explicitRequestActive = true;
                       l.mode = "both";
                   },
                   kWithProject,
                   [](const Json& s, AgentRig& rig) {
                       const Json& l = s.at("lightroom");
                       EXPECT_EQ(l.size(), 17u);
                       EXPECT_EQ(l.at("status"), "Lightroomに連携済み");
                       EXPECT_EQ(l.at("confirmed"), true);
                       EXPECT_EQ(l.at("interactionAllowed"), false);
                       EXPECT_EQ(l.at("holdReason"), "操作中");
                       EXPECT_EQ(l.at("mode"), "both");
                       EXPECT_EQ(l.at("projectID"), rig.app->openProject->projectID.text());
                       EXPECT_EQ(l.at("checkedAt"), 1765000000.5);
                       EXPECT_EQ(l.at("catalog"), "Main.lrcat");
                       EXPECT_EQ(l.at("counts"), (Json{{"registered", 5}, {"keep", 3}, {"reject", 1},
                                                       {"unreviewed", 1}, {"hold", 0}, {"preserved", 2}}));
                       EXPECT_EQ(l.at("lastVerifiedRevision"), 7);
                       EXPECT_EQ(l.at("explicitRequestActive"), true);
                   }},
        ChangeCase{"AppearanceApplied",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->inputs.appearanceMode = "dark";
                       rig.app->inputs.appearanceActive = true;
                       rig.app->inputs.dockIconStyle = "dark";
                   },
                   kWithProject,
                   [](const Json& s, AgentRig&) {
                       EXPECT_EQ(s.at("appearanceMode"), "dark");
                       EXPECT_EQ(s.at("appearanceActive"), true);
                       EXPECT_EQ(s.at("dockIconStyle"), "dark");
                   }},
        ChangeCase{"ASaveWhoseResultIsUnknown",
                   [](AgentRig& rig, SelvarinAutomationService&) { rig.app->inputs.hasUnconfirmedSave = true; },
                   kWithProject, [](const Json& s, AgentRig&) { EXPECT_EQ(s.at("saveResultUnconfirmed"), true); }},
        ChangeCase{"AVisualCullSessionSavedAtThisRevision",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->inputs.visualCullSession = AgentVisualCullSessionState{
                           rig.app->openProject->projectID, rig.app->openProject->revision - 1,
                           rig.app->openProject->revision, R"({"saved":true,"checkedShots":5})"};
                   },
                   with(kWithProject, {"visualCullSession"}),
                   [](const Json& s, AgentRig&) { EXPECT_EQ(s.at("visualCullSession").at("saved"), true); }},
        ChangeCase{"AVisualCullSessionOvertakenByALaterChange",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->inputs.visualCullSession = AgentVisualCullSessionState{
                           rig.app->openProject->projectID, rig.app->openProject->revision - 1,
                           rig.app->openProject->revision, "{}"};
                       rig.app->openProject->revision += 1;
                   },
                   kWithProject},
        ChangeCase{"AVisualCullSessionOfAnotherProject",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       rig.app->inputs.visualCullSession =
                           AgentVisualCullSessionState{Uuid::random(), rig.app->openProject->revision, {}, "{}"};
                   },
                   kWithProject},
        ChangeCase{"AFolderNamedForStillImages",
                   [](AgentRig& rig, SelvarinAutomationService&) {
                       const fs::path inner = rig.photos / "夏祭り" / "静止画";
                       fs::create_directories(inner);
                       rig.app->context = std::make_shared<ActiveProjectContext>(
                           ProjectAccessLease::make(inner, false), std::nullopt, ActiveProjectContext::Role::external,
                           rig.app->openProject->projectID, std::nullopt, rig.test.services().access());
                   },
                   kWithProject, [](const Json& s, AgentRig&) { EXPECT_EQ(s.at("projectName"), "夏祭り"); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

struct BuildCase {
    std::string name;
    std::optional<std::string> text;
    std::int64_t build;
};

void PrintTo(const BuildCase& value, std::ostream* out) { *out << value.name; }

class StatusBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(StatusBuild, ReadsAWholeDecimalBuildNumberOrFallsBack) {
    AgentRig rig;
    rig.bundleVersion = GetParam().text;
    const auto receiver = rig.makeReceiver();
    EXPECT_EQ(receiver->statusSnapshot().at("build"), GetParam().build);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusBuild,
                         ::testing::Values(BuildCase{"Plain", "120", 120}, BuildCase{"WithAPlus", "+7", 7},
                                           BuildCase{"Negative", "-3", -3}, BuildCase{"Dotted", "1.2", 73},
                                           BuildCase{"Empty", "", 73}, BuildCase{"Missing", std::nullopt, 73},
                                           BuildCase{"TwoSigns", "+-1", 73}, BuildCase{"TrailingText", "12a", 73},
                                           BuildCase{"Overflowing", "99999999999999999999", 73}),
                         [](const ::testing::TestParamInfo<BuildCase>& info) { return info.param.name; });

TEST(StatusSnapshot, CapabilitiesNameTheFamiliesThisReceiverOffers) {
    AgentRig rig;
    rig.openProject();
    {
        const auto receiver = rig.makeReceiver();
        EXPECT_EQ(receiver->statusSnapshot().at("capabilities"), Json::array());
        EXPECT_EQ(receiver->statusSnapshot().at("controlReady"), false);
    }
    auto family = std::make_shared<testing::RecordingFamily>();
    rig.families = AgentMethodFamilies{family, family, family, family, family, family, family, family};
    {
        const auto receiver = rig.makeReceiver(true);
        EXPECT_EQ(receiver->statusSnapshot().at("capabilities"),
                  (Json{"projects", "open", "control_job", "appearance", "lightroom_sync", "visual_comparison",
                        "visual_detail", "visual_observations", "visual_sessions", "grouping_repair",
                        "grouping_overview"}));
        EXPECT_EQ(receiver->statusSnapshot().at("controlReady"), true);
    }
    const auto pinned = rig.makeReceiver(false);
    const Json snapshot = pinned->statusSnapshot();
    EXPECT_EQ(snapshot.at("capabilities").size(), 8u);
    EXPECT_EQ(snapshot.at("capabilities")[0], "appearance");
    EXPECT_EQ(snapshot.at("controlReady"), false);
}

TEST(StatusSnapshot, PublishesTheLastPollsCountersAndTheWelcomeFlag) {
    AgentRig rig;
    rig.test.preferences().setValue("Selvarin.welcomeSeen.v2", true);
    rig.openProject();
    const auto receiver = rig.startReceiver();
    rig.tick();
    rig.tick();
    const Json snapshot = receiver->statusSnapshot();
    EXPECT_EQ(snapshot.at("welcomeSeen"), true);
    EXPECT_EQ(snapshot.at("transportDiagnostics"),
              (Json{{"polls", 2}, {"cacheHits", 1}, {"fullScans", 1}, {"entriesListed", 0}}));
}

}  // namespace
}  // namespace selvarin
