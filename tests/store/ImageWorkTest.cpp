/*
 * Tests how the store decides which photos to decode ahead, which page to prepare exposure for,
 * and how memory pressure pauses and resumes that work. The fixture opens a project of real JPEG
 * files, and show() moves to a comparison page and refreshes, which makes the store plan prefetch
 * and look-ahead. Results are read from the scheduler's request list, the image cache, the store's
 * image-work state and the calls recorded by rig.hooks. Timed behaviour runs on rig.loop, which
 * tests advance by hand, so the two-second recovery wait is exact and needs no sleeping. Many
 * expectations depend on page numbers: with two photos to a page, group g owns pages 2g and 2g+1.
 */
#include "store/StoreTestRig.h"
#include "store/groups/GroupEdits.h"

#include "storage/failures/StorageFailure.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <set>

namespace selvarin {
namespace {

using namespace std::chrono_literals;
using imaging::ImageCache;
using imaging::ImagePrefetchPlan;
using platform::Uuid;
using Level = ImageMemoryPressureLevel;
using Priority = ImagePrefetchPlan::Priority;

// Compared with the whole activity text, so the store's wording must match to the character. Tests
// also set it by hand, to stand for a notice left by a pause.
constexpr const char* kPaused = "メモリ確保のため先読みを停止しました。判定・確認位置は維持しています";
// Expected only when prefetching really starts again. If the store is busy when the wait ends, the
// pause notice is cleared to an empty text and this one does not appear.
constexpr const char* kResumed = "メモリの回復を確認し、今の写真から先読みを再開しました";

// A project of 40 photos in groups of 4, each a small JPEG on disk, open with
// its folder access and compared two at a time: 20 pages, two per group.
class ImageWork : public ::testing::Test {
protected:
    // The machine's memory, 8 GiB by default. Caps and budgets follow from it: expected values
    // such as 22 planned photos or a look-ahead budget of 134'217'728 hold for this size, and the
    // 1 GiB fixtures expect smaller ones.
    explicit ImageWork(std::uint64_t memory = 8ULL << 30) : rig(memory) {}

    void SetUp() override { openProject(40, 2); }

    // Builds the record, writes its files, then opens it. `edit` changes the record before either
    // of the later steps, so the files and the opened project both reflect it. The fixture keeps
    // its own copy in `project`; changes later committed through the store have to be read from
    // the store.
    void openProject(int photos, std::int64_t pageSize,
                     const std::function<void(ProjectRecord&)>& edit = nullptr) {
        project = rig.makeProject("shoot", photos);
        if (edit) edit(project);
        for (const auto& asset : project.assets) {
            const auto file = std::filesystem::path(project.projectRootPath) / asset.currentRelativePath;
            std::filesystem::create_directories(file.parent_path());
            fixtures::writeJpegFixture(file, fixtures::PhotoFixtureOptions{});
        }
        // A startup restore that is scheduled or running holds prefetch back, so it is ruled out
        // before the project opens.
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
        rig.open(project);
        // Without an active folder context the store refuses to resume prefetching, as the
        // noFolderAccess case below shows.
        AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
        // A numeric policy is the number of photos on a page: 2 gives 20 pages for the 40 photos,
        // 4 gives 10.
        rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = pageSize; });
        // Opening and editing may already have called the hooks. Clearing here lets tests compare
        // the call list exactly.
        rig.hooks.calls.clear();
    }

    // The store's current pages, by reference. Indices mean something else once the page size, the
    // reference photo or the groups change, so look them up again after such a change.
    const std::vector<WorkflowQueue::Page>& pages() { return rig.store.paging().comparisonPages(); }
    // Shows comparison page `index` as the workflow does: the selection, then the refresh.
    void show(std::size_t index) {
        // Copied, so the second setter still has the page's photos should the first one alter the
        // list behind pages(). An index past the end throws and fails the test.
        const WorkflowQueue::Page page = pages().at(index);
        rig.store.core().setSelectedGroupID(page.groupID);
        rig.store.core().setSelectedAssetIDs(page.assetIDs);
        rig.store.core().presentationChanged(false);
    }
    // Where a photo's file lies on disk, or an empty path for an ID that is not in the fixture's
    // record.
    std::filesystem::path url(const Uuid& asset) const {
        for (const auto& a : project.assets)
            if (a.id == asset) return std::filesystem::path(project.projectRootPath) / a.currentRelativePath;
        return {};
    }
    // The scheduler's requests as (photo, priority).
    std::vector<std::pair<Uuid, Priority>> requested() {
        // Keeps the scheduler's order, which the tests compare too: photos on screen come first,
        // then those to decode ahead, then the retained ones.
        std::vector<std::pair<Uuid, Priority>> out;
        for (const auto& r : rig.store.images().imagePrefetch().signature()) out.emplace_back(r.id, r.priority);
        return out;
    }
    void settleDecodes() {
        // The queue is drained before the loop runs, so that whatever the finished decodes post to
        // the loop is already there to be delivered. The other way round, results could stay
        // undelivered.
        rig.imageCache->decodeQueue().waitUntilAllFinished();
        rig.loop.runUntilIdle();
    }
    const ImageWorkState& work() const { return rig.store.images().state(); }

