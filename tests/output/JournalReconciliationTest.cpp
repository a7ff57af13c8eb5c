// Reconciling unfinished keep-copy journals with the disk: each file's line
// and mark, the verdict over them, the journals of another place, the
// waiting and unusable-file reports, and the journal set aside by the user.
#include "model/OLError.h"
#include "output/JournalReconciliation.h"
#include "output/LocalOperationJournal.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using State = OutputRecoveryReport::State;
using testing::ShootRig;

// A journal over a one-RAW shoot, and helpers that put a step's files where a
// run would have left them.
struct Stand {
    ShootRig rig;
    // Lives in memory and is handed straight to reconcile(); a test that needs it on disk saves it
    // itself.
    OutputTransactionJournal journal;

    // With no JPEG each shot is one file, so asset indexes 0, 1 and 2 stand for DSC00001.ARW,
    // DSC00002.ARW and DSC00003.ARW. The id and root path are copied from the project because a
    // journal that differs in them is refused before its steps are looked at.
    Stand() {
        rig.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .jpeg = false});
        rig.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .jpeg = false});
        rig.addShot({.stem = "DSC00003", .capture = "2024:05:01 10:00:09", .jpeg = false});
        journal.operationID = platform::Uuid::random();
        journal.projectID = rig.project.projectID;
        journal.projectRootPath = rig.project.projectRootPath;
        journal.projectRevision = rig.project.revision;
        journal.mode = "RAW優先";
        journal.projectSnapshot = rig.project;
        journal.createdAt = rig.clock;
        journal.updatedAt = rig.clock;
    }

    // Hashes the photo's bytes on disk, so a file written with original() of the same asset
    // matches this digest.
    std::string digestOf(std::size_t asset) {
        return testing::sha256Hex(testing::fileBytes(rig.root / rig.project.assets[asset].currentRelativePath));
    }
    // Builds a step in the accepted form: the staging copy lies in the folder named after this
    // operation's id, the final file lies directly in the kept folder, and both bear the original
    // name. The tampered cases below each break one part of this. No file is created here. The
    // returned reference points into journal.steps, so finish with it before adding another step,
    // because push_back may move the steps.
    OutputTransactionStep& addStep(std::size_t asset, OutputTransactionPhase phase) {
        const AssetRecord& a = rig.project.assets[asset];
        OutputTransactionStep step;
        step.assetID = a.id;
        step.sourceRelativePath = a.currentRelativePath;
        step.stagingRelativePath = rig.project.recordsRelativePath + "/output-staging/" +
                                   journal.operationID.text() + "/" + a.originalName;
        step.destinationRelativePath = rig.project.selectedRelativePath + "/" + a.originalName;
        step.expectedBytes = a.byteSize;
        // A planned step has not been hashed yet, so it carries no digest; later phases do.
        if (phase != OutputTransactionPhase::planned) step.sha256 = digestOf(asset);
        step.phase = phase;
        step.updatedAt = rig.clock;
        journal.steps.push_back(step);
        return journal.steps.back();
    }
    // The parent folders are made first because an ofstream does not create them. Binary mode
    // keeps the bytes exact, which the digest comparison depends on.
    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories((rig.root / relative).parent_path());
        std::ofstream(rig.root / relative, std::ios::binary) << bytes;
    }
    std::string original(std::size_t asset) {
        return testing::fileBytes(rig.root / rig.project.assets[asset].currentRelativePath);
    }
    // Adds the record to the rig's project and not to the journal's snapshot, since the project is
    // what reconcile() passes along.
    void record(std::size_t asset, const std::string& path, const std::string& digest) {
        rig.project.assets[asset].outputRecords.push_back(
            OutputRecord{journal.operationID, path, digest, rig.clock, {}, false, {}, {}});
    }
    // Passes the project as it is at the call, so a review or record changed after the journal was
    // set up counts.
    OutputRecoveryReport reconcile() { return LocalOperationJournal::reconcile(rig.services(), journal, rig.project); }
};

