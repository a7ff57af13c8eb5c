/*
 * Checks the settings entry that asks for an organisation plan, both for an ordinary project and
 * for the read-only sample. The model reads its state from the store core and passes the request
 * to an output object, here one that counts requests.
 */
#include "workspace/settings/SettingsOrganizationModel.h"

#include "store/StoreTestRig.h"
#include "support/IdleKeepCopyControls.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

// Overrides just the one call under test; everything else is inherited from the idle controls.
class CountingOutput final : public testing::IdleKeepCopyControls {
public:
    int preparations = 0;
    void prepareOrganization() override { ++preparations; }
};

TEST(SettingsOrganizationEntry, AsksForTheOrganisationPlanOfAnOpenProject) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("整理"));
    CountingOutput output;
    SettingsOrganizationModel model(rig.store.core(), output);
    const SettingsOrganizationContent content = model.content();
    EXPECT_TRUE(content.enabled);
    EXPECT_EQ(content.sampleNote, std::nullopt);
    model.prepare();
    EXPECT_EQ(output.preparations, 1);
}

TEST(SettingsOrganizationEntry, IsDisabledWithItsNoteForTheReadOnlySample) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("resources/SampleData", 0));
    // Opening the project is followed by making the context at the resources folder the active
    // one. The assertion below confirms that the store now takes it for the bundled sample,
    // without which the disabled state would prove nothing.
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(rig.resources / "SampleData"));
    ASSERT_TRUE(rig.store.core().isBundledSample());
    CountingOutput output;
    SettingsOrganizationModel model(rig.store.core(), output);
    const SettingsOrganizationContent content = model.content();
    EXPECT_FALSE(content.enabled);
    EXPECT_EQ(content.sampleNote, "サンプルは読み取り専用です。");
    model.prepare();
    EXPECT_EQ(output.preparations, 0) << "a disabled entry asks for nothing";
}

}  // namespace
}  // namespace selvarin
