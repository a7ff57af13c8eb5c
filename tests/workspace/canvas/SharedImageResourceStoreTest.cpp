/*
 * Checks how a store keyed by photo fingerprint hands out, replaces, drops and prepares image
 * resources, and how many bytes it reckons a prepared photo will take. The rig's decode queue and
 * main loop stand still until a test runs them, so the store can be examined between a plan, a
 * decode and its delivery. Photos enter through lookup or through prepareLookahead, which fills a
 * byte budget and plans again once a planned photo's size is known.
 */
#include "workspace/canvas/SharedImageResourceStore.h"

#include "workspace/canvas/ImageResourceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace selvarin {
namespace {

using testing::ImageResourceRig;

class ResourceStoreTest : public ::testing::Test {
protected:
    // The fingerprint is "fp-" and the file's stem, so "A.png" gives "fp-A", the same key the
    // tests pass to lookup.
    ExposureLookaheadRequest request(const std::string& name, double exposure = 1, std::int64_t rotation = 0) {
        const std::filesystem::path file = rig.folder.path() / name;
        return ExposureLookaheadRequest{file, "fp-" + file.stem().string(), exposure, rotation};
    }
    // Members are initialised in the order they are declared, so rig must stay above the photos
    // and the store, and purge above the store. Destruction runs the other way, so the store goes
    // first.
    ImageResourceRig rig;
    std::filesystem::path a = rig.photo("A.png"), b = rig.photo("B.png"), c = rig.photo("C.png");
    LoupeRegionPurge purge;
    SharedImageResourceStore store{rig.services(), purge};
};

TEST_F(ResourceStoreTest, OneResourcePerPhotoAndAccessGeneration) {
    const auto first = store.lookup(a, "fp-A", false);
    EXPECT_EQ(store.lookup(a, "fp-A", false), first);
    EXPECT_EQ(first->generationKey(), rig.access->generation.text());
    // A new grant changes the generation, so the next lookup under the same fingerprint no longer
    // matches the entry and replaces it.
    rig.access->regrant();
    const auto second = store.lookup(a, "fp-A", false);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->previewOperation()->isCancelled()) << "the resource of the old generation is cancelled";
    EXPECT_EQ(store.entries().at("fp-A"), second);
}

TEST_F(ResourceStoreTest, WithoutAccessTheKeyIsUnscopedAndTheResourceRecordsTheRefusal) {
    rig.access->granted = false;
    const auto resource = store.lookup(a, "fp-A", false);
    EXPECT_EQ(resource->generationKey(), "unscoped");
    EXPECT_EQ(resource->quality(), ImageQuality::authorization);
}

TEST_F(ResourceStoreTest, RetainOnlyKeepsTheNamedAndCancelsTheRest) {
    const auto ra = store.lookup(a, "fp-A", false);
    const auto rb = store.lookup(b, "fp-B", false);
    store.retainOnly({"fp-B"});
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_TRUE(ra->previewOperation()->isCancelled());
    EXPECT_FALSE(rb->previewOperation()->isCancelled());
    store.retainOnly({});
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(rb->previewOperation()->isCancelled());
}

TEST_F(ResourceStoreTest, CancelAndClearPurgesTheLoupeRegionsEvenWhenEmpty) {
    // The store is still empty here, yet a purge is posted: the count rises once per call, not per
    // dropped resource.
    store.cancelAndClear();
    EXPECT_EQ(purge.postedCount(), 1u);
    store.lookup(a, "fp-A", false);
    store.cancelAndClear();
    EXPECT_EQ(purge.postedCount(), 2u);
    EXPECT_TRUE(store.entries().empty());
}

// --- Estimates and the byte budget ------------------------------------------------------

struct EstimateCase {
    const char* name;
    friend void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }
    std::int64_t rotation;
    bool previewInMemory;
    std::int64_t expected;
};

class LookaheadEstimate : public ResourceStoreTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(LookaheadEstimate, CountsThePreviewAndItsCopies) {
    const EstimateCase& k = GetParam();
    if (k.previewInMemory) {
        store.lookup(a, "fp-A", false);
        rig.settle();
        const SharedImage preview = rig.cache->cachedPreview(a, 1400);
        ASSERT_TRUE(preview);
        ASSERT_EQ(preview->channels(), 3) << "the figures below are for a 64 × 48 RGB preview";
    }
    EXPECT_EQ(store.estimatedBytes(request("A.png", 1, k.rotation)), k.expected);
}