// Inherits the helpers so that tests call them directly. GoogleTest builds a new fixture for each
// test, so no journal or file carries over. The parameterised tests make their own Stand instead,
// because their lambdas take one by reference.
class Reconcile : public ::testing::Test, protected Stand {};

// --- One file's line ------------------------------------------------------------

struct FileCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* label;
    // Makes GoogleTest print the label; without it a failing case would be shown as raw bytes.
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }
    // Sets up step 0 (of asset 0) and its files.
    std::function<void(Stand&, OutputTransactionStep&)> arrange;
    std::string line;  // after the named file
    bool namesStaging;
    // The state of the whole report. With a single step in the journal, that file's mark alone
    // decides it.
    State state;
    // Whether the resume can act on it: a copy that never started is made
    // again only while its photo is still kept.
    bool recoverable = true;
};

class ReconcileFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReconcileFileTest, EachFileGetsTheLineAndMarkOfWhatIsOnDisk) {
    const FileCase& c = GetParam();
    Stand r;
    // The starting point is a verified step with a correct digest and no file on disk. Each case
    // then changes just what it is about.
    OutputTransactionStep& step = r.addStep(0, OutputTransactionPhase::verified);
    c.arrange(r, step);
    // Taken after the case has arranged its files, so the comparison at the end covers reconcile()
    // alone.
    const auto before = r.rig.originals();
    const OutputRecoveryReport report = r.reconcile();
    ASSERT_EQ(report.details.size(), 1u);
    EXPECT_EQ(report.details[0], "DSC00001.ARW" + c.line);
    EXPECT_EQ(report.state, c.state) << rawValue(report.state);
    // Recovery is expected for three states and refused for conflict and complete. The case's own
    // flag can still turn it off, as for a retry whose photo is no longer kept.
    EXPECT_EQ(report.canRecover, c.recoverable && (c.state == State::historyCanBeRecovered ||
                                                   c.state == State::partiallyRecoverable ||
                                                   c.state == State::retryRequired));
    EXPECT_EQ(report.operationID, r.journal.operationID);
    EXPECT_EQ(r.rig.originals(), before);  // only read
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReconcileFileTest,
    ::testing::Values(
        FileCase{"bothPresent",
                 [](Stand& r, OutputTransactionStep& s) {
                     // Both files hold the right bytes, so the conflict comes from there being two
                     // of them and not from a digest.
                     r.put(s.stagingRelativePath, r.original(0));
                     r.put(s.destinationRelativePath, r.original(0));
                 },
                 "：一時ファイルと最終ファイルが両方あります。自動処理しません。", false, State::conflict},
        FileCase{"stagedWithoutDigest",
                 [](Stand& r, OutputTransactionStep& s) {
                     // The staged bytes are in fact correct, but with no digest in the journal
                     // nothing can show it, so the file is held for review.
                     s.sha256.reset();
                     r.put(s.stagingRelativePath, r.original(0));
                 },
                 "：一時ファイルの検証用SHAがありません。保持します。", true, State::conflict},
        FileCase{"stagedOtherBytes",
                 [](Stand& r, OutputTransactionStep& s) { r.put(s.stagingRelativePath, "torn copy"); },
                 "：一時コピーのSHAが不一致。削除しません。", true, State::conflict},
        FileCase{"stagedVerified",
                 [](Stand& r, OutputTransactionStep& s) { r.put(s.stagingRelativePath, r.original(0)); },
                 "：検証済み一時コピーから再開可能", false, State::historyCanBeRecovered},
        FileCase{"confirmedButGone",
                 [](Stand&, OutputTransactionStep& s) { s.phase = OutputTransactionPhase::historyConfirmed; },
                 "：確定記録はありますが実ファイルがありません。", false, State::conflict},
        FileCase{"neverStarted",
                 [](Stand&, OutputTransactionStep& s) { s.phase = OutputTransactionPhase::copying; },
                 "：コピー未着手または再実行が必要", false, State::retryRequired},
        FileCase{"placedWithoutDigest",
                 [](Stand& r, OutputTransactionStep& s) {
                     // As with the staged file, correct bytes do not help when the journal has no
                     // digest to compare them with.
                     s.sha256.reset();
                     r.put(s.destinationRelativePath, r.original(0));
                 },
                 "：検証用SHAがありません。保持して停止します。", false, State::conflict},
        FileCase{"placedOtherBytes",
                 [](Stand& r, OutputTransactionStep& s) { r.put(s.destinationRelativePath, "someone's file"); },
                 "：既存ファイルのSHAが不一致。上書きしません。", false, State::conflict},
        FileCase{"upperCaseDigestNeverMatches",
                 [](Stand& r, OutputTransactionStep& s) {
                     // The bytes are the original's. Only the letter case of the journal's digest
                     // differs, which shows that digests are compared as exact text: "ab12" and
                     // "AB12" do not match.
                     r.put(s.destinationRelativePath, r.original(0));
                     // The cast to unsigned char is needed because toupper is undefined for
                     // negative char values. Digits pass through unchanged.
                     for (auto& ch : *s.sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                 },
                 "：既存ファイルのSHAが不一致。上書きしません。", false, State::conflict},
        FileCase{"placedNotRecorded",
                 [](Stand& r, OutputTransactionStep& s) { r.put(s.destinationRelativePath, r.original(0)); },
                 "：配置済み、履歴確定待ち", false, State::historyCanBeRecovered},
        FileCase{"placedAndRecorded",
                 [](Stand& r, OutputTransactionStep& s) {
                     // File, path and digest all agree with the step, which makes this the one row
                     // that ends as complete.
                     r.put(s.destinationRelativePath, r.original(0));
                     r.record(0, s.destinationRelativePath, *s.sha256);
                 },
                 "：配置・履歴確認済み", false, State::complete},
        // The shared record test compares the path as well: a record of
        // another path is not this file's, and the resume adds the right one.
        FileCase{"recordOfAnotherPath",
                 [](Stand& r, OutputTransactionStep& s) {
                     r.put(s.destinationRelativePath, r.original(0));
                     r.record(0, "elsewhere/DSC00001.ARW", *s.sha256);
                 },
                 "：配置済み、履歴確定待ち", false, State::historyCanBeRecovered},
        // A photo set back from keep since the run: its copy is not made again.
        FileCase{"neverStartedButNoLongerKept",
                 [](Stand& r, OutputTransactionStep& s) {
                     // Nothing was hashed or copied, so the line and state equal those of
                     // neverStarted. The last argument of this row clears the recoverable flag, so
                     // a retryRequired report must say that it cannot be recovered.
                     s.phase = OutputTransactionPhase::planned;
                     s.sha256.reset();
                     r.rig.project.assets[0].review = ReviewState::reject;
                 },
                 "：コピー未着手または再実行が必要", false, State::retryRequired, false}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); });

