// The window's session buttons over the central store's own operations. Main thread only; the slices must outlive them.
#pragma once

#include "workspace/shell/ShellSeams.h"

namespace selvarin {

class InspectionReview;
class ReviewNavigation;

// The two sessions, the single-shot check's batch list, draft history,
// pending shots and summary: the store's review screen and inspection slice.
class StoreSessionChoice final : public ShellInspectionSeam {
public:
    StoreSessionChoice(ReviewNavigation& navigation, InspectionReview& inspection)
        : navigation_(navigation), inspection_(inspection) {}
    void startDuplicateSession() override;
    void startSingleShotSession() override;
    void nextPendingInspectionSidebarBatch() override;
    bool hasDraftUndo() const override;
    bool hasDraftRedo() const override;
    bool hasInspection() const override { return true; }
    std::vector<platform::Uuid> inspectionPendingShots() const override;
    std::optional<std::string> inspectionSummary() const override;
    bool startInspection(bool includePreviouslyConfirmed, const std::optional<platform::Uuid>& selecting) override;

private:
    ReviewNavigation& navigation_;
    InspectionReview& inspection_;
};

}  // namespace selvarin
