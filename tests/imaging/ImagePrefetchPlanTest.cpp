/*
 * Checks the order, priorities and membership of the plans that ImagePrefetchPlan::make builds
 * from a list of pages, a current index, a request cap, a direction and a number of groups to look
 * ahead. Tests write pages with letters, which Names turns into random ids, and describe turns the
 * resulting plan back into text for comparison. Both directions must go through the same Names
 * object, which the fixture holds.
 */
#include "imaging/ImagePrefetchPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace selvarin::imaging {
namespace {

using platform::Uuid;
using Priority = ImagePrefetchPlan::Priority;

// Photos and groups named by letters, so plans read like the tables that describe them.
class Names {
public:
    // The same name gives the same id for the life of this object, which is how a test puts one
    // photo on several pages. Groups and photos share the map, so their names must differ.
    Uuid operator()(const std::string& name) {
        auto [it, added] = ids_.try_emplace(name, Uuid());
        if (added) {
            it->second = Uuid::random();
            names_[it->second] = name;
        }
        return it->second;
    }
    // Throws std::out_of_range for an id this object did not hand out.
    std::string nameOf(const Uuid& id) const { return names_.at(id); }

private:
    std::map<std::string, Uuid> ids_;
    std::map<Uuid, std::string> names_;
};

const char* word(Priority p) {
    switch (p) {
    case Priority::retained: return "retained";
    case Priority::low: return "low";
    case Priority::high: return "high";
    case Priority::current: return "current";
    }
    return "?";
}

class PlanTest : public ::testing::Test {
protected:
    ImagePrefetchPlan::Page page(const std::string& group, std::initializer_list<const char*> photos) {
        ImagePrefetchPlan::Page p{names(group), {}};
        for (const char* photo : photos) p.assetIDs.push_back(names(photo));
        return p;
    }
    // "c current, d current, …"
    std::string describe(const ImagePrefetchPlan& plan) const {
        // Items are joined in plan order, so a wrong order fails the comparison as well; an empty
        // plan gives an empty string.
        std::string out;
        for (const auto& item : plan.items) {
            if (!out.empty()) out += ", ";
            out += names.nameOf(item.assetID) + " " + word(item.priority);
        }
        return out;
    }
    // The worked example: P0 (g1: a, b), P1 (g1: c, d), P2 (g2: e, f), P3 (g2: g), P4 (g3: h), P5 (g4: i).
    std::vector<ImagePrefetchPlan::Page> example() {
        return {page("g1", {"a", "b"}), page("g1", {"c", "d"}), page("g2", {"e", "f"}),
                page("g2", {"g"}),      page("g3", {"h"}),      page("g4", {"i"})};
    }

    Names names;
};

struct ExampleCall {
    const char* name;
    // Lets googletest print the case by its name instead of as raw bytes.
    friend void PrintTo(const ExampleCall& c, std::ostream* os) { *os << c.name; }
    std::int64_t current;
    std::int64_t direction;
    std::int64_t maxRequests;
    const char* plan;
};

// PlanTest already derives from Test, so the parameter comes in through WithParamInterface.
class WorkedExample : public PlanTest, public ::testing::WithParamInterface<ExampleCall> {};

TEST_P(WorkedExample, plansTheRowOfTheTable) {
    const ExampleCall& call = GetParam();
    // make takes the cap before the direction, the reverse of the fields in ExampleCall. The last
    // argument looks one group ahead.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(example(), call.current, call.maxRequests, call.direction, 1)),
              call.plan);
}

// Going forward from P1, both pages of g2 are planned but h in g3 is a second group away. Going
// backward from P3, pages are walked in reverse, so c and d come before a and b, and h lies behind
// and is retained. With a cap of two, g and h use it up, yet six retained photos still follow.
INSTANTIATE_TEST_SUITE_P(
    PrefetchPlan, WorkedExample,
    ::testing::Values(
        ExampleCall{"forwardFromTheSecondPage", 1, 1, 10,
                    "c current, d current, e high, f high, g high, a retained, b retained"},
        ExampleCall{"backwardFromTheFourthPage", 3, -1, 10,
                    "g current, e high, f high, c high, d high, a high, b high, h retained"},
        ExampleCall{"forwardWithACapOfTwo", 3, 1, 2,
                    "g current, h high, a retained, b retained, c retained, d retained, e retained, f retained"}),
    [](const ::testing::TestParamInfo<ExampleCall>& info) { return std::string(info.param.name); });

