/*
 * Checks how a face cull proposal is written to JSON, read back and held to its limits. A sample
 * proposal takes its project ID, revision and root key from a sample project, so it passes until a
 * test alters one of the two. Reading and checking are separate stages: a read fails on absent
 * members and wrong forms, while values out of bounds come through it and are refused later by
 * checkHeader and checkLimits with a FaceReviewFailure. The parameterised tests build a new valid
 * sample for each case, so no case sees another's change.
 */
#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewSamples.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "support/NotANumber.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin::testing {
namespace {

using platform::Json;

// Writer and reader share this one coding; dates would not survive the round trip if the two sides
// used different forms.
const platform::JsonCoding kCoding = platform::JsonCoding::platformDefault();
// As long as the keys digest makes, 64 characters. The otherReport case uses 64 of another letter,
// so it is refused for its content and not its length.
const std::string kReportKey(64, 'e');

// Gives a decision that passes checkLimits as it stands: a score between 0 and 100, a review that
// is set and one reason. The limit cases each spoil such a decision.
FaceCullDecision sampleDecision(platform::Uuid shot, std::vector<platform::Uuid> files, ReviewState review) {
    FaceCullDecision decision;
    decision.id = shot;
    decision.assetIDs = std::move(files);
    decision.review = review;
    decision.score = 82.3;
    decision.reasons = {"検出した対象顔の目元・撮影品質を基にした候補内の推薦"};
    return decision;
}

// The root key is the digest of the project's path, not the path itself, so a moved folder shows
// as a different key.
FaceCullProposal sampleProposal(const ProjectRecord& project) {
    FaceCullProposal proposal;
    proposal.projectID = project.projectID;
    proposal.revision = project.revision;
    proposal.rootKey = digest(project.projectRootPath);
    proposal.reportKey = kReportKey;
    // The fraction .75 is exact in binary, so the date can be compared for equality after the
    // round trip.
    proposal.createdAt = platform::Date::fromSecondsSinceReferenceDate(740'000'123.75);
    proposal.decisions = {sampleDecision(kShot1, {kRaw1, kJpeg1}, ReviewState::keep),
                          sampleDecision(kShot2, {kJpeg2}, ReviewState::hold)};
    // One decision with a score and one without let a single sample cover both forms of the
    // optional member.
    proposal.decisions[1].score.reset();
    return proposal;
}

std::string written(const FaceCullProposal& p) {
    return encodeRecord(p, platform::JsonWriteOptions::platformDefault(), kCoding);
}

TEST(FaceCullProposalJson, ReadsBackEqualWithAnAbsentScoreLeftOut) {
    const FaceCullProposal proposal = sampleProposal(sampleProject());
    const std::string text = written(proposal);
    EXPECT_EQ(decodeRecord<FaceCullProposal>(text, kCoding), proposal);
    const Json tree = platform::parseJson(text);
    // Looks at the written tree itself: a score written as null might also read back as absent,
    // and the equality above would not tell the two apart.
    EXPECT_FALSE(tree["decisions"][1].contains("score"));
    EXPECT_EQ(tree["decisions"][0]["score"], 82.3);
    EXPECT_EQ(tree["createdAt"], 740'000'123.75);
    EXPECT_EQ(tree["decisions"][0]["review"], "keep");
}

TEST(FaceCullProposalJson, AnEmptyProposalWritesAnEmptyDecisionList) {
    FaceCullProposal proposal = sampleProposal(sampleProject());
    proposal.decisions.clear();
    EXPECT_EQ(platform::parseJson(written(proposal))["decisions"], Json::array());
    EXPECT_EQ(decodeRecord<FaceCullProposal>(written(proposal), kCoding), proposal);
    // The number of decisions has an upper bound in the header check but no lower one, so a
    // proposal that decides nothing still passes.
    EXPECT_NO_THROW(proposal.checkHeader(sampleProject(), kReportKey));
}

TEST(FaceCullProposalJson, MadeInMemoryItNamesTheLocalAssistAndTheTimeOfMaking) {
    // The default creation time is caught between two clock readings. Both comparisons allow
    // equality, since the clock may give the same value twice in a row.
    const platform::Date before = platform::Date::now();
    const FaceCullProposal proposal;
    EXPECT_EQ(proposal.source, "Selvarin local face assist v1");
    EXPECT_GE(proposal.createdAt, before);
    EXPECT_LE(proposal.createdAt, platform::Date::now());
}

// The name becomes part of the test's name, where GoogleTest takes no slashes; the pointer is the
// JSON path of the member to remove.
struct ProposalMemberCase {
    const char* name;
    const char* pointer;
    bool required;
};

// GoogleTest finds this by argument lookup and prints the path on failure; without it the struct
// would be shown as raw bytes.
void PrintTo(const ProposalMemberCase& c, std::ostream* out) { *out << c.pointer; }

class FaceCullProposalMembers : public ::testing::TestWithParam<ProposalMemberCase> {};

TEST_P(FaceCullProposalMembers, EveryMemberButTheScoreIsRequiredOnRead) {
    const Json::json_pointer pointer(GetParam().pointer);
    Json tree = platform::parseJson(written(sampleProposal(sampleProject())));
    // A path that names nothing stops here, before the erase below would silently remove nothing.
    ASSERT_TRUE(tree.contains(pointer));
    // For "/decisions/0/score" the parent is "/decisions/0" and the last part "score". For
    // "/schemaVersion" the parent is the empty pointer, which names the whole tree.
    tree[pointer.parent_pointer()].erase(pointer.back());
    // The read is wrapped in a lambda so that its exception arises inside the expectation that
    // waits for it.
    const auto read = [&] { return FaceCullProposal::fromJson(platform::JsonReader(tree, kCoding)); };
    if (GetParam().required) EXPECT_THROW(read(), platform::JsonDecodeError);
    else EXPECT_FALSE(read().decisions[0].score.has_value());
}

// Paths into a decision use index 0 because the sample's second decision has no score to remove.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, FaceCullProposalMembers,
    ::testing::Values(ProposalMemberCase{"schemaVersion", "/schemaVersion", true},
                      ProposalMemberCase{"projectID", "/projectID", true},
                      ProposalMemberCase{"revision", "/revision", true}, ProposalMemberCase{"rootKey", "/rootKey", true},
                      ProposalMemberCase{"reportKey", "/reportKey", true},
                      ProposalMemberCase{"source", "/source", true}, ProposalMemberCase{"createdAt", "/createdAt", true},
                      ProposalMemberCase{"decisions", "/decisions", true},
                      ProposalMemberCase{"decisionID", "/decisions/0/id", true},
                      ProposalMemberCase{"assetIDs", "/decisions/0/assetIDs", true},
                      ProposalMemberCase{"review", "/decisions/0/review", true},
                      ProposalMemberCase{"reasons", "/decisions/0/reasons", true},
                      ProposalMemberCase{"score", "/decisions/0/score", false}),
    [](const ::testing::TestParamInfo<ProposalMemberCase>& info) { return info.param.name; });