// The one case above whose retry cannot be resumed.
TEST_F(Reconcile, ARetryOfAPhotoNoLongerKeptIsNotOffered) {
    // The journal and the disk stay the same for both calls; only the review changes. Hold blocks
    // the retry just as reject does in the table, and setting the photo back to keep allows it
    // again.
    addStep(0, OutputTransactionPhase::planned).sha256.reset();
    rig.project.assets[0].review = ReviewState::hold;
    EXPECT_FALSE(reconcile().canRecover);
    rig.project.assets[0].review = ReviewState::keep;
    EXPECT_TRUE(reconcile().canRecover);
}

// --- The verdict -----------------------------------------------------------------

TEST_F(Reconcile, TheMarksOfAllFilesGiveTheVerdict) {
    // The three steps bring one resumable file, one to be copied again and one finished. Mixed
    // like this they give partiallyRecoverable, a state that no single file in the table above
    // produces. The reference is used up before the next addStep can move the steps.
    OutputTransactionStep& resumable = addStep(0, OutputTransactionPhase::verified);
    put(resumable.stagingRelativePath, original(0));
    addStep(1, OutputTransactionPhase::copying);
    OutputTransactionStep& confirmed = addStep(2, OutputTransactionPhase::historyConfirmed);
    // The confirmed phase is not enough by itself: confirmedButGone above has the phase without
    // the file and is a conflict. The file and its record are both put in place here.
    put(confirmed.destinationRelativePath, original(2));
    record(2, confirmed.destinationRelativePath, *confirmed.sha256);
    OutputRecoveryReport report = reconcile();
    EXPECT_EQ(report.state, State::partiallyRecoverable);
    EXPECT_EQ(report.title, "復旧できる項目と再実行待ちが混在しています");
    EXPECT_TRUE(report.canRecover);
    EXPECT_EQ(report.details, (std::vector<std::string>{"DSC00001.ARW：検証済み一時コピーから再開可能",
                                                         "DSC00002.ARW：コピー未着手または再実行が必要",
                                                         "DSC00003.ARW：配置・履歴確認済み"}));

    // One file for review turns the whole journal into a conflict.
    put(journal.steps[1].destinationRelativePath, "someone's file");
    report = reconcile();
    // Step 1 carries a digest from addStep, so the foreign bytes fail the comparison. That one
    // mark outweighs the resumable and the finished file, and recovery is refused for the whole
    // journal.
    EXPECT_EQ(report.state, State::conflict);
    EXPECT_EQ(report.title, "確認が必要なコピーがあります");
    EXPECT_FALSE(report.canRecover);
}

