/*
 * Checks how the journals of external copies are saved and how they are listed for one project.
 * Tests save through the service or place files by hand in the journal folder, then ask for the
 * listing. The listing gives the project's own journals and reports unreadable ones of other
 * projects beside them. It throws a CatalogRecoveryIssue when the damaged file belongs to this
 * project or its project cannot be told. The last two tests cover states in which a save has to be
 * refused.
 */
#include "output/ExternalCopyRig.h"
#include "output/ExternalCopyService.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"
#include "storage/recovery/CatalogRecoveryIssue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;
using testing::fileBytes;
using testing::writeFile;

class ExternalJournalStore : public ::testing::Test {
protected:
    ExternalCopyRig rig;

    // Makes a journal with one unplaced step. The id is random, so each call leads to its own
    // file, and the caller chooses the time because the listing sorts by it.
    ExternalCopyJournal journal(const platform::Uuid& project, double updated, ExternalCopyPhase phase) {
        ExternalCopyJournal out;
        out.id = platform::Uuid::random();
        out.projectID = project;
        out.revision = 3;
        out.destinationPath = rig.destinationFolder.string();
        out.destinationIdentity = "fsid-1:2";
        // Names the same project as the journal, so that the two agree.
        out.sourceBinding = StorageBinding{1, project, "fsid-3:4", "ab"};
        out.steps = {ExternalCopyStep{CopyItem{platform::Uuid::random(), "a/A.ARW", "A.ARW", 10}, std::nullopt, false}};
        out.phase = phase;
        out.updatedAt = platform::Date::fromSecondsSince1970(updated);
        return out;
    }
    const platform::Uuid& project() { return rig.project().projectID; }
    ExternalCopyJournalListing listing() { return rig.service().journals(project()); }
    // The issue the listing throws.
    CatalogRecoveryIssue thrownIssue() {
        try {
            listing();
        } catch (const CatalogRecoveryIssue& issue) {
            return issue;
        }
        // Reached only if the listing returned normally. The test is marked as failed, and an
        // empty issue lets the caller go on to its own checks.
        ADD_FAILURE() << "the listing did not fail";
        return CatalogRecoveryIssue("");
    }
};

TEST_F(ExternalJournalStore, NoJournalFolderListsNothing) {
    EXPECT_TRUE(listing().journals.empty());
    // Listing only reads: it must not create the folder it looks for.
    EXPECT_FALSE(fs::exists(rig.journalFolder()));
}

TEST_F(ExternalJournalStore, ASaveKeepsTheOldFileAsItsPreviousCopyAndTheListingGivesOneJournalNewestFirst) {
    ExternalCopyJournal older = journal(project(), 1000, ExternalCopyPhase::completed);
    ExternalCopyJournal newer = journal(project(), 2000, ExternalCopyPhase::planned);
    rig.service().save(older);
    rig.service().save(newer);
    // Read before the second save, because that save moves these bytes to the previous copy.
    const std::string first = fileBytes(rig.journalFile(newer.id));
    newer.phase = ExternalCopyPhase::cancelled;
    newer.detail = ExternalCopyFailure::cancelled().message();
    rig.service().save(newer);

    EXPECT_EQ(fileBytes(rig.journalFolder() / (newer.id.text() + ".previous.json")), first);
    EXPECT_EQ(fileBytes(rig.journalFile(newer.id)), encodeExternalCopyJournal(newer));
    // The journal is stored as a single line of JSON.
    EXPECT_EQ(fileBytes(rig.journalFile(newer.id)).find('\n'), std::string::npos);
    // Another project's journal is passed over.
    rig.service().save(journal(platform::Uuid::random(), 3000, ExternalCopyPhase::planned));

    // Two journals of this project remain. The one from second 2000 comes before the one from
    // second 1000, and its previous copy does not add a third entry.
    const auto listed = listing();
    ASSERT_EQ(listed.journals.size(), 2u);
    EXPECT_EQ(listed.journals[0], newer);
    EXPECT_EQ(listed.journals[1], older);
    EXPECT_TRUE(listed.otherProjectsIssues.empty());
}

