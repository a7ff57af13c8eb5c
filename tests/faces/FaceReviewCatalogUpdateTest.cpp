// The review list brought up to a later record of its project: after each
// kind of edit a commit makes, the rows equal those a fresh build makes from
// the edited record (no stale photo record, decision, issue or proposal; no
// row missing or extra), and a project that changed in more than its photos'
// own fields is refused with the list untouched.
#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewBuilder.h"
#include "faces/FaceReviewCatalog.h"
#include "faces/FaceReviewSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace selvarin::testing {
namespace {

// Three groups: a RAW and JPEG shot and a photo of two people; a closed eye
// and a photo not analysed; a photo of three people and one of a single
// person (short of people). The proposal is planned at the project's revision.
class FaceReviewCatalogUpdate : public ::testing::Test {
public:
    // The proposal is planned last because it is made from both the project and the finished
    // report. Photos or results added to the builder after that call would not be in the plan, and
    // a change to the project's revision would no longer match it.
    FaceReviewCatalogUpdate() : b(kTestMethod) {
        first = b.group();
        const auto raw = b.photo(first, "A.ARW");
        b.analyse(raw);
        // Passing the RAW's shot puts the JPEG in the same shot, so the first group has two shots
        // but three photos.
        b.analyse(b.photo(first, "A.JPG", b.shotOf(raw)));
        b.analyse(b.photo(first, "B.JPG"), {{0.9}, {0.9}});
        second = b.group();
        b.analyse(b.photo(second, "C.JPG"), {kClosed});
        // This photo is added without a call to analyse, so the report holds no result for it and
        // its row has to cope with that.
        b.photo(second, "D.JPG");
        third = b.group();
        b.analyse(b.photo(third, "E.JPG"), {{}, {}, {}});
        b.analyse(b.photo(third, "F.JPG"), {{0.2}});
        proposal = FaceCullPlanner::make(b.project, b.report, platform::Date(), kTestMethod);
    }

    FaceReviewCatalog build(const ProjectRecord& project) const {
        return FaceReviewCatalog(&project, &b.report, &proposal, kTestMethod);
    }
    // The search runs in the record passed in, so a test edits its own copy and leaves the
    // builder's project alone. The returned reference points into the assets vector and is no
    // longer valid once that vector grows. An unknown name throws, which ends the test instead of
    // quietly editing nothing.
    AssetRecord& photo(ProjectRecord& project, const std::string& name) {
        for (AssetRecord& a : project.assets)
            if (a.originalName == name) return a;
        throw std::out_of_range(name);
    }
    static std::size_t withProposal(const FaceReviewCatalog& catalog) {
        return static_cast<std::size_t>(std::count_if(catalog.rows().begin(), catalog.rows().end(),
                                                      [](const FaceReviewRow& r) { return r.proposal.has_value(); }));
    }

