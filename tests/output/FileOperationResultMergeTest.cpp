/*
 * Checks how the asset list brought back by a file operation is folded into the open project's
 * list, which may have changed while the operation ran. Each test copies the open list, changes
 * the two sides apart, merges, and inspects the open list, which is edited in place. The copy
 * keeps the random asset ids, so both sides still speak of the same assets.
 */
#include "output/FileOperationResultMerge.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

AssetRecord asset(const std::string& path, ReviewState review) {
    AssetRecord a;
    a.id = platform::Uuid::random();
    a.currentRelativePath = path;
    a.review = review;
    return a;
}

// Each call draws a new id, so a record that must appear on both sides is kept in a variable.
OutputRecord record(const std::string& path) {
    return OutputRecord{platform::Uuid::random(), path, "aa", {}, {}, false, {}, {}};
}

TEST(FileOperationResultMerge, IntegratedTakesPathsAndOutputsButKeepsDecisionsTakenMeanwhile) {
    std::vector<AssetRecord> open{asset("a", ReviewState::keep), asset("b", ReviewState::keep)};
    std::vector<AssetRecord> result = open;
    result[0].currentRelativePath = "00/a";
    result[0].outputRecords.push_back(record("k/a"));
    result[1].outputRecords.clear();
    open[0].review = ReviewState::reject;          // decided during the run
    open[1].outputRecords.push_back(record("x"));  // the result's empty list wins
    const AssetRecord stranger = asset("gone", ReviewState::keep);
    result.push_back(stranger);                    // deleted from the open project meanwhile

    FileOperationResultMerge::integrated(result, open);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].review, ReviewState::reject);
    EXPECT_EQ(open[0].currentRelativePath, "00/a");
    EXPECT_EQ(open[0].outputRecords, result[0].outputRecords);
    EXPECT_TRUE(open[1].outputRecords.empty());
}

TEST(FileOperationResultMerge, ExternalAppendsEachNewRecordOnceAndLeavesPaths) {
    std::vector<AssetRecord> open{asset("a", ReviewState::keep)};
    const OutputRecord known = record("k/1");
    const OutputRecord fresh = record("k/2");
    open[0].outputRecords.push_back(known);
    std::vector<AssetRecord> result = open;
    result[0].currentRelativePath = "moved";
    // Covers a record already open and a repeat within the result: {known} becomes {known, fresh}.
    result[0].outputRecords = {fresh, known, fresh};
    FileOperationResultMerge::external(result, open);
    EXPECT_EQ(open[0].outputRecords, (std::vector<OutputRecord>{known, fresh}));
    EXPECT_EQ(open[0].currentRelativePath, "a");
    FileOperationResultMerge::external(result, open);
    EXPECT_EQ(open[0].outputRecords.size(), 2u);
}

}  // namespace
}  // namespace selvarin
