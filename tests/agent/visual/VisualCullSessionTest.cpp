/*
 * Drives a cull session through its whole life against photo shoots written to disk: begin, store
 * and reload, validate, stage groups, summarise and turn the result into a proposal. VisualShoot
 * supplies the project, its files and inspection entries, and outcomeOf turns what a call does
 * into short text such as ok, stale or an incomplete message, so one comparison checks both
 * success and refusal. The staging helper builds a group together with the entries its choices
 * cite. Decisions that staging must respect come before begin, because stage gets no project and
 * works from what the session recorded.
 */
#include "agent/visual/VisualCullSession.h"

#include "agent/visual/VisualOutcome.h"
#include "agent/visual/VisualShoot.h"
#include "faces/FaceReviewDigest.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;
using testing::outcomeOf;
using testing::VisualShoot;
using VisualSelection::Shot;

// These texts are compared whole, prefix included, so rewording a message in the session breaks
// the cases that expect it. They tell apart refusals that would otherwise all read as incomplete.
constexpr const char* kKeepLimit = "incomplete: このグループの採用上限を超えています。既存採用を含めて比較し、追加は設定枚数以内にしてください";
constexpr const char* kFullLooks = "incomplete: 採用候補は個別全体と原寸部分の実確認が必要です。全写真拡大モードでは各写真に必要です";
constexpr const char* kWholeLook = "incomplete: 省トークンモードでも全写真の実際の全体比較が必要です。取得だけでは完了しません";
constexpr const char* kTargetLooks = "incomplete: 重複の比較先となる既存採用も個別全体と原寸部分の確認が必要です";

// Each call takes a fresh random session ID, so two sessions begun from one shoot are not equal.
// Tests that compare sessions therefore copy one instead of beginning twice.
VisualCullSession begun(const VisualShoot& shoot, std::int64_t picks = 1, bool rejects = true,
                        VisualCullInspectionMode mode = VisualCullInspectionMode::allDetails) {
    return VisualCullSession::begin(shoot.project, shoot.root(), Uuid::random(), picks, rejects, mode);
}

// One choice per shot of `shots`, ranked in order, each backed by an
// individual and a detail look judged for its verdict.
struct Staging {
    // The evidence IDs in the group's choices refer to these entries, so the two are passed to
    // stage together and a test that adds a look has to extend both.
    VisualCullGroup group;
    std::vector<VisualInspectionEntry> entries;
};

// Verdicts without a candidate form pass through unchanged. That covers uncertain and
// preserve_existing, and also the made-up verdict maybe, whose looks then carry the judgment
// maybe.
std::string judgmentFor(const std::string& verdict) {
    if (verdict == "keep") return "keep_candidate";
    if (verdict == "reject") return "reject_candidate";
    return verdict;
}

// Needs at least one shot and a verdict for each, since the first shot names the group and
// verdicts are read by index without a check. Two shots with the default levels give ranks 1 and
// 2, four entries and two evidence IDs per choice.
Staging staging(const VisualShoot& shoot, const std::vector<Shot>& shots, const std::vector<std::string>& verdicts,
                const std::vector<std::string>& levels = {"individual", "detail"}) {
    Staging out;
    out.group.groupID = shots.front().groupID;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        VisualCullChoice choice;
        choice.shotID = shots[i].shotID;
        choice.verdict = verdicts[i];
        choice.rank = static_cast<std::int64_t>(i + 1);
        choice.reason = "ピントが合っている";
        for (const std::string& level : levels) {
            out.entries.push_back(shoot.entry(shots[i], level, judgmentFor(verdicts[i])));
            // Taken from the entry just appended, so the choice cites exactly the look made for
            // it.
            choice.evidenceIDs.push_back(out.entries.back().evidenceID);
        }
        out.group.choices.push_back(choice);
    }
    return out;
}

// Keeps the order of shoot.shots(), which is what lets callers line verdicts up with shots by
// position.
std::vector<Shot> groupShots(const VisualShoot& shoot, std::size_t group) {
    std::vector<Shot> out;
    for (const Shot& shot : shoot.shots()) {
        if (shot.groupID == shoot.project.groups[group].id) out.push_back(shot);
    }
    return out;
}

// The project with every photo of `shot` given `review`.
void decide(VisualShoot& shoot, const Shot& shot, ReviewState review) {
    // Matches on the shot ID, so both halves of a RAW and JPEG pair change together. The project
    // revision stays as it was; a test that imitates a commit raises it separately.
    for (AssetRecord& asset : shoot.project.assets) {
        if (asset.shotID == shot.shotID) asset.review = review;
    }
}

