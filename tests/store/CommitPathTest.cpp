/*
 * Checks what committing a changed project record does to the open record, the recovery snapshot,
 * the status text and the recorded hook calls. A test takes the open record from the store,
 * changes it and hands it back, either straight to commitProjectDomainMutation or through
 * rig.commit or a review key. Failures come from replacing rig.recoveryWriter with a function that
 * throws, so the write fails before the new record is installed. Accepted commits move the
 * revision on, so a further commit needs records taken from the store again.
 */
#include "store/StoreTestRig.h"

#include "platform/PosixError.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace selvarin {
namespace {

using platform::Uuid;

// Opens one project for the tests. The member project keeps the record as it was before any
// commit, so a later revision can be checked as project.revision plus the number of accepted
// commits.
class CommitPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot", 10);
        rig.open(project, std::nullopt);
        ASSERT_TRUE(rig.store.core().project());
        rig.hooks.calls.clear();
    }

    testing::StoreRig rig;
    ProjectRecord project;
};

// Three commits in a row raise the revision by three, and the snapshot read back afterwards equals
// the open record, so the written and the installed state agree. The extension and v12 companions
// carry the same revision as the record.
TEST_F(CommitPathTest, aCommitRaisesTheRevisionAndWritesTheSnapshotBeforeInstalling) {
    rig.store.core().savePortable(std::nullopt);  // the project folder holds records, so a portable save follows
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));  // the photos can be prefetched
    rig.hooks.calls.clear();
    rig.clock = platform::Date::fromSecondsSince1970(1765000100);
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    ASSERT_TRUE(rig.commit(ReviewState::reject));
    ASSERT_TRUE(rig.commit(ReviewState::hold));

    const ProjectRecord& open = *rig.store.core().project();
    EXPECT_EQ(open.revision, project.revision + 3);
    EXPECT_EQ(open.updatedAt, rig.clock);
    EXPECT_EQ(open.assets[0].review, ReviewState::hold);
    EXPECT_EQ(rig.store.core().open().extensionRecord->coreRevision, open.revision);
    EXPECT_EQ(rig.store.core().open().v12Record->coreRevision, open.revision);

    const RecoverySnapshot stored = rig.snapshot(open);
    EXPECT_EQ(stored.project, open);
    EXPECT_EQ(stored.v12.coreRevision, open.revision);
    EXPECT_EQ(rig.status(), "ローカル保存済み／案件フォルダへの保存待ち");
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::saved);

    // The follow-ups, in order, for the last commit.
    const std::vector<std::string> last(rig.hooks.calls.end() - 4, rig.hooks.calls.end());
    // The refresh ends in the page prefetch, whose last step is the exposure look-ahead.
    EXPECT_EQ(last, (std::vector<std::string>{"stopLoupeDisplay", "exposureLookahead", "offerLightroom:edit",
                                              "lightroomSync"}));
}

// A project long enough to be copied in several pieces at once: key after
// key, the decided shot's photos change and every other photo stays as it was.
TEST(CommitPathCopy, aKeyOnALongProjectChangesTheDecidedShotAndNothingElse) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("long", 4500), std::nullopt);  // copied in two pieces
    // The last group is decided twice, first as keep and then as hold, with the middle group in
    // between. The third pass therefore returns to a group that already has a decision.
    for (const auto& [group, review] : {std::pair{std::size_t{0}, ReviewState::keep},
                                        std::pair{std::size_t{1}, ReviewState::reject},
                                        std::pair{std::size_t{0}, ReviewState::hold}}) {
        const auto& groups = rig.store.core().project()->groups;
        rig.store.navigation().select(group == 0 ? groups.back().id : groups[groups.size() / 2].id);
        // Copied by value, since a reference into the store could follow the change and compare
        // the record with itself.
        const ProjectRecord before = *rig.store.core().project();
        ASSERT_FALSE(rig.store.core().view().selectedAssetIDs.empty());
        const Uuid photo = rig.store.core().view().selectedAssetIDs.front();
        rig.store.decisions().keyboardReview(review);

        const ProjectRecord& after = *rig.store.core().project();
        ASSERT_EQ(after.revision, before.revision + 1);
        ASSERT_EQ(after.assets.size(), before.assets.size());
        Uuid shot;
        for (const auto& asset : before.assets)
            if (asset.id == photo) shot = asset.shotID;
        // The expected photo starts as the old one. For the decided shot only review,
        // decisionOrigin and singletonSuppressed are taken over from the result, so a change in
        // another field, or in a photo of another shot, fails the comparison.
        for (std::size_t i = 0; i < after.assets.size(); ++i) {
            AssetRecord expected = before.assets[i];
            if (expected.shotID == shot) {
                // Checked before the value is copied into expected, because after the copy the
                // comparison below could no longer detect a wrong review.
                EXPECT_EQ(after.assets[i].review, review) << "photo " << i;
                expected.review = after.assets[i].review;
                expected.decisionOrigin = after.assets[i].decisionOrigin;
                expected.singletonSuppressed = after.assets[i].singletonSuppressed;
            }
            ASSERT_EQ(after.assets[i], expected) << "photo " << i;
        }
        EXPECT_EQ(after.groups, before.groups);
        EXPECT_EQ(rig.snapshot(after).project, after);
    }
}

