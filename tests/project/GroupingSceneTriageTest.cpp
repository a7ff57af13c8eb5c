/*
 * Feeds pages of shots to GroupingSceneTriage::analyze and checks where it cuts a group into
 * scenes and which anchor it hands on. Table rows describe shots by letters, which the
 * parameterized test turns into group IDs and signatures of solid-colour images. An anchor is the
 * shot a running scene is measured against; passing it in with the next page lets a scene continue
 * across the page break. Two further tests cover the exact similarity limit and the anchor's JSON
 * form.
 */
#include "project/GroupingSceneTriage.h"

#include "platform/JsonTree.h"
#include "project/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace selvarin {
namespace {

using testing::solidImage;

// Scenes by letter: A, B and C drift (A~B, B~C, not A~C for triage); Z is far from all.
VisualSceneSignature sceneOf(char letter) {
    // From A to B and from B to C two colour values move by 120 each, which still passes as the
    // same scene; from A to C they move by 240, which does not.
    switch (letter) {
    case 'A': return *VisualSceneSignature::make(solidImage(9, 8, 250, 0, 0));
    case 'B': return *VisualSceneSignature::make(solidImage(9, 8, 130, 120, 0));
    case 'C': return *VisualSceneSignature::make(solidImage(9, 8, 10, 240, 0));
    default: return *VisualSceneSignature::make(solidImage(9, 8, 0, 0, 250));
    }
}

// One shot of a table row in shorthand. Equal group letters within a row mean the same group.
struct PageShot {
    std::int64_t index;
    char group;   // 'g', 'h', …
    char scene;   // '-' for no signature
};

struct TriageCase {
    const char* name;
    // Lets gtest print a failing row by its name instead of dumping the object's bytes.
    friend void PrintTo(const TriageCase& c, std::ostream* os) { *os << c.name; }
    std::vector<PageShot> page;
    std::optional<std::pair<char, char>> incoming;  // (group, scene) of the incoming anchor
    std::vector<std::int64_t> boundaries;
    std::optional<std::int64_t> anchorIndex;  // index of the returned anchor's shot; -1 for the incoming one
};

class SceneTriage : public ::testing::TestWithParam<TriageCase> {};

TEST_P(SceneTriage, FindsTheBoundariesAndHandsOnTheAnchor) {
    const TriageCase& c = GetParam();
    std::map<char, platform::Uuid> groups;
    // try_emplace keeps the first ID made for a letter, so the page and the incoming anchor agree
    // on their groups.
    const auto groupID = [&](char g) { return groups.try_emplace(g, platform::Uuid::random()).first->second; };
    std::vector<VisualSelection::Shot> page;
    std::unordered_map<platform::Uuid, VisualSceneSignature> signatures;
    for (const PageShot& s : c.page) {
        VisualSelection::Shot shot{.index = s.index, .groupID = groupID(s.group), .shotID = platform::Uuid::random()};
        // A shot without a signature is absent from the map, which is how analyze is told there is
        // nothing to compare.
        if (s.scene != '-') signatures.emplace(shot.shotID, sceneOf(s.scene));
        page.push_back(shot);
    }
    std::optional<GroupingSceneAnchor> incoming;
    if (c.incoming) incoming = GroupingSceneAnchor{groupID(c.incoming->first), platform::Uuid::random(), -1, sceneOf(c.incoming->second)};

    const auto result = GroupingSceneTriage::analyze(page, signatures, incoming);
    EXPECT_EQ(result.boundaries, c.boundaries);
    // This must be an ASSERT: the code below dereferences the anchor.
    ASSERT_EQ(result.anchor.has_value(), c.anchorIndex.has_value());
    if (!c.anchorIndex) return;
    // No shot on the page has index -1, so the incoming anchor is compared whole, before the
    // lookup by index.
    if (*c.anchorIndex == -1) {
        EXPECT_EQ(result.anchor, incoming);
        return;
    }
    const auto shot = std::find_if(page.begin(), page.end(), [&](const auto& s) { return s.index == *c.anchorIndex; });
    ASSERT_NE(shot, page.end());
    EXPECT_EQ(result.anchor->shotID, shot->shotID);
    EXPECT_EQ(result.anchor->groupID, shot->groupID);
    EXPECT_EQ(result.anchor->shotIndex, shot->index);
    // at() throws if the anchor's shot has no signature, so handing on such a shot fails the test
    // too.
    EXPECT_EQ(result.anchor->signature, signatures.at(shot->shotID));
}

// In the slow drift, B passes against anchor A. C resembles its predecessor B but not A, so the
// cut falls at 2 and shot 2 becomes the anchor. With incoming anchor A and shots 5 and 6 both C,
// shot 5 has no predecessor on the page and is not compared; the cut falls at 6. Without
// signatures, the incoming anchor is handed on only if its group is also the page's last group;
// otherwise none is.
INSTANTIATE_TEST_SUITE_P(
    GroupingSceneTriage, SceneTriage,
    ::testing::Values(
        TriageCase{"emptyPage", {}, std::pair{'g', 'A'}, {}, std::nullopt},
        TriageCase{"oneScene", {{0, 'g', 'A'}, {1, 'g', 'A'}, {2, 'g', 'A'}}, std::nullopt, {}, 0},
        TriageCase{"sceneChangeInsideAGroup", {{0, 'g', 'A'}, {1, 'g', 'A'}, {2, 'g', 'Z'}, {3, 'g', 'Z'}}, std::nullopt, {2}, 2},
        TriageCase{"firstShotOfAGroupIsNeverABoundary", {{0, 'g', 'A'}, {1, 'h', 'Z'}}, std::nullopt, {}, 1},
        TriageCase{"slowDriftIsCutAgainstTheAnchor", {{0, 'g', 'A'}, {1, 'g', 'B'}, {2, 'g', 'C'}}, std::nullopt, {2}, 2},
        TriageCase{"noSignaturesKeepTheIncomingAnchor", {{5, 'g', '-'}, {6, 'g', '-'}}, std::pair{'g', 'A'}, {}, -1},
        TriageCase{"noSignaturesAndAnotherLastGroup", {{5, 'g', '-'}, {6, 'h', '-'}}, std::pair{'g', 'A'}, {}, std::nullopt},
        TriageCase{"incomingAnchorOfAnotherGroupIsIgnored", {{5, 'g', 'Z'}, {6, 'h', 'Z'}, {7, 'h', 'Z'}}, std::pair{'h', 'A'}, {}, 6},
        TriageCase{"incomingAnchorCutsTheFirstComparedShot", {{5, 'g', 'C'}, {6, 'g', 'C'}}, std::pair{'g', 'A'}, {6}, 6},
        TriageCase{"gapInTheIndexesMeansNoComparison", {{0, 'g', 'A'}, {2, 'g', 'Z'}}, std::nullopt, {}, 0},
        TriageCase{"predecessorWithoutSignatureFallsBackToTheAnchor", {{0, 'g', 'A'}, {1, 'g', '-'}, {2, 'g', 'Z'}}, std::nullopt, {2}, 2},
        TriageCase{"predecessorWithoutSignatureAndSameAsAnchor", {{0, 'g', 'A'}, {1, 'g', '-'}, {2, 'g', 'A'}}, std::nullopt, {}, 0},
        TriageCase{"shotWithoutSignatureTakesNoPart", {{0, 'g', '-'}, {1, 'g', 'A'}, {2, 'g', 'A'}}, std::nullopt, {}, 1}),
    [](const ::testing::TestParamInfo<TriageCase>& info) { return std::string(info.param.name); });

TEST(GroupingSceneTriageDetails, TheLimitsOfTheSameSceneAreInclusive) {
    // A hash distance of exactly 31 (colour and layout 0) is the same scene; 32 is not.
    const auto base = *VisualSceneSignature::make(solidImage(9, 8, 120, 120, 120));
    for (const auto& [bits, boundary] : {std::pair{31, false}, std::pair{32, true}}) {
        VisualSceneSignature other = base;
        // Sets the lowest bits: 31 gives 7FFFFFFF, 32 gives FFFFFFFF. The count equals the hash
        // distance only while the base hash is 0. Shifting a 64-bit value by 64 is undefined,
        // hence the separate branch.
        other.differenceHash = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        const platform::Uuid group = platform::Uuid::random();
        // Both shots need the same group and consecutive indexes; otherwise they would not be
        // compared and no boundary could appear for either distance.
        const std::vector<VisualSelection::Shot> page = {{.index = 0, .groupID = group, .shotID = platform::Uuid::random()},
                                                         {.index = 1, .groupID = group, .shotID = platform::Uuid::random()}};
        const std::unordered_map<platform::Uuid, VisualSceneSignature> signatures = {{page[0].shotID, base},
                                                                                     {page[1].shotID, other}};
        EXPECT_EQ(GroupingSceneTriage::analyze(page, signatures, std::nullopt).boundaries.empty(), !boundary) << bits;
    }
}

TEST(GroupingSceneTriageDetails, AnAnchorSurvivesJsonAndItsSignatureIsChecked) {
    const GroupingSceneAnchor anchor{platform::Uuid::random(), platform::Uuid::random(), 42,
                                     *VisualSceneSignature::make(solidImage(9, 8, 30, 90, 200))};
    const platform::Json json = anchor.toJson();
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(json.at("groupID"), anchor.groupID.text());
    // Going through written text also checks that the signature's numbers survive formatting and
    // parsing, not just the tree conversion.
    const platform::Json back = platform::parseJson(platform::writeJson(json, platform::JsonWriteOptions::compactRecord()));
    EXPECT_EQ(GroupingSceneAnchor::fromJson(platform::JsonReader(back)), anchor);

    platform::Json damaged = json;
    // Only meanLuma is changed, yet the error is expected at signature.rgb.
    damaged["signature"]["meanLuma"] = 1.0;
    try {
        GroupingSceneAnchor::fromJson(platform::JsonReader(damaged));
        // Reached only if decoding succeeds. An exception of another type passes the handler below
        // and fails the test as well.
        FAIL() << "decoded";
    } catch (const platform::JsonDecodeError& e) {
        EXPECT_EQ(e.path(), "signature.rgb");
        EXPECT_EQ(e.problem(), "Invalid bounded scene cue");
    }
}

}  // namespace
}  // namespace selvarin
