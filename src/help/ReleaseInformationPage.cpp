/*
 * Builds the version, channel and button texts from the release information and carries out the
 * button's action. The action asks the same gate that callers can query, so a call made while the
 * host is busy does nothing even if the button was left enabled.
 */
#include "help/ReleaseInformationPage.h"

namespace selvarin {

std::string ReleaseInformationPage::versionLine(const ReleaseInformation& information) {
    return "Selvarin " + information.version + "（build " + information.build + "）";
}

std::string ReleaseInformationPage::channelLine(const ReleaseInformation& information) {
    return "配布区分：" + std::string(SelvarinDistribution::shownName(information.channel));
}

const char* ReleaseInformationPage::updateButtonTitle(const ReleaseInformation& information) {
    // Every channel other than `flathub` gets the website title.
    return information.channel == SelvarinDistribution::Channel::flathub ? kOpenFlathub : kOpenWebsite;
}

bool ReleaseInformationPage::canOpenUpdatePage(const HelpCentreHost& host) {
    return !host.isFileOperationRunning() && !host.isOpeningProject();
}

void ReleaseInformationPage::openUpdatePage(const ReleaseInformation& information, HelpCentreHost& host) {
    if (!canOpenUpdatePage(host) || !information.update) return;
    if (!host.openWebPage(*information.update)) host.setErrorMessage(kOpenFailed);
}

}  // namespace selvarin