    testing::StoreRig rig;
    ProjectRecord project;
};

// --- The page prefetch ------------------------------------------------------------

TEST_F(ImageWork, thePlanAroundAPageBecomesTheSchedulersRequests) {
    // Page 2 opens group 1 and paging runs forwards. So page 3, the rest of the group, and pages 4
    // and 5, the next group, are high, while pages 0 and 1 are retained.
    show(2);  // the first page of the second group
    const auto& p = pages();
    std::vector<std::pair<Uuid, Priority>> expected;
    for (const auto& id : p[2].assetIDs) expected.emplace_back(id, Priority::current);
    for (std::size_t i : {3u, 4u, 5u})
        for (const auto& id : p[i].assetIDs) expected.emplace_back(id, Priority::high);
    for (std::size_t i : {0u, 1u})
        for (const auto& id : p[i].assetIDs) expected.emplace_back(id, Priority::retained);
    EXPECT_EQ(requested(), expected);
    EXPECT_EQ(rig.store.images().imagePrefetch().signature()[0].url, url(p[2].assetIDs[0]));

    // The decodes land in the image cache, off the main thread, and the shown photos' texts are announced.
    std::vector<StoreChanges> told;
    // Subscribed after show(), so the changes announced by paging itself are not counted, only
    // what arrives while the decodes settle.
    rig.store.core().subscribe([&](StoreChanges changes) { told.push_back(changes); });
    settleDecodes();
    for (std::size_t i : {2u, 3u, 4u, 5u})
        for (const auto& id : p[i].assetIDs)
            EXPECT_TRUE(rig.imageCache->cachedPreview(url(id), ImageCache::kDisplayPreviewSize));
    // A retained photo is in the request list but is not decoded for it: it may stay if cached,
    // yet is not worth new work.
    EXPECT_FALSE(rig.imageCache->cachedPreview(url(p[0].assetIDs[0]), ImageCache::kDisplayPreviewSize));
    EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                            [](StoreChanges c) { return (c & bit(StoreChange::imageMetadata)) != 0; }));
    // Finished decodes must leave the scheduler's list, or it would go on holding operations that
    // are done.
    EXPECT_TRUE(rig.store.images().imagePrefetch().operations().empty());
}

TEST_F(ImageWork, theDirectionFollowsPagingAndResetsWithAnotherPageCount) {
    for (std::size_t page : {2u, 3u, 4u}) {
        show(page);
        EXPECT_EQ(work().imagePrefetchDirection, 1) << page;
    }
    // Going from page 4 to page 3 is the first step to a lower index, so the direction turns.
    show(3);
    EXPECT_EQ(work().imagePrefetchDirection, -1);
    rig.store.core().presentationChanged(false);
    EXPECT_EQ(work().imagePrefetchDirection, -1);  // a refresh on the same page keeps it
    EXPECT_EQ(work().imagePrefetchPreviousPage, (ImageWorkState::PrefetchPage{project.projectID, 20, 3}));

    // Four to a page makes 10 pages instead of 20. Index 0 is below the earlier 3, but indices
    // from different page counts cannot be compared, so the direction returns to forwards instead
    // of staying at -1. The second show(0) is a refresh and must leave it so.
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.comparisonPolicy = 4; });
    show(0);
    show(0);
    EXPECT_EQ(work().imagePrefetchDirection, 1);
    EXPECT_EQ(work().imagePrefetchPreviousPage->count, 10);
}

TEST_F(ImageWork, pagingBackwardsPlansTheEarlierPages) {
    // Starting on page 5 makes the step to page 4 a backward one. Both belong to group 2, so page
    // 5 becomes the photos just left.
    show(5);
    show(4);
    const auto& p = pages();
    // On screen; the two pages of the group before, high; its own group's other page and the group just left, retained.
    ASSERT_EQ(requested().size(), 2u + 4u + 6u);
    // Index 2 follows the two photos on screen. The nearest earlier page, 3, comes before page 2,
    // so decoding starts with what the user reaches first.
    EXPECT_EQ(requested()[2], std::make_pair(p[3].assetIDs[0], Priority::high));
    EXPECT_EQ(requested().back(), std::make_pair(p[5].assetIDs[1], Priority::retained));
}

