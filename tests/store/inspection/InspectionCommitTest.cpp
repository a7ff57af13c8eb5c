/*
 * Drives the single-shot inspection through the store and checks what confirming a page does.
 * Decisions are made on the current page, its kept shots are drawn at original size, and the
 * commit then writes a record per shot, closes the page and moves to one still open, as a single
 * undo step. A commit that is refused leaves decisions, records and pages as they were. The
 * session lives in the workflow record and has to pass InspectionResume::validated, on which
 * restoring, checkpointing and quitting depend. The last two tests check that rule over random
 * operations and over a whole shoot with a restart.
 */
#include "store/core/InspectionCoordinator.h"
#include "store/inspection/InspectionResume.h"
#include "store/inspection/InspectionRig.h"

#include "storage/failures/SelvarinAgentFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::InspectionRig;

// Keeps every shot of the current page.
void keepPage(InspectionRig& r) {
    // The inspection must be running and show a page, since the optional is dereferenced. The
    // second set passed below is empty, so no shot of the page is rejected.
    const auto batch = r.inspection().inspectionBatch();
    r.inspection().applyInspectionDecisions(std::set<Uuid>(batch->shotIDs.begin(), batch->shotIDs.end()), {}, "採用");
}

TEST(InspectionCommit, confirmsAKeptPageSeenAtOriginalSizeAndMovesOn) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    keepPage(r);
    // Moves the loupe on the third shot alone. Its record must take this position, while a shot
    // whose loupe was not moved is recorded at the centre, 0.5 by 0.5.
    r.core().inspectionCoordinator().move({0.3, 0.4}, r.singleShots[2],
                                          r.core().presentation().presentation.slots[2].fingerprint);
    // Has to come before Enter: kept shots whose originals have not been drawn make the commit
    // wait instead of confirming the page.
    r.drawPage();
    // A copy of the session from before the commit, used to name the page that should follow.
    const InspectionSession before = r.session();
    r.store().commands().workflowCommand("enter");

    const FocusWorkflowRecord after = r.workflow();
    ASSERT_TRUE(after.inspectionSession->batches[0].completed);
    EXPECT_EQ(after.inspectionSession->currentBatchID, before.batches[1].id);
    // A page holds six shots, so indexes 0 to 5 are confirmed and the selection moves to index 6,
    // the first shot of the second page.
    EXPECT_EQ(after.inspectionSession->selectedShotID, r.singleShots[6]);
    ASSERT_EQ(after.records.size(), 6u);
    const InspectionRecord& record = after.records.at(r.singleShots[2]);
    EXPECT_EQ(record.status, InspectionStatus::confirmedRetain);
    EXPECT_EQ(record.quality, InspectionRecord::kOriginalDrawnQuality);
    EXPECT_EQ(record.center, (NormalizedPoint{0.3, 0.4}));
    EXPECT_EQ(after.records.at(r.singleShots[0]).center, (NormalizedPoint{0.5, 0.5}));
    EXPECT_EQ(record.date.secondsSince1970(), r.rig.clock.secondsSince1970());
    EXPECT_EQ(r.core().open().v12Record->undoHistory.back().label, "単独チェック6枚を確定");
    EXPECT_EQ(r.core().save().activity, InspectionReview::kPageSavedText);
    EXPECT_EQ(r.core().open().v12Record->focusWorkflow, after);  // committed with the project
    EXPECT_EQ(r.inspection().validInspection(r.singleShots[2])->status, InspectionStatus::confirmedRetain);
    EXPECT_EQ(r.core().presentation().presentation.batchID, before.batches[1].id);
}

TEST(InspectionCommit, enterRejectsTheUnreviewedShotsWhenTheOptionIsOn) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().applyInspectionDecisions({r.singleShots[0], r.singleShots[1]},
                                            {r.singleShots[2], r.singleShots[3]}, "採用");
    // Two keeps and two rejects out of six leave two shots undecided, and the button announces
    // that number before anything is changed.
    EXPECT_EQ(r.inspection().inspectionNextButtonTitle(), "残り2枚を不採用にして次へ");
    r.drawPage();
    r.inspection().commitInspection(false);
    // Shots 4 and 5 were left undecided. The rejection reaches each file of a shot and counts as a
    // manual decision, because the user's Enter caused it.
    for (const int i : {4, 5}) {
        for (const auto& file : r.filesOf(r.singleShots[i])) {
            EXPECT_EQ(file.review, ReviewState::reject);
            EXPECT_EQ(file.decisionOrigin, DecisionOrigin::manual);
        }
        EXPECT_EQ(r.workflow().records.at(r.singleShots[i]).status, InspectionStatus::confirmedReject);
    }
    // The undo label and the status count the two shots rejected by Enter, not the six that the
    // page confirmed.
    EXPECT_EQ(r.core().open().v12Record->undoHistory.back().label, "未判定2枚を不採用にして次へ");
    EXPECT_EQ(r.core().save().activity, "未判定2枚を不採用として保存し、次へ進みました");
}

