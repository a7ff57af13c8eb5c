// The counts of the recorded verdicts the finish check and the end-of-session
// panel show at each store change: the files behind the verdicts are looked
// at on the file-check queue (never on the main thread), the answer comes
// back as a store change, and the counts are made again only when the
// verdicts, the project, the folder or the answers changed.
#include "store/inspection/InspectionRig.h"

#include "store/decisions/ReviewDecisions.h"
#include "store/groups/GroupEdits.h"
#include "store/navigation/ReviewNavigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::InspectionRig;

// Confirms the first page with its first shot kept (the others rejected at
// Enter), leaves the check and lets the files be looked at once.
void confirmFirstPage(InspectionRig& r) {
    ASSERT_TRUE(r.inspection().startInspection(true, std::nullopt));
    r.inspection().applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    ASSERT_TRUE(r.inspection().endInspection());
    r.rig.loop.runUntilIdle();
    r.inspection().inspectionSummary();
    r.checkFiles();
}

std::filesystem::path representativeFile(InspectionRig& r, const Uuid& shot) {
    return r.root() / r.core().reviewCatalog()->representatives.at(shot).currentRelativePath;
}

struct FileChangeCase {
    const char* name;
    std::function<void(InspectionRig&, const Uuid&)> change;
};

std::ostream& operator<<(std::ostream& out, const FileChangeCase& c) { return out << c.name; }

class VerdictFileChange : public ::testing::TestWithParam<FileChangeCase> {};

// The photo of a confirmed shot changes on disk, then a decision elsewhere
// changes the project: the counts made again at that change use the answer
// last known (the main thread looks at no file); once the queue's look has
// answered, one store change brings the shot back among the unconfirmed
// ones, and the counts equal those made afresh from the files. A status text
// alone has the photos looked at again too, and an answer like the last
// changes nothing.
TEST_P(VerdictFileChange, CountsAsUnconfirmedOnceTheLookOffTheMainThreadAnswered) {
    InspectionRig r;
    confirmFirstPage(r);
    const std::string confirmed = "単独写真 13 ／ 確認して採用 1 ／ 未確認 7 ／ チェックで不採用 5";
    ASSERT_EQ(r.inspection().inspectionSummary(), confirmed);
    const std::int64_t pendingBefore = r.inspection().inspectionPendingShotCount();

    GetParam().change(r, r.singleShots[0]);
    r.decide(r.comparisonShots[0], ReviewState::keep);  // the project changes: the counts are made again
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(r.inspection().inspectionSummary(), confirmed) << "the file was not looked at on the main thread";
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(), pendingBefore);
    ASSERT_EQ(r.fileChecks->pending(), 1u) << "one look queued for both counts";

    StoreChanges seen = 0;
    r.core().subscribe([&seen](StoreChanges changes) { seen |= changes; });
    r.checkFiles();
    EXPECT_NE(seen & bit(StoreChange::inspection), 0u) << "the answer arrives as a store change";
    EXPECT_EQ(r.inspection().inspectionSummary(), "単独写真 13 ／ 確認して採用 0 ／ 未確認 8 ／ チェックで不採用 5");
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(),
              static_cast<std::int64_t>(r.inspection().inspectionPendingShots().size()));
    EXPECT_FALSE(r.inspection().validInspection(r.singleShots[0])->status == InspectionStatus::confirmedRetain);

    // A status text: the counts are kept, the photos looked at again, and the same answer changes nothing.
    r.core().setActivity("もう一度");
    r.rig.loop.runUntilIdle();
    r.inspection().inspectionSummary();
    ASSERT_EQ(r.fileChecks->pending(), 1u);
    seen = 0;
    r.checkFiles();
    EXPECT_EQ(seen & bit(StoreChange::inspection), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    InspectionVerdictCounts, VerdictFileChange,
    ::testing::Values(FileChangeCase{"replaced", [](InspectionRig& r, const Uuid& shot) { r.replaceFile(shot); }},
                      FileChangeCase{"removed",
                                     [](InspectionRig& r, const Uuid& shot) {
                                         std::filesystem::remove(representativeFile(r, shot));
                                     }}),
    [](const ::testing::TestParamInfo<FileChangeCase>& info) { return std::string(info.param.name); });

// An answer to a look asked for before another open describes no file of the
// project shown now: it is dropped, and the next counts ask for a new look.
TEST(InspectionVerdictCounts, AnAnswerFromBeforeAnotherOpenIsDropped) {
    InspectionRig r;
    confirmFirstPage(r);
    const std::string confirmed = r.inspection().inspectionSummary();
    r.replaceFile(r.singleShots[0]);
    r.decide(r.comparisonShots[0], ReviewState::keep);
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(r.inspection().inspectionSummary(), confirmed);
    ASSERT_EQ(r.fileChecks->pending(), 1u);

    r.reopen();
    ASSERT_TRUE(r.fileChecks->runNext());
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(r.inspection().inspectionSummary(), confirmed) << "the old open's answer was not taken";
    ASSERT_EQ(r.fileChecks->pending(), 1u) << "the counts of the new open asked for their own look";
    r.checkFiles();
    EXPECT_EQ(r.inspection().inspectionSummary(), "単独写真 13 ／ 確認して採用 0 ／ 未確認 8 ／ チェックで不採用 5");
}

