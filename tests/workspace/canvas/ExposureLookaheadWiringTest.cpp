// The store's exposure look-ahead and memory-pressure trimming reaching the
// real shared image resources.
#include "store/StoreTestRig.h"
#include "support/PhotoFixtures.h"
#include "support/SteppedWorkQueue.h"
#include "workspace/canvas/SharedImageResourceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace selvarin {
namespace {

using platform::Uuid;

// Connects a real image resource store to the app store through its hooks, with decoding on queues
// stepped by hand. Work that was planned stays queued until a test runs it, so tests can look at
// preparation before, during and after it happens.
class ExposureLookaheadWiring : public ::testing::Test {
protected:
    ExposureLookaheadWiring() {
        AppStore::Environment environment = rig.environment();
        // The hooks must be in the environment before it is moved into the store's constructor.
        environment.hooks.images = &hooks;
        store = std::make_unique<AppStore>(std::move(environment));
    }
    void SetUp() override {
        project = rig.makeProject("shoot", 12);
        for (const auto& asset : project.assets) {
            const auto file = std::filesystem::path(project.projectRootPath) / asset.currentRelativePath;
            // The relative path may contain subfolders, which have to exist before the photo is
            // written.
            std::filesystem::create_directories(file.parent_path());
            fixtures::writeJpegFixture(file, fixtures::PhotoFixtureOptions{});
        }
        AppStoreTestAccess::setStartupRestorePhase(*store, StartupRestorePhase::none);
        store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                    ProjectV12Record::bootstrap(project),
                          std::nullopt, std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
        AppStoreTestAccess::setActiveContext(store->core(), rig.contextAt(project.projectRootPath));
        FocusWorkflowRecord flow = store->core().workflow();
        // The tests reach page index 2, so the project under this policy has to yield at least
        // three comparison pages.
        flow.comparisonPolicy = 2;
        store->core().setLocalWorkflow(flow);
        LocalDisplayPreferences display = LocalDisplayPreferences::from(store->core().displaySettings());
        display.displayExposure = 1.0;  // applied to every group
        store->core().setLocalDisplayPreferences(display);
    }
    // Group and assets are set before the change is announced, so the presentation is rebuilt from
    // a matching pair. An index past the last page throws from at().
    void show(std::size_t index) {
        const WorkflowQueue::Page page = store->paging().comparisonPages().at(index);
        store->core().setSelectedGroupID(page.groupID);
        store->core().setSelectedAssetIDs(page.assetIDs);
        store->core().presentationChanged(false);
    }
    std::set<std::string> visible() const {
        std::set<std::string> out;
        for (const auto& slot : store->core().presentation().presentation.slots) out.insert(slot.fingerprint);
        return out;
    }
    // The resource keys are fingerprints, so this set compares directly with visible(). Both are
    // ordered sets, which std::includes relies on.
    std::set<std::string> held() const {
        std::set<std::string> out;
        for (const auto& [key, resource] : resources.entries()) out.insert(key);
        return out;
    }
    // The asset must be in the project's catalog, because the lookup result is dereferenced
    // unchecked.
    std::string fingerprint(const Uuid& id) {
        return store->core().sourceFingerprint(*store->core().reviewCatalog()->asset(id, project.assets));
    }
    // Repeats because a finished job or a main-loop delivery can queue further work; it ends after
    // a round in which nothing ran. The full-decode and full-exposure queues are left alone.
    void settle() {
        for (bool more = true; more;) {
            // The sum runs all three queues in every round; a logical or would skip the later ones
            // once the first had work.
            more = queues.previewDecodes.runAll() + queues.exposurePreview.runAll() + queues.rotation.runAll() > 0;
            if (rig.loop.runUntilIdle() > 0) more = true;
        }
    }