TEST(InspectionCommit, skippingTheOriginalsRecordsTheUnseenKeepsAsNotInspected) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    keepPage(r);
    // The page has not been drawn. Passing true confirms it anyway, but the kept shots are
    // recorded as not inspected, so the record does not claim that their originals were seen.
    r.inspection().commitInspection(true);
    const InspectionRecord record = r.workflow().records.at(r.singleShots[0]);
    EXPECT_EQ(record.status, InspectionStatus::couldNotInspect);
    EXPECT_EQ(record.quality, InspectionRecord::kOriginalUncheckedQuality);
    EXPECT_FALSE(record.originalDrawn);
}

// Each refusal of the commit, on the first page.
struct RefusalCase {
    std::string name;
    // Runs once the inspection has started, and brings the first page into a state in which the
    // commit must refuse.
    std::function<void(InspectionRig&)> prepare;
    std::string activity;
    // Holds a value when the refusal is reported as an error instead of through the activity text.
    std::optional<std::string> error;
};
// Shows a failing case by its name; the function inside it has no readable form.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class InspectionCommitRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(InspectionCommitRefusals, changeNoDecisionRecordOrPage) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    GetParam().prepare(r);
    // Cleared after the preparation, which may leave texts of its own. What is found after the
    // commit was then written by the commit.
    r.core().setErrorMessage(std::nullopt);
    r.core().setActivity("");
    const ProjectRecord project = r.open();
    const FocusWorkflowRecord workflow = r.workflow();
    r.inspection().commitInspection(false);
    EXPECT_EQ(r.open().assets, project.assets);
    // Compares the pages and not the whole session, because a refusal may still move the
    // selection, as it does when it focuses the first kept shot not yet seen.
    EXPECT_EQ(r.workflow().inspectionSession->batches, workflow.inspectionSession->batches);
    EXPECT_EQ(r.workflow().records, workflow.records);
    EXPECT_EQ(r.core().save().activity, GetParam().activity);
    EXPECT_EQ(r.core().save().errorMessage, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, InspectionCommitRefusals,
    ::testing::Values(
        RefusalCase{"undecided",
                    [](InspectionRig& r) {
                        // With the option off, Enter does not reject the undecided shots. One of
                        // six is decided, so the refusal counts five.
                        r.inspection().setInspectionRejectRemainderOnEnter(false);
                        r.inspection().applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
                        r.drawPage();
                    },
                    "未判定・保留が5枚あります。数字または採否ボタンで決めてください。全採用・全不採用も使えます",
                    std::nullopt},
        RefusalCase{"held",
                    [](InspectionRig& r) {
                        keepPage(r);
                        // The option to reject the rest stays on here. A held shot still stops the
                        // commit: it is a decision put off, which Enter must not turn into a
                        // rejection.
                        r.inspection().setInspectionReview({r.singleShots[3]}, ReviewState::hold);
                        r.drawPage();
                    },
                    "未判定・保留が1枚あります。数字または採否ボタンで決めてください。全採用・全不採用も使えます",
                    std::nullopt},
        RefusalCase{"originalsNotSeen",
                    [](InspectionRig& r) {
                        keepPage(r);
                        // One of the six kept shots has been drawn, so the decisions are complete
                        // and the missing originals are what holds the page back.
                        r.draw(r.singleShots[0]);
                    },
                    InspectionReview::kWaitingOriginalsText, std::nullopt},
        RefusalCase{"loupeOff",
                    [](InspectionRig& r) {
                        keepPage(r);
                        // The loupe goes off before the page is drawn. Drawing without it does not
                        // count as seeing the originals, so the refusal is the same as for undrawn
                        // shots.
                        r.store().display().updateSettings([](ProjectSettings& s) { s.loupeEnabled = false; });
                        r.drawPage();
                        r.rig.loop.runUntilIdle();
                    },
                    InspectionReview::kWaitingOriginalsText, std::nullopt},
        RefusalCase{"fileReplaced",
                    [](InspectionRig& r) {
                        keepPage(r);
                        r.drawPage();
                        // Replaced after the drawing, so the originals do count as seen and the
                        // commit has to find the change by checking the files again.
                        r.replaceFile(r.singleShots[4]);
                    },
                    "", std::string(InspectionReview::kChangedSourcesError)},
        RefusalCase{"shotWithoutFiles",
                    [](InspectionRig& r) {
                        keepPage(r);
                        r.rig.editWorkflow([](FocusWorkflowRecord& w) {
                            auto& session = *w.inspectionSession;
                            // Adds a random id that belongs to no shot of the project, so the page
                            // names a shot for which no files can be found.
                            session.batches[0].shotIDs.push_back(Uuid::random());
                        });
                        r.drawPage();
                    },
                    "", std::string(InspectionReview::kMissingSourcesError)},
        RefusalCase{"notInspecting",
                    [](InspectionRig& r) {
                        keepPage(r);
                        r.drawPage();
                        // The page is decided and drawn, so the ended inspection is the one thing
                        // that stops the commit. It returns without reporting an error.
                        r.inspection().endInspection();
                        r.core().setInspectionAdvanceRequested(false);
                    },
                    "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(InspectionCommit, waitingForOriginalsFocusesTheFirstUnseenKeep) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    keepPage(r);
    r.draw(r.singleShots[0]);
    r.draw(r.singleShots[1]);
    // Two of six kept shots have been drawn, so the commit waits for the other four, selects the
    // third shot as the first of them, and leaves the request to advance set.
    r.inspection().commitInspection(false);
    EXPECT_EQ(r.session().selectedShotID, r.singleShots[2]);
    EXPECT_TRUE(r.core().presentation().inspectionAdvanceRequested);
    EXPECT_EQ(r.inspection().inspectionPageProgress().guidance(),
              "採用4枚の原寸を準備・確認してからEnter。未判定はまだ変更していません");
}

TEST(InspectionCommit, theLastPageConfirmedBeforeAnEarlierOneWrapsBackToIt) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // The argument is a step, not a page number: two on from the first page is the third.
    r.inspection().moveInspectionPage(2);
    keepPage(r);
    r.drawPage();
    r.inspection().commitInspection(false);
    const InspectionSession session = r.session();
    EXPECT_TRUE(session.batches[2].completed);
    EXPECT_FALSE(session.completed);
    // No open page follows the third, so the search starts again from the front and finds the
    // first. The session stays incomplete while earlier pages are open.
    EXPECT_EQ(session.currentBatchID, session.batches[0].id);
    EXPECT_EQ(session.selectedShotID, r.singleShots[0]);
    EXPECT_TRUE(InspectionResume::validated(session, r.open()));
    // The checkpoint throws when the session fails the resume check, so this also shows that the
    // wrapped position can be saved.
    EXPECT_NO_THROW(r.inspection().checkpointInspectionResume(false));
}

TEST(InspectionCommit, afterTheLastOpenPageTheSessionIsCompleteAndHandsOver) {
    // Four shots fit on one page, so a single commit finishes the session.
    InspectionRig r(4);
    r.inspection().startInspection(true, std::nullopt);
    keepPage(r);
    r.drawPage();
    r.inspection().commitInspection(false);
    EXPECT_TRUE(r.session().completed);
    EXPECT_TRUE(InspectionResume::validated(r.session(), r.open()));
    // The comparison group still waits: the inspection ends for it.
    EXPECT_FALSE(r.inspection().inspecting());
    EXPECT_EQ(r.core().view().selectedGroupID, r.open().groups.back().id);
}

TEST(InspectionCommit, undoingAConfirmationOpensThePageAgain) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().applyInspectionDecisions({r.singleShots[0]}, {}, "採用");
    r.drawPage();
    r.inspection().commitInspection(false);  // rejects the other five
    ASSERT_TRUE(r.session().batches[0].completed);
    // One undo takes back the decisions, the records and the page's completed mark together. If
    // the mark stayed, the page would be closed with undecided shots on it.
    r.store().decisions().undoReview();
    EXPECT_FALSE(r.session().batches[0].completed);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[0].id);
    EXPECT_EQ(r.stateOf(r.singleShots[3]), ReviewState::unreviewed);
    EXPECT_TRUE(r.workflow().records.empty());
    r.store().decisions().redoReview();
    EXPECT_TRUE(r.session().batches[0].completed);
    EXPECT_EQ(r.stateOf(r.singleShots[3]), ReviewState::reject);
}

