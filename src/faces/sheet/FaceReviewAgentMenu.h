// What the face review sheet's footer shows and asks of the agent link: the
// link's published switch, folder and status line, the stored switch for
// connecting at launch, the three commands of the link's switch, adding a
// photo library, exporting the agent package, and the AI
// grouping repair's plan summed up for the sheet's header. The window
// implements it over the store's agent link slice; without one the sheet
// shows the link as off with no folder. Main thread only.
#pragma once

#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

// The counts of the grouping repair's plan that the sheet's header line shows.
struct FaceReviewGroupingRepair {
    platform::Uuid projectID;
    std::int64_t revision = 0;
    bool finished = false;           // the plan's `finishedOperationID` is set
    std::int64_t overviewPhotos = 0;  // the sum of `count` over the plan's overview records
    std::int64_t shots = 0;
    std::int64_t decisions = 0;
    std::int64_t detailPairs = 0;
    std::int64_t uncertain = 0;      // decisions whose relation is "uncertain"
    friend bool operator==(const FaceReviewGroupingRepair&, const FaceReviewGroupingRepair&) = default;
};

class FaceReviewAgentMenu {
public:
    virtual ~FaceReviewAgentMenu() = default;

    virtual bool agentEnabled() const = 0;
    virtual std::string agentStatus() const = 0;
    // Empty while no link folder is chosen.
    virtual std::string agentFolderPath() const = 0;
    virtual bool agentAutoConnect() const = 0;
    virtual void setAgentAutoConnect(bool on) = 0;
    // Asks for the link folder (the window's folder dialog) and restarts the link on it.
    virtual void chooseAgentFolder() = 0;
    // The user's start: restore off.
    virtual void startAgentConnection() = 0;
    virtual void stopAgentConnection() = 0;
    // Asks for a photo library folder the agent may open projects in, and adds it.
    virtual void addAgentPhotoLibrary() = 0;
    // Asks for an empty local folder and writes the culling agent package there.
    virtual void exportCullingPackage() = 0;
    // The plan held now, none without one.
    virtual std::optional<FaceReviewGroupingRepair> groupingRepair() const = 0;
};

}  // namespace selvarin