// With no steps there are no marks to weigh, and the verdict falls to complete rather than to a
// retry.
TEST_F(Reconcile, AJournalWithoutStepsIsComplete) {
    const OutputRecoveryReport report = reconcile();
    EXPECT_EQ(report.state, State::complete);
    EXPECT_EQ(report.title, "コピー状態を確認しました");
    EXPECT_TRUE(report.details.empty());
}

TEST_F(Reconcile, AJournalOfAnotherPlaceIsAConflictWithoutLookingAtFiles) {
    addStep(0, OutputTransactionPhase::verified);
    // The project id still matches, so a different root path is enough to stop the reconciliation.
    journal.projectRootPath = rig.project.projectRootPath + "-moved";
    const OutputRecoveryReport report = reconcile();
    EXPECT_EQ(report.state, State::conflict);
    EXPECT_EQ(report.title, "案件IDまたは場所が一致しません");
    // The single detail speaks of the journal; step 0 gets no line because the steps are not
    // reached.
    EXPECT_EQ(report.details, std::vector<std::string>{"journalを保持したまま停止しました。"});
    // The same place written with redundant parts is the same place.
    journal.projectRootPath = rig.project.projectRootPath + "/./";
    // A plain text comparison of the two paths would fail here. Only the title is checked, because
    // step 0 has no files and now receives an ordinary verdict of its own.
    EXPECT_NE(reconcile().title, "案件IDまたは場所が一致しません");
}

// --- A journal of outside input --------------------------------------------------

struct TamperCase {
    const char* label;
    friend void PrintTo(const TamperCase& c, std::ostream* os) { *os << c.label; }
    // Changes step 0 (asset 0, staged and verified) and, if need be, the disk or the project.
    std::function<void(Stand&, OutputTransactionStep&)> tamper;
    // Text searched for within the file's line, so it may be just a part of it.
    const char* refusal;
};

class TamperedJournal : public ::testing::TestWithParam<TamperCase> {};

TEST_P(TamperedJournal, AStepOfAnotherFormIsALineForReviewAndNothingIsRead) {
    Stand r;
    OutputTransactionStep& step = r.addStep(0, OutputTransactionPhase::verified);
    // Left alone, this step would be resumable, as in stagedVerified. The refusal therefore comes
    // from what the case changes next.
    r.put(step.stagingRelativePath, r.original(0));
    GetParam().tamper(r, step);
    // Reset after the setup, so that the calls checked at the end are those of reconcile() alone.
    r.rig.files.reset();
    const OutputRecoveryReport report = r.reconcile();
    EXPECT_EQ(report.state, State::conflict);
    EXPECT_FALSE(report.canRecover);
    ASSERT_EQ(report.details.size(), 1u);
    EXPECT_NE(report.details[0].find(GetParam().refusal), std::string::npos) << report.details[0];
    // Nothing was hashed: no file of the step was opened.
    for (const auto call : r.rig.files.calls()) EXPECT_NE(call, testing::FileCall::read);
}