TEST(InspectionResumeOperations, restoresTheSavedSessionOnTheGivenShot) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const InspectionSession saved = r.session();
    r.inspection().endInspection();
    // A shot that is not part of the session makes the restore fail, and the inspection stays off
    // instead of opening at some other place.
    EXPECT_FALSE(r.inspection().restoreSavedInspectionSession(Uuid::random()));
    EXPECT_FALSE(r.inspection().inspecting());
    ASSERT_TRUE(r.inspection().restoreSavedInspectionSession(r.singleShots[12]));
    EXPECT_TRUE(r.inspection().inspecting());
    // Index 12 lies on the third page of six, so the restored session moves there even though it
    // was saved on the first page.
    EXPECT_EQ(r.session().currentBatchID, saved.batches[2].id);
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, r.singleShots[12]);
}

TEST(InspectionResumeOperations, aSessionThatNoLongerFitsIsNotReopened) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // A session without a selected shot does not pass the resume check. The attempt to restore it
    // must return false and leave the workflow untouched.
    r.rig.editWorkflow([](FocusWorkflowRecord& w) { w.inspectionSession->selectedShotID.reset(); });
    const FocusWorkflowRecord before = r.workflow();
    EXPECT_FALSE(r.inspection().restoreSavedInspectionSession(std::nullopt));
    EXPECT_EQ(r.workflow(), before);
    EXPECT_THROW(
        {
            try {
                // The message is checked inside and the exception thrown on, so that the outer
                // macro can still confirm its type.
                r.inspection().checkpointInspectionResume(false);
            } catch (const SelvarinAgentFailure& failure) {
                EXPECT_STREQ(failure.what(), InspectionReview::kUnverifiedResumeText);
                throw;
            }
        },
        SelvarinAgentFailure);
    // Quitting goes through the same check, so the application stays open and shows the reason
    // instead of leaving with a session it could not resume.
    EXPECT_EQ(r.core().flushBeforeTermination(), QuitDecision::stay);
    EXPECT_EQ(r.core().save().errorMessage, std::optional<std::string>(InspectionReview::kUnverifiedResumeText));
}

