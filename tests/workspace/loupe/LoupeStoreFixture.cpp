/*
 * Brings the store to the state the loupe tests start from, then offers ways to change it from
 * there. One fixture shows a group's photos for comparison; the other starts a check and points
 * its loupe at a presented slot.
 */
#include "workspace/loupe/LoupeStoreFixture.h"

namespace selvarin::testing {

LoupeStoreFixture::LoupeStoreFixture() = default;
LoupeStoreFixture::~LoupeStoreFixture() = default;

void LoupeStoreFixture::SetUp() {
    project = rig.makeProject("shoot", 8);
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    rig.open(project);
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    const GroupRecord& group = rig.store.core().project()->groups.front();
    rig.store.core().setSelectedGroupID(group.id);
    rig.store.core().setSelectedAssetIDs(group.assetIDs);
    // Comes after the selection, since the slots asserted next are those of the selected group.
    rig.store.core().presentationChanged(true);
    ASSERT_GE(slots().size(), 2u);
    // Subscribed last, so that `notifications` starts at zero for the test body.
    live.subscribe([this](const LiveLoupeState&) { ++notifications; });
}

void LoupeStoreFixture::editDisplay(const std::function<void(LocalDisplayPreferences&)>& edit) {
    // Without preferences of its own, the project starts from the display settings in force, so an
    // edit of one field leaves the others at their present values.
    LocalDisplayPreferences p = rig.store.core().open().localDisplayPreferences
                                    ? *rig.store.core().open().localDisplayPreferences
                                    : LocalDisplayPreferences::from(rig.store.core().displaySettings());
    edit(p);
    rig.store.core().setLocalDisplayPreferences(p);
}

void LoupeStoreFixture::editProject(const std::function<void(ProjectRecord&)>& edit) {
    ProjectRecord changed = *rig.store.core().project();
    edit(changed);
    AppStoreTestAccess::setProject(rig.store, changed);
}

InspectionLoupeFixture::InspectionLoupeFixture() = default;
InspectionLoupeFixture::~InspectionLoupeFixture() = default;

void InspectionLoupeFixture::startCheck(const std::optional<platform::Uuid>& selecting) {
    ASSERT_TRUE(r.inspection().startInspection(true, selecting));
    // The start is completed on the loop, so the state and slots are checked only after it has
    // gone idle.
    r.rig.loop.runUntilIdle();
    ASSERT_TRUE(r.inspection().inspecting());
    // Tests built on this use slots up to index 2.
    ASSERT_GE(slots().size(), 3u);
}

void InspectionLoupeFixture::followSlot(std::size_t slot) {
    r.inspection().showInspectionLoupe(slots().at(slot).shotID);
    ASSERT_EQ(r.inspection().state().inspectionLoupeShotID, slots().at(slot).shotID);
}

}  // namespace selvarin::testing
