#include "help/SupportContact.h"

namespace selvarin {

bool SupportContactItem::canOpen(const HelpCentreHost& host) {
    return !host.isFileOperationRunning() && !host.isOpeningProject();
}

void SupportContactItem::open(HelpCentreHost& host) {
    if (!canOpen(host)) return;
    if (!host.openWebPage(SupportContact::kURL)) host.setErrorMessage(kOpenFailed);
}

}  // namespace selvarin