// Tries both sides of each limit: 0 and 4 picks are refused, 1 and 3 are taken. The empty project
// uses the default of one pick, so the pick count cannot be the cause of its refusal.
TEST(VisualCullSessionBegin, PicksOutsideOneToThreeAndAnEmptyProjectAreRefused) {
    VisualShoot shoot({2});
    for (const auto& [picks, expected] : std::vector<std::pair<std::int64_t, std::string>>{
             {0, "invalid"}, {1, "ok"}, {3, "ok"}, {4, "invalid"}}) {
        EXPECT_EQ(outcomeOf([&] { begun(shoot, picks); }), expected) << picks;
    }
    VisualShoot empty({});
    EXPECT_EQ(outcomeOf([&] { begun(empty); }), "invalid");
}

TEST(VisualCullSessionBegin, ItRecordsTheProjectAsItIsAndAMissingFileEndsIt) {
    VisualShoot shoot({2, 1});
    // Cleared before begin, because the session copies its shots at that moment.
    shoot.project.groups.clear();  // no groups: every shot has group number 0
    const VisualCullSession session = begun(shoot, 2, false, VisualCullInspectionMode::targetedDetails);
    EXPECT_EQ(session.revision, 5);
    EXPECT_EQ(session.rootKey, digest(shoot.root().string()));
    // Two shots and one shot, each with a single photo, make three stamps and three shots.
    EXPECT_EQ(session.sources.size(), 3u);
    ASSERT_EQ(session.shots.size(), 3u);
    for (const Shot& shot : session.shots) EXPECT_EQ(shot.groupNumber, 0);

    // With one of the three photos gone the session cannot begin. The check accepts any failure,
    // as the kind of error is not what matters here.
    std::filesystem::remove(shoot.file(shoot.project.assets[1]));
    EXPECT_NE(outcomeOf([&] { begun(shoot); }), "ok");
}

TEST(VisualCullSessionBegin, AProjectOverTheSupportedSizeIsRefusedClearlyBeforeAnyFileIsRead) {
    VisualShoot shoot({1});
    // Copies of the one real photo, each with its own shot ID, bring the project to kMaximumShots
    // + 1 shots, one past the limit.
    const AssetRecord model = shoot.project.assets[0];
    for (std::size_t i = 1; i <= VisualCullSession::kMaximumShots; ++i) {
        AssetRecord extra = model;
        extra.id = Uuid::random();
        extra.shotID = Uuid::random();
        // None of these files exists. If begin read files before counting shots, a missing file
        // would be reported instead of the size message expected below.
        extra.currentRelativePath = "missing-" + std::to_string(i) + ".jpg";
        shoot.project.assets.push_back(extra);
    }
    EXPECT_EQ(outcomeOf([&] { begun(shoot); }), std::string("incomplete: ") + VisualCullSession::tooLarge().what());
}

TEST(VisualCullSessionStorage, TheFileIsNamedByTheProjectAndKeepsItsPreviousCopy) {
    VisualShoot shoot({2});
    testing::TempFolder support;
    platform::PosixFileSystem files;
    const VisualCullSessionStorage storage({&files, support.path()});
    // Nothing has been saved yet, so load returns an empty optional instead of failing.
    EXPECT_FALSE(storage.load(shoot.project.projectID));

    VisualCullSession session = begun(shoot);
    storage.save(session);
    const std::filesystem::path file = storage.path(shoot.project.projectID);
    EXPECT_EQ(file.filename(), "session-" + shoot.project.projectID.text() + ".json");
    const std::vector<std::uint8_t> bytes = fixtures::readFileBytes(file);
    const Json written = platform::parseJson(std::string(bytes.begin(), bytes.end()));
    // Empty collections are still written, while the optional operation and revision fields are
    // left out until they have a value. Decoding relies on this difference: a file without
    // failures is refused in the next test.
    EXPECT_TRUE(written.at("groups").empty());
    EXPECT_TRUE(written.at("failures").empty());
    EXPECT_EQ(written.at("inspectionMode"), "all_details");
    for (const char* absent : {"pendingOperationID", "savedOperationID", "savedRevision"}) {
        EXPECT_FALSE(written.contains(absent)) << absent;
    }
    EXPECT_EQ(storage.load(shoot.project.projectID), session);

    // Changes the session so the second save differs from the first. That save has to move the
    // earlier file to the .previous name and leave the new state as the one load returns.
    session.failures[session.shots[0].shotID] = "失敗";
    storage.save(session);
    EXPECT_TRUE(std::filesystem::exists(file.parent_path() / ("session-" + shoot.project.projectID.text() + ".previous.json")));
    EXPECT_EQ(storage.load(shoot.project.projectID), session);
}