// The planner's pages are kept between prefetches until the comparison pages
// change: after each change of them (the page size, the reference photo, a
// photo split into a group of its own) the requests are those planned over
// the pages in force then, as a planner given them afresh plans.
TEST_F(ImageWork, eachChangeOfThePagesIsPlannedOver) {
    // Plans again from the pages as they are now. Index and direction come from the state under
    // test, so a difference points to stale pages in the store and not to a wrong paging
    // direction.
    const auto planned = [&] {
        std::vector<ImagePrefetchPlan::Page> fresh;
        for (const auto& page : pages()) fresh.push_back(ImagePrefetchPlan::Page{page.groupID, page.assetIDs});
        const ImagePrefetchPlan plan = ImagePrefetchPlan::make(fresh, work().imagePrefetchPreviousPage->index, 1000,
                                                               work().imagePrefetchDirection, 1);
        std::vector<std::pair<Uuid, Priority>> out;
        for (const auto& item : plan.items) out.emplace_back(item.assetID, item.priority);
        return out;
    };
    // The steps build on each other and must stay in this order. As lambdas they look up their
    // page indices only when run, against the pages left by the steps before.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"aPageOfTheSecondGroup", [&] { show(2); }},
        {"fourToAPage",
         [&] {
             rig.editWorkflow([](FocusWorkflowRecord& w) { w.comparisonPolicy = 4; });
             show(1);
         }},
        {"aReferencePhoto",
         [&] {
             rig.store.core().setViewReferenceAssetID(pages().at(1).assetIDs.at(0));
             show(2);
         }},
        {"noReference",
         [&] {
             rig.store.core().setViewReferenceAssetID(std::nullopt);
             show(2);
         }},
        {"aPhotoSplitOff",
         [&] {
             // Takes the second photo out of a group of four, which changes the groups themselves
             // and not just how they are cut into pages.
             rig.store.groups().separateAsset(pages().at(3).assetIDs.at(1));
             show(3);
         }},
        {"twoToAPageAgain",
         [&] {
             rig.editWorkflow([](FocusWorkflowRecord& w) { w.comparisonPolicy = 2; });
             show(6);
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        // planned() dereferences this optional, so it is checked first. The check for requests
        // below keeps two empty lists from passing as equal.
        ASSERT_TRUE(work().imagePrefetchPreviousPage) << name;
        ASSERT_FALSE(requested().empty()) << name;
        EXPECT_EQ(requested(), planned()) << "after " << name;
    }
}

TEST_F(ImageWork, photosMatchingNoPageExactlyTakeTheFirstPageOfTheGroup) {
    // Page 3 is the second page of group 1. Selecting just one of its two photos matches no page's
    // full list, so the store falls back to the group's first page, index 2, and not to the page
    // that contains the photo.
    const WorkflowQueue::Page page = pages().at(3);
    rig.store.core().setSelectedGroupID(page.groupID);
    rig.store.core().setSelectedAssetIDs({page.assetIDs[0]});
    rig.store.core().presentationChanged(false);
    EXPECT_EQ(work().imagePrefetchPreviousPage->index, 2);
}

TEST_F(ImageWork, withoutAPageAllPrefetchStopsAndOnlyTheShownResourcesStay) {
    show(2);
    ASSERT_FALSE(rig.store.images().imagePrefetch().signature().empty());
    rig.hooks.calls.clear();
    // With no selected group there is no page to plan around. prefetchWorkflowPage() is then
    // called directly, so the recorded calls are those of this one path.
    rig.store.core().setSelectedGroupID(std::nullopt);
    rig.store.images().prefetchWorkflowPage();
    EXPECT_TRUE(rig.store.images().imagePrefetch().signature().empty());
    EXPECT_TRUE(rig.store.images().imagePrefetch().operations().empty());
    EXPECT_EQ(rig.hooks.calls, std::vector<std::string>{"retainOnlyImages"});
    std::set<std::string> shown;
    for (const auto& slot : rig.store.core().presentation().presentation.slots) shown.insert(slot.fingerprint);
    // The keys to keep are the fingerprints of the slots on screen. A smaller set would drop
    // images still in view, a larger one would hold memory for photos no longer shown.
    EXPECT_EQ(rig.hooks.retainedImageKeys, shown);
    EXPECT_EQ(work().imagePrefetchPreviousPage->index, 2);  // kept for the next page
}

TEST_F(ImageWork, anInspectionRunPrefetchesTheBatchesAroundItsCurrentOne) {
    // A copy, because the workflow is edited below and the expectations need the comparison pages
    // as they were before.
    const auto p = pages();
    // Batches list shots while pages list photos, so each photo is translated. An unknown photo
    // gives a fresh ID that matches no shot.
    const auto shotOf = [&](const Uuid& asset) {
        for (const auto& a : project.assets)
            if (a.id == asset) return a.shotID;
        return Uuid::random();
    };
    // Four batches, each the shots of one comparison page; the second is current.
    InspectionSession session;
    for (std::size_t i = 0; i < 4; ++i) {
        InspectionBatch batch{Uuid::random(), {}, false, {}};
        for (const auto& asset : p[i].assetIDs) batch.shotIDs.push_back(shotOf(asset));
        session.batches.push_back(batch);
    }
    // The second of four batches, so that there is a neighbour on both sides and one batch, the
    // fourth, that must stay outside the window.
    session.currentBatchID = session.batches[1].id;
    rig.editWorkflow([&](FocusWorkflowRecord& w) {
        w.singletonReview = true;
        w.inspectionSession = session;
    });
    rig.store.images().prefetchWorkflowPage();
    const auto asked = requested();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], std::make_pair(p[1].assetIDs[0], Priority::current));
    // Batches now take the place of pages: count and index are 4 and 1, not the 20 comparison
    // pages and a position among them.
    EXPECT_EQ(work().imagePrefetchPreviousPage->count, 4);
    EXPECT_EQ(work().imagePrefetchPreviousPage->index, 1);
    // The window is the batch before the current one to the one after it.
    std::set<Uuid> window;
    for (std::size_t i = 0; i < 3; ++i) window.insert(p[i].assetIDs.begin(), p[i].assetIDs.end());
    for (const auto& [asset, priority] : asked) EXPECT_TRUE(window.count(asset)) << "outside the window";

    // An ID that belongs to no batch. The store must stop here and not fall back to the comparison
    // pages or to the first batch.
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.inspectionSession->currentBatchID = Uuid::random(); });
    rig.store.images().prefetchWorkflowPage();
    EXPECT_TRUE(requested().empty());  // no current batch: prefetch stops
}

