// A store with a small project open and shown, its live loupe state, the
// display controls over it and the docked loupe's operations; and the same
// over a shoot of single shots whose check runs on the store's own slice.
#pragma once

#include "store/StoreTestRig.h"
#include "store/inspection/InspectionRig.h"
#include "support/PhotoFixtures.h"
#include "workspace/loupe/DockLoupe.h"
#include "store/display/LiveLoupeState.h"
#include "workspace/loupe/LoupeSeams.h"

#include <gtest/gtest.h>

namespace selvarin::testing {

class LoupeStoreFixture : public ::testing::Test {
public:
    LoupeStoreFixture();
    ~LoupeStoreFixture() override;
    void SetUp() override;

    const std::vector<PresentationSlot>& slots() const { return rig.store.core().presentation().presentation.slots; }
    DockLoupeContext context(std::size_t slot = 0) const { return DockLoupeContext::make(rig.store.core(),
                                                                                         slots().at(slot)); }
    double storedMagnification() const { return rig.store.core().displaySettings().magnification; }
    // Edits a display preference as this computer's, outside the settings path.
    void editDisplay(const std::function<void(LocalDisplayPreferences&)>& edit);
    // Edits the open project in place, outside the commit path.
    void editProject(const std::function<void(ProjectRecord&)>& edit);

    StoreRig rig;
    ProjectRecord project;
    LiveLoupeState& live = rig.store.loupe().liveLoupe();
    StoreLoupeDisplayControls controls{rig.store.display(), rig.store.loupe(), live};
    DockLoupeOperations ops{rig.store.core(), rig.store.opening(), rig.store.navigation(), live, controls,
                            rig.store.inspection()};
    int notifications = 0;
};

// Single-shot review: the check runs on the store's inspection slice, and
// the docked loupe follows the shot that slice points its loupe at.
class InspectionLoupeFixture : public ::testing::Test {
public:
    InspectionLoupeFixture();
    ~InspectionLoupeFixture() override;

    const std::vector<PresentationSlot>& slots() const { return r.rig.store.core().presentation().presentation.slots; }
    // Opens a check over every single shot on `selecting`'s page (the first
    // page without one); its shots are the presented slots.
    void startCheck(const std::optional<platform::Uuid>& selecting = std::nullopt);
    // Points the check's loupe at the presented slot's shot.
    void followSlot(std::size_t slot);

    InspectionRig r;
    LiveLoupeState& live = r.store().loupe().liveLoupe();
    StoreLoupeDisplayControls controls{r.store().display(), r.store().loupe(), live};
    DockLoupeOperations ops{r.core(), r.store().opening(), r.store().navigation(), live, controls, r.inspection()};
};

}  // namespace selvarin::testing