TEST(VisualCullSessionStorage, StoredFormsThatDoNotDecodeAreRefusedAndAnAbsentModeMeansAllDetails) {
    VisualShoot shoot({1});
    testing::TempFolder support;
    platform::PosixFileSystem files;
    const VisualCullSessionStorage storage({&files, support.path()});
    const VisualCullSession session = begun(shoot);
    storage.save(session);
    const std::filesystem::path file = storage.path(shoot.project.projectID);
    const Json good = session.toJson();

    // Only the mode may be missing from a stored session; load accepts the file and mode() answers
    // allDetails.
    Json noMode = good;
    noMode.erase("inspectionMode");
    fixtures::writeFileBytes(file, [&] { const std::string t = noMode.dump(); return std::vector<std::uint8_t>(t.begin(), t.end()); }());
    EXPECT_EQ(storage.load(shoot.project.projectID)->mode(), VisualCullInspectionMode::allDetails);

    // Each change is applied to a new copy of the good form, so every file written has a single
    // fault: an unknown mode name, or a missing failures field.
    for (const auto& broken : std::vector<std::function<void(Json&)>>{
             [](Json& j) { j["inspectionMode"] = "some_details"; }, [](Json& j) { j.erase("failures"); }}) {
        Json bad = good;
        broken(bad);
        const std::string text = bad.dump();
        fixtures::writeFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_THROW(storage.load(shoot.project.projectID), platform::JsonDecodeError);
    }
    // One byte over the cap is enough. Growing the file in place avoids building that much content
    // in memory.
    std::filesystem::resize_file(file, VisualCullSessionStorage::kMaximumBytes + 1);
    EXPECT_EQ(outcomeOf([&] { storage.load(shoot.project.projectID); }), "invalid");
}

// Session b is a copy of a, ID included, so the swapped choices are the only difference. Ranks and
// evidence move with their choices, which means equality looks at position too.
TEST(VisualCullSessionRecords, TheOrderOfChoicesMatters) {
    VisualShoot shoot({2});
    VisualCullSession a = begun(shoot);
    const Staging staged = staging(shoot, groupShots(shoot, 0), {"keep", "reject"});
    a.groups.push_back(staged.group);
    VisualCullSession b = a;
    std::swap(b.groups[0].choices[0], b.groups[0].choices[1]);
    EXPECT_NE(a, b);
}

// One way for a session and its project to drift apart. The change runs after begin and may alter
// either side. The table fills the fields by position, so their order must match the initialisers
// below.
struct ValidateCase {
    std::string name;
    // GoogleTest calls this to print a parameter; without it a failing case would be shown as raw
    // bytes.
    friend void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(VisualShoot&, VisualCullSession&)> change;
    // True checks the project against the state the session began from. False also accepts a
    // project in which the session's own proposal has been applied.
    bool requireBase;
    std::string expected;
};

class Validation : public ::testing::TestWithParam<ValidateCase> {};

// The session begins on an untouched shoot of two groups, so whatever outcome follows comes from
// the case's change alone.
TEST_P(Validation, TheFirstFailingStepDecides) {
    VisualShoot shoot({2, 1});
    VisualCullSession session = begun(shoot, 1, true);
    GetParam().change(shoot, session);
    EXPECT_EQ(outcomeOf([&] { session.validate(shoot.project, shoot.root(), GetParam().requireBase); }),
              GetParam().expected);
}

// The session after its proposal kept the first shot and rejected the second.
void applied(VisualShoot& shoot, VisualCullSession& session) {
    const std::vector<Shot> first = groupShots(shoot, 0);
    // Put into the session directly, without stage, so no inspection entries are needed for
    // validate to look at the group.
    session.groups.push_back(staging(shoot, first, {"keep", "reject"}).group);
    session.savedOperationID = Uuid::random();
    // The session begins at revision 5, so this is 6, and the project is raised to 6 at the end.
    // The operation, the revision and the two decisions must all agree for the applied state to be
    // accepted.
    session.savedRevision = session.revision + 1;
    decide(shoot, first[0], ReviewState::keep);
    decide(shoot, first[1], ReviewState::reject);
    shoot.project.revision += 1;
}