TEST(FaceCullProposalJson, WrongFormsFailTheReadButOutOfLimitValuesDoNot) {
    const Json good = platform::parseJson(written(sampleProposal(sampleProject())));
    // Turns a decode error alone into false; an exception of another type leaves the lambda and
    // fails the test.
    const auto reads = [](const Json& tree) {
        try {
            FaceCullProposal::fromJson(platform::JsonReader(tree, kCoding));
            return true;
        } catch (const platform::JsonDecodeError&) {
            return false;
        }
    };
    Json iso = good;
    iso["createdAt"] = "2024-06-15T10:00:00Z";
    EXPECT_FALSE(reads(iso)) << "a date is a number";
    Json unknownReview = good;
    unknownReview["decisions"][0]["review"] = "maybe";
    EXPECT_FALSE(reads(unknownReview));
    Json badUuid = good;
    badUuid["decisions"][0]["assetIDs"][0] = "DSC00001";
    EXPECT_FALSE(reads(badUuid));

    // Five values that the limits below refuse, all at once: schema 2, no reasons, score 150, an
    // unreviewed decision and two decisions with one ID. Each has the right JSON form, so the read
    // must succeed.
    Json loose = good;
    loose["schemaVersion"] = 2;
    loose["decisions"][0]["reasons"] = Json::array();
    loose["decisions"][0]["score"] = 150;
    // Unlike "maybe" above, this is a known review state, so it fails checkLimits and not the
    // read.
    loose["decisions"][1]["review"] = "unreviewed";
    loose["decisions"][1]["id"] = loose["decisions"][0]["id"];
    EXPECT_TRUE(reads(loose)) << "the limits are checked before use, not on read";
}

// --- The proposal's own limits ----------------------------------------------------------------

