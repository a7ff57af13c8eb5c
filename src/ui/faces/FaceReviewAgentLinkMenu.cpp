#include "ui/faces/FaceReviewAgentLinkMenu.h"

#include "agent/store/AgentLink.h"

namespace selvarin::ui {

bool FaceReviewAgentLinkMenu::agentEnabled() const { return link_.linkSwitch().agentEnabled(); }
std::string FaceReviewAgentLinkMenu::agentStatus() const { return link_.state().agentStatus; }
std::string FaceReviewAgentLinkMenu::agentFolderPath() const { return link_.linkSwitch().agentFolderPath(); }
bool FaceReviewAgentLinkMenu::agentAutoConnect() const { return link_.agentAutoConnect(); }
void FaceReviewAgentLinkMenu::setAgentAutoConnect(bool on) { link_.setAgentAutoConnect(on); }
void FaceReviewAgentLinkMenu::chooseAgentFolder() { link_.chooseAgentFolder(); }
void FaceReviewAgentLinkMenu::startAgentConnection() { link_.startAgentConnection(false); }
void FaceReviewAgentLinkMenu::stopAgentConnection() { link_.stopAgentConnection(); }
void FaceReviewAgentLinkMenu::addAgentPhotoLibrary() { link_.chooseAgentPhotoLibrary(); }
void FaceReviewAgentLinkMenu::exportCullingPackage() { link_.exportCullingAgentPlugin(); }

std::optional<FaceReviewGroupingRepair> FaceReviewAgentLinkMenu::groupingRepair() const {
    const auto& plan = link_.state().groupingRepairPlan;
    if (!plan) return std::nullopt;
    FaceReviewGroupingRepair summary;
    summary.projectID = plan->projectID;
    summary.revision = plan->revision;
    summary.finished = plan->finishedOperationID.has_value();
    for (const auto& record : plan->overview) summary.overviewPhotos += record.count;
    summary.shots = static_cast<std::int64_t>(plan->shots.size());
    summary.decisions = static_cast<std::int64_t>(plan->decisions.size());
    summary.detailPairs = static_cast<std::int64_t>(plan->pairs.size());
    for (const auto& decision : plan->decisions)
        if (decision.relation == "uncertain") ++summary.uncertain;
    return summary;
}

}  // namespace selvarin::ui