constexpr const char* kUnsafe = LocalOperationJournal::kUnsafeStepPath;

INSTANTIATE_TEST_SUITE_P(
    Steps, TamperedJournal,
    ::testing::Values(
        TamperCase{"destinationWithDotDot",
                   [](Stand& r, OutputTransactionStep& s) {
                       // The path begins with the kept folder, so a test of the prefix alone would
                       // accept it, while the ".." part leads out again to a photo.
                       s.destinationRelativePath = r.rig.project.selectedRelativePath + "/../" +
                                                   r.rig.project.assets[0].currentRelativePath;
                   },
                   kUnsafe},
        TamperCase{"stagingWithDotDot",
                   [](Stand& r, OutputTransactionStep& s) {
                       // Starts in the right staging folder, then climbs past the operation's
                       // folder, output-staging and one level more before naming a photo.
                       s.stagingRelativePath = r.rig.project.recordsRelativePath + "/output-staging/" +
                                               r.journal.operationID.text() + "/../../../" +
                                               r.rig.project.assets[0].currentRelativePath;
                   },
                   kUnsafe},
        TamperCase{"destinationOutsideTheKeptFolder",
                   [](Stand& r, OutputTransactionStep& s) {
                       // The name differs from the photo's, so it is the folder that is refused
                       // here and not a clash with an existing file.
                       s.destinationRelativePath = r.rig.project.allDataRelativePath + "/DSC00001-copy.ARW";
                   },
                   kUnsafe},
        TamperCase{"destinationInASubfolder",
                   [](Stand& r, OutputTransactionStep& s) {
                       // Being somewhere below the kept folder is not enough; the final file must
                       // lie directly in it.
                       s.destinationRelativePath = r.rig.project.selectedRelativePath + "/sub/DSC00001.ARW";
                   },
                   kUnsafe},
        TamperCase{"absoluteDestination",
                   [](Stand&, OutputTransactionStep& s) { s.destinationRelativePath = "/tmp/DSC00001.ARW"; },
                   kUnsafe},
        TamperCase{"anOriginalNamedAsTheStagingCopy",
                   [](Stand& r, OutputTransactionStep& s) {
                       // The photo's bytes match the step's digest by definition, so hashing would
                       // take it for a good staged copy. The form of the path has to rule it out.
                       s.stagingRelativePath = r.rig.project.assets[0].currentRelativePath;
                   },
                   kUnsafe},
        TamperCase{"stagingOfAnotherOperation",
                   [](Stand& r, OutputTransactionStep& s) {
                       // The layout is right, but the folder's id is not this journal's operation
                       // id.
                       s.stagingRelativePath = r.rig.project.recordsRelativePath + "/output-staging/" +
                                               platform::Uuid::random().text() + "/DSC00001.ARW";
                   },
                   kUnsafe},
        TamperCase{"stagingUnderAnotherName",
                   [](Stand& r, OutputTransactionStep& s) {
                       // The new destination is itself a proper path in the kept folder. It is
                       // refused because the staging copy is still named DSC00001.ARW, and the two
                       // names must agree.
                       s.destinationRelativePath = r.rig.project.selectedRelativePath + "/OTHER.ARW";
                   },
                   kUnsafe},
        // The staging folder replaced by a link to the photos: the path has
        // the right form but leads elsewhere.
        TamperCase{"stagingFolderIsALink",
                   [](Stand& r, OutputTransactionStep& s) {
                       const fs::path folder = (r.rig.root / s.stagingRelativePath).parent_path();
                       // The folder already holds the staged copy, and a link cannot be created
                       // over an existing folder. Once linked, the staging path reaches the photo
                       // itself, whose digest would match.
                       fs::remove_all(folder);
                       fs::create_directory_symlink(
                           (r.rig.root / r.rig.project.assets[0].currentRelativePath).parent_path(), folder);
                   },
                   "シンボリックリンク"},
        TamperCase{"finalFileIsALinkToAnOriginal",
                   [](Stand& r, OutputTransactionStep& s) {
                       // The staged copy goes first, so that the case cannot end as the conflict
                       // of two files being present.
                       fs::remove(r.rig.root / s.stagingRelativePath);
                       // The kept folder may not exist yet, and create_symlink does not make
                       // parent folders.
                       fs::create_directories((r.rig.root / s.destinationRelativePath).parent_path());
                       // Following the link would give the original's bytes and so a matching
                       // digest, which is why the link itself must be noticed.
                       fs::create_symlink(r.rig.root / r.rig.project.assets[0].currentRelativePath,
                                          r.rig.root / s.destinationRelativePath);
                   },
                   "シンボリックリンク"},
        // A project whose kept folder is its photo folder: a final file that
        // is a photo of the project is never taken for a copy.
        TamperCase{"finalFileIsAPhoto",
                   [](Stand& r, OutputTransactionStep& s) {
                       // Making the two folders one lets the photo's path pass as a final file
                       // directly in the kept folder. The check against the project's photos is
                       // then what refuses it, hence the other message.
                       r.rig.project.selectedRelativePath = r.rig.project.allDataRelativePath;
                       s.destinationRelativePath = r.rig.project.assets[0].currentRelativePath;
                   },
                   LocalOperationJournal::kStepNamesPhoto}),
    [](const ::testing::TestParamInfo<TamperCase>& info) { return std::string(info.param.label); });