TEST_F(PlanTest, anIndexOutsideThePagesGivesAnEmptyPlan) {
    // Six pages make 0 to 5 valid, so 6 is the first index past the end.
    EXPECT_TRUE(ImagePrefetchPlan::make({}, 0, 10, 1, 1).items.empty());
    EXPECT_TRUE(ImagePrefetchPlan::make(example(), -1, 10, 1, 1).items.empty());
    EXPECT_TRUE(ImagePrefetchPlan::make(example(), 6, 10, 1, 1).items.empty());
}

TEST_F(PlanTest, withoutLookaheadGroupsOnlyTheCurrentGroupsLaterPagesArePlanned) {
    const auto pages = example();
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 1, 0)), "a current, b current, c high, d high");
    // A negative lookahead counts as zero.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 1, -3)), "a current, b current, c high, d high");
}

TEST_F(PlanTest, lowStartsAtTheFourthFollowingGroup) {
    const std::vector<ImagePrefetchPlan::Page> pages{page("g0", {"z"}), page("g1", {"a"}), page("g2", {"b"}),
                                                     page("g3", {"c"}), page("g4", {"d"}), page("g5", {"e"})};
    // d is in the fourth following group and drops to low; e, in the fifth, is beyond the
    // lookahead.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 1, 4)), "z current, a high, b high, c high, d low");
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 0, 1)), "z current, a high");  // direction 0 is forward
}

TEST_F(PlanTest, aPageOfTheCurrentGroupAfterAnUnplannedGroupIsNotPlanned) {
    const std::vector<ImagePrefetchPlan::Page> pages{page("g1", {"a"}), page("g2", {"b"}), page("g3", {"c"}),
                                                     page("g1", {"d"})};
    // c is in the second following group, where planning stops, so d is not reached although its
    // group is the current one.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 1, 1)), "a current, b high");
}

TEST_F(PlanTest, theCapLimitsPlannedItemsButNotRetainedOnes) {
    const auto pages = example();
    // A cap of zero, or below it, removes even the photos on the current page.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 1, 0, 1, 1)), "a retained, b retained");
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 1, -5, 1, 1)), "a retained, b retained");
    // The cap counts photos, not pages: c fits and d, on the same page, does not.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 1, 1, 1, 1)), "c current, a retained, b retained");
}

TEST_F(PlanTest, aPhotoAppearsOnceWithItsFirstPriority) {
    // "a" is on screen and on the following page; "x" is on two following pages.
    const std::vector<ImagePrefetchPlan::Page> pages{page("g1", {"b", "a"}), page("g1", {"b", "a", "x"}),
                                                     page("g2", {"a", "x", "y"})};
    // All of page 0 and the a and x of page 2 are repeats, so nothing is retained and only y is
    // added.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 1, 10, 1, 1)), "b current, a current, x current, y high");
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 1, 1)), "b current, a current, x high, y high");
}

TEST_F(PlanTest, aCurrentPhotoCutOffByTheCapComesBackAsRetainedFromAnEarlierPage) {
    const std::vector<ImagePrefetchPlan::Page> pages{page("g1", {"a", "b"}), page("g1", {"c", "b"})};
    // c uses up the cap, so b is never planned as current and does not count as a repeat when page
    // 0 is retained.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 1, 1, 1, 1)), "c current, a retained, b retained");
}

TEST_F(PlanTest, theFirstPageHasNoRetainedAndTheLastOnlyRetained) {
    const auto pages = example();
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 0, 10, 1, 1)), "a current, b current, c high, d high, e high, f high, g high");
    // Nothing follows page 5, and behind it only the neighbouring group g3 is retained, not g2.
    EXPECT_EQ(describe(ImagePrefetchPlan::make(pages, 5, 10, 1, 1)), "i current, h retained");
}

TEST(PrefetchPriority, rawValuesZeroToThreeOnly) {
    EXPECT_EQ(ImagePrefetchPlan::priorityFromRaw(0), Priority::retained);
    EXPECT_EQ(ImagePrefetchPlan::priorityFromRaw(3), Priority::current);
    // Values just outside the range give an empty result instead of being clamped to the nearest
    // priority.
    EXPECT_FALSE(ImagePrefetchPlan::priorityFromRaw(4));
    EXPECT_FALSE(ImagePrefetchPlan::priorityFromRaw(-1));
}

}  // namespace
}  // namespace selvarin::imaging