TEST(InspectionResumeOperations, theCheckpointWritesTheLatestLoupePositions) {
    InspectionRig r;
    EXPECT_FALSE(r.inspection().checkpointInspectionResume(false));  // outside the inspection
    r.inspection().startInspection(true, std::nullopt);
    r.inspection().toggleInspectionSelection(r.singleShots[1]);
    r.inspection().toggleInspectionSelection(r.singleShots[2]);
    // With true the checkpoint throws in this state; with false, after the loupe move below, it
    // succeeds while the two shots are still selected.
    EXPECT_THROW(r.inspection().checkpointInspectionResume(true), SelvarinAgentFailure);
    r.core().inspectionCoordinator().move({0.1, 0.9}, r.singleShots[1], "fp");
    ASSERT_TRUE(r.inspection().checkpointInspectionResume(false));
    // Read back through the persistence layer, so the position is shown to be written and not just
    // held in memory.
    const ProjectV12Record stored = AppStoreTestAccess::persistence(r.core()).loadV12(r.open());
    ASSERT_TRUE(stored.focusWorkflow);
    EXPECT_EQ(stored.focusWorkflow->positions.at(r.singleShots[1]).center, (NormalizedPoint{0.1, 0.9}));
    EXPECT_EQ(stored.focusWorkflow->inspectionSession, r.workflow().inspectionSession);
}

