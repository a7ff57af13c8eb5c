// The workflow texts a recovery snapshot shares: each workflow encoded once,
// spliced in at its key as a whole encoding writes it, and read once by the
// snapshot's check.
#include "storage/persistence/RecoveryWorkflowTexts.h"

#include "model/FastUndoEntry.h"
#include "platform/JsonParts.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/persistence/PersistenceService.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

// Every page gets two fresh random shot IDs, so two calls with the same page count still give
// different workflows; a test that needs an equal one must copy it. With 0 pages the session is
// present but holds no batches.
FocusWorkflowRecord workflowOf(int pages) {
    FocusWorkflowRecord workflow;
    workflow.singletonReview = true;
    InspectionSession session;
    for (int i = 0; i < pages; ++i) {
        InspectionBatch page;
        page.shotIDs = {platform::Uuid::random(), platform::Uuid::random()};
        session.batches.push_back(page);
    }
    workflow.inspectionSession = session;
    return workflow;
}

// The expected side of the text comparisons goes through the service's own recovery encoding, so
// these tests fail as soon as the shared texts and that encoding drift apart.
std::string compact(const platform::Json& json) { return PersistenceService::recoveryBytes(json); }

// Six threads ask at once, each with its own copy of the workflow, so a shared result can come
// only from equal content and not from being handed the same object.
TEST(RecoveryWorkflowTexts, equalWorkflowsShareOneTextEncodedOnceAlsoWhenAskedFromSeveralThreads) {
    RecoveryWorkflowTexts texts;
    const FocusWorkflowRecord workflow = workflowOf(40);
    // Sized before any thread starts: each thread writes its own slot and the vector never
    // reallocates, so the slots need no lock.
    std::vector<std::shared_ptr<const std::string>> got(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = texts.text(FocusWorkflowRecord(workflow)); });
    // The join must come before `got` is read, as it is what makes the threads' writes visible
    // here.
    for (auto& thread : threads) thread.join();
    // Compares pointers, not characters: a second encoding with the same bytes would fail.
    for (const auto& text : got) EXPECT_EQ(text, got.front());
    EXPECT_EQ(*got.front(), compact(workflow.toJson(PersistenceService::coding())));

    FocusWorkflowRecord other = workflow;
    // One ID added to the draft of a single page is enough to make another workflow. A lookup that
    // compared only page or record counts would hand back the old text here.
    other.inspectionSession->batches[3].draftReject.insert(other.inspectionSession->batches[3].shotIDs[0]);
    const auto otherText = texts.text(other);
    EXPECT_NE(otherText, got.front());
    EXPECT_EQ(*otherText, compact(other.toJson(PersistenceService::coding())));
    // Asked for again after the second workflow, the first still gives the same pointer, so a
    // newer text does not push it out.
    EXPECT_EQ(texts.text(workflow), got.front());
}