// One machine size and page size with the number of photos expected to be decoded or on screen,
// retained ones left out.
struct CapCase {
    const char* name;
    // GoogleTest prints a parameter through PrintTo when it finds one; without it, a failure would
    // show the struct as raw bytes.
    friend void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }
    std::uint64_t memory;
    std::int64_t pageSize;
    std::size_t planned;
};

class PrefetchCap : public ImageWork, public ::testing::WithParamInterface<CapCase> {
protected:
    // GetParam() is static and GoogleTest sets the parameter before it constructs the fixture, so
    // it can be read here although the WithParamInterface base is built after ImageWork.
    PrefetchCap() : ImageWork(GetParam().memory) {}
    void SetUp() override {
        // Two groups of 20 photos: more following photos than any cap.
        openProject(40, GetParam().pageSize, [](ProjectRecord& p) {
            // Keeps the first two groups and deals all photos out again: 0 to 19 go to the first,
            // 20 to 39 to the second. Each group's old members are cleared at its first photo, i =
            // 0 and i = 20. The group's list and the photo's groupID are both set, since the
            // record stores the membership on both sides.
            p.groups.resize(2);
            for (std::size_t i = 0; i < p.assets.size(); ++i) {
                GroupRecord& group = p.groups[i < 20 ? 0 : 1];
                if (i % 20 == 0) group.assetIDs.clear();
                group.assetIDs.push_back(p.assets[i].id);
                p.assets[i].groupID = group.id;
            }
        });
    }
};

TEST_P(PrefetchCap, atLeastThePhotosOnScreenAtMostWhatThePreviewCacheHolds) {
    show(0);
    const auto requests = requested();
    // Retained photos ask for no decoding, so they do not count against the cap.
    const auto planned = std::count_if(requests.begin(), requests.end(),
                                       [](const auto& r) { return r.second != Priority::retained; });
    EXPECT_EQ(static_cast<std::size_t>(planned), GetParam().planned);
}

