/*
 * Checks how a catalog turns a project, its face report and an optional cull proposal into rows,
 * each with a photo, its issues and its proposed decision. Each catalog test with a project fills
 * a FaceReviewBuilder, then builds a fresh catalog from it through catalogOf and compares rows or
 * filtered names with literal expectations. Proposals come from FaceCullPlanner::make, which has
 * to run before a test spoils the project, report or proposal, because the mismatch is what is
 * being tested. The last tests need no catalog: they check the filters' raw texts and the moves
 * through a list of photo IDs.
 */
#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewBuilder.h"
#include "faces/FaceReviewCatalog.h"
#include "faces/FaceReviewSamples.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin::testing {
namespace {

using Kind = FaceReviewIssueKind;
using Filter = FaceReviewFilter;

// Takes its pointers from the builder as it stands at the call, so a test that changes the builder
// and calls this again gets a catalog of the changed data. A null proposal stands for none.
FaceReviewCatalog catalogOf(const FaceReviewBuilder& b, const FaceCullProposal* proposal = nullptr) {
    return FaceReviewCatalog(&b.project, &b.report, proposal, kTestMethod);
}

// Keeps the order and any duplicates of row.issues, so comparing the result with a list checks
// both.
std::vector<std::string> issueIDs(const FaceReviewRow& row) {
    std::vector<std::string> ids;
    for (const FaceReviewIssue& issue : row.issues) ids.push_back(issue.id());
    return ids;
}

// --- Issues of one photo ------------------------------------------------------------------

struct IssueCase {
    // Becomes part of the GoogleTest test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    // Builds the project; the photo named "X.JPG" is the one examined.
    std::function<void(FaceReviewBuilder&)> setup;
    // An identity is the kind, a slash, and the face's number or "photo" when the issue concerns
    // the whole photo.
    std::vector<std::string> issues;    // identities, in order
    std::vector<std::string> messages;  // the same issues' texts (empty: not checked)
};
// GoogleTest finds this overload by argument lookup and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const IssueCase& c, std::ostream* os) { *os << c.name; }

// Identities number faces from 0 while the messages number them from 1, so "lowQuality/1" goes
// with 顔2. The quality case fixes the limit as exclusive: 0.35 passes, 0.3499 is low, and a face
// without a rating gets unknownQuality instead.
const IssueCase kIssueCases[] = {
    {"ACleanFaceHasNone", [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "X.JPG")); }, {}, {}},
    {"NoAnalysisIsTheOnlyIssue", [](FaceReviewBuilder& b) { b.photo(b.group(), "X.JPG"); }, {"notAnalyzed/photo"},
     {"この写真の有効な解析がありません。写真を解析するか目視で確認してください"}},
    {"AFailedAnalysisWithoutFacesWhereTheGroupExpectsPeople",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         b.failed(b.photo(g, "X.JPG"));
         // The failed analysis holds no faces, so the expected 2 adds a missing people issue to
         // the failure and the empty photo.
         b.report.policy.expectedFaces[g] = 2;
     },
     {"failed/photo", "noFaces/photo", "missingPeople/photo"},
     {"解析に失敗しています。再解析または目視で確認してください",
      "評価する顔がありません。人物がいない・全員が開眼しているという意味ではありません", "人数不足の可能性：評価0人／想定2人"}},
    {"NoFaceBesideAPhotoOfThreePeople",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         b.analyse(b.photo(g, "X.JPG"), {});
         // Three default faces. With no policy entry for the group, the expected count comes from
         // this photo, so X with 0 faces is reported as 0 of 3.
         b.analyse(b.photo(g, "Y.JPG"), {{}, {}, {}});
     },
     {"noFaces/photo", "missingPeople/photo"},
     {"評価する顔がありません。人物がいない・全員が開眼しているという意味ではありません", "人数不足の可能性：評価0人／想定3人"}},
    {"EveryPhotoOfTwoIsNotShortWithoutAnEntry",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         b.analyse(b.photo(g, "X.JPG"), {{}, {}});
         b.analyse(b.photo(g, "Y.JPG"), {{}, {}});
         // The two faces in X reach an expected count of 0 as well as the group's own count of 2,
         // so there is no people issue whichever figure applies.
         b.report.policy.expectedFaces[g] = 0;
     },
     {}, {}},
    {"ExpectedPeopleComeFromThePolicyOverTheGroup",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         b.analyse(b.photo(g, "X.JPG"), {{}, {}, {}});
         b.analyse(b.photo(g, "Y.JPG"), {{}, {}, {}, {}, {}});
         // The policy's 4 wins over the 5 faces found in Y, which shows in the message: 3 of 4,
         // not 3 of 5.
         b.report.policy.expectedFaces[g] = 4;
     },
     {"missingPeople/photo"}, {"人数不足の可能性：評価3人／想定4人"}},
    {"AnExcludedFaceLowersThePhotoAndTheGroup",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         const auto x = b.photo(g, "X.JPG");
         b.analyse(x, {{}, {}});
         const auto y = b.photo(g, "Y.JPG");
         b.analyse(y, {{}, {}, kClosed});
         // Face 2 is Y's third. Without it Y counts 2 faces, the same as X; if it still counted, X
         // would be short with 2 of 3. The empty set for X excludes nothing.
         b.report.policy.excludedFaces[y] = {2};
         b.report.policy.excludedFaces[x] = {};
     },
     {}, {}},
    {"AllFacesExcluded",
     [](FaceReviewBuilder& b) {
         const auto x = b.photo(b.group(), "X.JPG");
         b.analyse(x, {kClosed});
         // Excluding the only face also drops its closed eye issue. The group's count falls to 0
         // with it, so noFaces stands alone without missingPeople.
         b.report.policy.excludedFaces[x] = {0};
     },
     {"noFaces/photo"}, {}},
    {"CutOffFaces", [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "X.JPG")).detectedFaceCount = 129; },
     {"truncated/photo"}, {"検出顔が処理上限を超え、全員を評価できていません"}},
    {"AnEyeNotVisibleAndTheOtherPossiblyClosed",
     [](FaceReviewBuilder& b) {
         // The two eyes are judged separately, so one face can carry both eye issues, the unknown
         // one first.
         b.analyse(b.photo(b.group(), "X.JPG"), {{0.8, EyeEstimate::notVisible, EyeEstimate::closedPossible}});
     },
     {"unknownEyes/0", "possibleClosure/0"},
     {"顔1：見えない目・推定が難しい目元を確認してください", "顔1：閉眼の可能性があります"}},
    {"AnOpenConfirmationClearsTheEyesButNotTheQuality",
     [](FaceReviewBuilder& b) {
         const auto x = b.photo(b.group(), "X.JPG");
         b.analyse(x, {{0.2, EyeEstimate::uncertain, EyeEstimate::closedPossible}});
         // Confirmations are keyed by photo and then by face number. This one overrides both eye
         // estimates, but the 0.2 quality is still reported.
         b.report.policy.eyeConfirmations[x][0] = HumanEyeConfirmation::open;
     },
     {"lowQuality/0"}, {"顔1：撮影品質の参考値が低めです。拡大して確認してください"}},
    {"AnUnknownConfirmationNeverSaysClosed",
     [](FaceReviewBuilder& b) {
         const auto x = b.photo(b.group(), "X.JPG");
         b.analyse(x, {kClosed});
         // The confirmation replaces the closedPossible estimate, so the face moves from
         // possibleClosure to unknownEyes rather than getting both.
         b.report.policy.eyeConfirmations[x][0] = HumanEyeConfirmation::unknown;
     },
     {"unknownEyes/0"}, {}},
    {"AClosedConfirmationOnAnOpenEstimate",
     [](FaceReviewBuilder& b) {
         const auto x = b.photo(b.group(), "X.JPG");
         b.analyse(x, {{}, {}});
         // Face 1 was estimated open in both eyes, so the issue can only come from this
         // confirmation.
         b.report.policy.eyeConfirmations[x][1] = HumanEyeConfirmation::closed;
     },
     {"possibleClosure/1"}, {"顔2：閉眼の可能性があります"}},
    {"ClosedEyesAllowedForTheGroupEvenWhenConfirmed",
     [](FaceReviewBuilder& b) {
         const auto g = b.group();
         const auto x = b.photo(g, "X.JPG");
         b.analyse(x, {kClosed, {0.8, EyeEstimate::uncertain, EyeEstimate::closedPossible}});
         b.report.policy.eyeConfirmations[x][0] = HumanEyeConfirmation::closed;
         // Drops possibleClosure for both faces, even the one confirmed closed. The uncertain left
         // eye of face 1 is a different issue and stays.
         b.report.policy.allowClosedEyes[g] = true;
     },
     {"unknownEyes/1"}, {}},
    {"QualityAtTheThresholdAndJustBelow",
     [](FaceReviewBuilder& b) { b.analyse(b.photo(b.group(), "X.JPG"), {{0.35}, {0.3499}, {std::nullopt}}); },
     {"lowQuality/1", "unknownQuality/2"}, {"顔2：撮影品質の参考値が低めです。拡大して確認してください", "顔3：撮影品質は未評価です"}},
};