// --- The lists -------------------------------------------------------------------

TEST_F(Reconcile, TheOpenProjectsListHoldsItsJournalsThenTheUnusableFilesThatNameIt) {
    addStep(0, OutputTransactionPhase::copying);
    // The lists below are built from the journal folder on disk, so the journal has to be saved
    // first.
    LocalOperationJournal::saveOutput(rig.services(), journal);
    // A copy with the same steps but another operation and another project. The open project's
    // list must leave it out, while the list without a project includes it.
    OutputTransactionJournal foreign = journal;
    foreign.operationID = platform::Uuid::random();
    foreign.projectID = platform::Uuid::random();
    LocalOperationJournal::saveOutput(rig.services(), foreign);
    const platform::Uuid broken = platform::Uuid::random();
    const platform::Uuid nameless = platform::Uuid::random();
    // Gives a schema version and the project's id but nothing else of a journal. It cannot be
    // used, yet it can still be assigned to this project.
    std::ofstream(rig.journalFolder() / (broken.text() + ".json"))
        << R"({"schemaVersion":2,"projectID":")" << rig.project.projectID.text() << R"("})";
    // The previous copy is mentioned in the report of the broken journal and does not become an
    // entry of its own, so the count below stays at two.
    std::ofstream(rig.journalFolder() / (broken.text() + ".previous.json")) << "{}";
    // Cut off after the first brace, so no project id can be read from it. It shows up only in the
    // list made without a project.
    std::ofstream(rig.journalFolder() / (nameless.text() + ".json")) << "{";

    const auto reports = LocalOperationJournal::recoveryReports(rig.services(), rig.project);
    // One usable journal of this project and one unusable file naming it; the foreign journal and
    // the nameless file are left out.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].operationID, journal.operationID);
    EXPECT_EQ(reports[0].state, State::retryRequired);
    EXPECT_EQ(reports[1].operationID, broken);
    EXPECT_EQ(reports[1].state, State::manualReviewRequired);
    EXPECT_EQ(reports[1].title, "復旧journalの手動確認が必要です");
    ASSERT_EQ(reports[1].details.size(), 4u);
    EXPECT_EQ(reports[1].details[0], "corrupted：" + broken.text() + ".json");
    EXPECT_EQ(reports[1].details[2], "journalは削除・上書きしていません。");
    EXPECT_EQ(reports[1].details[3], "previous記録がありますが、自動採用せず手動確認を待ちます。");

    // With no project: every unfinished journal waits, every unusable file is listed.
    const auto waiting = LocalOperationJournal::recoveryReports(rig.services(), std::nullopt);
    // Two journals, this project's and the foreign one, followed by the two unusable files.
    ASSERT_EQ(waiting.size(), 4u);
    // Each title is compared with the id in its own report, so the test does not fix the order of
    // the two journals. The title shows the first eight characters of the id.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(waiting[i].state, State::waitingForProject);
        EXPECT_EQ(waiting[i].title, "未完了の採用コピー " + waiting[i].operationID.text().substr(0, 8));
        EXPECT_EQ(waiting[i].details, (std::vector<std::string>{"案件を開くと、journalと実ファイルを照合します。",
                                                                 "自動削除・上書きは行いません。"}));
        // Without a project there is nothing to compare the journal with, so even the journal that
        // was retryable above is not offered.
        EXPECT_FALSE(waiting[i].canRecover);
    }
    EXPECT_EQ(waiting[2].state, State::manualReviewRequired);
    EXPECT_EQ(waiting[3].state, State::manualReviewRequired);
}