TEST_F(ExternalJournalStore, FilesThatAreNotJournalsAreIgnored) {
    const ExternalCopyJournal kept = journal(project(), 1000, ExternalCopyPhase::verified);
    rig.service().save(kept);
    // Each of these names misses the form of a UUID followed by .json: there is no UUID, a prefix
    // stands before it, or the extension differs. Two of them hold broken JSON, so reading them as
    // journals would fail the listing.
    writeFile(rig.journalFolder() / "notes.txt", "x");
    writeFile(rig.journalFolder() / "一覧.json", "[]");
    writeFile(rig.journalFolder() / ".selvarin-record-0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B", "{");
    writeFile(rig.journalFolder() / (platform::Uuid::random().text() + ".txt"), "{");
    const auto listed = listing();
    ASSERT_EQ(listed.journals.size(), 1u);
    EXPECT_EQ(listed.journals[0], kept);
}

TEST_F(ExternalJournalStore, APreviousCopyWithoutItsJournalFailsTheListingOnlyForItsOwnProject) {
    ExternalCopyJournal stray = journal(project(), 1000, ExternalCopyPhase::copying);
    const fs::path previous = rig.journalFolder() / (stray.id.text() + ".previous.json");
    // Written by hand, since a save would also create the current file that has to be absent here.
    writeFile(previous, encodeExternalCopyJournal(stray));
    const CatalogRecoveryIssue issue = thrownIssue();
    EXPECT_EQ(issue.reason(), ExternalCopyService::kCurrentMissing);
    EXPECT_EQ(issue.candidate(), previous);

    stray.projectID = platform::Uuid::random();
    writeFile(previous, encodeExternalCopyJournal(stray));
    // A readable previous copy that belongs to another project is passed over without even an
    // issue.
    const auto listed = listing();
    EXPECT_TRUE(listed.journals.empty());
    EXPECT_TRUE(listed.otherProjectsIssues.empty());

    // One that cannot be decoded but names another project is reported, not thrown.
    writeFile(previous, R"({"projectID":")" + stray.projectID.text() + R"(","steps":)");
    // The text breaks off after "steps", so it cannot be decoded, yet the project's id can still
    // be found in it.
    ASSERT_EQ(listing().otherProjectsIssues.size(), 1u);
    // Nothing tells whose journal this is, so it counts as a problem of the listed project and is
    // thrown.
    writeFile(previous, "{");
    EXPECT_EQ(thrownIssue().reason(), ExternalCopyService::kCurrentMissing);
}

TEST_F(ExternalJournalStore, ADamagedJournalOfThisProjectFailsTheListingWithItsExplanation) {
    const ExternalCopyJournal good = journal(project(), 1000, ExternalCopyPhase::planned);
    rig.service().save(good);
    ExternalCopyJournal damaged = journal(project(), 2000, ExternalCopyPhase::planned);
    const fs::path file = rig.journalFile(damaged.id);

    platform::Json json = platform::parseJson(encodeExternalCopyJournal(damaged));
    json["version"] = 2;
    writeFile(file, platform::writeJson(json, platform::JsonWriteOptions::platformDefault()));
    // The message says that the version is not supported and that the older previous copy will not
    // be restored.
    EXPECT_EQ(thrownIssue().reason(), "currentは未対応の記録版です。対応版を使ってください。旧previousへは戻しません。");

    // The version is set right again, so that the id, which no longer matches the file's name, is
    // the only thing wrong.
    json["version"] = 1;
    json["id"] = platform::Uuid::random().text();
    writeFile(file, platform::writeJson(json, platform::JsonWriteOptions::platformDefault()));
    EXPECT_NE(thrownIssue().reason().find(StorageFailure::identity().message()), std::string::npos);

    // With a readable previous copy of the same project, that copy is offered.
    writeFile(rig.journalFolder() / (damaged.id.text() + ".previous.json"), encodeExternalCopyJournal(damaged));
    // The listing still throws when a good previous copy exists. It names that copy as a candidate
    // and does not use it silently.
    const CatalogRecoveryIssue offered = thrownIssue();
    EXPECT_EQ(offered.reason(), "current記録を検証できません。previous候補があります。");
    EXPECT_EQ(offered.candidate(), rig.journalFolder() / (damaged.id.text() + ".previous.json"));
}

