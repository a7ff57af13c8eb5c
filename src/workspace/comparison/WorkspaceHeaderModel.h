// The review screen's header and decision row as plain values: which items
// stand (the comparison's or the inspection page's), their texts, values and
// enablement, gathered from the workspace controls model and the store on
// every call. The widget lays the shown items out and calls the operations
// the controls model names. Main thread only.
#pragma once

#include "workspace/comparison/WorkspaceControls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class InspectionReview;
class StoreCore;
class ComparisonPaging;
class WorkspaceCommands;
struct WorkspaceSeams;

struct WorkspaceHeaderContent {
    std::optional<std::string> modeLine;
    std::optional<std::string> keyLine;

    // The inspection page's decision items and page buttons; none outside the inspection mode.
    std::optional<SingleShotDecisions> inspectionDecisions;
    std::optional<SingleShotPages> inspectionPages;
    bool inspectionPreviousEnabled = false;  // a page before the current one
    bool inspectionNextEnabled = false;      // a page on display not yet confirmed, in an open session

    bool explicitToggle = false;
    bool explicitOn = false;
    bool rejectUnchosen = false;
    bool rejectUnchosenOn = false;
    bool dockShare = false;
    double dockShareValue = 0.5;
    std::string dockShareLabel;
    bool restart = false;
    std::vector<std::string> abButtons;  // one per selected photo
    bool comparisonCount = false;
    std::int64_t comparisonMaximum = 1;
    std::int64_t comparisonCountValue = 1;
    std::string comparisonCountLabel;
    std::string comparisonCountHelp;
    bool pageStrip = false;
    std::string loupeRefreshTitle;
    std::string infoTitle;  // "情報：" + the overlay's mode
    std::optional<FinishButton> finish;
    std::string focusTitle;  // the focus key while key hints are on
    std::string focusHelp;

    friend bool operator==(const WorkspaceHeaderContent&, const WorkspaceHeaderContent&) = default;
};

class WorkspaceHeaderModel {
public:
    // Every reference must outlive the model.
    WorkspaceHeaderModel(const StoreCore& core, const ComparisonPaging& paging, const WorkspaceCommands& commands, const DisplaySettings& display,
                         const InspectionReview& inspection, WorkspaceControls& controls, WorkspaceSeams& seams)
        : core_(core), paging_(paging), commands_(commands), display_(display), inspection_(inspection), controls_(controls),
          seams_(seams) {}

    WorkspaceHeaderContent content();

private:
    const StoreCore& core_;
    const ComparisonPaging& paging_;
    const WorkspaceCommands& commands_;
    const DisplaySettings& display_;
    const InspectionReview& inspection_;
    WorkspaceControls& controls_;
    WorkspaceSeams& seams_;
};

}  // namespace selvarin
