// A store with a small project open and shown, its live loupe state, the
// display controls over it and the docked loupe's operations.
#pragma once

#include "store/StoreTestRig.h"
#include "support/PhotoFixtures.h"
#include "workspace/loupe/DockLoupe.h"
#include "store/LiveLoupeState.h"
#include "workspace/loupe/LoupeSeams.h"

#include <gtest/gtest.h>

namespace selvarin::testing {

// The inspection seam, answering as the test sets it.
struct SettableSeams final : LoupeInspectionSeam {
    std::optional<platform::Uuid> loupeShot;
    SettableSeams();
    ~SettableSeams() override;
    std::optional<platform::Uuid> inspectionLoupeShotID() const override { return loupeShot; }
};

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
    SettableSeams seams;
    DockLoupeOperations ops{rig.store.core(), rig.store.opening(), rig.store.navigation(), live, controls, seams};
    int notifications = 0;
};

}  // namespace selvarin::testing