TEST_F(ExternalJournalStore, ADamagedJournalOfAnotherProjectIsReportedAndThisProjectsJournalsAreStillListed) {
    const ExternalCopyJournal mine = journal(project(), 1000, ExternalCopyPhase::failed);
    rig.service().save(mine);
    const ExternalCopyJournal theirs = journal(platform::Uuid::random(), 2000, ExternalCopyPhase::planned);
    std::string bytes = encodeExternalCopyJournal(theirs);
    // Without its last 20 bytes the JSON is incomplete, but what is left still shows that it
    // belongs to another project.
    bytes.resize(bytes.size() - 20);  // cut short
    writeFile(rig.journalFile(theirs.id), bytes);

    const auto listed = listing();
    ASSERT_EQ(listed.journals.size(), 1u);
    EXPECT_EQ(listed.journals[0], mine);
    ASSERT_EQ(listed.otherProjectsIssues.size(), 1u);
    EXPECT_NE(listed.otherProjectsIssues[0].reason().find("currentと対応するpreviousを検証できません。"),
              std::string::npos);
}

TEST_F(ExternalJournalStore, NoJournalIsWrittenWhileARecoveryOfItsProjectIsPending) {
    ExternalCopyJournal saved = journal(project(), 1000, ExternalCopyPhase::planned);
    rig.service().save(saved);
    const std::string before = fileBytes(rig.journalFile(saved.id));
    // The file is named after the project, and its being there is enough to block the save: its
    // content is just an empty object.
    const fs::path pending = rig.setup.external / "Data" / "RecoveryPending" / (project().text() + ".json");
    writeFile(pending, "{}");
    saved.phase = ExternalCopyPhase::copying;
    try {
        rig.service().save(saved);
        ADD_FAILURE() << "saved while a recovery is pending";
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(issue.reason(), "記録の復旧が未確定です。検証済みstagingから確定を再開してください。");
        EXPECT_EQ(issue.candidate(), pending);
    }
    // The stored journal still has the planned phase, so the refusal came before the current file
    // was touched.
    EXPECT_EQ(fileBytes(rig.journalFile(saved.id)), before);
}

TEST_F(ExternalJournalStore, ASaveNeedsThreeTimesTheFilesSizeFreeInTheDataFolder) {
    ExternalCopyJournal saved = journal(project(), 1000, ExternalCopyPhase::planned);
    // Grows the journal to 41 steps, so that three times its size exceeds 4096 bytes and the size
    // itself sets the limit under test.
    for (int i = 0; i < 40; ++i) saved.steps.push_back(saved.steps.front());
    const std::uint64_t size = encodeExternalCopyJournal(saved).size();
    ASSERT_GT(3 * size, 4096u);
    // One byte short is refused and leaves no file; the exact amount passes. A journal of 10000
    // bytes would be refused at 29999 free bytes and saved at 30000.
    rig.setup.freeBytes = 3 * size - 1;
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { rig.service().save(saved); }),
              StorageFailure::Case::capacity);
    EXPECT_FALSE(fs::exists(rig.journalFile(saved.id)));
    rig.setup.freeBytes = 3 * size;
    rig.service().save(saved);
    EXPECT_TRUE(fs::exists(rig.journalFile(saved.id)));
}

}  // namespace
}  // namespace selvarin