struct LimitCase {
    const char* name;
    // Gets the project as well as the proposal, because a proposal also goes stale when the
    // project moves on beneath it.
    std::function<void(FaceCullProposal&, ProjectRecord&)> change;
    std::optional<FaceReviewFailure::Case> refusal;  // none: passes
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class FaceCullProposalLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FaceCullProposalLimits, RefuseWithTheirCase) {
    ProjectRecord project = sampleProject();
    FaceCullProposal proposal = sampleProposal(project);
    // Runs after the proposal was made from the project, so a change to the project leaves the
    // proposal with the old values.
    GetParam().change(proposal, project);
    try {
        proposal.checkHeader(project, kReportKey);
        // The header comes first, so a stale proposal is refused before a decision is looked at.
        for (const FaceCullDecision& decision : proposal.decisions) decision.checkLimits();
        EXPECT_FALSE(GetParam().refusal.has_value()) << "passed";
    } catch (const FaceReviewFailure& failure) {
        // Must stop the test when no refusal was expected, since the next line dereferences the
        // optional.
        ASSERT_TRUE(GetParam().refusal.has_value()) << failure.what();
        EXPECT_EQ(failure.which(), *GetParam().refusal);
    }
}

// Failures of the header carry this case; those of a single decision carry the one below.
const auto kStale = FaceReviewFailure::Case::staleProposal;
const auto kProtected = FaceReviewFailure::Case::protectedDecision;

// Counts copies, not bytes: 1001 copies of the default take 3003 bytes in UTF-8. The family emoji
// is five code points joined into one visible character, so 1000 of them passing shows that the
// limit counts visible characters.
std::string characters(std::size_t count, const char* one = "字") {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += one;
    return out;
}

// Limits are tested on both sides of the edge: 1000 and 1001 characters of source, 32 and 33
// reasons, 2000 and 2001 characters in a reason. NaN has its own case because it compares false
// with both 0 and 100, so a test for "below or above" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Limits, FaceCullProposalLimits,
    ::testing::Values(
        LimitCase{"sample", [](auto&, auto&) {}, std::nullopt},
        LimitCase{"schemaTwo", [](auto& p, auto&) { p.schemaVersion = 2; }, kStale},
        LimitCase{"otherProject", [](auto& p, auto&) { p.projectID = platform::Uuid::random(); }, kStale},
        LimitCase{"laterRevision", [](auto&, auto& project) { project.revision += 1; }, kStale},
        LimitCase{"folderMoved", [](auto&, auto& project) { project.projectRootPath = "/elsewhere"; }, kStale},
        LimitCase{"otherReport", [](auto& p, auto&) { p.reportKey = std::string(64, 'f'); }, kStale},
        LimitCase{"moreDecisionsThanFiles",
                  [](auto& p, auto&) {
                      // Makes four decisions in all, with new IDs, so that the rule of one
                      // decision per shot is not what refuses them.
                      for (int i = 0; i < 2; ++i)
                          p.decisions.push_back(sampleDecision(platform::Uuid::random(), {kJpeg2}, ReviewState::hold));
                  },
                  kStale},
        LimitCase{"twoDecisionsForOneShot", [](auto& p, auto&) { p.decisions[1].id = kShot1; }, kStale},
        LimitCase{"source1000", [](auto& p, auto&) { p.source = characters(1000, "👨‍👩‍👧"); }, std::nullopt},
        LimitCase{"source1001", [](auto& p, auto&) { p.source = characters(1001); }, kStale},
        LimitCase{"reviewUnreviewed", [](auto& p, auto&) { p.decisions[0].review = ReviewState::unreviewed; },
                  kProtected},
        LimitCase{"rejectAllowed", [](auto& p, auto&) { p.decisions[0].review = ReviewState::reject; }, std::nullopt},
        LimitCase{"score0And100",
                  [](auto& p, auto&) {
                      // Both ends of the score's range are included.
                      p.decisions[0].score = 0;
                      p.decisions[1].score = 100;
                  },
                  std::nullopt},
        LimitCase{"score150", [](auto& p, auto&) { p.decisions[0].score = 150; }, kProtected},
        LimitCase{"scoreBelowZero", [](auto& p, auto&) { p.decisions[0].score = -0.1; }, kProtected},
        LimitCase{"scoreNaN", [](auto& p, auto&) { p.decisions[0].score = kNaN; }, kProtected},
        LimitCase{"noReasons", [](auto& p, auto&) { p.decisions[0].reasons.clear(); }, kProtected},
        LimitCase{"32ReasonsOf2000",
                  [](auto& p, auto&) { p.decisions[0].reasons.assign(32, characters(2000)); }, std::nullopt},
        LimitCase{"33Reasons", [](auto& p, auto&) { p.decisions[0].reasons.assign(33, "理由"); }, kProtected},
        LimitCase{"reasonOf2001", [](auto& p, auto&) { p.decisions[0].reasons = {characters(2001)}; }, kProtected}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin::testing