// Covers four outcomes besides ok: stale when the session no longer belongs to the project state,
// invalid when its own failures or groups are malformed, and sourceChanged when a photo's file
// differs from its stamp. The same applied change appears twice, giving ok without the base and
// stale with it. The last argument names each test after its case, so names have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    , Validation,
    ::testing::Values(
        ValidateCase{"Untouched", [](VisualShoot&, VisualCullSession&) {}, true, "ok"},
        ValidateCase{"OtherSchema", [](VisualShoot&, VisualCullSession& s) { s.schemaVersion = 2; }, true, "stale"},
        ValidateCase{"OtherFolder", [](VisualShoot& p, VisualCullSession&) { p.project.projectRootPath += "x"; }, true,
                     "stale"},
        ValidateCase{"FourPicks", [](VisualShoot&, VisualCullSession& s) { s.picksPerGroup = 4; }, true, "stale"},
        ValidateCase{"TooManyShots",
                     [](VisualShoot&, VisualCullSession& s) {
                         // The added elements are copies of the first shot, so this session breaks
                         // the rule against repeated shots as well; both give stale.
                         s.shots.resize(VisualCullSession::kMaximumShots + 1, s.shots[0]);
                     },
                     true, "stale"},
        ValidateCase{"RepeatedShot", [](VisualShoot&, VisualCullSession& s) { s.shots[1].shotID = s.shots[0].shotID; },
                     true, "stale"},
        ValidateCase{"StampOfAnUnknownPhoto",
                     [](VisualShoot&, VisualCullSession& s) { s.sources.emplace(Uuid::random(), s.sources.begin()->second); },
                     true, "stale"},
        ValidateCase{"OneUnrelatedDecisionCommitted",
                     [](VisualShoot& p, VisualCullSession&) {
                         // The project moves from revision 5 to 6 with a decision the session did
                         // not make. No operation is recorded in the session, so nothing explains
                         // the change, even though only one shot in another group is touched.
                         p.project.revision += 1;
                         decide(p, p.shots()[2], ReviewState::keep);
                     },
                     true, "stale"},
        ValidateCase{"SavedRevisionWithoutOperation", [](VisualShoot&, VisualCullSession& s) { s.savedRevision = 6; },
                     true, "stale"},
        ValidateCase{"EmptyFailureText",
                     [](VisualShoot&, VisualCullSession& s) { s.failures[s.shots[0].shotID] = ""; }, true, "invalid"},
        ValidateCase{"FailureOfAnotherShot",
                     [](VisualShoot&, VisualCullSession& s) { s.failures[Uuid::random()] = "失敗"; }, true, "invalid"},
        ValidateCase{"StagedGroupMissingAShot",
                     [](VisualShoot& p, VisualCullSession& s) {
                         // The group is built complete and then loses its second choice. A staged
                         // group has to cover all of its shots, so one choice for two shots is
                         // invalid.
                         s.groups.push_back(staging(p, groupShots(p, 0), {"keep", "reject"}).group);
                         s.groups[0].choices.pop_back();
                     },
                     true, "invalid"},
        ValidateCase{"AnotherShotInTheGroup",
                     [](VisualShoot& p, VisualCullSession&) {
                         // A real file is written and the photo is added to both the group and the
                         // asset list. The project stays consistent, and the shot the session
                         // never recorded is the only difference.
                         AssetRecord extra = p.write("EXTRA.jpg", 96, 64, 40);
                         extra.groupID = p.project.groups[0].id;
                         p.project.groups[0].assetIDs.push_back(extra.id);
                         p.project.assets.push_back(extra);
                     },
                     true, "stale"},
        ValidateCase{"DecisionMadeUnderneath",
                     [](VisualShoot& p, VisualCullSession&) { decide(p, p.shots()[0], ReviewState::hold); }, true,
                     "stale"},
        ValidateCase{"PhotoModified", [](VisualShoot& p, VisualCullSession&) { p.touch(p.project.assets[2]); }, true,
                     "sourceChanged"},
        ValidateCase{"AppliedProposalInPlace", applied, false, "ok"},
        ValidateCase{"AppliedProposalChangedByTheUser",
                     [](VisualShoot& p, VisualCullSession& s) {
                         // Starts from the accepted applied state and then changes the kept shot
                         // to hold. Even without the base check, the decisions have to be the ones
                         // the proposal made.
                         applied(p, s);
                         decide(p, groupShots(p, 0)[0], ReviewState::hold);
                     },
                     false, "stale"},
        ValidateCase{"AppliedProposalCheckedAgainstTheBase", applied, true, "stale"}),
    [](const auto& info) { return info.param.name; });

// One attempt to stage a single group. Shots, picks, rejects and mode shape the session, while
// verdicts and levels shape what is staged, and verdicts needs one item per shot.
struct StageCase {
    std::string name;
    friend void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }
    std::size_t shots;
    std::int64_t picks;
    bool rejects;
    VisualCullInspectionMode mode;
    // May be shorter than the number of shots; {keep} on three shots protects the first and leaves
    // the other two open.
    std::vector<ReviewState> decided;  // per shot; none: undecided
    std::vector<std::string> verdicts;
    std::vector<std::string> levels;  // the looks acknowledged for each choice
    std::string expected;
};

class Staging_ : public ::testing::TestWithParam<StageCase> {};

TEST_P(Staging_, KeepLimitProtectionAndLooksPerMode) {
    const StageCase& c = GetParam();
    VisualShoot shoot({c.shots});
    // Runs before begin so the session records these decisions and treats the shots as protected.
    for (std::size_t i = 0; i < c.decided.size(); ++i) {
        if (c.decided[i] != ReviewState::unreviewed) decide(shoot, shoot.shots()[i], c.decided[i]);
    }
    VisualCullSession session = begun(shoot, c.picks, c.rejects, c.mode);
    const Staging staged = staging(shoot, session.shots, c.verdicts, c.levels);
    // Kept to show that a refused group leaves nothing behind, neither a partly staged group nor a
    // changed failure.
    const VisualCullSession before = session;
    const std::string outcome = outcomeOf([&] { session.stage(staged.group, staged.entries); });
    EXPECT_EQ(outcome, c.expected);
    if (outcome == "ok") {
        EXPECT_EQ(session.groups.size(), 1u);
    } else {
        EXPECT_EQ(session, before);
    }
}