// Store changes that touch no verdict (a status text, a focus move, a page
// move, a selection) leave the verdicts' generation alone, and the counts
// are not made again; a changed verdict or page list changes the generation and
// gives counts equal to those made afresh.
TEST(InspectionVerdictCounts, AreMadeAgainOnlyWhenWhatTheyCountChanged) {
    InspectionRig r;
    ASSERT_TRUE(r.inspection().startInspection(true, std::nullopt));
    r.inspection().inspectionSummary();
    r.inspection().inspectionPendingShotCount();
    r.checkFiles();
    r.inspection().inspectionSummary();
    r.inspection().inspectionPendingShotCount();
    const std::uint64_t generation = r.core().workflowVerdictsGeneration();
    const std::uint64_t countings = r.inspection().verdictCountings();

    const std::vector<std::pair<const char*, std::function<void()>>> unrelated{
        {"a status text", [&] { r.core().setActivity("表示だけ"); }},
        {"a focus move", [&] { r.inspection().moveInspectionFocus(1); }},
        {"a page move", [&] { r.inspection().moveInspectionPage(1); }},
        {"a selection", [&] { r.inspection().selectOnlyInspectionShot(r.singleShots[7]); }},
    };
    for (const auto& [name, change] : unrelated) {
        change();
        r.rig.loop.runUntilIdle();
        r.inspection().inspectionSummary();
        r.inspection().inspectionPendingShotCount();
        EXPECT_EQ(r.core().workflowVerdictsGeneration(), generation) << name;
        EXPECT_EQ(r.inspection().verdictCountings(), countings) << name;
    }

    r.inspection().moveInspectionPage(-1);
    r.inspection().applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
    r.drawPage();
    r.inspection().commitInspection(false);
    EXPECT_NE(r.core().workflowVerdictsGeneration(), generation) << "the page's verdicts were recorded";
    EXPECT_EQ(r.inspection().inspectionSummary(), "単独写真 13 ／ 確認して採用 1 ／ 未確認 7 ／ チェックで不採用 5");
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(),
              static_cast<std::int64_t>(r.inspection().inspectionPendingShots().size()));

    const std::uint64_t resized = r.core().workflowVerdictsGeneration();
    r.inspection().resizeInspectionBatch(4);
    EXPECT_NE(r.core().workflowVerdictsGeneration(), resized) << "the pages were cut again";
    EXPECT_EQ(r.inspection().inspectionPendingShotCount(),
              static_cast<std::int64_t>(r.inspection().inspectionPendingShots().size()));
}

// The summary is kept by what it counts: the files and groups, the folder,
// the session's pages, the verdicts and the answers about the recorded
// photos; a decision, its undo and its redo are none of them and leave the
// line as it was counted (it reads no decision). After every step the kept
// line equals one counted afresh; the steps that change what it counts give
// another line, and those that do not leave it uncounted.
TEST(InspectionVerdictCounts, TheKeptSummaryEqualsOneCountedAfreshAfterEveryChange) {
    InspectionRig r;
    confirmFirstPage(r);
    const std::string confirmed = "単独写真 13 ／ 確認して採用 1 ／ 未確認 7 ／ チェックで不採用 5";
    ASSERT_EQ(r.inspection().inspectionSummary(), confirmed);
    const auto filesOfShot = [&](const Uuid& shot) {
        std::set<Uuid> ids;
        for (const AssetRecord& file : r.filesOf(shot)) ids.insert(file.id);
        return ids;
    };
    const auto groupOf = [&](const Uuid& shot) {
        const Uuid file = r.filesOf(shot).front().id;
        for (const GroupRecord& group : r.open().groups)
            if (std::find(group.assetIDs.begin(), group.assetIDs.end(), file) != group.assetIDs.end()) return group.id;
        throw std::runtime_error("no group holds the shot");
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool counted;  // whether what the line counts changed
        std::string line;  // the line after the step
    };
    const std::vector<Step> steps{
        {"a decision on a confirmed shot", [&] { r.decide(r.singleShots[0], ReviewState::reject); }, false, confirmed},
        {"a decision with its undo step",
         [&] { r.store().decisions().setReview(ReviewState::hold, filesOfShot(r.singleShots[9])); }, false, confirmed},
        {"its undo", [&] { r.store().decisions().undoReview(); }, false, confirmed},
        {"its redo", [&] { r.store().decisions().redoReview(); }, false, confirmed},
        {"an inspection verdict",
         [&] {
             ASSERT_TRUE(r.inspection().startInspection(true, r.singleShots[12]));
             r.inspection().applyInspectionDecisions({r.singleShots[12]}, {}, "採用");
             r.drawPage();
             r.inspection().commitInspection(false);
             ASSERT_TRUE(r.inspection().endInspection());
         },
         true, "単独写真 13 ／ 確認して採用 2 ／ 未確認 6 ／ チェックで不採用 5"},
        // The first shot (kept and confirmed) joins the next group (its
        // neighbour, rejected at the check's Enter): neither stands alone,
        // so neither verdict counts; the session's pages still list both.
        {"a group change",
         [&] {
             r.store().navigation().select(groupOf(r.singleShots[0]));
             r.store().groups().mergeNextGroup();
         },
         true, "単独写真 13 ／ 確認して採用 1 ／ 未確認 8 ／ チェックで不採用 4"},
        {"another open of the folder", [&] { r.reopen(); }, true,
         "単独写真 13 ／ 確認して採用 1 ／ 未確認 8 ／ チェックで不採用 4"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t countings = r.inspection().verdictCountings();
        ASSERT_NO_FATAL_FAILURE(step.change());
        r.rig.loop.runUntilIdle();
        const std::string kept = r.inspection().inspectionSummary();
        EXPECT_EQ(kept, r.inspection().inspectionSummaryAfresh());
        EXPECT_EQ(kept, step.line);
        EXPECT_EQ(r.inspection().verdictCountings() != countings, step.counted);
        r.checkFiles();  // the recorded photos looked at: an answer like the last changes nothing
        EXPECT_EQ(r.inspection().inspectionSummary(), r.inspection().inspectionSummaryAfresh());
    }
}

}  // namespace
}  // namespace selvarin
