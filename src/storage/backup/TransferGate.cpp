/*
 * Turns the application's pending-state flags into the one blocker to report, by walking a fixed
 * table and stopping at the first flag that is set.
 */
#include "storage/backup/TransferGate.h"

#include <utility>

namespace selvarin {

std::optional<TransferBlocker> firstTransferBlocker(const TransferConditions& c) {
    // The row order decides the answer and has to match the enum: with isOpeningProject and
    // hasOutputPlan both set, openingProject is returned. A condition without a row here would not
    // block anything.
    const std::pair<bool, TransferBlocker> checks[] = {
        {c.hasUnconfirmedSave, TransferBlocker::unconfirmedSave},
        {c.startupRestorePending, TransferBlocker::startupRestore},
        {c.isOpeningProject, TransferBlocker::openingProject},
        {c.isFileOperationRunning, TransferBlocker::fileOperation},
        {c.faceReviewBusy, TransferBlocker::faceReview},
        {c.hasFaceCullProposal, TransferBlocker::faceCullProposal},
        {c.isPreparingOutput, TransferBlocker::outputPreparation},
        {c.hasOutputPlan, TransferBlocker::outputPlan},
        {c.showingFinishCheck, TransferBlocker::finishCheck},
        {c.hasLiveExposureChange, TransferBlocker::liveExposure},
        {c.hasDraftUndo, TransferBlocker::draftUndo},
        {c.hasExplicitDecisions, TransferBlocker::explicitDecisions},
        {c.singletonReview, TransferBlocker::singletonReview},
        {c.hasStorageMigrationOffer, TransferBlocker::storageMigrationOffer},
        {c.hasCatalogRecoveryOffer, TransferBlocker::catalogRecoveryOffer},
    };
    for (const auto& [holds, blocker] : checks) {
        if (holds) return blocker;
    }
    return std::nullopt;
}

}  // namespace selvarin