constexpr auto allDetails = VisualCullInspectionMode::allDetails;
constexpr auto targeted = VisualCullInspectionMode::targetedDetails;
constexpr auto keep = ReviewState::keep;
constexpr auto none = ReviewState::unreviewed;
// The pair of looks that satisfies both modes. Cases about limits or verdicts use it so that
// missing evidence cannot be the reason for a refusal.
const std::vector<std::string> kBoth{"individual", "detail"};

// Protected keeps count towards the picks: with two picks, one preserved and one new keep make 2
// and pass, while one preserved and two new make 3 and are refused. A protected shot takes only
// preserve_existing, and an open shot may not use it. In allDetails mode even uncertain needs an
// individual and a detail look. In targeted mode a contact sheet is enough for uncertain, a keep
// still needs both looks, and a reject judged from a detail alone lacks the look at the whole
// photo.
INSTANTIATE_TEST_SUITE_P(
    , Staging_,
    ::testing::Values(
        StageCase{"TwoKeepsOfTwoPicks", 3, 2, true, allDetails, {}, {"keep", "keep", "reject"}, kBoth, "ok"},
        StageCase{"ThreeKeepsOfTwoPicks", 3, 2, true, allDetails, {}, {"keep", "keep", "keep"}, kBoth, kKeepLimit},
        StageCase{"OneNewKeepBesideAProtectedKeep", 3, 2, true, allDetails, {keep}, {"preserve_existing", "keep", "reject"},
                  kBoth, "ok"},
        StageCase{"TwoNewKeepsBesideAProtectedKeep", 3, 2, true, allDetails, {keep},
                  {"preserve_existing", "keep", "keep"}, kBoth, kKeepLimit},
        StageCase{"NoKeepWhenProtectedKeepsFillThePicks", 3, 1, true, allDetails, {keep, keep},
                  {"preserve_existing", "preserve_existing", "keep"}, kBoth, kKeepLimit},
        StageCase{"ProtectedShotGivenKeep", 2, 2, true, allDetails, {keep}, {"keep", "reject"}, kBoth, "invalid"},
        StageCase{"ProtectedShotGivenUncertain", 2, 2, true, allDetails, {keep}, {"uncertain", "reject"}, kBoth,
                  "invalid"},
        StageCase{"UnprotectedShotPreserved", 1, 1, true, allDetails, {}, {"preserve_existing"}, kBoth, "invalid"},
        StageCase{"RejectWithoutRejects", 2, 1, false, allDetails, {}, {"keep", "reject"}, kBoth, "invalid"},
        StageCase{"UnknownVerdict", 1, 1, true, allDetails, {}, {"maybe"}, kBoth, "invalid"},
        StageCase{"TargetedUncertainFromAContactSheet", 1, 1, true, targeted, {}, {"uncertain"}, {"contact"}, "ok"},
        StageCase{"AllDetailsUncertainFromAContactSheet", 1, 1, true, allDetails, {}, {"uncertain"}, {"contact"},
                  kFullLooks},
        StageCase{"AllDetailsUncertainWithoutDetail", 1, 1, true, allDetails, {}, {"uncertain"}, {"individual"},
                  kFullLooks},
        StageCase{"TargetedKeepWithoutDetail", 1, 1, true, targeted, {}, {"keep"}, {"individual"}, kFullLooks},
        StageCase{"TargetedRejectFromDetailAlone", 1, 1, true, targeted, {}, {"reject"}, {"detail"}, kWholeLook},
        StageCase{"TargetedKeepWithBothLooks", 1, 1, true, targeted, {}, {"keep"}, kBoth, "ok"}),
    [](const auto& info) { return info.param.name; });

// A session of three shots in one group with a stageable set of choices. Each test alters the
// choices or entries and stages again, so a refusal can be traced to that alteration.
class StagingDetails : public ::testing::Test {
protected:
    StagingDetails() : shoot({3}), session(begun(shoot, 1, true)), staged(staging(shoot, session.shots, {"keep", "reject", "uncertain"})) {}

    // A refusal leaves the session as it was, so a test may correct the choices and call this
    // again. After an ok the group stays staged, and a different version of it would be a
    // conflict.
    std::string stage() {
        return outcomeOf([&] { session.stage(staged.group, staged.entries); });
    }

    // Members are initialised in this order, and each needs the one before: the session begins
    // from the shoot, and the choices are built from the session's shots.
    VisualShoot shoot;
    VisualCullSession session;
    Staging staged;
};