// A commit is accepted only for the project and revision now open. On a mismatch it returns false
// with an error message, and both the open record and the stored snapshot stay equal to the copies
// taken beforehand.
TEST_F(CommitPathTest, aRecordOfAnotherGenerationIsRefusedAndNothingIsWritten) {
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    const ProjectRecord before = *rig.store.core().project();
    const RecoverySnapshot storedBefore = rig.snapshot(before);

    struct Case {
        const char* name;
        std::function<void(ProjectRecord&)> change;
    };
    // With the open record at revision r, the first two cases offer r - 1 and r + 1, so a newer
    // record is refused just like a stale one. The third keeps the revision and changes the
    // project ID alone.
    const std::vector<Case> cases{
        {"one revision behind", [](ProjectRecord& r) { r.revision -= 1; }},
        {"a revision ahead", [](ProjectRecord& r) { r.revision += 1; }},
        {"another project", [](ProjectRecord& r) { r.projectID = Uuid::random(); }},
    };
    for (const auto& c : cases) {
        ProjectRecord changed = rig.decided(ReviewState::reject);
        c.change(changed);
        // Cleared so that the message checked below must come from this case and not from the one
        // before.
        rig.store.core().setErrorMessage(std::nullopt);
        EXPECT_FALSE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record,
                                                                  std::nullopt,
                                                           std::nullopt))
            << c.name;
        EXPECT_EQ(rig.store.core().save().errorMessage, "保存元の案件世代が一致しません。変更を中止しました") << c.name;
        EXPECT_EQ(*rig.store.core().project(), before) << c.name;
        EXPECT_EQ(rig.snapshot(before), storedBefore) << c.name;
    }

    // With no project open there is nothing the record could match, so the refusal and its text
    // are the same.
    testing::StoreRig empty;
    EXPECT_FALSE(empty.store.core().commitProjectDomainMutation(before, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(empty.store.core().save().errorMessage, "保存元の案件世代が一致しません。変更を中止しました");
}

// The view position fields in a committed record act as a request: the saved settings keep their
// previous values, while the selection in the view moves to the group and photos named.
TEST_F(CommitPathTest, viewPositionFieldsStayAndAskToMoveTheSelection) {
    ProjectRecord changed = rig.decided(ReviewState::keep);
    const auto& second = project.groups[1];
    changed.settings.lastGroupID = second.id;
    std::vector<Uuid> fifteen;
    // The index i % 10 gives photos 0 to 9 and then 0 to 4. The view takes the first 12 entries,
    // which are 0 to 9, 0 and 1, so the list is cut at 12 without dropping duplicates.
    for (int i = 0; i < 15; ++i) fifteen.push_back(project.assets[static_cast<std::size_t>(i % 10)].id);
    changed.settings.visibleAssetIDs = fifteen;
    changed.settings.referenceAssetID = project.assets[3].id;
    changed.settings.loupePoint = NormalizedPoint{0.2, 0.8};
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));

    const ProjectSettings& saved = rig.store.core().project()->settings;
    EXPECT_EQ(saved.lastGroupID, project.settings.lastGroupID);
    EXPECT_EQ(saved.visibleAssetIDs, project.settings.visibleAssetIDs);
    EXPECT_EQ(saved.referenceAssetID, project.settings.referenceAssetID);
    EXPECT_EQ(saved.loupePoint, project.settings.loupePoint);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, second.id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, std::vector<Uuid>(fifteen.begin(), fifteen.begin() + 12));

    // A group that is not in the project moves nothing.
    changed = rig.decided(ReviewState::reject);
    // The commit itself still succeeds with an unknown group ID, and the selection stays on the
    // second group from the commit before.
    changed.settings.lastGroupID = Uuid::random();
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));
    EXPECT_EQ(rig.store.core().view().selectedGroupID, second.id);
}

