/*
 * Covers an undo step from its making to its use. FastUndoEntry stores the state before and after
 * an action and must survive JSON; undo_text builds its label and the hint shown for the next undo
 * or redo. applyReviewChanges and applyGroupsSnapshot then put such stored halves onto a project,
 * where they may touch only the photos they name.
 */
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <vector>

namespace selvarin {
namespace {

using namespace test;
using platform::Uuid;

// Holds only the required keys, so writing the decoded entry must give back exactly this tree.
Json minimalEntry() {
    return {{"id", kGroupB},
            {"label", "「a.jpg」を採用"},
            {"before", Json::array()},
            {"after", Json::array()},
            {"beforeVisibleAssetIDs", Json::array()},
            {"afterVisibleAssetIDs", Json::array()},
            {"createdAt", "2024-05-01T00:00:00Z"}};
}

TEST(FastUndoEntry, SevenRequiredKeys) {
    const auto entry = decode<FastUndoEntry>(minimalEntry());
    // Optional parts missing from the JSON must stay absent rather than become empty values.
    EXPECT_FALSE(entry.beforeGroupID || entry.afterSettings || entry.beforeFacePages || entry.afterWorkflow ||
                 entry.explicitBatchMode || entry.beforePendingKeepIDs);
    const Json written = entry.toJson(platform::JsonCoding::iso8601());
    EXPECT_EQ(written, minimalEntry());
    for (const char* key : {"id", "label", "before", "after", "beforeVisibleAssetIDs", "afterVisibleAssetIDs",
                            "createdAt"}) {
        // Each key is tried twice, first missing and then null, on a fresh entry, so one failure
        // cannot hide another.
        Json j = minimalEntry();
        j.erase(key);
        EXPECT_FALSE(decodes<FastUndoEntry>(j)) << key;
        j = minimalEntry();
        j[key] = nullptr;
        EXPECT_FALSE(decodes<FastUndoEntry>(j)) << key;
    }
}

TEST(FastUndoEntry, OptionalNullsReadAbsentAndWrongKindsFail) {
    Json nulls = minimalEntry();
    // For optional parts null equals absence, so the entry must match one without these keys.
    for (const char* key : {"beforeGroupID", "beforeSettings", "afterFacePages", "beforeWorkflow", "afterGroups"})
        nulls[key] = nullptr;
    EXPECT_EQ(decode<FastUndoEntry>(nulls), decode<FastUndoEntry>(minimalEntry()));

    // An unknown word in a nested change refuses the whole entry; the change is not dropped while
    // the rest is kept. The same goes for the optional settings below.
    Json badChange = minimalEntry();
    badChange["before"] = Json::array({{{"assetID", kAssetA}, {"review", "maybe"}}});
    EXPECT_FALSE(decodes<FastUndoEntry>(badChange));
    Json badOrigin = minimalEntry();
    badOrigin["after"] = Json::array({{{"assetID", kAssetA}, {"review", "keep"}, {"origin", "auto"}}});
    EXPECT_FALSE(decodes<FastUndoEntry>(badOrigin));
    Json badSettings = minimalEntry();
    badSettings["afterSettings"] = {{"zoom", "300"}};
    EXPECT_FALSE(decodes<FastUndoEntry>(badSettings));
}

TEST(FastUndoEntry, EveryHalfRoundTrips) {
    FastUndoEntry e;
    e.label = "グループ変更（採否は維持）" + FastUndoEntry::agentLabelSuffix(id(kProject));
    // This change has every field filled while the next leaves its last three absent, so both
    // shapes pass through JSON.
    e.before = {{id(kAssetA), ReviewState::keep, DecisionOrigin::manual, true, true}};
    e.after = {{id(kAssetA), ReviewState::reject, std::nullopt, std::nullopt, std::nullopt}};
    e.beforeGroupID = id(kGroupA);
    e.afterVisibleAssetIDs = {id(kAssetA)};
    e.explicitBatchMode = true;
    e.beforeExplicitDecisionMode = true;
    e.afterExplicitDecisionMode = false;
    e.afterInstantReturnGroupID = id(kGroupB);
    // An empty list is a value of its own and must not come back as absent. The empty map for
    // beforeFacePages and the false flags test the same point.
    e.beforePendingRejectIDs = std::vector<Uuid>{};
    e.afterPendingKeepIDs = std::vector<Uuid>{id(kAssetB)};
    e.beforePendingRejectAll = false;
    e.beforeSettings = ProjectSettings{};
    e.afterSettings = ProjectSettings{};
    e.afterSettings->comparisonCount = 8;
    e.beforeExtension = ProjectExtensionRecord{};
    e.beforeFacePages = std::map<std::string, FacePageMemory>{};
    e.afterFacePages = std::map<std::string, FacePageMemory>{{std::string(64, 'a'), {1, {{"1:" + std::string(kAssetA), 2}}, std::nullopt}}};
    e.beforeGroups = std::vector<GroupRecord>{{id(kGroupA), "G", {id(kAssetA)}}};
    e.afterWorkflow = FocusWorkflowRecord{};
    e.createdAt = *platform::parseIso8601("2024-05-01T00:00:00Z");
    const auto back = roundTrip(e);
    EXPECT_EQ(back, e);
    EXPECT_TRUE(back.label.ends_with(" [ChatGPT:" + std::string(kProject) + "]"));
}

TEST(FastUndoEntry, RecordedStepHasFreshIdAndOnlyItsRequiredParts) {
    // Taken before the entries are made, so their creation time cannot be earlier.
    const auto before = platform::Date::now();
    // Both calls get equal arguments, so the differing ids can only be made inside recorded.
    const auto a = FastUndoEntry::recorded("x", {}, {}, id(kGroupA), id(kGroupA), {id(kAssetA)}, {id(kAssetA)});
    const auto b = FastUndoEntry::recorded("x", {}, {}, id(kGroupA), id(kGroupA), {id(kAssetA)}, {id(kAssetA)});
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNil());
    EXPECT_GE(a.createdAt, before);
    // The seven required keys and the two group ids passed in; no other optional part is written.
    EXPECT_EQ(a.toJson(platform::JsonCoding::iso8601()).size(), 9u);
    const Uuid op = id(kProject);
    FastUndoEntry agent = a;
    agent.label = "3ショットを採用" + FastUndoEntry::agentLabelSuffix(op);
    // A step belongs to an operation when its label carries that id in the suffix. Another id does
    // not match, and neither does a plain label.
    EXPECT_TRUE(agent.isAgentStep(op));
    EXPECT_FALSE(agent.isAgentStep(id(kGroupB)));
    EXPECT_FALSE(a.isAgentStep(op));
}

TEST(UndoTexts, LabelsStatusesAndHint) {
    EXPECT_EQ(undo_text::decisionOnOnePhoto("DSC0001.ARW", ReviewState::keep), "「DSC0001.ARW」を採用");
    EXPECT_EQ(undo_text::decisionOnPhotos(3, ReviewState::reject), "3ショットを不採用");
    EXPECT_EQ(undo_text::decisionOnPhotos(2, ReviewState::hold), "2ショットを保留");
    EXPECT_EQ(undo_text::decisionWord(ReviewState::unreviewed), "未判定");
    EXPECT_EQ(undo_text::restartGroups(4), "4候補の選別をやり直す");
    EXPECT_EQ(undo_text::undoneStatus("x"), "取り消し: x");
    EXPECT_EQ(undo_text::redoneStatus("x"), "やり直し: x");
    FastUndoEntry u, r;
    u.label = "U";
    r.label = "R";
    // A waiting undo takes precedence over a redo in the hint.
    EXPECT_EQ(undo_text::hint({u}, {r}), "Ctrl+Z：Uを取り消す");
    // Redo is offered only when nothing can be undone, and it names R, the last entry, so the end
    // of the list is the next step.
    EXPECT_EQ(undo_text::hint({}, {u, r}), "Ctrl+Shift+Z：Rをやり直す");
    EXPECT_EQ(undo_text::hint({}, {}), "Ctrl+Z：取り消せる操作はありません");
}

// One label and the full hint expected for it, first as the undo step and then as the redo step.
struct HintCase {
    const char* name;
    friend void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }
    std::string label;
    const char* undo;
    const char* redo;
};