// With 8 GiB, 4 photos on screen leave room for 18 more, 22 in all. With 1 GiB the 8 on screen are
// all that is planned and nothing is decoded ahead. The names become part of the test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ImageWork, PrefetchCap,
                         ::testing::Values(CapCase{"eightGiBFourOnScreen", 8ULL << 30, 4, 22},
                                           CapCase{"oneGiBEightOnScreen", 1ULL << 30, 8, 8}),
                         [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// --- The exposure look-ahead --------------------------------------------------------------

TEST_F(ImageWork, theNextPageInThePagingDirectionIsPreparedBesideTheShownOnes) {
    const auto& p = pages();
    show(2);
    // The step from page 2 to page 3 is forwards, so page 4 is the next one and its two photos are
    // the whole request.
    show(3);
    ASSERT_TRUE(rig.hooks.lookahead);
    EXPECT_EQ(rig.hooks.lookahead->budget, 134'217'728);
    ASSERT_EQ(rig.hooks.lookahead->requests.size(), 2u);
    EXPECT_EQ(rig.hooks.lookahead->requests[0].url, url(p[4].assetIDs[0]));
    EXPECT_EQ(rig.hooks.lookahead->requests[1].url, url(p[4].assetIDs[1]));
    // Must be the fingerprint the store itself computes for the photo, or what was prepared would
    // not be found under that key when the page is shown.
    EXPECT_EQ(rig.hooks.lookahead->requests[0].fingerprint,
              rig.store.core().sourceFingerprint(*rig.store.core().reviewCatalog()->asset(p[4].assetIDs[0],
                                                                                          project.assets)));
    std::set<std::string> shown;
    for (const auto& slot : rig.store.core().presentation().presentation.slots) shown.insert(slot.fingerprint);
    EXPECT_EQ(rig.hooks.lookahead->visible, shown);

    show(2);  // backwards: the page before
    EXPECT_EQ(rig.hooks.lookahead->requests[0].url, url(p[1].assetIDs[0]));
}

TEST_F(ImageWork, exposureRulesForTheNextPage) {
    const auto& p = pages();
    const Uuid group = p[3].groupID;
    // Asks as if page 2 were on screen. show(2) has set the direction to forwards, so the page
    // prepared is page 3, whose group has the settings below.
    const auto nextExposure = [&]() {
        rig.store.images().prepareNextExposurePage(p, 2);
        return rig.hooks.lookahead->requests.at(0).exposure;
    };
    ProjectRecord changed = *rig.store.core().project();
    changed.settings.applyExposureToAllGroups = false;
    // Every source has a value of its own, 1.5 shared, 0.7 for the group and -0.3 live, so the
    // result tells which one was used.
    changed.settings.displayExposure = 1.5;
    changed.settings.groupDisplayExposures[group] = 0.7;
    changed.settings.displayRotationSteps[p[3].assetIDs[1]] = 3;
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));
    // The shared exposure and its switch are this computer's display preferences.
    LocalDisplayPreferences display = LocalDisplayPreferences::from(changed.settings);
    rig.store.core().setLocalDisplayPreferences(display);
    show(2);
    EXPECT_EQ(nextExposure(), 0.7);  // the group's saved exposure
    EXPECT_EQ(rig.hooks.lookahead->requests.at(1).rotation, 3);
    EXPECT_EQ(rig.hooks.lookahead->requests.at(0).rotation, 0);
    rig.store.core().setViewScopedExposurePreview({{group, -0.3}});
    EXPECT_EQ(nextExposure(), -0.3);  // the live preview value wins
    rig.store.core().setViewScopedExposurePreview({});
    changed = *rig.store.core().project();
    changed.settings.groupDisplayExposures.clear();
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));
    // With neither a saved nor a live value the exposure is 0. The shared 1.5 is still set but
    // must not leak in while its switch is off.
    EXPECT_EQ(nextExposure(), 0);
    display.applyExposureToAllGroups = true;
    rig.store.core().setLocalDisplayPreferences(display);
    EXPECT_EQ(nextExposure(), 1.5);  // one exposure for every group
}

TEST_F(ImageWork, atMostEightPhotosOfTheNextPageAndNoneWhoseFileIsGone) {
    std::vector<Uuid> twelve;
    for (std::size_t i = 0; i < 12; ++i) twelve.push_back(project.assets[i].id);
    // Thirteen IDs now; the last repeats the first and lies beyond the first eight.
    twelve.push_back(project.assets[0].id);
    const std::vector<WorkflowQueue::Page> p{WorkflowQueue::Page{project.groups[0].id, {project.assets[30].id}},
                                             WorkflowQueue::Page{project.groups[1].id, twelve}};
    // Photo 2 is among the first eight. The limit is applied before missing files are dropped, so
    // seven requests remain, photos 0, 1 and 3 to 7, and photo 8 does not move up into the gap.
    std::filesystem::remove(url(project.assets[2].id));
    rig.store.images().prepareNextExposurePage(p, 0);
    ASSERT_TRUE(rig.hooks.lookahead);
    std::vector<std::filesystem::path> urls;
    for (const auto& r : rig.hooks.lookahead->requests) urls.push_back(r.url);
    std::vector<std::filesystem::path> expected;
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) expected.push_back(url(project.assets[i].id));
    EXPECT_EQ(urls, expected);
}

TEST_F(ImageWork, pausedPrefetchOrNoNextPageOnlyTrimsTheSharedResources) {
    const auto& p = pages();
    show(19);  // the last page, forwards: no next page
    EXPECT_FALSE(rig.hooks.lookahead);
    EXPECT_TRUE(rig.hooks.called("retainOnlyImages"));
    show(0);  // backwards to the first: no page before it
    EXPECT_FALSE(rig.hooks.lookahead);

    // Forwards again, with page 2 ahead. This shows that the look-ahead works here, so its absence
    // after the reset comes from the pause.
    show(1);
    ASSERT_TRUE(rig.hooks.lookahead);
    rig.hooks.lookahead.reset();
    rig.store.images().handleImageMemoryPressure(Level::warning);
    rig.store.images().prepareNextExposurePage(p, 1);
    EXPECT_FALSE(rig.hooks.lookahead);
    // The level is normal at once, but the budget returns only after the two-second wait and the
    // loop is not advanced here. The look-ahead must therefore go by the budget and not by the
    // level alone.
    rig.store.images().handleImageMemoryPressure(Level::normal);  // normal again, but the budget is still 0
    rig.store.images().prepareNextExposurePage(p, 1);
    EXPECT_FALSE(rig.hooks.lookahead);
}