    FaceReviewBuilder b;
    platform::Uuid first, second, third;
    FaceCullProposal proposal;
};

// One case of the update test. An empty before is tested for and skipped, because calling an empty
// std::function throws.
struct Edit {
    const char* name;
    // Changes the record the list was built from (none: left as built).
    std::function<void(FaceReviewCatalogUpdate&, ProjectRecord&)> before;
    // The commit's edit of that record.
    std::function<void(FaceReviewCatalogUpdate&, ProjectRecord&)> edit;
};
// GoogleTest finds this overload by the argument's type and prints the case's name on a failure;
// otherwise it would dump the bytes of the struct.
void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

class FaceReviewCatalogUpdates : public FaceReviewCatalogUpdate, public ::testing::WithParamInterface<Edit> {};

// Some edits raise the revision and others leave it as it was, so an update that looked only at
// the revision for changes would fail here. Photos with and without an analysis are both edited,
// and so are the group and the shot a photo belongs to.
const Edit kEdits[] = {
    {"OnePhotoDecidedInACommit", {},
     [](auto& t, ProjectRecord& p) {
         t.photo(p, "B.JPG").review = ReviewState::keep;
         ++p.revision;
     }},
    {"OnePhotoChangedAtTheSameRevision", {},
     [](auto& t, ProjectRecord& p) { t.photo(p, "C.JPG").review = ReviewState::reject; }},
    {"EveryPhotoDecided", {},
     [](auto&, ProjectRecord& p) {
         for (AssetRecord& a : p.assets) a.review = ReviewState::reject, a.decisionOrigin = DecisionOrigin::manual;
         ++p.revision;
     }},
    {"TheRevisionBackAtTheProposals", [](auto&, ProjectRecord& p) { ++p.revision; },
     [](auto& t, ProjectRecord& p) {
         // The list was built one revision after the proposal's, and this edit goes back: with a
         // proposal at revision n, the record goes from n to n + 1 and then to n again. The update
         // therefore has to bring proposals into rows that were built without them.
         t.photo(p, "A.JPG").review = ReviewState::hold;
         --p.revision;
     }},
    {"APhotoJoinsAnotherShot", {},
     [](auto& t, ProjectRecord& p) { t.photo(p, "F.JPG").shotID = t.photo(p, "E.JPG").shotID; }},
    {"APhotoRenamed", {},
     [](auto& t, ProjectRecord& p) {
         AssetRecord& a = t.photo(p, "D.JPG");
         a.originalName = a.currentRelativePath = "D-renamed.JPG";
         ++p.revision;
     }},
    {"ThePhotoOfThreePeopleMovesToTheFirstGroup", {},
     [](auto& t, ProjectRecord& p) {
         t.photo(p, "E.JPG").groupID = t.first;
         ++p.revision;
     }},
    {"ThePhotoNotAnalysedMovesToTheLastGroupAndBack",
     [](auto& t, ProjectRecord& p) { t.photo(p, "D.JPG").groupID = t.third; },
     [](auto& t, ProjectRecord& p) {
         // The list was built with this photo in the third group, so putting it back changes two
         // groups at once. The decision on B.JPG changes the first group in the same update.
         t.photo(p, "D.JPG").groupID = t.second;
         t.photo(p, "B.JPG").review = ReviewState::keep;
     }},
};

TEST_P(FaceReviewCatalogUpdates, GiveTheRowsAFreshBuildGives) {
    // The test works on a copy, so the builder's project keeps its first state and can serve as
    // the record of the second update.
    ProjectRecord project = b.project;
    if (GetParam().before) GetParam().before(*this, project);
    FaceReviewCatalog catalog = build(project);
    // The rows are copied here because the update below changes the catalog they come from.
    const std::vector<FaceReviewRow> was = catalog.rows();
    GetParam().edit(*this, project);
    const FaceReviewCatalog fresh = build(project);
    // Without this check an edit that had no effect on the rows would pass, even if the update did
    // nothing.
    ASSERT_NE(fresh.rows(), was) << "the edit changes the list";

    ASSERT_TRUE(catalog.update(project, &b.report, &proposal, kTestMethod));
    EXPECT_EQ(catalog.rows(), fresh.rows());
    // Equal rows alone do not show that the filters still pick them correctly, so the ids and
    // their order are compared under each filter too. The arguments false and the empty text are
    // the same for both catalogs.
    for (const FaceReviewFilter filter : kAllFaceReviewFilters) {
        std::vector<platform::Uuid> shown, expected;
        for (const FaceReviewRow* row : catalog.visible(filter, false, "")) shown.push_back(row->id());
        for (const FaceReviewRow* row : fresh.visible(filter, false, "")) expected.push_back(row->id());
        EXPECT_EQ(shown, expected) << rawValue(filter);
    }

    // A second commit after the first, undoing it: the rows follow again.
    ASSERT_TRUE(catalog.update(b.project, &b.report, &proposal, kTestMethod));
    // The builder's project has neither the edit nor the change made by before, so in cases that
    // have a before this second update undoes both.
    EXPECT_EQ(catalog.rows(), build(b.project).rows());
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceReviewCatalogUpdates, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The proposal was planned at the revision of the builder's project. One revision later no row may
// show it, and the proposed filter must be empty; back at the first revision the same proposal
// object shows again without being planned anew.
TEST_F(FaceReviewCatalogUpdate, AProposalShowsAndHidesWithTheRevision) {
    FaceReviewCatalog catalog = build(b.project);
    ASSERT_GT(withProposal(catalog), 0u);
    ProjectRecord later = b.project;
    ++later.revision;
    ASSERT_TRUE(catalog.update(later, &b.report, &proposal, kTestMethod));
    EXPECT_EQ(withProposal(catalog), 0u);
    EXPECT_TRUE(catalog.visible(FaceReviewFilter::proposed, false, "").empty());
    ASSERT_TRUE(catalog.update(b.project, &b.report, &proposal, kTestMethod));
    EXPECT_EQ(catalog.rows(), build(b.project).rows());
}

TEST_F(FaceReviewCatalogUpdate, AReportThatDoesNotValidateStaysUnusedAcrossCommits) {
    // The report gets a foreign project id only after the fixture has planned the proposal from
    // it. The rows must then carry neither analysis nor proposal, and an update must not bring
    // them in, even for the photo that changes group.
    b.report.projectID = platform::Uuid::random();
    FaceReviewCatalog catalog = build(b.project);
    ProjectRecord later = b.project;
    photo(later, "E.JPG").groupID = first;
    photo(later, "A.ARW").review = ReviewState::keep;
    ASSERT_TRUE(catalog.update(later, &b.report, &proposal, kTestMethod));
    EXPECT_EQ(catalog.rows(), build(later).rows());
    for (const FaceReviewRow& row : catalog.rows()) {
        EXPECT_FALSE(row.analysis);
        EXPECT_FALSE(row.proposal);
    }
}

struct Refusal {
    const char* name;
    std::function<void(FaceReviewCatalogUpdate&, ProjectRecord&)> edit;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class FaceReviewCatalogRefusals : public FaceReviewCatalogUpdate, public ::testing::WithParamInterface<Refusal> {};

// These edits change which photos or groups there are, their order, or the identity of the
// project. Rows cannot be carried over one by one after such a change, so the caller has to build
// a new catalog.
const Refusal kRefusals[] = {
    {"APhotoAdded",
     [](auto& t, ProjectRecord& p) {
         // This is a copy and not a reference, since push_back may move the assets and leave a
         // reference dangling. The copy needs a new id to count as another photo.
         AssetRecord a = t.photo(p, "F.JPG");
         a.id = platform::Uuid::random();
         p.assets.push_back(a);
     }},
    {"APhotoRemoved", [](auto&, ProjectRecord& p) { p.assets.pop_back(); }},
    {"TwoPhotosSwapped", [](auto&, ProjectRecord& p) { std::swap(p.assets[0], p.assets[1]); }},
    {"APhotoReplacedByAnother", [](auto&, ProjectRecord& p) { p.assets[2].id = platform::Uuid::random(); }},
    {"AGroupAdded", [](auto&, ProjectRecord& p) { p.groups.push_back(GroupRecord{platform::Uuid::random(), "g", {}}); }},
    {"TheGroupsReordered", [](auto&, ProjectRecord& p) { std::swap(p.groups[0], p.groups[2]); }},
    {"AnotherProject", [](auto&, ProjectRecord& p) { p.projectID = platform::Uuid::random(); }},
    {"AnotherFolder", [](auto&, ProjectRecord& p) { p.projectRootPath = "/photos/other"; }},
};

TEST_P(FaceReviewCatalogRefusals, LeaveTheListAsItWas) {
    FaceReviewCatalog catalog = build(b.project);
    const std::vector<FaceReviewRow> was = catalog.rows();
    ProjectRecord project = b.project;
    GetParam().edit(*this, project);
    // A decision on the first photo is added to each refused record. If the update wrote some rows
    // before it noticed the mismatch, the comparison with the old rows would show it.
    project.assets.front().review = ReviewState::keep;
    EXPECT_FALSE(catalog.update(project, &b.report, &proposal, kTestMethod));
    EXPECT_EQ(catalog.rows(), was);
    // A refusal must not leave the catalog unusable: it still accepts the record it was built from
    // and gives the same rows.
    ASSERT_TRUE(catalog.update(b.project, &b.report, &proposal, kTestMethod)) << "still the catalog of its project";
    EXPECT_EQ(catalog.rows(), was);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaceReviewCatalogRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Two more grounds for refusal: a method text that differs from the one the catalog was built
// with, and a catalog built from a null project, which has no rows and stays empty.
TEST_F(FaceReviewCatalogUpdate, IsRefusedUnderAnotherMethodAndWithoutAProject) {
    FaceReviewCatalog catalog = build(b.project);
    EXPECT_FALSE(catalog.update(b.project, &b.report, &proposal, "vision-landmarks-geometry-v1/other engine"));
    FaceReviewCatalog none(nullptr, &b.report, &proposal, kTestMethod);
    EXPECT_FALSE(none.update(b.project, &b.report, &proposal, kTestMethod));
    EXPECT_TRUE(none.rows().empty());
}

}  // namespace
}  // namespace selvarin::testing