class UndoHintParticle : public ::testing::TestWithParam<HintCase> {};

// A label never doubles its particle in the hint ("「…」を採用を取り消す").
TEST_P(UndoHintParticle, readsAsOnePhrase) {
    // Only the label is set, as the hint is built from nothing else here.
    FastUndoEntry step;
    step.label = GetParam().label;
    EXPECT_EQ(undo_text::hint({step}, {}), GetParam().undo);
    EXPECT_EQ(undo_text::hint({}, {step}), GetParam().redo);
}

// Three label shapes appear. In "3ショットを不採用" the inner を becomes の, giving "3ショットの不採用を取り消す". A
// label ending in a verb, such as "2候補の選別をやり直す", is put whole in 「」. The settings label has no を
// and is used as it stands.
INSTANTIATE_TEST_SUITE_P(
    UndoTexts, UndoHintParticle,
    ::testing::Values(
        HintCase{"onePhotoKept", undo_text::decisionOnOnePhoto("DSC09246.JPG", ReviewState::keep),
                 "Ctrl+Z：「DSC09246.JPG」の採用を取り消す", "Ctrl+Shift+Z：「DSC09246.JPG」の採用をやり直す"},
        HintCase{"photosRejected", undo_text::decisionOnPhotos(3, ReviewState::reject), "Ctrl+Z：3ショットの不採用を取り消す",
                 "Ctrl+Shift+Z：3ショットの不採用をやり直す"},
        HintCase{"photoBackToUnreviewed", undo_text::decisionOnPhotos(1, ReviewState::unreviewed),
                 "Ctrl+Z：1ショットの未判定を取り消す", "Ctrl+Shift+Z：1ショットの未判定をやり直す"},
        HintCase{"restartedGroups", undo_text::restartGroups(2), "Ctrl+Z：「2候補の選別をやり直す」を取り消す",
                 "Ctrl+Shift+Z：「2候補の選別をやり直す」をやり直す"},
        HintCase{"settings", undo_text::kSettingsChange, "Ctrl+Z：案件設定・明示的な表示補正を取り消す",
                 "Ctrl+Shift+Z：案件設定・明示的な表示補正をやり直す"}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; });