class SmallMachineImageWork : public ImageWork {
protected:
    SmallMachineImageWork() : ImageWork(1ULL << 30) {}
};

TEST_F(SmallMachineImageWork, theLookaheadBudgetIsThePreviewCachesWhenThatIsSmaller) {
    show(0);
    ASSERT_TRUE(rig.hooks.lookahead);
    // Below the 134'217'728 used with 8 GiB: on 1 GiB the preview cache's own budget is the
    // smaller of the two and sets the limit.
    EXPECT_EQ(rig.hooks.lookahead->budget, 50'331'648);
}

// --- Memory pressure -----------------------------------------------------------------

TEST_F(ImageWork, pressureKeepsOnlyTheShownPhotosAndResumesTwoSecondsAfterItEnds) {
    show(2);
    settleDecodes();
    // Page 4 was decoded ahead. Its presence now gives meaning to the check below that pressure
    // removed it.
    ASSERT_TRUE(rig.imageCache->cachedPreview(url(pages()[4].assetIDs[0]), ImageCache::kDisplayPreviewSize));
    rig.hooks.calls.clear();

    rig.pressure->report({Level::warning});
    EXPECT_EQ(work().prefetchMemoryBudget, 0);
    // The budget in force is moved aside and not lost, so that recovery can restore exactly this
    // value.
    EXPECT_EQ(work().imageMemorySuspendedBudget, 240'000'000);
    EXPECT_EQ(work().imageMemoryPressureLevel, Level::warning);
    EXPECT_EQ(rig.store.core().save().activity, kPaused);
    EXPECT_EQ(rig.hooks.calls, (std::vector<std::string>{"retainOnlyImages", "purgeLoupeRegions"}));
    EXPECT_TRUE(rig.store.images().imagePrefetch().signature().empty());
    for (const auto& id : pages()[2].assetIDs)
        EXPECT_TRUE(rig.imageCache->cachedPreview(url(id), ImageCache::kDisplayPreviewSize));
    EXPECT_FALSE(rig.imageCache->cachedPreview(url(pages()[4].assetIDs[0]), ImageCache::kDisplayPreviewSize));
    EXPECT_EQ(work().imagePrefetchPreviousPage->index, 2);  // page and decisions untouched

    rig.pressure->report({Level::normal});
    // One millisecond short of the two seconds; the next step reaches them exactly, which pins the
    // delay from both sides.
    rig.loop.advance(1999ms);
    EXPECT_EQ(work().prefetchMemoryBudget, 0);
    rig.loop.advance(1ms);
    EXPECT_EQ(work().prefetchMemoryBudget, 240'000'000);
    // Both the saved budget and the pending work are cleared after the resume, so a later normal
    // report finds nothing to restore.
    EXPECT_FALSE(work().imageMemorySuspendedBudget);
    EXPECT_FALSE(work().imageMemoryRecoveryWork);
    EXPECT_EQ(rig.store.core().save().activity, kResumed);
    EXPECT_FALSE(rig.store.images().imagePrefetch().signature().empty());  // prefetching from the page on screen
}

TEST_F(ImageWork, aNewReportWithinTheTwoSecondsCancelsTheResume) {
    show(2);
    rig.pressure->report({Level::warning});
    rig.loop.advance(500ms);
    rig.pressure->report({Level::normal});
    rig.loop.advance(1s);
    // Comes one second into the wait started by the normal report, so the resume due a second
    // later must not run. The report holds two levels and critical is the one kept.
    rig.pressure->report({Level::critical, Level::warning});
    EXPECT_EQ(work().imageMemoryPressureLevel, Level::critical);
    rig.loop.advance(10s);
    EXPECT_EQ(work().prefetchMemoryBudget, 0);
    // The budget was already 0 at the second report. Saving it again would overwrite 240'000'000
    // with 0 and prefetch could never come back.
    EXPECT_EQ(work().imageMemorySuspendedBudget, 240'000'000);  // the budget saved at the first report
    EXPECT_EQ(rig.store.core().save().activity, kPaused);
}

TEST_F(ImageWork, aSecondNormalReportRestartsTheWaitAndResumesOnce) {
    show(2);
    rig.pressure->report({Level::warning});
    rig.pressure->report({Level::normal});
    rig.loop.advance(1s);
    rig.pressure->report({Level::normal});
    // 2.5 seconds after the first normal report but 1.5 after the second, so the budget is still 0
    // only if the second report replaced the first wait.
    rig.loop.advance(1500ms);
    EXPECT_EQ(work().prefetchMemoryBudget, 0);
    int resumed = 0;
    rig.store.core().subscribe([&](StoreChanges changes) { resumed += (changes & bit(StoreChange::activity)) != 0; });
    rig.loop.advance(500ms);
    EXPECT_EQ(work().prefetchMemoryBudget, 240'000'000);
    // Long enough for a leftover timer to fire; a second resume would raise the count to 2.
    rig.loop.advance(10s);
    EXPECT_EQ(resumed, 1);
}

