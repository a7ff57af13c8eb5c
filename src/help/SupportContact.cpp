/*
 * Finds the contact address in the release information and opens it through the host, with a
 * message when that fails.
 */
#include "help/SupportContact.h"

#include "help/ReleaseInformation.h"
#include "platform/JsonTree.h"

namespace selvarin {

std::optional<std::string> SupportContact::address(const platform::Json& information) {
    if (!information.is_object()) return std::nullopt;
    const auto found = information.find("SelvarinSupportURL");
    if (found == information.end() || !found->is_string()) return std::nullopt;
    // Being a string is not enough: ReleaseInformation::https still decides whether an address
    // comes out.
    return ReleaseInformation::https(found->get<std::string>());
}

bool SupportContactItem::canOpen(const HelpCentreHost& host) {
    return !host.isFileOperationRunning() && !host.isOpeningProject() && host.supportContactAddress().has_value();
}

void SupportContactItem::open(HelpCentreHost& host) {
    if (!canOpen(host)) return;
    if (!host.openWebPage(*host.supportContactAddress())) host.setErrorMessage(kOpenFailed);
}

}  // namespace selvarin