    testing::StoreRig rig;
    testing::SteppedImageQueues queues;
    LoupeRegionPurge purge;
    SharedImageResourceStore resources{SharedImageResourceServices{rig.imageCache, rig.persistence.access, &rig.loop,
                                                                   &queues.previewDecodes, &queues.fullDecodes,
                                                                   &queues.exposure, &queues.exposurePreview,
                                                                   &queues.rotation},
                                       purge};
    SharedImageResourceHooks hooks{resources, purge};
    // Declared after the hooks it points to, so it is destroyed before them.
    std::unique_ptr<AppStore> store;
    ProjectRecord project;
};

TEST_F(ExposureLookaheadWiring, TheNextPageIsPreparedAdjustedBeforeItIsShown) {
    // Moving forward to the second page is what makes the third one the page to prepare.
    show(0);
    show(1);
    const WorkflowQueue::Page next = store->paging().comparisonPages().at(2);
    // The page shown now was prepared by the previous turn and is kept as visible.
    ASSERT_EQ(resources.entries().size(), visible().size() + next.assetIDs.size());
    for (const Uuid& id : next.assetIDs) {
        const auto it = resources.entries().find(fingerprint(id));
        ASSERT_NE(it, resources.entries().end());
        // Prepared but not yet shown: the resource is still speculative, though it already carries
        // the display exposure of 1.0 set up for the project.
        EXPECT_TRUE(it->second->speculative());
        EXPECT_EQ(it->second->exposure(), 1.0);
    }
    ASSERT_TRUE(resources.lookaheadPlan());
    EXPECT_EQ(resources.lookaheadPlan()->budget, 134'217'728);
    // The adjusted images appear once the queued preview and exposure jobs have run.
    settle();
    for (const Uuid& id : next.assetIDs)
        EXPECT_TRUE(resources.entries().at(fingerprint(id))->adjustedPreviewImage(0)) << "adjusted before it is shown";

    // The canvas of the next page finds the prepared resource and promotes it.
    show(2);
    const std::string first = fingerprint(next.assetIDs.front());
    const auto resource = resources.lookup(store->core().open().activeContext->root() /
                                               store->core().reviewCatalog()->asset(next.assetIDs.front(),
                                                                                    project.assets)
                                                   ->currentRelativePath,
                                           first, false);
    // No queue is run after the page is shown, so an adjusted preview here must come from the
    // earlier preparation.
    EXPECT_TRUE(resource->adjustedPreview()) << "the work already done is kept";
}

TEST_F(ExposureLookaheadWiring, ThePreparationOfAPageLeftBehindIsCancelledBeforeItRuns) {
    show(0);
    show(1);
    // Shared ownership keeps these resources readable after the store has dropped them.
    std::vector<std::shared_ptr<SharedImageResource>> planned;
    for (const Uuid& id : store->paging().comparisonPages().at(2).assetIDs)
        planned.push_back(resources.entries().at(fingerprint(id)));
    // With nothing planned, the cancellation loop below would pass without checking a thing.
    ASSERT_FALSE(planned.empty());
    show(0);  // backwards: the page before the first does not exist
    const auto kept = held(), shown = visible();
    EXPECT_TRUE(std::includes(shown.begin(), shown.end(), kept.begin(), kept.end()))
        << "only the shown photos' resources may stay";
    // (The store's own prefetch may have put a preview in memory first; such
    // a resource took it at once and queued nothing.)
    for (const auto& resource : planned)
        if (resource->previewOperation()) EXPECT_TRUE(resource->previewOperation()->isCancelled());
    EXPECT_EQ(queues.previewDecodes.runAll(), 0u) << "none of their decodes runs";
    EXPECT_EQ(queues.exposurePreview.runAll(), 0u) << "nor their exposure";
}

TEST_F(ExposureLookaheadWiring, MemoryPressureKeepsOnlyTheShownPhotosAndPurgesTheRegions) {
    show(0);
    show(1);
    // Something beyond the shown photos must be held first, or the trimming would prove nothing.
    ASSERT_GT(held().size(), visible().size());
    // Setting up the pages may already have posted purges, so the count is compared with this
    // starting value.
    const auto purged = purge.postedCount();
    store->images().handleImageMemoryPressure(ImageMemoryPressureLevel::warning);
    EXPECT_EQ(held(), visible());
    // The plan goes together with the speculative resources it had asked for.
    EXPECT_FALSE(resources.lookaheadPlan());
    EXPECT_EQ(purge.postedCount(), purged + 1);
}

TEST_F(ExposureLookaheadWiring, CancellingImageWorkDropsEveryResource) {
    show(0);
    show(1);
    const auto purged = purge.postedCount();
    store->images().cancelImagePreparation();
    // Unlike the memory-pressure trim, this drops the resources of the shown photos as well.
    EXPECT_TRUE(resources.entries().empty());
    EXPECT_EQ(purge.postedCount(), purged + 1);
}

}  // namespace
}  // namespace selvarin