TEST_F(ImageWork, aNormalReportWithNothingPausedSchedulesNothing) {
    rig.store.core().setActivity("前の表示");
    const Uuid token = work().imageMemoryRecoveryToken;
    rig.pressure->report({Level::normal});
    // The token is renewed even though no recovery work is scheduled and the budget and activity
    // text stay as they were.
    EXPECT_NE(work().imageMemoryRecoveryToken, token);
    EXPECT_FALSE(work().imageMemoryRecoveryWork);
    rig.loop.advance(5s);
    EXPECT_EQ(rig.store.core().save().activity, "前の表示");
    EXPECT_EQ(work().prefetchMemoryBudget, 240'000'000);
}

TEST_F(ImageWork, underPressureOnlyTheShownAndRetainedPhotosAreAskedFor) {
    show(2);
    rig.store.images().handleImageMemoryPressure(Level::critical);
    // Paging goes on under pressure: the new page itself is still requested, but no photo gets
    // high priority.
    show(3);
    const auto requests = requested();
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) EXPECT_TRUE(r.second == Priority::current || r.second == Priority::retained);
    EXPECT_EQ(requests[0].first, pages()[3].assetIDs[0]);
}

// A state in which prefetch must not start by itself. `arrange` puts an already opened rig into
// it.
struct BusyCase {
    const char* name;
    friend void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(testing::StoreRig&, const ProjectRecord&)> arrange;
};

class ResumeWhileBusy : public ImageWork, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(ResumeWhileBusy, restoresTheBudgetButPrefetchesNothingAndSaysNothing) {
    show(2);
    rig.store.images().handleImageMemoryPressure(Level::warning);
    // Replaces the pause notice with another message, which the end of the wait must leave alone.
    rig.store.core().setActivity("作業中");
    GetParam().arrange(rig, project);
    EXPECT_FALSE(rig.store.images().canResumeImagePrefetch());
    rig.store.images().handleImageMemoryPressure(Level::normal);
    rig.loop.advance(2s);
    // The budget comes back although the store is busy. Otherwise the pause would outlast the
    // memory shortage, as the recovery runs only once.
    EXPECT_EQ(work().prefetchMemoryBudget, 240'000'000);
    EXPECT_FALSE(work().imageMemorySuspendedBudget);
    EXPECT_TRUE(rig.store.images().imagePrefetch().signature().empty());
    EXPECT_EQ(rig.store.core().save().activity, "作業中");
}

TEST_P(ResumeWhileBusy, thePauseNoticeGoesOnceTheBudgetIsBack) {
    show(2);
    rig.store.images().handleImageMemoryPressure(Level::warning);
    GetParam().arrange(rig, project);
    // Set after arrange(), since putting the store into its busy state may have changed the text.
    rig.store.core().setActivity(kPaused);  // as the pause left it
    rig.store.images().handleImageMemoryPressure(Level::normal);
    rig.loop.advance(1s);
    EXPECT_EQ(rig.store.core().save().activity, kPaused) << "still recovering";
    rig.loop.advance(1s);
    EXPECT_EQ(work().prefetchMemoryBudget, 240'000'000);
    // Cleared and not replaced by the resumed notice: memory no longer stops prefetch, but nothing
    // has been started either.
    EXPECT_EQ(rig.store.core().save().activity, "") << "prefetch is no longer stopped for memory";
}