// After every operation the session in use still passes the resume check.
TEST(InspectionSessionProperty, randomOperationsLeaveAResumableSession) {
    // Six seeds of 60 steps give 360 operations. The seeds are fixed, so a failure can be repeated
    // from the seed and step in its message.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        InspectionRig r(11);
        std::mt19937 random(seed);
        // Gives 0 to n - 1, so n must be positive. The plain remainder keeps the sequence the same
        // across standard libraries, which a library distribution would not promise.
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        r.inspection().startInspection(true, std::nullopt);
        for (int step = 0; step < 60; ++step) {
            const auto shot = r.singleShots[static_cast<std::size_t>(pick(11))];
            switch (pick(12)) {
                case 0: r.inspection().moveInspectionPage(pick(2) ? 1 : -1); break;
                case 1: r.inspection().selectInspectionShot(shot); break;
                // Gives page sizes of 2, 4, 6 or 8, so the 11 shots are split again while pages
                // may already be decided or confirmed.
                case 2: r.inspection().resizeInspectionBatch(2 * (1 + pick(4))); break;
                // Positions run from 0 to 7 and can lie beyond the end of a short page, which must
                // not harm the session.
                case 3: r.inspection().toggleReject(pick(8), false); break;
                case 4: {
                    const auto batch = r.inspection().inspectionBatch();
                    // An earlier step may have ended the inspection, leaving no page to decide.
                    if (batch) r.inspection().applyInspectionDecisions(
                        std::set<Uuid>(batch->shotIDs.begin(), batch->shotIDs.end()), {}, "採用");
                    break;
                }
                case 5: r.drawPage(); r.inspection().commitInspection(false); break;
                case 6: r.inspection().commitInspection(true); break;
                case 7: r.store().decisions().undoReview(); break;
                case 8: r.inspection().nextPendingInspectionSidebarBatch(); break;
                case 9: r.inspection().endInspection(); r.inspection().restoreSavedInspectionSession(std::nullopt); break;
                case 10: r.inspection().startInspection(pick(2) == 0, shot); break;
                case 11: r.inspection().rejectVisibleInspectionPage(); break;
            }
            // Lets work waiting on the main loop finish first, so that the check below also covers
            // what an operation set off for later.
            r.rig.loop.runUntilIdle();
            const FocusWorkflowRecord workflow = r.workflow();
            // The rule applies to a session in use. Once the inspection has ended or no session
            // exists, there is nothing to check at this step.
            if (!workflow.singletonReview || !workflow.inspectionSession) continue;
            ASSERT_TRUE(InspectionResume::validated(workflow.inspectionSession, r.open()))
                << "seed " << seed << " step " << step;
        }
    }
}

// A whole shoot with the keys: every page decided and confirmed, the last
// confirmation undone, then quitting in the middle of a page and opening
// the shoot again at the same page with the same draft rejects.
TEST(InspectionScenario, aShootDecidedWithTheKeysSurvivesAQuitInTheMiddleOfAPage) {
    // Fifteen shots make pages of six, six and three, so the last page holds indexes 12 to 14.
    InspectionRig r(15);
    r.inspection().startSingleShotSession();
    const auto key = [&](const std::string& token) { r.store().commands().workflowCommand(token); };
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(r.inspection().inspectionBatch());
        key("1");  // rejects the first shot
        key("2");
        key("2");  // the second: rejected, then kept
        // The second shot is kept, so its original has to be drawn before Enter can confirm the
        // page.
        r.drawPage();
        key("enter");  // rejects the rest
    }
    EXPECT_TRUE(r.session().completed);
    EXPECT_EQ(r.workflow().records.size(), 15u);
    // On the last page, keys 1 and 2 decide shots 12 and 13, so shot 14 was rejected by Enter as
    // the remainder.
    EXPECT_EQ(r.stateOf(r.singleShots[14]), ReviewState::reject);
    r.store().decisions().undoReview();  // the last page is open again, its Enter reject taken back
    ASSERT_TRUE(r.inspection().inspecting());
    EXPECT_FALSE(r.session().completed);
    EXPECT_EQ(r.session().currentBatchID, r.session().batches[2].id);
    EXPECT_EQ(r.stateOf(r.singleShots[14]), ReviewState::unreviewed);

    // In the middle of the page: the third shot rejected as a draft too.
    key("3");
    const InspectionBatch middle = *r.inspection().inspectionBatch();
    // Shot 12 was rejected by key before the commit and is a draft again after the undo. Shot 14
    // has just been added by key 3, and shot 13 stays kept.
    EXPECT_EQ(middle.draftReject, (std::set<Uuid>{r.singleShots[12], r.singleShots[14]}));
    ASSERT_EQ(r.core().flushBeforeTermination(), QuitDecision::quit);

    // The application starts again over the same records and this computer's view state.
    AppStore reopened(r.rig.environment());
    const ProjectRecord saved = r.open();
    // The extension and history records are loaded through the new store's own persistence, so the
    // reopened session comes from what the quit wrote and not from the first store's memory.
    reopened.opening().finishOpen(saved, AppStoreTestAccess::persistence(reopened.core()).loadExtension(saved),
                                  AppStoreTestAccess::persistence(reopened.core()).loadV12(saved), std::nullopt, std::nullopt, false,
                                  reopened.core().openRequest().scanRequest, r.rig.contextAt(saved.projectRootPath));
    r.rig.loop.runUntilIdle();
    ASSERT_TRUE(reopened.inspection().inspecting());
    // Compares the whole page, draft rejects included, and not just its id.
    EXPECT_EQ(reopened.inspection().inspectionBatch(), middle);
    EXPECT_EQ(reopened.core().presentation().presentation.batchID, middle.id);
}

}  // namespace
}  // namespace selvarin