// Each workflow is put together over the one encoded before it: after each
// kind of change its text is still the whole encoding's.
TEST(RecoveryWorkflowTexts, aWorkflowPutTogetherOverTheLastOneIsItsWholeEncoding) {
    RecoveryWorkflowTexts texts;
    FocusWorkflowRecord workflow = workflowOf(30);
    // Reads the IDs from the live `workflow`, the object the changes edit, so a call must come
    // while its page still exists. The order below keeps to that: the changes that use it run
    // before a page is popped and the session reset.
    const auto shot = [&](std::size_t page, std::size_t i) { return workflow.inspectionSession->batches[page].shotIDs[i]; };
    // The fingerprint is built from the shot's ID, so no two records read alike and a part reused
    // for the wrong shot would show.
    const auto verdict = [&](const platform::Uuid& of, InspectionStatus status) {
        InspectionRecord record;
        record.shotID = of;
        record.status = status;
        record.fingerprint = "f-" + of.text();
        return record;
    };
    // The steps build on each other and must keep this order: changing and removing a verdict need
    // the twelve added for pages 0 to 11. Eleven verdicts outlive the session, so a workflow with
    // records but no session is covered too.
    const std::vector<std::pair<const char*, std::function<void(FocusWorkflowRecord&)>>> changes = {
        {"a page's draft", [&](FocusWorkflowRecord& w) { w.inspectionSession->batches[4].draftReject.insert(shot(4, 1)); }},
        {"verdicts added", [&](FocusWorkflowRecord& w) {
             for (std::size_t page = 0; page < 12; ++page)
                 w.records[shot(page, 0)] = verdict(shot(page, 0), InspectionStatus::confirmedRetain);
         }},
        {"a verdict changed", [&](FocusWorkflowRecord& w) { w.records[shot(3, 0)].status = InspectionStatus::stale; }},
        {"a verdict removed", [&](FocusWorkflowRecord& w) { w.records.erase(shot(5, 0)); }},
        {"a page completed", [&](FocusWorkflowRecord& w) { w.inspectionSession->batches[0].completed = true; }},
        {"a page less", [&](FocusWorkflowRecord& w) { w.inspectionSession->batches.pop_back(); }},
        {"the session ended", [&](FocusWorkflowRecord& w) { w.inspectionSession.reset(); }},
        {"a new session", [&](FocusWorkflowRecord& w) { w.inspectionSession = workflowOf(3).inspectionSession; }},
    };
    // The pretty text's size (what the undo history's bound counts), summed
    // from the parts, is the size of the pretty text written whole.
    const auto expectPrettySize = [&texts](const FocusWorkflowRecord& w) {
        // Both sides get the same depth, and bytes and line breaks are compared apart, so a sum
        // with the right length but miscounted breaks still fails.
        for (const int depth : {0, 1, 2}) {
            const std::string pretty =
                platform::writeJsonNested(w.toJson(PersistenceService::coding()), depth, platform::JsonWriteOptions::portable());
            const platform::JsonTextSize size = texts.prettySize(w, depth);
            EXPECT_EQ(size.bytes, pretty.size()) << "at depth " << depth;
            EXPECT_EQ(size.breaks, static_cast<std::size_t>(std::count(pretty.begin(), pretty.end(), '\n')))
                << "at depth " << depth;
        }
    };
    // Gives the first change a text to be put together over; without it the first round would
    // start from nothing and test less.
    texts.text(workflow);
    expectPrettySize(workflow);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(workflow);
        // The expected text is encoded afresh from the changed workflow, so a part left over from
        // the round before shows up under this round's name.
        EXPECT_EQ(*texts.text(workflow), compact(workflow.toJson(PersistenceService::coding())));
        expectPrettySize(workflow);
    }
}

TEST(RecoveryWorkflowTexts, aFrameWithTheTextsSplicedInIsTheWholeEncoding) {
    RecoveryWorkflowTexts texts;
    const FocusWorkflowRecord before = workflowOf(5);
    FocusWorkflowRecord after = before;
    // The after workflow carries one record more than the before, so texts put in at each other's
    // key would be noticed.
    after.records[before.inspectionSession->batches[0].shotIDs[0]] = InspectionRecord{};
    struct Case {
        const char* name;
        bool before, after;
    };
    for (const Case& c : {Case{"both", true, true}, Case{"before only", true, false}, Case{"after only", false, true}}) {
        SCOPED_TRACE(c.name);
        FastUndoEntry entry;
        entry.id = platform::Uuid::random();
        entry.label = "\"afterWorkflow\":{}";  // escaped in the text: never taken for the stand-in
        if (c.before) entry.beforeWorkflow = before;
        if (c.after) entry.afterWorkflow = after;
        std::vector<RecoveryWorkflowTexts::Member> members;
        if (c.before) members.emplace_back("\"beforeWorkflow\":", texts.text(before));
        if (c.after) members.emplace_back("\"afterWorkflow\":", texts.text(after));
        EXPECT_EQ(RecoveryWorkflowTexts::splice(compact(entry.toJsonFrame(PersistenceService::coding())), members),
                  compact(entry.toJson(PersistenceService::coding())));
    }
    ProjectV12Record v12;
    v12.projectID = platform::Uuid::random();
    v12.focusWorkflow = after;
    EXPECT_EQ(RecoveryWorkflowTexts::splice(compact(v12.toJsonFrame(PersistenceService::coding())),
                                            {{"\"focusWorkflow\":", texts.text(after)}}),
              compact(v12.toJson(PersistenceService::coding())));
    // A frame without its stand-in is refused.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] {
                  // The whole encoding already has the full workflow at this key, so there is
                  // nothing to replace, and `splice` must throw rather than return bytes that are
                  // not a joined record.
                  RecoveryWorkflowTexts::splice(compact(v12.toJson(PersistenceService::coding())),
                                                {{"\"focusWorkflow\":", texts.text(after)}});
              }),
              AccessFailure::Case::invalidPath);
}

