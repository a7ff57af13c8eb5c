// The gate of the record transfers: any one pending thing closes it, and the
// first in the fixed order is the one named.
#include "storage/backup/TransferGate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

struct Condition {
    const char* name;
    friend void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }
    bool TransferConditions::*flag;
    TransferBlocker blocker;
};

const std::vector<Condition> kConditions = {
    {"unconfirmedSave", &TransferConditions::hasUnconfirmedSave, TransferBlocker::unconfirmedSave},
    {"startupRestore", &TransferConditions::startupRestorePending, TransferBlocker::startupRestore},
    {"openingProject", &TransferConditions::isOpeningProject, TransferBlocker::openingProject},
    {"fileOperation", &TransferConditions::isFileOperationRunning, TransferBlocker::fileOperation},
    {"faceReview", &TransferConditions::faceReviewBusy, TransferBlocker::faceReview},
    {"faceCullProposal", &TransferConditions::hasFaceCullProposal, TransferBlocker::faceCullProposal},
    {"outputPreparation", &TransferConditions::isPreparingOutput, TransferBlocker::outputPreparation},
    {"outputPlan", &TransferConditions::hasOutputPlan, TransferBlocker::outputPlan},
    {"finishCheck", &TransferConditions::showingFinishCheck, TransferBlocker::finishCheck},
    {"liveExposure", &TransferConditions::hasLiveExposureChange, TransferBlocker::liveExposure},
    {"draftUndo", &TransferConditions::hasDraftUndo, TransferBlocker::draftUndo},
    {"explicitDecisions", &TransferConditions::hasExplicitDecisions, TransferBlocker::explicitDecisions},
    {"singletonReview", &TransferConditions::singletonReview, TransferBlocker::singletonReview},
    {"storageMigrationOffer", &TransferConditions::hasStorageMigrationOffer, TransferBlocker::storageMigrationOffer},
    {"catalogRecoveryOffer", &TransferConditions::hasCatalogRecoveryOffer, TransferBlocker::catalogRecoveryOffer},
};

TEST(TransferGate, IsOpenWhenNothingIsPending) {
    EXPECT_TRUE(canTransferSavedRecords(TransferConditions{}));
    EXPECT_EQ(firstTransferBlocker(TransferConditions{}), std::nullopt);
}

class TransferGateCondition : public ::testing::TestWithParam<Condition> {};

TEST_P(TransferGateCondition, AloneClosesTheGateAndIsNamed) {
    TransferConditions conditions;
    conditions.*GetParam().flag = true;
    EXPECT_FALSE(canTransferSavedRecords(conditions));
    EXPECT_EQ(firstTransferBlocker(conditions), GetParam().blocker);
}

INSTANTIATE_TEST_SUITE_P(Each, TransferGateCondition, ::testing::ValuesIn(kConditions),
                         [](const ::testing::TestParamInfo<Condition>& info) { return std::string(info.param.name); });

TEST(TransferGate, NamesTheEarlierOfAnyTwoPendingThings) {
    for (std::size_t first = 0; first < kConditions.size(); ++first) {
        for (std::size_t second = first + 1; second < kConditions.size(); ++second) {
            SCOPED_TRACE(std::string(kConditions[first].name) + " and " + kConditions[second].name);
            TransferConditions conditions;
            conditions.*kConditions[first].flag = true;
            conditions.*kConditions[second].flag = true;
            EXPECT_EQ(firstTransferBlocker(conditions), kConditions[first].blocker);
        }
    }
}

}  // namespace
}  // namespace selvarin