// The first photo starts with an origin and a suppression flag, so a change that keeps them can be
// told from one that clears them. Ids are fixed, so the photos of two calls compare equal.
ProjectRecord twoAssetProject() {
    ProjectRecord p = ProjectRecord::makeNew("/p/S", platform::Date::now());
    AssetRecord a, b;
    a.id = id(kAssetA);
    a.groupID = id(kGroupA);
    a.decisionOrigin = DecisionOrigin::fresh;
    a.singletonSuppressed = false;
    b.id = id(kAssetB);
    b.groupID = id(kGroupA);
    p.assets = {a, b};
    return p;
}

TEST(ReviewChangeApply, ExactAndFilledChanges) {
    struct Case {
        // The last field of a change marks it exact. The hold case is not exact, so the absent
        // origin and flag keep fresh and false; the reject case is exact, so the same absences
        // clear both. A value that is present is written either way, as the singleton case shows
        // while its absent flag is cleared.
        ReviewChange change;
        ReviewState review;
        std::optional<DecisionOrigin> origin;
        std::optional<bool> suppressed;
        const char* what;
    };
    const Uuid a = id(kAssetA);
    const Case cases[] = {
        {{a, ReviewState::keep, std::nullopt, std::nullopt, std::nullopt}, ReviewState::keep, DecisionOrigin::fresh,
         false, "decision only"},
        {{a, ReviewState::hold, std::nullopt, std::nullopt, false}, ReviewState::hold, DecisionOrigin::fresh, false,
         "not exact: absent values leave the asset's"},
        {{a, ReviewState::reject, std::nullopt, std::nullopt, true}, ReviewState::reject, std::nullopt, std::nullopt,
         "exact: absent values clear"},
        {{a, ReviewState::keep, DecisionOrigin::manual, true, std::nullopt}, ReviewState::keep, DecisionOrigin::manual,
         true, "filled"},
        {{a, ReviewState::keep, DecisionOrigin::singleton, std::nullopt, true}, ReviewState::keep,
         DecisionOrigin::singleton, std::nullopt, "exact, partly present"},
    };
    for (const auto& c : cases) {
        // Starts anew for each case, or the origin cleared by one would be the starting point of
        // the next.
        ProjectRecord p = twoAssetProject();
        applyReviewChanges(p, {c.change});
        EXPECT_EQ(p.assets[0].review, c.review) << c.what;
        EXPECT_EQ(p.assets[0].decisionOrigin, c.origin) << c.what;
        EXPECT_EQ(p.assets[0].singletonSuppressed, c.suppressed) << c.what;
        // The photo that was not named must stay as it was in every field.
        EXPECT_EQ(p.assets[1], twoAssetProject().assets[1]) << c.what;
    }
}