// When the writer cannot tell whether the new file was published, the project is marked as
// unconfirmed and the open record stays as it was. While that mark stands, further commits are
// turned away before the writer is called.
TEST_F(CommitPathTest, whileTheLastSaveIsUnconfirmedEveryCommitIsRefused) {
    rig.recoveryWriter = [](const ProjectRecord&, const auto&, const auto&) {
        throw AtomicPublicationUncertain(std::make_exception_ptr(std::runtime_error("sync")));
    };
    const ProjectRecord before = *rig.store.core().project();
    rig.store.core().schedulePortableSave();
    EXPECT_FALSE(rig.commit(ReviewState::keep));
    EXPECT_EQ(rig.status(), "保存結果未確認／記録を保持して停止しています");
    EXPECT_TRUE(rig.store.core().unconfirmedSaveProjects().count(before.projectID));
    EXPECT_TRUE(rig.hooks.called("pauseLightroom"));
    EXPECT_EQ(*rig.store.core().project(), before);

    bool wrote = false;
    // This writer would not fail, so a refusal now comes from the mark left by the first failure,
    // and wrote shows whether the writer was reached.
    rig.recoveryWriter = [&](const ProjectRecord&, const auto&, const auto&) { wrote = true; };
    // Overwrites the status so that the last check proves the refused commit sets it again.
    rig.store.core().setProjectSaveStatus(SaveStatus::noProject);
    rig.hooks.calls.clear();
    EXPECT_FALSE(rig.commit(ReviewState::keep));
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(rig.hooks.called("pauseLightroom"));  // refused at the gate: nothing new to pause for
    EXPECT_EQ(rig.store.core().save().errorMessage, StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
    EXPECT_EQ(rig.status(), "保存結果未確認／記録を保持して停止しています");
}

// A plain write failure keeps the open record just as an unconfirmed save does, but the project
// gets no unconfirmed mark and the failed commit schedules no portable save.
TEST_F(CommitPathTest, anOrdinaryWriteFailureKeepsTheRecordsAndMarksNothing) {
    rig.store.core().savePortable(std::nullopt);
    ASSERT_EQ(rig.store.core().save().lastPortableRevision, project.revision);
    rig.recoveryWriter = [](const ProjectRecord&, const auto&, const auto&) { throw StorageFailure::readOnly(); };
    const ProjectRecord before = *rig.store.core().project();
    EXPECT_FALSE(rig.commit(ReviewState::keep));
    EXPECT_EQ(rig.status(), "保存失敗／操作前の状態を維持しています");
    // No external data folder is in use: the text names the save location alone.
    EXPECT_EQ(rig.store.core().save().errorMessage, StorageFailure::kLocalReadOnlyMessage);
    EXPECT_TRUE(rig.store.core().unconfirmedSaveProjects().empty());
    EXPECT_EQ(*rig.store.core().project(), before);
    EXPECT_FALSE(rig.store.core().save().saveWork);  // no portable save scheduled
}

// The extension and the workflow are optional arguments. Passing one installs it, and leaving it
// out keeps the open one; an extension that is left out still receives the new revision.
TEST_F(CommitPathTest, companionsAndWorkflowFollowWhatThePathIsGiven) {
    ProjectExtensionRecord extension = *rig.store.core().open().extensionRecord;
    extension.abMode = true;
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(rig.decided(ReviewState::keep),
                                                             rig.store.core().open().v12Record,
                                                      extension, std::nullopt));
    EXPECT_TRUE(rig.store.core().open().extensionRecord->abMode);

    // No extension passed: the open one stays, with the new revision.
    ASSERT_TRUE(rig.commit(ReviewState::reject));
    EXPECT_TRUE(rig.store.core().open().extensionRecord->abMode);
    EXPECT_EQ(rig.store.core().open().extensionRecord->coreRevision, rig.store.core().project()->revision);

    const auto localBefore = rig.store.core().open().localWorkflow;
    ASSERT_TRUE(rig.commit(ReviewState::hold));
    EXPECT_EQ(rig.store.core().open().localWorkflow, localBefore);

    FocusWorkflowRecord committed;
    committed.singletonBatchSize = 8;
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(rig.decided(ReviewState::keep),
                                                             rig.store.core().open().v12Record,
                                                      std::nullopt, committed));
    EXPECT_EQ(rig.store.core().open().localWorkflow, committed);
}

