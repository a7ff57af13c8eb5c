// The simple interface's way into the inspection mode: its page, decision
// targets, Enter's rejects, the two key options, the page decisions, paging,
// the page size, the draft history, the pending shots and the start, all the
// store's inspection slice. Main thread only; the slice must outlive it.
#pragma once

#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin {

class InspectionReview;

class StoreSimpleInspection final : public SimpleInspectionSeam {
public:
    explicit StoreSimpleInspection(InspectionReview& inspection) : inspection_(inspection) {}

    std::optional<SimpleInspectionPage> inspectionBatch() const override;
    std::set<platform::Uuid> inspectionDecisionTargets() const override;
    std::set<platform::Uuid> inspectionEnterRejectIDs() const override;
    std::string inspectionNextButtonTitle() const override;
    bool inspectionRejectRemainderOnEnter() const override;
    void setInspectionRejectRemainderOnEnter(bool on) override;
    bool inspectionNumberMeansKeep() const override;
    void setInspectionNumberMeansKeep(bool on) override;
    void applyInspectionDecisions(const std::set<platform::Uuid>& keep, const std::set<platform::Uuid>& reject,
                                  const std::string& label) override;
    void rejectVisibleInspectionPage() override;
    void keepOnlyInspectionSelection() override;
    void moveInspectionPage(std::int64_t step) override;
    // Only an inspection under way takes the size (and pages again at it).
    bool resizeInspectionBatch(std::int64_t size) override;
    bool hasDraftUndo() const override;
    std::vector<platform::Uuid> inspectionPendingShots() const override;
    bool startInspection(bool includePreviouslyConfirmed, const std::optional<platform::Uuid>& selecting) override;

private:
    InspectionReview& inspection_;
};

}  // namespace selvarin
