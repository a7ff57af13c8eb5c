// The strip over the review area in the focus view, without drawing: after a
// flexible space, the review overview button and the review flow guide
// button of the simple interface. The overview button is the simple header's:
// it leads to the overview board and, while the board is not there, stays
// disabled with a tooltip that says so. The guide button opens and closes
// the review flow guide, whose flag is the store's. No state of its own.
// Main thread only.
#pragma once

#include "workspace/simple/ReviewFilterChipsModel.h"
#include "workspace/simple/ReviewFlowGuideModel.h"

#include <optional>
#include <string>

namespace selvarin {

class SimpleWorkspaceContext;

struct FocusStripOverviewButton {
    std::string title;  // "採否一覧", with the key hint after two spaces while the key guide is on
    std::string symbol;
    bool enabled = false;
    std::string help;  // what it does, or that the board is not in this version
    friend bool operator==(const FocusStripOverviewButton&, const FocusStripOverviewButton&) = default;
};

struct FocusStripContent {
    FocusStripOverviewButton overview;
    ReviewFlowGuideButtonContent guide;
    friend bool operator==(const FocusStripContent&, const FocusStripContent&) = default;
};

class FocusWorkspaceStripModel {
public:
    // The strip's layout: padded on every side, in the caption font.
    static constexpr double kPadding = 8;
    static constexpr const char* kIdentifier = "focusWorkspace.strip";
    static constexpr const char* kOverviewIdentifier = "focusWorkspace.reviewOverview";
    static constexpr const char* kGuideIdentifier = "focusWorkspace.reviewGuide";

    // `guide` (the slices the flow guide reads and writes) and `context` must
    // outlive the model; the board is the context's.
    FocusWorkspaceStripModel(const ReviewFlowGuideSlices& guide, SimpleWorkspaceContext& context);

    FocusStripContent content() const;
    // The guide's own content, for its pop-over.
    ReviewFlowGuideModel& guide() noexcept { return guide_; }

    // Opens the overview of every photo; nothing while the board is not
    // there or may not be shown now.
    void pressOverview();
    // Opens the review flow guide while it may open, or closes it.
    void pressGuide();

private:
    ReviewOverviewButtonModel overview_;
    ReviewFlowGuideModel guide_;
};

}  // namespace selvarin