class FaceReviewIssues : public ::testing::TestWithParam<IssueCase> {};

TEST_P(FaceReviewIssues, AreProducedInTheirOrder) {
    FaceReviewBuilder b(kTestMethod);
    GetParam().setup(b);
    const FaceReviewCatalog catalog = catalogOf(b);
    // The other photos in a setup are only there to influence X. The begin and end come from
    // separate rows() calls, so this relies on both referring to the same container.
    const auto row = std::find_if(catalog.rows().begin(), catalog.rows().end(),
                                  [](const FaceReviewRow& r) { return r.asset.originalName == "X.JPG"; });
    // Has to be an ASSERT: going on would dereference the end iterator.
    ASSERT_NE(row, catalog.rows().end());
    EXPECT_EQ(issueIDs(*row), GetParam().issues);
    if (!GetParam().messages.empty()) {
        std::vector<std::string> messages;
        for (const FaceReviewIssue& issue : row->issues) messages.push_back(issue.message);
        EXPECT_EQ(messages, GetParam().messages);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceReviewIssues, ::testing::ValuesIn(kIssueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaceReviewCatalog, NoProjectGivesNoRows) {
    const FaceReviewCatalog catalog(nullptr, nullptr, nullptr, kTestMethod);
    EXPECT_TRUE(catalog.rows().empty());
    // Runs through the whole filter list, so a filter added there is covered here too.
    for (const Filter filter : kAllFaceReviewFilters) EXPECT_TRUE(catalog.visible(filter, false, "").empty());
}

TEST(FaceReviewCatalog, AReportThatDoesNotValidateCountsAsNoneAndHidesTheProposal) {
    FaceReviewBuilder b(kTestMethod);
    b.analyse(b.photo(b.group(), "A.JPG"));
    b.analyse(b.photo(b.group(), "B.JPG"));
    // Made while the report still matches the project, so that only the later change can be what
    // hides the proposal.
    const FaceCullProposal proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kTestMethod);
    // The builder set this key to the digest of the project's root path; any other digest breaks
    // the match.
    b.report.rootKey = digest("/somewhere/else");
    const FaceReviewCatalog catalog = catalogOf(b, &proposal);
    // The photos stay listed; only their analysis and proposal are dropped.
    ASSERT_EQ(catalog.rows().size(), 2u);
    for (const FaceReviewRow& row : catalog.rows()) {
        EXPECT_EQ(issueIDs(row), std::vector<std::string>{"notAnalyzed/photo"});
        EXPECT_FALSE(row.analysis || row.proposal);
    }
}

// --- The proposal shown -------------------------------------------------------------------

class FaceReviewCatalogProposal : public ::testing::Test {
protected:
    FaceReviewCatalogProposal() : b(kTestMethod) {
        const auto g = b.group();
        raw = b.photo(g, "A.ARW");
        b.analyse(raw);
        // shotOf returns a reference into project.assets, but photo takes the shot by value, so
        // the copy exists before the vector grows.
        b.analyse(b.photo(g, "A.JPG", b.shotOf(raw)));
        // The lower quality, 0.5 against the default 0.8, makes the shot of A the one proposed to
        // keep.
        b.analyse(b.photo(g, "B.JPG"), {{0.5}});
        proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kTestMethod);
    }
    std::size_t rowsWithAProposal() const {
        const FaceReviewCatalog catalog = catalogOf(b, &proposal);
        // Counts rows of a newly built catalog, so each call sees what was changed in the fixture
        // since the last one.
        return static_cast<std::size_t>(std::count_if(catalog.rows().begin(), catalog.rows().end(),
                                                      [](const FaceReviewRow& r) { return r.proposal.has_value(); }));
    }
    FaceReviewBuilder b;
    platform::Uuid raw;
    FaceCullProposal proposal;
};