TEST_F(StagingDetails, RanksMustBeOneToTheNumberOfShotsInAnyOrder) {
    // Ranks 2, 3 and 1 are a full set out of order, which is accepted.
    staged.group.choices[0].rank = 2;
    staged.group.choices[1].rank = 3;
    staged.group.choices[2].rank = 1;
    EXPECT_EQ(stage(), "ok");
    VisualShoot other({3});
    VisualCullSession fresh = begun(other);
    Staging twice = staging(other, fresh.shots, {"keep", "reject", "uncertain"});
    // The ranks are now 1, 2 and 2: one is repeated and 3 is missing.
    twice.group.choices[2].rank = 2;
    EXPECT_EQ(outcomeOf([&] { fresh.stage(twice.group, twice.entries); }), "invalid");
}

TEST_F(StagingDetails, AReasonIsNotBlankAndAtMostTwoThousandCharacters) {
    // The last character is the ideographic space, so blankness is not limited to ASCII
    // whitespace.
    staged.group.choices[0].reason = " \n\u3000 ";
    EXPECT_EQ(stage(), "invalid");
    staged.group.choices[0].reason.clear();
    // Each character takes three bytes in UTF-8, so 2001 of them are 6003 bytes. The limit counts
    // characters, as the accepted 2000 characters are already 6000 bytes.
    for (int i = 0; i < 2001; ++i) staged.group.choices[0].reason += "目";
    EXPECT_EQ(stage(), "invalid");
    // Removes one whole character; cutting a single byte would leave broken UTF-8.
    staged.group.choices[0].reason.erase(0, std::string("目").size());
    EXPECT_EQ(stage(), "ok");
}

TEST_F(StagingDetails, EvidenceMustBeDistinctCurrentLooksOfTheShotItself) {
    VisualCullChoice& keepChoice = staged.group.choices[0];
    const Shot& keptShot = session.shots[0];
    // The choice starts with its individual and detail looks, so 126 contact looks are added to
    // reach 128, the most a choice may cite.
    while (keepChoice.evidenceIDs.size() < 128) {
        staged.entries.push_back(shoot.entry(keptShot, "contact", "keep_candidate"));
        keepChoice.evidenceIDs.push_back(staged.entries.back().evidenceID);
    }
    EXPECT_EQ(stage(), "ok");
    // Withdraws the accepted group. Otherwise the altered choices would be refused as a conflict
    // with it, not for their evidence.
    session.groups.clear();
    staged.entries.push_back(shoot.entry(keptShot, "contact", "keep_candidate"));
    keepChoice.evidenceIDs.push_back(staged.entries.back().evidenceID);
    EXPECT_EQ(stage(), "invalid");  // 129
    // Back to the individual and detail looks that passed before, so the ID added next is the only
    // fault.
    keepChoice.evidenceIDs.resize(2);
    keepChoice.evidenceIDs.push_back(staged.group.choices[1].evidenceIDs[0]);  // another shot's look
    EXPECT_EQ(stage(), "invalid");
    keepChoice.evidenceIDs.resize(2);
    // The evidence is again the original pair, but the looks now carry revision 4 while the
    // session began at 5.
    for (VisualInspectionEntry& entry : staged.entries) {
        if (entry.shotID == keptShot.shotID) entry.revision = 4;  // looked at before the session's revision
    }
    EXPECT_EQ(stage(), "invalid");
}

// The second shot is rejected while both of its looks were judged as keeps. They are valid
// entries, yet they do not support the reject, so the answer is the same as if no look had been
// made.
TEST_F(StagingDetails, ALookJudgedForAnotherVerdictDoesNotCount) {
    for (VisualInspectionEntry& entry : staged.entries) {
        if (entry.shotID == session.shots[1].shotID) entry.judgment = "keep_candidate";
    }
    EXPECT_EQ(stage(), kFullLooks);
}

TEST_F(StagingDetails, ADuplicateNamesABetterKeptShotOfTheSameGroup) {
    const Uuid kept = session.shots[0].shotID;
    const Uuid rejected = session.shots[1].shotID;
    const Uuid unsure = session.shots[2].shotID;
    // The lambdas reach the fixture's choices through references, so each one edits whatever was
    // last restored into staged, not a copy taken when the list was built.
    const std::vector<std::pair<std::string, std::function<void()>>> refusals{
        {"itself", [&] { staged.group.choices[1].duplicateOf = rejected; }},
        {"a worse shot", [&] { staged.group.choices[1].duplicateOf = unsure; }},
        {"an uncertain shot", [&] {
             // Ranks the uncertain shot above the rejected one. The better-rank rule is then met,
             // and the target's verdict is left as the cause.
             staged.group.choices[1].rank = 3;
             staged.group.choices[2].rank = 2;
             staged.group.choices[1].duplicateOf = unsure;
         }},
        {"another group's shot", [&] { staged.group.choices[1].duplicateOf = Uuid::random(); }},
        {"from an uncertain choice", [&] { staged.group.choices[2].duplicateOf = kept; }},
    };
    const Staging original = staged;
    for (const auto& [name, change] : refusals) {
        // A refusal does not undo the edit to the choices, so without this the faults would add up
        // from case to case.
        staged = original;
        change();
        EXPECT_EQ(stage(), "invalid") << name;
    }
    staged = original;
    // The target is kept and has rank 1 against rank 2, so every condition for a duplicate is met.
    staged.group.choices[1].duplicateOf = kept;
    EXPECT_EQ(stage(), "ok");
}