INSTANTIATE_TEST_SUITE_P(
    ImageWork, ResumeWhileBusy,
    ::testing::Values(
        BusyCase{"openingAProject",
                 [](testing::StoreRig& r, const ProjectRecord& p) { r.store.core().beginOpen(p.projectRootPath,
                         std::nullopt); }},
        BusyCase{"fileOperation", [](testing::StoreRig& r,
                                     const ProjectRecord&) { r.store.core().setStorageBusy(true); }},
        BusyCase{"outputPreparation", [](testing::StoreRig& r, const ProjectRecord&) { r.hooks.preparingOutput = true; }},
        BusyCase{"faceAnalysis", [](testing::StoreRig& r, const ProjectRecord&) { r.hooks.faceBusy = true; }},
        BusyCase{"unconfirmedSave",
                 [](testing::StoreRig& r, const ProjectRecord& p) {
                     r.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                                        p.projectID);
                 }},
        BusyCase{"startupRestorePending",
                 [](testing::StoreRig& r, const ProjectRecord&) {
                     AppStoreTestAccess::setStartupRestorePhase(r.store, StartupRestorePhase::restoring);
                 }},
        BusyCase{"noFolderAccess", [](testing::StoreRig& r,
                                      const ProjectRecord&) { AppStoreTestAccess::setActiveContext(r.store.core(), nullptr); }}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

TEST_F(ImageWork, aPendingStartupRestoreHoldsPrefetchBack) {
    // Shows that the fixture could resume as it stands, so each refusal below is due to the
    // restore phase alone.
    EXPECT_TRUE(rig.store.images().canResumeImagePrefetch());
    for (const auto phase : {StartupRestorePhase::scheduled, StartupRestorePhase::restoring}) {
        AppStoreTestAccess::setStartupRestorePhase(rig.store, phase);
        EXPECT_TRUE(rig.store.opening().startupRestorePending());
        EXPECT_FALSE(rig.store.images().canResumeImagePrefetch());
    }
}

TEST(ImageWorkStartup, pressureWithoutAProjectEmptiesThePreviewsButKeepsTheShownResources) {
    testing::StoreRig rig;
    // Called without an open project or a page, so the path must cope with having nothing on
    // screen. The budget is still set aside for a later recovery to restore.
    rig.store.images().releasePrefetchForPressure(Level::warning);
    EXPECT_TRUE(rig.hooks.called("retainOnlyImages"));
    EXPECT_EQ(rig.imageCache->cachedPreviewCount(), 0u);
    EXPECT_EQ(rig.store.images().state().imageMemorySuspendedBudget, 240'000'000);
}

// --- Cancelling, metadata and teardown --------------------------------------------------

TEST_F(ImageWork, cancellingImageWorkEmptiesTheCacheAndResetsPagingButKeepsAPause) {
    show(2);
    // A backward step makes the direction -1, so that the reset to 1 can be seen.
    show(1);
    settleDecodes();
    ASSERT_GT(rig.imageCache->cachedPreviewCount(), 0u);
    rig.store.images().handleImageMemoryPressure(Level::warning);
    // An operation that does nothing, registered by hand so that the store's own list has an entry
    // to drop, apart from those the scheduler keeps.
    auto extra = rig.imageCache->decodeQueue().add([](const platform::Operation&) {});
    rig.store.images().addPrefetchOperation(extra);
    rig.hooks.calls.clear();

    rig.store.images().cancelImagePreparation();
    EXPECT_FALSE(work().imagePrefetchPreviousPage);
    EXPECT_EQ(work().imagePrefetchDirection, 1);
    EXPECT_TRUE(work().prefetchOperations.empty());
    EXPECT_TRUE(rig.store.images().imagePrefetch().operations().empty());
    EXPECT_EQ(rig.imageCache->cachedPreviewCount(), 0u);
    EXPECT_EQ(rig.hooks.calls, (std::vector<std::string>{"clearSharedImages"}));
    // Cancelling is not recovery: the budget stays 0 and the saved one stays put, so a pause still
    // ends through a normal report and its wait.
    EXPECT_EQ(work().prefetchMemoryBudget, 0);
    EXPECT_EQ(work().imageMemorySuspendedBudget, 240'000'000);
}

TEST_F(ImageWork, metadataOfAShownPhotoTellsTheViewsOnceAndOfAnyOtherNothing) {
    show(2);
    // Delivers what show() left pending before the test subscribes, so that it is not taken for a
    // metadata notice.
    rig.loop.runUntilIdle();
    std::vector<StoreChanges> told;
    rig.store.core().subscribe([&](StoreChanges changes) { told.push_back(changes); });
    rig.store.images().refreshPreparedImageMetadata(url(pages()[5].assetIDs[0]));
    rig.loop.runUntilIdle();
    EXPECT_TRUE(told.empty());
    rig.store.images().refreshPreparedImageMetadata(url(pages()[2].assetIDs[1]));
    rig.loop.runUntilIdle();
    // Comparing the whole list checks both that there is a single notice and that it carries no
    // other change bit.
    EXPECT_EQ(told, std::vector<StoreChanges>{bit(StoreChange::imageMetadata)});
}

TEST(ImageWorkTeardown, destroyingTheStoreStopsThePressureSourceAndAPendingResume) {
    testing::StoreRig rig;
    // Shared with the test so that the source outlives the store and can be asked afterwards
    // whether it was stopped.
    auto source = std::make_shared<imaging::ManualMemoryPressureSource>();
    AppStore::Environment environment = rig.environment();
    environment.memoryPressure = source;
    auto store = std::make_unique<AppStore>(std::move(environment));
    EXPECT_TRUE(source->started());
    store->images().handleImageMemoryPressure(Level::warning);
    store->images().handleImageMemoryPressure(Level::normal);
    // Holds on to the pending resume, since the state it is read from goes away with the store.
    // Left uncancelled, it could run against a destroyed store.
    const platform::WorkItemHandle resume = store->images().state().imageMemoryRecoveryWork;
    ASSERT_TRUE(resume);
    store.reset();
    EXPECT_TRUE(resume->isCancelled());
    EXPECT_FALSE(source->started());
}

}  // namespace
}  // namespace selvarin
