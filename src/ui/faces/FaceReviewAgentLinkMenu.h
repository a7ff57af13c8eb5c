// The face review sheet's agent menu over the store's agent link slice: its
// published switch, folder and status line, the stored switch for
// connecting at launch, the switch's commands (the folder asked through the
// window's folder dialog, which the slice's chooser shows) and the grouping
// repair plan it holds. Main thread only; the slice must outlive it.
#pragma once

#include "faces/sheet/FaceReviewAgentMenu.h"

namespace selvarin {
class AgentLink;
}

namespace selvarin::ui {

class FaceReviewAgentLinkMenu final : public FaceReviewAgentMenu {
public:
    explicit FaceReviewAgentLinkMenu(AgentLink& link) : link_(link) {}

    bool agentEnabled() const override;
    std::string agentStatus() const override;
    std::string agentFolderPath() const override;
    bool agentAutoConnect() const override;
    void setAgentAutoConnect(bool on) override;
    void chooseAgentFolder() override;
    void startAgentConnection() override;
    void stopAgentConnection() override;
    void addAgentPhotoLibrary() override;
    void exportCullingPackage() override;
    std::optional<FaceReviewGroupingRepair> groupingRepair() const override;

private:
    AgentLink& link_;
};

}  // namespace selvarin::ui