TEST(VisualCullSessionDuplicates, InTargetedModeAProtectedTargetNeedsBothLooksOfItsOwn) {
    VisualShoot shoot({2});
    decide(shoot, shoot.shots()[0], ReviewState::keep);
    VisualCullSession session = begun(shoot, 2, true, VisualCullInspectionMode::targetedDetails);
    // Individual looks alone would do for this reject in targeted mode. Naming the protected shot
    // as the better duplicate is what makes its detail look necessary.
    Staging staged = staging(shoot, session.shots, {"preserve_existing", "reject"}, {"individual"});
    staged.group.choices[1].duplicateOf = session.shots[0].shotID;
    EXPECT_EQ(outcomeOf([&] { session.stage(staged.group, staged.entries); }), kTargetLooks);
    // Both the entry and its ID on the first choice are needed: the session counts the looks a
    // choice cites. The retry works because the refusal staged nothing.
    staged.entries.push_back(shoot.entry(session.shots[0], "detail", "preserve_existing"));
    staged.group.choices[0].evidenceIDs.push_back(staged.entries.back().evidenceID);
    EXPECT_EQ(outcomeOf([&] { session.stage(staged.group, staged.entries); }), "ok");
}

TEST(VisualCullSessionStaging, AnIdenticalResendIsTakenOnceAndAChangedOneIsAConflict) {
    VisualShoot shoot({2, 1});
    VisualCullSession session = begun(shoot);
    // One failure lies in the group about to be staged and one in the other group. Staging clears
    // the first and must leave the second.
    session.failures[session.shots[0].shotID] = "画像取得が完了しませんでした。再取得・比較が必要です";
    session.failures[session.shots[2].shotID] = "画像取得が完了しませんでした。再取得・比較が必要です";
    Staging staged = staging(shoot, groupShots(shoot, 0), {"keep", "reject"});
    session.stage(staged.group, staged.entries);
    EXPECT_EQ(session.failures.size(), 1u);
    EXPECT_TRUE(session.failures.contains(session.shots[2].shotID));
    // The same group sent again is accepted without adding a second copy, so a caller that missed
    // the reply can repeat the call.
    session.stage(staged.group, staged.entries);
    EXPECT_EQ(session.groups.size(), 1u);
    staged.group.choices[0].reason = "別の理由";
    EXPECT_EQ(outcomeOf([&] { session.stage(staged.group, staged.entries); }), "conflict");
    // Once an operation is recorded the session takes no further groups, even one that is complete
    // and new.
    session.savedOperationID = Uuid::random();
    const Staging other = staging(shoot, groupShots(shoot, 1), {"keep"});
    EXPECT_EQ(outcomeOf([&] { session.stage(other.group, other.entries); }), "conflict");
}

TEST(VisualCullSessionSummary, TwentyKeysFromBeginToTheLastGroup) {
    VisualShoot shoot({2, 1});
    VisualCullSession session = begun(shoot);
    // With no mode stored, the summary still has to report the mode that applies, not a null.
    session.inspectionMode.reset();
    Json summary = session.summary();
    EXPECT_EQ(summary.size(), 20u);
    EXPECT_EQ(summary.at("inspectionMode"), "all_details");
    EXPECT_EQ(summary.at("detailCoverage"), "Only acknowledged detail regions; checkedShots does not mean every shot was zoomed");
    EXPECT_EQ(summary.at("sessionID"), session.id.text());
    EXPECT_EQ(summary.at("baseRevision"), 5);
    EXPECT_EQ(summary.at("totalShots"), 3);
    EXPECT_EQ(summary.at("checkedShots"), 0);
    EXPECT_EQ(summary.at("uncheckedShots"), 3);
    EXPECT_EQ(summary.at("checkedGroups"), 0);
    EXPECT_EQ(summary.at("totalGroups"), 2);
    EXPECT_EQ(summary.at("allChecked"), false);
    EXPECT_EQ(summary.at("hostMustContinue"), true);
    EXPECT_EQ(summary.at("nextGroupID"), shoot.project.groups[0].id.text());
    EXPECT_EQ(summary.at("saved"), false);
    EXPECT_TRUE(summary.at("savedRevision").is_null());
    EXPECT_TRUE(summary.at("undoToken").is_null());
    EXPECT_EQ(summary.at("message"),
              "実際に見た記録に基づく進捗です。AIホストが止まれば比較も止まります。採否の保存は全件比較後の別操作です");

    // An uncertain verdict counts as checked; only groups that have not been staged keep the host
    // going.
    const Staging first = staging(shoot, groupShots(shoot, 0), {"keep", "uncertain"});
    session.stage(first.group, first.entries);
    const Staging second = staging(shoot, groupShots(shoot, 1), {"reject"});
    session.stage(second.group, second.entries);
    // Set after staging, as staging the group would have cleared it. All groups then count as
    // checked, yet the proposal is still refused while the failure stands.
    session.failures[session.shots[0].shotID] = "失敗";
    summary = session.summary();
    EXPECT_EQ(summary.at("allChecked"), true);
    EXPECT_EQ(summary.at("hostMustContinue"), false);
    EXPECT_TRUE(summary.at("nextGroupID").is_null());
    EXPECT_EQ(summary.at("uncertainShots"), 1);
    EXPECT_EQ(summary.at("failedShots"), 1);
    EXPECT_EQ(outcomeOf([&] { session.proposal("k", platform::Date()); }),
              "incomplete: 未チェックのグループが残っています。全件を比較するまで一括保存できません");

    session.failures.clear();
    const Uuid finish = Uuid::random();
    session.savedOperationID = finish;
    // An operation alone does not mean saved. The saved revision has to be past the one the
    // session began from: 5 against 5 is not saved, 6 against 5 is, and then the operation's ID
    // serves as the undo token.
    session.savedRevision = session.revision;
    EXPECT_EQ(session.summary().at("saved"), false);
    EXPECT_TRUE(session.summary().at("undoToken").is_null());
    session.savedRevision = session.revision + 1;
    EXPECT_EQ(session.summary().at("saved"), true);
    EXPECT_EQ(session.summary().at("undoToken"), finish.text());
}

