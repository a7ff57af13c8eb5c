// The window's session buttons over the central store's own operations. Main thread only; the slices must outlive them.
#pragma once

#include "workspace/shell/ShellSeams.h"

namespace selvarin {

class InspectionReview;

// The single-shot check's pending shots and summary: the store's inspection slice.
class StoreSessionChoice final : public ShellInspectionSeam {
public:
    explicit StoreSessionChoice(InspectionReview& inspection) : inspection_(inspection) {}
    bool hasInspection() const override { return true; }
    std::vector<platform::Uuid> inspectionPendingShots() const override;
    std::optional<std::string> inspectionSummary() const override;
    bool startInspection(bool includePreviouslyConfirmed, const std::optional<platform::Uuid>& selecting) override;

private:
    InspectionReview& inspection_;
};

}  // namespace selvarin