// A workflow that asks for the second display is stored that way only while the loupe output
// exists. Before loupeOutput is set, the commit changes the destination to docked and stops the
// loupe display; once it is set, the destination is kept and nothing is stopped.
TEST_F(CommitPathTest, aSecondDisplayWorkflowWithoutItsWindowIsStoredDocked) {
    ProjectV12Record history = *rig.store.core().open().v12Record;
    history.focusWorkflow = FocusWorkflowRecord{};
    history.focusWorkflow->destination = LoupeDestination::secondaryDisplay;
    rig.store.core().setLocalWorkflow(std::nullopt);
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(rig.decided(ReviewState::keep), history, std::nullopt,
                                                      std::nullopt));
    EXPECT_EQ(rig.store.core().open().v12Record->focusWorkflow->destination, LoupeDestination::docked);
    EXPECT_TRUE(rig.hooks.called("stopLoupeDisplay"));

    rig.hooks.calls.clear();
    rig.hooks.loupeOutput = true;
    // Read again from the store, because the first commit has moved the companion's revision on
    // and changed the destination to docked.
    history = *rig.store.core().open().v12Record;
    history.focusWorkflow->destination = LoupeDestination::secondaryDisplay;
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(rig.decided(ReviewState::reject), history, std::nullopt,
                                                      std::nullopt));
    EXPECT_EQ(rig.store.core().open().v12Record->focusWorkflow->destination, LoupeDestination::secondaryDisplay);
    EXPECT_FALSE(rig.hooks.called("stopLoupeDisplay"));
}

// Failing to store the view position does not undo a commit: the new revision is installed, the
// page is prefetched and a portable save is scheduled. The success text is what is missing, so the
// earlier status stays on show next to a failed view state.
TEST_F(CommitPathTest, aFailedViewSaveStillCommitsButLeavesTheStatus) {
    rig.store.core().savePortable(std::nullopt);
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    rig.store.core().setProjectSaveStatus(SaveStatus::restoredExternal);  // the status shown before
    rig.makeViewUnstorable();
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    EXPECT_EQ(rig.store.core().project()->revision, project.revision + 1);
    EXPECT_EQ(rig.store.core().save().projectSaveStatus, SaveStatus::restoredExternal);
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::failed);
    EXPECT_TRUE(rig.store.images().state().imagePrefetchPreviousPage);  // the page was prefetched
    EXPECT_TRUE(rig.store.core().save().saveWork);
}

// With external locations the status reports the save as done there and no portable save is
// scheduled, unlike the local case, where the text says the project folder is still waiting.
TEST_F(CommitPathTest, withAnExternalDataFolderTheStatusNamesIt) {
    testing::StoreRig external;
    external.persistence.locations->external = true;
    const ProjectRecord p = external.makeProject("outside");
    external.open(p);
    ASSERT_TRUE(external.store.core().project());
    ASSERT_TRUE(external.commit(ReviewState::keep));
    EXPECT_EQ(external.status(), "外部データ保存先に保存済み");
    EXPECT_FALSE(external.store.core().save().saveWork);
}

// A full disk or a write-protected one names the external data folder only
// while one is in use.
TEST_F(CommitPathTest, aFullOrReadOnlyDiskIsReportedForTheSaveLocationInUse) {
    struct Row {
        const char* name;
        int error;
        bool externalMode;
        const char* message;
    };
    // ENOSPC leads to the text about free space, while EROFS and EACCES share the one about write
    // access. The mode only changes which location the text names.
    for (const Row row : {
             Row{"full local", ENOSPC, false, "保存先の空き容量が不足しています。既存記録は保持しています。"},
             Row{"full external", ENOSPC, true, "外部データ保存先の空き容量が不足しています。既存記録は保持しています。"},
             Row{"read-only local", EROFS, false,
                 "保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。"},
             Row{"read-only external", EROFS, true,
                 "外部データ保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。"},
             Row{"denied local", EACCES, false,
                 "保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。"},
         }) {
        SCOPED_TRACE(row.name);
        testing::StoreRig store;
        store.persistence.locations->external = row.externalMode;
        store.open(store.makeProject("full"));
        ASSERT_TRUE(store.store.core().project());
        // The error number is captured by value, so the writer does not depend on the loop
        // variable.
        store.recoveryWriter = [error = row.error](const ProjectRecord&, const auto&, const auto&) {
            throw platform::PosixError(error, "write");
        };
        EXPECT_FALSE(store.commit(ReviewState::keep));
        EXPECT_EQ(store.store.core().save().errorMessage, row.message);
        EXPECT_EQ(store.status(), "保存失敗／操作前の状態を維持しています");
    }
}

}  // namespace
}  // namespace selvarin