TEST(VisualCullSessionSummary, GroupsAreOrderedByTheirFirstShot) {
    VisualShoot shoot({1, 1});
    VisualCullSession session = begun(shoot);
    const Uuid a = session.shots[0].groupID;
    // The first group now appears at both ends of the list. It must be returned once, at its first
    // position, with the second group after it.
    session.shots.push_back(session.shots[0]);
    session.shots.back().shotID = Uuid::random();
    EXPECT_EQ(session.groupIDs(), (std::vector<Uuid>{a, session.shots[1].groupID}));
}

TEST(VisualCullSessionProposal, KeepsAndRejectsBecomeDecisionsWithTheirRankAndReason) {
    VisualShoot shoot({3});
    // The first shot is a RAW and JPEG pair.
    AssetRecord raw = shoot.write("IMG_1000.ARW", 96, 64, 0);
    raw.ext = "ARW";
    // Sharing the shot ID makes the two files one shot, so the session still has three shots for
    // three verdicts.
    raw.shotID = shoot.project.assets[0].shotID;
    raw.groupID = shoot.project.groups[0].id;
    // Inserted at the front, which moves the JPEG to index 1. The decision lists both photos in
    // this project order, RAW first.
    shoot.project.assets.insert(shoot.project.assets.begin(), raw);
    VisualCullSession session = begun(shoot);
    const Staging staged = staging(shoot, session.shots, {"keep", "reject", "uncertain"});
    session.stage(staged.group, staged.entries);
    const FaceCullProposal proposal = session.proposal("report-key", platform::Date::fromSecondsSince1970(1.8e9));
    EXPECT_EQ(proposal.projectID, shoot.project.projectID);
    EXPECT_EQ(proposal.revision, 5);
    EXPECT_EQ(proposal.rootKey, session.rootKey);
    EXPECT_EQ(proposal.reportKey, "report-key");
    EXPECT_EQ(proposal.source, "Selvarin local face assist v1");
    // Three choices give two decisions, because the uncertain one leaves its photos as they are.
    ASSERT_EQ(proposal.decisions.size(), 2u);
    EXPECT_EQ(proposal.decisions[0].assetIDs, (std::vector<Uuid>{raw.id, shoot.project.assets[1].id}));
    EXPECT_EQ(proposal.decisions[0].review, ReviewState::keep);
    EXPECT_FALSE(proposal.decisions[0].score);
    // The choice's rank is written in front of its reason, so the order among candidates survives
    // in the proposal.
    EXPECT_EQ(proposal.decisions[0].reasons, (std::vector<std::string>{"候補内順位 1：ピントが合っている"}));
    EXPECT_EQ(proposal.decisions[1].review, ReviewState::reject);
    EXPECT_EQ(proposal.decisions[1].reasons, (std::vector<std::string>{"候補内順位 2：ピントが合っている"}));
}

// A session can be fully checked and still decide nothing. The proposal is then empty, not an
// error.
TEST(VisualCullSessionProposal, OnlyUncertainAndPreservedVerdictsGiveNoDecision) {
    VisualShoot shoot({2});
    decide(shoot, shoot.shots()[0], ReviewState::keep);
    VisualCullSession session = begun(shoot);
    const Staging staged = staging(shoot, session.shots, {"preserve_existing", "uncertain"});
    session.stage(staged.group, staged.entries);
    EXPECT_TRUE(session.proposal("k", platform::Date()).decisions.empty());
}

}  // namespace
}  // namespace selvarin