TEST(ReviewChangeApply, UnknownAssetIsSkippedOthersStillApply) {
    ProjectRecord p = twoAssetProject();
    // No photo has the first id. That change is passed over without an error, and the one after it
    // still takes effect.
    applyReviewChanges(p, {{id(kGroupB), ReviewState::keep, std::nullopt, std::nullopt, std::nullopt},
                           {id(kAssetB), ReviewState::reject, std::nullopt, std::nullopt, std::nullopt}});
    EXPECT_EQ(p.assets[0].review, ReviewState::unreviewed);
    EXPECT_EQ(p.assets[1].review, ReviewState::reject);
    ProjectRecord duplicate = twoAssetProject();
    // Two photos with one id: the change stops at the first.
    duplicate.assets[1].id = duplicate.assets[0].id;
    applyReviewChanges(duplicate, {{id(kAssetA), ReviewState::hold, std::nullopt, std::nullopt, std::nullopt}});
    EXPECT_EQ(duplicate.assets[0].review, ReviewState::hold);
    EXPECT_EQ(duplicate.assets[1].review, ReviewState::unreviewed) << "only the first asset with the id";
    ProjectRecord untouched = twoAssetProject();
    // An empty list is valid and changes nothing.
    applyReviewChanges(untouched, {});
    EXPECT_EQ(untouched.assets, twoAssetProject().assets);
}

// A few changes and a long list of them (a group edit names every photo)
// are found in different ways; both apply each change to its photo alone.
TEST(ReviewChangeApply, AFewChangesAndALongListApplyAlike) {
    ProjectRecord p = ProjectRecord::makeNew("/p/S", platform::Date::now());
    for (int i = 0; i < 200; ++i) {
        AssetRecord asset;
        asset.id = Uuid::random();
        p.assets.push_back(asset);
    }
    // Lengths run from a handful to a change for every one of the 200 photos.
    for (const std::size_t count : {std::size_t{3}, std::size_t{64}, std::size_t{65}, std::size_t{200}}) {
        SCOPED_TRACE(count);
        std::vector<ReviewChange> changes;
        // Since 7 and 200 share no factor, (i * 7) % 200 names no photo twice for i below 200. It
        // also leaves project order: i = 29 gives photo 3, after i = 28 gave 196.
        for (std::size_t i = 0; i < count; ++i)
            changes.push_back({p.assets[(i * 7) % p.assets.size()].id, i % 2 ? ReviewState::keep : ReviewState::reject,
                               DecisionOrigin::manual, std::nullopt, std::nullopt});
        ProjectRecord together = p;
        applyReviewChanges(together, changes);
        ProjectRecord oneByOne = p;
        // Applying the changes singly gives the reference that the long list must match.
        for (const auto& change : changes) applyReviewChanges(oneByOne, {change});
        EXPECT_EQ(together.assets, oneByOne.assets);
        // Each change sets a decision and an origin that the new photos lack, so a named photo
        // must differ from p. A count equal to the number of changes shows that no other photo was
        // touched.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < p.assets.size(); ++i) changed += together.assets[i] != p.assets[i];
        EXPECT_EQ(changed, std::min(count, p.assets.size()));
    }
}

TEST(GroupsSnapshotApply, FirstListingGroupWinsUnlistedKeepTheirs) {
    ProjectRecord p = twoAssetProject();
    // Both groups list photo A, and the first in the list decides its group. Photo B is in
    // neither, so it keeps its old group id even though the project's group list is replaced and
    // no longer contains that group.
    const std::vector<GroupRecord> groups = {{id(kGroupB), "B", {id(kAssetA)}}, {id(kShotA), "C", {id(kAssetA)}}};
    applyGroupsSnapshot(p, groups);
    EXPECT_EQ(p.groups, groups);
    EXPECT_EQ(p.assets[0].groupID, id(kGroupB));
    EXPECT_EQ(p.assets[1].groupID, id(kGroupA)) << "listed by no group";
}

}  // namespace
}  // namespace selvarin