// Turns are taken modulo four, so 4 counts like 0, while 1, 2 and 3 add the turned copies. With a
// known size, upright is P + A = 218,112 and turned is P + A + T + TA = 763,904.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookaheadEstimate,
    ::testing::Values(
        // Not in memory: 37,094,400 + 13,574,400, and with a turn both again.
        EstimateCase{"unknownUpright", 0, false, 50'668'800}, EstimateCase{"unknownTurned", 1, false, 101'337'600},
        EstimateCase{"unknownHalfTurn", 2, false, 101'337'600}, EstimateCase{"unknownFullTurn", 4, false, 50'668'800},
        // 64 × 48 RGB, 192 bytes a row: P 9,216, A 208,896, T 271,360, TA 274,432.
        EstimateCase{"knownUpright", 0, true, 218'112}, EstimateCase{"knownTurned", 3, true, 763'904}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceStoreTest, OnlyWhatFitsTheBudgetIsPreparedAndThePlanIsKept) {
    const std::vector<ExposureLookaheadRequest> requests{request("A.png"), request("B.png"), request("C.png")};
    // A photo of unknown size is put at 50,668,800 bytes, so A fits into 60,000,000, but A and B
    // together, 101,337,600, do not.
    store.prepareLookahead(requests, {}, 60'000'000);
    ASSERT_EQ(store.entries().size(), 1u);
    const auto ra = store.entries().at("fp-A");
    EXPECT_TRUE(ra->speculative());
    EXPECT_EQ(ra->exposure(), 1);
    ASSERT_TRUE(store.lookaheadPlan());
    EXPECT_EQ(store.lookaheadPlan()->budget, 60'000'000);

    // A's preview arrives and its size is known: the plan runs again with
    // A's real size, and B now fits beside it; C still does not.
    EXPECT_EQ(rig.queues.previewDecodes.runAll(), 1u);
    // With A known to take 218,112 bytes, A and B come to 50,886,912; C would raise that to
    // 101,555,712.
    rig.loop.runUntilIdle();
    EXPECT_TRUE(store.entries().contains("fp-B"));
    EXPECT_FALSE(store.entries().contains("fp-C"));
    EXPECT_EQ(store.entries().at("fp-A"), ra) << "the prepared resource is kept, not made again";
    // Once B's size is known too, C fits.
    rig.settle();
    EXPECT_TRUE(store.entries().contains("fp-C"));
    EXPECT_TRUE(ra->adjustedPreview());
}

TEST_F(ResourceStoreTest, TurnedRequestsDoNotFitSixtyMillionBytes) {
    // One turned request of unknown size is put at 101,337,600 bytes, so not even the first fits.
    // The plan is stored all the same.
    store.prepareLookahead({request("A.png", 1, 1), request("B.png", 1, 1)}, {}, 60'000'000);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(store.lookaheadPlan());
}

TEST_F(ResourceStoreTest, VisiblePhotosAreKeptAndNotPrepared) {
    const auto shown = store.lookup(a, "fp-A", false);
    // The budget would hold A's 50,668,800 bytes twice over, so it is the visible set, not the
    // size, that keeps A from being prepared.
    store.prepareLookahead({request("A.png")}, {"fp-A"}, 134'217'728);
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_FALSE(shown->speculative());
    EXPECT_TRUE(store.lookaheadPlan());
}

struct SkipCase {
    const char* name;
    friend void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }
    double exposure;
    std::int64_t budget;
    // A budget of zero or less stores no plan, while an unusable exposure still does.
    bool planStored;
};

class LookaheadSkip : public ResourceStoreTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(LookaheadSkip, NothingIsPrepared) {
    const SkipCase& k = GetParam();
    // C is neither visible nor requested, so the call must drop it even when there is nothing to
    // prepare.
    store.lookup(c, "fp-C", false);
    store.prepareLookahead({request("A.png", k.exposure)}, {}, k.budget);
    EXPECT_TRUE(store.entries().empty()) << "neither prepared nor kept";
    EXPECT_EQ(store.lookaheadPlan().has_value(), k.planStored);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookaheadSkip,
                         ::testing::Values(SkipCase{"zeroExposure", 0, 134'217'728, true},
                                           SkipCase{"nanExposure", std::nan(""), 134'217'728, true},
                                           SkipCase{"infiniteExposure", std::numeric_limits<double>::infinity(),
                                                    134'217'728, true},
                                           SkipCase{"negativeBudget", 1, -5, false},
                                           SkipCase{"zeroBudget", 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceStoreTest, AtMostEightRequestsAreLookedAt) {
    std::vector<ExposureLookaheadRequest> requests;
    // Ten photos of unknown size would take 506,688,000 bytes, well inside the budget, so the stop
    // comes from the limit on requests: P0 to P7 are taken, P8 is not.
    for (int i = 0; i < 10; ++i) requests.push_back(request(rig.photo("P" + std::to_string(i) + ".png").filename()));
    store.prepareLookahead(requests, {}, 1'000'000'000);
    EXPECT_EQ(store.entries().size(), 8u);
    EXPECT_FALSE(store.entries().contains("fp-P8"));
}

TEST_F(ResourceStoreTest, SizesOfPhotosOutsideThePlanDoNotReplan) {
    store.prepareLookahead({request("B.png")}, {}, 1);  // planned, but too big to prepare
    // C is outside both the plan's requests and its visible set, so planning again would remove
    // it. That it is still there after settle shows its size started no new plan.
    store.lookup(c, "fp-C", false);                      // not planned
    rig.settle();
    EXPECT_TRUE(store.entries().contains("fp-C")) << "no re-plan trimmed it away";
}

}  // namespace
}  // namespace selvarin