TEST_F(FaceReviewCatalogProposal, BothFilesOfAShotShowItsDecision) {
    const FaceReviewCatalog catalog = catalogOf(b, &proposal);
    ASSERT_EQ(catalog.rows().size(), 3u);
    ASSERT_TRUE(catalog.rows()[0].proposal && catalog.rows()[1].proposal);
    EXPECT_EQ(*catalog.rows()[0].proposal, *catalog.rows()[1].proposal);
    EXPECT_EQ(catalog.rows()[0].proposal->review, ReviewState::keep);
    const auto proposed = catalog.visible(Filter::proposed, false, "");
    // B.JPG has a decision as well, but not keep, so this filter lists two of the three rows.
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0]->asset.originalName, "A.ARW");
    EXPECT_EQ(proposed[1]->asset.originalName, "A.JPG");
}

struct Mismatch {
    const char* name;
    // Receives the builder and proposal as arguments because the fixture's members are protected
    // and out of a plain lambda's reach.
    std::function<void(FaceReviewCatalogProposal&, FaceReviewBuilder&, FaceCullProposal&)> spoil;
};
void PrintTo(const Mismatch& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface rather than TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's own.
class FaceReviewCatalogMismatch : public FaceReviewCatalogProposal, public ::testing::WithParamInterface<Mismatch> {};

// Each entry changes one thing after the proposal was made, on either side of the comparison. The
// changed policy counts as another report although the analyses are the same.
const Mismatch kMismatches[] = {
    {"AnotherRevision", [](auto&, FaceReviewBuilder& b, FaceCullProposal&) { b.project.revision = 8; }},
    {"AnotherSchema", [](auto&, FaceReviewBuilder&, FaceCullProposal& p) { p.schemaVersion = 2; }},
    {"AnotherProject", [](auto&, FaceReviewBuilder&, FaceCullProposal& p) { p.projectID = platform::Uuid::random(); }},
    {"AnotherFolder", [](auto&, FaceReviewBuilder&, FaceCullProposal& p) { p.rootKey = digest("/x"); }},
    {"AnotherReport", [](auto&, FaceReviewBuilder& b, FaceCullProposal&) { b.report.policy.picksPerGroup = 2; }},
    {"ARepeatedShot", [](auto&, FaceReviewBuilder&, FaceCullProposal& p) { p.decisions.push_back(p.decisions[0]); }},
};

TEST_P(FaceReviewCatalogMismatch, ShowsNoProposalAtAll) {
    // Shows that the proposal was accepted before the change; without this, the 0 below could have
    // another cause.
    EXPECT_EQ(rowsWithAProposal(), 3u);
    GetParam().spoil(*this, b, proposal);
    EXPECT_EQ(rowsWithAProposal(), 0u);
    EXPECT_TRUE(catalogOf(b, &proposal).visible(Filter::proposed, false, "").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceReviewCatalogMismatch, ::testing::ValuesIn(kMismatches),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Filters, pending-only and search -----------------------------------------------------

class FaceReviewCatalogFilters : public ::testing::Test {
protected:
    FaceReviewCatalogFilters() : b(kTestMethod) {
        const auto g = b.group();
        b.analyse(b.photo(g, "IMG_0001.ARW"));                                  // clean, keep proposed
        b.analyse(b.photo(g, "IMG_0002.JPG"), {kClosed});                       // eyes
        b.analyse(b.photo(g, "IMG 0003.JPG"), {{0.1}});                         // quality
        // asset returns a reference into project.assets that the next photo call may invalidate,
        // so it is used at once and not kept.
        b.asset(b.photo(g, "DSC_0004.JPG")).review = ReviewState::keep;         // not analysed, decided
        // Gets a group of its own, which keeps the failed photo out of the other groups' people
        // counts and proposals.
        b.failed(b.photo(b.group(), "dsc_0005.jpg"));                           // failed, no faces
        const auto g3 = b.group();
        b.analyse(b.photo(g3, "TRIO.JPG"), {{}, {}, {}});
        b.analyse(b.photo(g3, "DUO.JPG"), {{}, {}});                            // people
        // back() is DUO.JPG, the photo added last; another photo added in between would take the
        // hold instead.
        b.asset(b.project.assets.back().id).review = ReviewState::hold;
        // Comes after the review states are set, since the planner reads them from the project.
        proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kTestMethod);
    }
    std::vector<std::string> names(Filter filter, bool pendingOnly = false, std::string_view search = "") const {
        const FaceReviewCatalog catalog = catalogOf(b, &proposal);
        std::vector<std::string> out;
        for (const FaceReviewRow* row : catalog.visible(filter, pendingOnly, search)) out.push_back(row->asset.originalName);
        return out;
    }
    FaceReviewBuilder b;
    FaceCullProposal proposal;
};

using Names = std::vector<std::string>;

TEST_F(FaceReviewCatalogFilters, EachReasonFilterAdmitsItsRowsInCatalogOrder) {
    const Names all{"IMG_0001.ARW", "IMG_0002.JPG", "IMG 0003.JPG", "DSC_0004.JPG", "dsc_0005.jpg", "TRIO.JPG", "DUO.JPG"};
    EXPECT_EQ(names(Filter::all), all);
    // These are the rows with at least one issue; the two clean photos, IMG_0001.ARW and TRIO.JPG,
    // are left out.
    EXPECT_EQ(names(Filter::attention), (Names{"IMG_0002.JPG", "IMG 0003.JPG", "DSC_0004.JPG", "dsc_0005.jpg", "DUO.JPG"}));
    EXPECT_EQ(names(Filter::eyes), Names{"IMG_0002.JPG"});
    // A photo without faces belongs here as well as one short of people, so the failed photo is
    // listed under both people and failures.
    EXPECT_EQ(names(Filter::people), (Names{"dsc_0005.jpg", "DUO.JPG"}));
    EXPECT_EQ(names(Filter::quality), Names{"IMG 0003.JPG"});
    EXPECT_EQ(names(Filter::notAnalyzed), Names{"DSC_0004.JPG"});
    EXPECT_EQ(names(Filter::failures), Names{"dsc_0005.jpg"});
    EXPECT_EQ(names(Filter::unreviewed), (Names{"IMG_0001.ARW", "IMG_0002.JPG", "IMG 0003.JPG", "dsc_0005.jpg", "TRIO.JPG"}));
    // Hold counts as decided, just as keep does.
    EXPECT_EQ(names(Filter::decided), (Names{"DSC_0004.JPG", "DUO.JPG"}));
    EXPECT_EQ(names(Filter::proposed), Names{"TRIO.JPG"}) << "the first group holds a kept photo and one not analysed";
}

TEST_F(FaceReviewCatalogFilters, PendingOnlyAndSearchNarrowAnyFilter) {
    // Pending-only drops decided photos, so together with this filter nothing can remain.
    EXPECT_TRUE(names(Filter::decided, true).empty());
    EXPECT_EQ(names(Filter::unreviewed, true), names(Filter::unreviewed));
    // Compared with the full attention list, the kept DSC_0004.JPG and the held DUO.JPG are gone.
    EXPECT_EQ(names(Filter::attention, true), (Names{"IMG_0002.JPG", "IMG 0003.JPG", "dsc_0005.jpg"}));
    // Matching ignores case and looks for the text inside the name; "img" finds the names with an
    // underscore and the one with a space.
    EXPECT_EQ(names(Filter::all, false, "img"), (Names{"IMG_0001.ARW", "IMG_0002.JPG", "IMG 0003.JPG"}));
    EXPECT_EQ(names(Filter::all, false, "DSC_"), (Names{"DSC_0004.JPG", "dsc_0005.jpg"}));
    EXPECT_EQ(names(Filter::all, false, " "), Names{"IMG 0003.JPG"}) << "the text is not trimmed";
    EXPECT_EQ(names(Filter::all, false, "0*"), Names{}) << "no wildcards";
    EXPECT_EQ(names(Filter::all, false, "").size(), 7u);
}

TEST(FaceReviewFilter, ReadsOnlyItsTenRawTexts) {
    const std::vector<std::string_view> texts{"全写真",   "要確認すべて", "目元の確認",   "顔・人数の確認", "撮影品質の確認",
                                              "未解析",   "解析失敗",     "未確認の写真", "AIの採用候補",   "既存判定あり"};
    // The loop below indexes both lists with the same i, so their sizes must agree first.
    ASSERT_EQ(texts.size(), kAllFaceReviewFilters.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(rawValue(kAllFaceReviewFilters[i]), texts[i]);
        EXPECT_EQ(fromRawValue<FaceReviewFilter>(texts[i]), kAllFaceReviewFilters[i]);
    }
    // The enumerator's name is not its raw text for filters, unlike issue kinds, where
    // "possibleClosure" is both.
    EXPECT_FALSE(fromRawValue<FaceReviewFilter>("all").has_value());
    EXPECT_FALSE(fromRawValue<FaceReviewFilter>("").has_value());
    EXPECT_EQ(fromRawValue<FaceReviewIssueKind>("possibleClosure"), Kind::possibleClosure);
    EXPECT_FALSE(fromRawValue<FaceReviewIssueKind>("目元の確認").has_value());
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ((FaceReviewIssue{Kind::possibleClosure, 0, "x"}.id()), "possibleClosure/0");
    EXPECT_EQ((FaceReviewIssue{Kind::truncated, std::nullopt, "x"}.id()), "truncated/photo");
}

// --- Navigation ---------------------------------------------------------------------------

struct NavigationCase {
    const char* name;
    // Positions in kPhotos, as are the optional numbers below.
    std::vector<int> shown;
    std::optional<int> chosen;
    std::optional<int> resolved, previous, next;
    bool canPrevious, canNext;
    const char* position;
};
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

// Random for each run, so expectations are written as positions in this array and never as IDs.
const platform::Uuid kPhotos[] = {platform::Uuid::random(), platform::Uuid::random(), platform::Uuid::random(),
                                  platform::Uuid::random()};

// At either end the move returns the current photo, and only the matching can-go flag turns false.
// A choice that is no longer listed counts as the top one: with 0 and 1 shown and 3 chosen, next
// gives 1.
const NavigationCase kNavigation[] = {
    {"NothingChosenStartsAtTheTop", {0, 1}, std::nullopt, 0, 0, 1, false, true, "1 / 2"},
    {"AListedChoiceStays", {0, 1, 2}, 1, 1, 0, 2, true, true, "2 / 3"},
    {"AChoiceNoLongerListedJumpsToTheTop", {0, 1}, 3, 0, 0, 1, false, true, "1 / 2"},
    {"TheFirstStaysOnTheFirst", {0, 1, 2}, 0, 0, 0, 1, false, true, "1 / 3"},
    {"TheLastStaysOnTheLast", {0, 1, 2}, 2, 2, 1, 2, true, false, "3 / 3"},
    {"ASinglePhotoCannotMove", {2}, 2, 2, 2, 2, false, false, "1 / 1"},
    {"AnEmptyListHasNoChoice", {}, 1, std::nullopt, std::nullopt, std::nullopt, false, false, "0 / 0"},
};

class FaceReviewNavigationAtTheEnds : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(FaceReviewNavigationAtTheEnds, ResolvesAndMoves) {
    const NavigationCase& c = GetParam();
    std::vector<platform::Uuid> shown;
    for (const int i : c.shown) shown.push_back(kPhotos[i]);
    // Maps a missing position to a missing ID, so the same comparison serves the empty list.
    const auto id = [](std::optional<int> i) { return i ? std::optional(kPhotos[*i]) : std::nullopt; };
    const auto chosen = id(c.chosen);
    EXPECT_EQ(FaceReviewNavigation::resolved(chosen, shown), id(c.resolved));
    // The moves get the original choice, not the resolved one, so each must deal with a missing or
    // unlisted choice itself.
    EXPECT_EQ(FaceReviewNavigation::previous(chosen, shown), id(c.previous));
    EXPECT_EQ(FaceReviewNavigation::next(chosen, shown), id(c.next));
    EXPECT_EQ(FaceReviewNavigation::canGoPrevious(chosen, shown), c.canPrevious);
    EXPECT_EQ(FaceReviewNavigation::canGoNext(chosen, shown), c.canNext);
    EXPECT_EQ(FaceReviewNavigation::positionText(chosen, shown), c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceReviewNavigationAtTheEnds, ::testing::ValuesIn(kNavigation),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin::testing