TEST_F(Reconcile, AFailedDiscoveryGivesEmptyLists) {
    // The parent is created so that a plain file can take the journal folder's name. Listing it
    // then fails, and callers get an empty list instead of an exception, with or without a
    // project.
    fs::create_directories(rig.journalFolder().parent_path());
    std::ofstream(rig.journalFolder()) << "not a folder";
    EXPECT_TRUE(LocalOperationJournal::recoveryReports(rig.services(), rig.project).empty());
    EXPECT_TRUE(LocalOperationJournal::recoveryReports(rig.services(), std::nullopt).empty());
}

// The user reviewed a journal: it is flagged, kept byte for byte in its
// previous copy, readable by the plain decoder, and no longer listed.
TEST_F(Reconcile, AReviewedJournalIsSetAsideNotDeleted) {
    addStep(0, OutputTransactionPhase::copying);
    LocalOperationJournal::saveOutput(rig.services(), journal);
    const fs::path file = rig.journalFolder() / (journal.operationID.text() + ".json");
    // Read before the journal is set aside, as the bytes its previous copy must equal afterwards.
    const std::string before = testing::fileBytes(file);
    EXPECT_EQ(before.find("noLongerTracked"), std::string::npos);  // absent until set

    LocalOperationJournal::stopTracking(rig.services(), journal.operationID, rig.project.projectID);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(testing::fileBytes(rig.journalFolder() / (journal.operationID.text() + ".previous.json")), before);
    const OutputTransactionJournal set = decodeOutputTransactionJournal(testing::fileBytes(file));
    EXPECT_TRUE(set.noLongerTracked);
    // Setting a journal aside does not finish it: the flag alone keeps it off the lists, and its
    // steps stay as they were.
    EXPECT_FALSE(set.completed);
    EXPECT_EQ(set.steps, journal.steps);
    EXPECT_TRUE(LocalOperationJournal::recoveryReports(rig.services(), rig.project).empty());
    EXPECT_TRUE(LocalOperationJournal::recoveryReports(rig.services(), std::nullopt).empty());
    // With true as the last argument the discovery still returns the journal that both recovery
    // lists now leave out, so its record can be found again.
    EXPECT_EQ(LocalOperationJournal::discoverOutputTransactions(rig.services(), rig.project.projectID, true)
                  .journals.size(),
              1u);
    // Set aside twice: there is no unfinished journal of that id any more.
    EXPECT_THROW(LocalOperationJournal::stopTracking(rig.services(), journal.operationID, rig.project.projectID),
                 OLError);
}

}  // namespace
}  // namespace selvarin
