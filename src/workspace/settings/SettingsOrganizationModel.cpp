/*
 * Offers the organisation plan unless the bundled sample is open; prepare() asks content() again
 * instead of relying on the state last drawn.
 */
#include "workspace/settings/SettingsOrganizationModel.h"

#include "store/core/StoreCore.h"
#include "store/links/KeepCopyControls.h"

namespace selvarin {

SettingsOrganizationContent SettingsOrganizationModel::content() const {
    SettingsOrganizationContent content;
    const bool sample = core_.isBundledSample();
    content.enabled = !sample;
    if (sample) content.sampleNote = kSampleNote;
    return content;
}

void SettingsOrganizationModel::prepare() {
    if (!content().enabled) return;
    output_.prepareOrganization();
}

}  // namespace selvarin