// A step's check text holds the companion's workflow and the step's after
// (the same text) and the step's before: the check reads each text once, and
// after it passed, none of them again.
TEST(RecoveryWorkflowTexts, theCheckReadsEachTextOnceAndNoneThatPassedBefore) {
    RecoveryWorkflowTexts texts;
    const FocusWorkflowRecord before = workflowOf(7);
    FocusWorkflowRecord after = before;
    // Another selected shot is the only difference, which makes `a` and `b` two distinct texts.
    after.inspectionSession->selectedShotID = before.inspectionSession->batches[2].shotIDs[1];
    const auto a = texts.text(before);
    const auto b = texts.text(after);
    const std::string step = "{\"afterWorkflow\":" + *b + ",\"beforeWorkflow\":" + *a + ",\"id\":1}";
    // The record meets the texts in the order b, b, a: first as the companion's workflow, then in
    // the step as after and before.
    const std::string record = "{\"v12\":{\"focusWorkflow\":" + *b + ",\"undoHistory\":[" + step + "]}}";

    const auto first = texts.checkForm(record);
    ASSERT_TRUE(first.bytes);
    // The first b and the a stay in full while the repeated b shrinks to `{}`, so reading these
    // bytes still covers each distinct text once.
    EXPECT_EQ(*first.bytes, "{\"v12\":{\"focusWorkflow\":" + *b + ",\"undoHistory\":[{\"afterWorkflow\":{}" +
                                ",\"beforeWorkflow\":" + *a + ",\"id\":1}]}}");
    // Pointers in the order of first appearance, with no second entry for the repeated b.
    EXPECT_EQ(first.reading, (std::vector<std::shared_ptr<const std::string>>{b, a}));

    // A check that did not pass notes nothing: the texts are read again.
    EXPECT_EQ(texts.checkForm(record).reading.size(), 2u);
    // This call is what marks the texts of `first` as passed. From here on all three places shrink
    // to `{}` and nothing is left to read.
    texts.noteChecked(first);
    const auto second = texts.checkForm(record);
    EXPECT_TRUE(second.reading.empty());
    ASSERT_TRUE(second.bytes);
    EXPECT_EQ(*second.bytes,
              "{\"v12\":{\"focusWorkflow\":{},\"undoHistory\":[{\"afterWorkflow\":{},\"beforeWorkflow\":{},\"id\":1}]}}");

    // A workflow that is not remembered is read as it is.
    const FocusWorkflowRecord stranger = workflowOf(2);
    // `stranger` is encoded directly and never handed to `texts.text`. The empty `bytes` below
    // means that nothing was replaced, so the record itself is what has to be read.
    const std::string unknown =
        "{\"focusWorkflow\":" + compact(stranger.toJson(PersistenceService::coding())) + "}";
    const auto form = texts.checkForm(unknown);
    EXPECT_FALSE(form.bytes);
    EXPECT_TRUE(form.reading.empty());
}

}  // namespace
}  // namespace selvarin
