// The classification of a chosen file as a recovery candidate: for every file a
// record guard names (a previous copy, a leftover snapshot or backup copy, the
// plan of an interrupted install) and for the files a user picks (a view
// record, an output journal), the kind, targets and note proposed; and every
// refusal with its message, the data folder unchanged.
#include "platform/JsonTree.h"
#include "storage/recovery/CatalogRecoveryCandidate.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/StateMigration.h"
#include "storage/failures/StorageFailure.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/recovery/CatalogRecoveryInstall.h"
#include "storage/recovery/RecoveryFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <set>
#include <stdexcept>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using Kind = CatalogRecoveryProposal::Kind;
using testing::RecoveryFolder;

using testing::kRecoveryAdvice;
// Four refusals below share this text: another project, another photo folder, changed photos and a
// snapshot without a binding. A user sees the same message for each, so a change of wording must
// keep all four together.
const std::string kPhotoIdentity =
    "写真の識別・内容対応を検証できません。bindingを持たない旧21.3等は既存の明示取込経路で確認し、"
    "この復旧経路では推測しません。" + kRecoveryAdvice;

using Crash = testing::RecoveryCrash;

// Builds a journal that fits the folder's project and photos but was stopped while copying. The
// destination is not created here and its identity is a made-up text, so the accepted case that
// uses this journal also shows that proposing does not look at the destination; the install does.
ExternalCopyJournal journalFor(RecoveryFolder& folder) {
    ExternalCopyJournal journal;
    journal.id = platform::Uuid::random();
    journal.projectID = folder.project.projectID;
    journal.revision = 5;
    journal.destinationPath = (folder.temp / "out").string();
    journal.destinationIdentity = "fsid-9:10";
    // Must equal the binding of the current photos, or the journal is refused. The case
    // journalBoundToOtherPhotos changes just the fingerprint in it.
    journal.sourceBinding = folder.binding();
    journal.phase = ExternalCopyPhase::copying;
    journal.updatedAt = *platform::parseIso8601("2024-05-01T09:30:15Z");
    return journal;
}

// What a guard names as the file to check, with what is to be proposed from it.
struct CandidateCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    // Lays out the data folder and returns the candidate file.
    std::function<fs::path(RecoveryFolder&)> arrange;
    Kind kind;
    // The target keys, with "ID" standing for the project ID.
    std::set<std::string> targets;
    std::string note;
};

// GoogleTest finds this by argument lookup and prints the name when a case fails, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

// Turns the table's keys into those of one folder, whose ID is known only at run time:
// "Views/ID.json" becomes "Views/" + id + ".json". Only the first "ID" in a key is replaced, and a
// key without one is kept as it is.
std::set<std::string> keysWithID(const std::set<std::string>& keys, const std::string& id) {
    std::set<std::string> out;
    for (std::string key : keys) {
        if (const auto at = key.find("ID"); at != std::string::npos) key.replace(at, 2, id);
        out.insert(key);
    }
    return out;
}

// Runs a guard that is expected to stop the open and returns the file it names. A guard that
// passes, or stops without a candidate, raises a logic_error, which fails the case during its
// arrangement instead of feeding a wrong path to the classification.
fs::path guardCandidate(const std::function<void()>& guard) {
    try {
        guard();
    } catch (const CatalogRecoveryIssue& issue) {
        if (issue.candidate()) return *issue.candidate();
        throw std::logic_error("the guard named no candidate: " + issue.reason());
    }
    throw std::logic_error("the guard passed");
}

// The number in the text is the revision of the candidate, so this note fits only cases that offer
// snapshot(3). A case with another revision needs its own note.
const std::string kSnapshotNote =
    "revision 3 の判定・履歴と検証可能な表示位置を復旧します。より新しい破損記録は控えへ保全します。";

// The first four rows take the candidate from a real guard, so they also check that what a guard
// names can be proposed. The last two return a file directly, as a user's pick would be.
const CandidateCase kCandidateCases[] = {
    {"damagedCurrentOffersItsPrevious",
     [](RecoveryFolder& f) {
         // The current record cannot be parsed, while its previous copy is whole at revision 3.
         // The issue built by damaged() has to name that copy, and the only target is the current
         // record.
         f.put(f.snapshotPath(), "{damaged");
         f.put("Projects/" + f.id() + ".recovery.previous.json", RecoveryFolder::bytesOf(f.snapshot(3)));
         return guardCandidate([&] {
             throw CatalogRecovery::damaged(platform::realFileSystem(), f.at(f.snapshotPath()), f.project.projectRootPath, f.project.projectID,
                                            std::make_exception_ptr(StorageFailure::conflict()));
         });
     },
     Kind::snapshot, {"Projects/ID.recovery.json"}, kSnapshotNote},
    {"orphanPreviousWithItsEmbeddedView",
     [](RecoveryFolder& f) {
         // No current snapshot exists, so the previous copy is an orphan. Since this snapshot
         // carries a view, the proposal gains a second target, the view record; the row above has
         // no embedded view and gets one target.
         f.put("Projects/" + f.id() + ".recovery.previous.json", RecoveryFolder::bytesOf(f.snapshot(3, f.view())));
         return guardCandidate([&] {
             CatalogRecovery::requireNoOrphan(platform::realFileSystem(), f.project.projectRootPath, f.project.projectID, f.data / "Projects",
                                              f.locations);
         });
     },
     Kind::snapshot, {"Projects/ID.recovery.json", "Views/ID.json"}, kSnapshotNote},
    {"orphanBackupCopy",
     [](RecoveryFolder& f) {
         // The only trace of the project lies in a subfolder of Backups, not in the Projects
         // folder that is passed in, so the guard has to look there too.
         f.put("Backups/2024/" + f.id() + ".recovery.json", RecoveryFolder::bytesOf(f.snapshot(3)));
         return guardCandidate([&] {
             CatalogRecovery::requireNoOrphan(platform::realFileSystem(), f.project.projectRootPath, f.project.projectID, f.data / "Projects",
                                              f.locations);
         });
     },
     Kind::snapshot, {"Projects/ID.recovery.json"}, kSnapshotNote},
    {"thePlanOfAnInterruptedInstall",
     [](RecoveryFolder& f) {
         // The current record is at revision 5 and the candidate at revision 3 with a view, so the
         // interrupted install has two targets. Both must reappear when its plan is proposed.
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         f.put("Projects/" + f.id() + ".recovery.previous.json", RecoveryFolder::bytesOf(f.snapshot(3, f.view())));
         const auto proposal = CatalogRecovery::propose(f.services(), f.at("Projects/" + f.id() + ".recovery.previous.json"),
                                                        f.photo, f.project.projectID);
         try {
             CatalogRecovery::apply(f.services(), proposal, nullptr, [](const std::string& step) {
                 // The step callback runs once the named step is done. Throwing at "plan" leaves
                 // the plan on disk, as a process that died there would.
                 if (step == "plan") throw Crash();
             });
         } catch (const Crash&) {
         }
         // With the plan in place the next open is stopped, and the plan itself, not the previous
         // copy chosen earlier, is the file to go on with.
         return guardCandidate(
             [&] { CatalogRecovery::checkPendingOpen(platform::realFileSystem(), f.project.projectRootPath, f.project.projectID, f.data); });
     },
     Kind::pending, {"Projects/ID.recovery.json", "Views/ID.json"}, "保全済みstagingの復旧を再開します。"},
    {"aSavedViewRecord",
     [](RecoveryFolder& f) {
         // A view is proposed only beside a readable current snapshot, which supplies the project
         // and its binding. Without this line the case would end like viewWithoutCurrentSnapshot.
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         f.put("Views/" + f.id() + ".previous.json", f.viewBytes());
         return f.at("Views/" + f.id() + ".previous.json");
     },
     Kind::view, {"Views/ID.json"}, "表示位置の控えを復旧します。判定・履歴は変更しません。"},
    {"anExternalOutputJournal",
     [](RecoveryFolder& f) {
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         // The journal's ID is random, so the table cannot hold its real key. The word JOURNAL in
         // the expected target is never replaced; the test builds the key from the proposal's
         // journal instead.
         const ExternalCopyJournal journal = journalFor(f);
         f.put("Backups/out/" + journal.id.text() + ".json", encodeExternalCopyJournal(journal));
         return f.at("Backups/out/" + journal.id.text() + ".json");
     },
     Kind::output, {"ExternalOutputs/JOURNAL.json"},
     "出力journalを未完了として復旧します。出力先を通常選択してSHA照合し、完了を決め直します。"},
};

class CatalogRecoveryCandidates : public ::testing::TestWithParam<CandidateCase> {};

// Checks one row of the table: the proposal's fields against the row, then the rules that belong
// to its kind, and last that the result passes the same target check the install relies on.
TEST_P(CatalogRecoveryCandidates, proposesTheKindTargetsAndNoteWithoutWriting) {
    RecoveryFolder folder;
    const fs::path source = GetParam().arrange(folder);
    // Taken after the arrangement, because that writes records itself and in one case runs half an
    // install. Only changes made by propose() may count.
    const auto before = folder.everything();

    const auto proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);
    EXPECT_EQ(folder.everything(), before);

    EXPECT_EQ(proposal.kind, GetParam().kind);
    EXPECT_EQ(proposal.source, source);
    EXPECT_EQ(proposal.bytes, testing::readFile(source));
    EXPECT_EQ(proposal.note, GetParam().note);
    EXPECT_EQ(proposal.project.projectID, folder.project.projectID);
    EXPECT_EQ(proposal.binding, folder.binding());
    // The proposal remembers which data folder it was made for. The install compares this to
    // notice another folder put at the same path.
    EXPECT_EQ(proposal.catalogIdentity, ExternalStorage::identity(folder.external));
    std::set<std::string> keys;
    for (const auto& [key, bytes] : proposal.targets) keys.insert(key);
    std::set<std::string> expected = keysWithID(GetParam().targets, folder.id());
    // Only an output journal sets this. The target does not get the chosen bytes but a journal
    // reopened as failed, so that the copies are checked again, while proposal.journal keeps the
    // phase that was read, here copying.
    if (proposal.journal) {
        expected = {"ExternalOutputs/" + proposal.journal->id.text() + ".json"};
        const ExternalCopyJournal reopened = decodeExternalCopyJournal(proposal.targets.begin()->second);
        EXPECT_EQ(reopened.phase, ExternalCopyPhase::failed);
        EXPECT_EQ(proposal.journal->phase, ExternalCopyPhase::copying);
        EXPECT_EQ(reopened.detail, "previous/バックアップから復旧。通常出力先を選択して再照合・再開してください。");
    }
    EXPECT_EQ(keys, expected);
    if (proposal.kind == Kind::snapshot) {
        // A snapshot is installed byte for byte as chosen, without being encoded again, so its
        // digest stays that of the file the user picked.
        EXPECT_EQ(proposal.targets.at(folder.snapshotPath()), proposal.bytes);
        EXPECT_FALSE(proposal.pending);
    }
    if (proposal.kind == Kind::pending) {
        // Fatal, because the loop below reads through the optional.
        ASSERT_TRUE(proposal.pending);
        std::set<std::string> planTargets;
        for (const auto& entry : proposal.pending->entries) planTargets.insert(entry.target);
        // The plan's entries and the proposal's targets must name the same records; a target
        // missing here would be left out when the install is resumed.
        EXPECT_EQ(planTargets, keys);
    }
    EXPECT_NO_THROW(CatalogRecovery::checkTargets(proposal));
    // Proposing the same file twice gives two IDs, so a second attempt is not mistaken for the
    // first.
    EXPECT_NE(CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID).id,
              proposal.id);
}

INSTANTIATE_TEST_SUITE_P(EachGuardFinding, CatalogRecoveryCandidates, ::testing::ValuesIn(kCandidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file chosen for recovery that is refused, with the message the user reads.
struct RefusalCase {
    const char* name;
    // Lays out the data folder and returns the chosen file; may set the known ID.
    std::function<fs::path(RecoveryFolder&, std::optional<platform::Uuid>&)> arrange;
    std::string message;  // empty: the system's own error passes through
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Writes the bytes as the project's previous copy and returns its full path. No current snapshot
// is created, so a case that needs one must put it itself.
fs::path putPrevious(RecoveryFolder& f, const std::string& bytes) {
    f.put("Projects/" + f.id() + ".recovery.previous.json", bytes);
    return f.at("Projects/" + f.id() + ".recovery.previous.json");
}

// A plan with one staged target, as an interrupted install leaves it, edited by `edit`.
fs::path putPlan(RecoveryFolder& f, const std::function<void(CatalogRecoveryPlan&, std::string& name)>& edit) {
    // One ID ties the parts of a plan together: it names the plan, its folder below
    // RecoveryStaging and its backup folder. Several refusals below break exactly one of these
    // ties.
    const platform::Uuid planID = platform::Uuid::random();
    const std::string staged = RecoveryFolder::bytesOf(f.snapshot(3));
    CatalogRecoveryPlan plan;
    plan.id = planID;
    plan.project = f.project;
    plan.binding = f.binding();
    // An entry holds the target, the staged file and the digest of the staged bytes. For the
    // snapshot target the staged path is RecoveryStaging/<plan ID>/Projects/<project
    // ID>.recovery.json, so the target's own path is repeated below the staging folder.
    plan.entries = {{f.snapshotPath(), "RecoveryStaging/" + planID.text() + "/" + f.snapshotPath(),
                     StateMigration::hash(staged)}};
    // The word "missing" takes the place of a digest for a target that did not exist when the plan
    // was made. That fits here, as no current snapshot is written.
    plan.prior = {{f.snapshotPath(), "missing"}};
    plan.backup = "Backups/Recovery-" + planID.text();
    // Staged before the edit runs, so an edit to the digest or the staged path changes the plan
    // alone and leaves the staged file as it was.
    f.put(plan.entries[0].stage, staged);
    std::string name = f.id() + ".json";
    // The edit may change the file name as well as the plan. Unchanged, the name is the project's
    // ID, which the plan's own project must match.
    edit(plan, name);
    f.put("RecoveryPending/" + name, CatalogRecovery::encode(plan.toJson()));
    return f.at("RecoveryPending/" + name);
}

// Taken from the failure classes, so a change of their wording does not break these cases; what
// they pin down is which failure is raised.
const std::string kIdentity = StorageFailure::identity().message();
const std::string kConflict = StorageFailure::conflict().message();

// Each row starts from a candidate that would be accepted and spoils one thing, so the expected
// message can be traced to that one change. The known ID is the folder's own project unless a row
// sets another.
const RefusalCase kRefusalCases[] = {
    {"newerSchemaAnywhere",
     [](RecoveryFolder& f, auto&) {
         platform::Json json = platform::parseJson(RecoveryFolder::bytesOf(f.snapshot(3)));
         // The higher version sits deep inside, in the first asset of the project, while the outer
         // record keeps its version. The check therefore has to visit nested objects, or newer
         // data would be read as if it were understood.
         json["project"]["assets"][0]["schema_version"] = 2;
         return putPrevious(f, json.dump());
     },
     "未対応の版の復旧候補です。" + kRecoveryAdvice},
    {"newerPlanVersion",
     [](RecoveryFolder& f, auto&) { return putPlan(f, [](CatalogRecoveryPlan& p, std::string&) { p.version = 2; }); },
     "未対応の版の復旧候補です。" + kRecoveryAdvice},
    {"noKnownKind", [](RecoveryFolder& f, auto&) { return putPrevious(f, R"({"project":{"name":"x"}})"); },
     "有効なsnapshot/View/出力journalとして検証できません。" + kRecoveryAdvice},
    {"anotherProjectThanTheOpenOne",
     [](RecoveryFolder& f, std::optional<platform::Uuid>& known) {
         // The snapshot itself is good; it just belongs to a project other than the one now open.
         known = platform::Uuid::random();
         return putPrevious(f, RecoveryFolder::bytesOf(f.snapshot(3)));
     },
     kPhotoIdentity},
    {"anotherPhotoFolder",
     [](RecoveryFolder& f, auto&) {
         RecoverySnapshot snapshot = f.snapshot(3);
         // Only the recorded path differs, and the binding is kept. A matching binding is not
         // enough to accept a snapshot of another folder.
         snapshot.project.projectRootPath = (f.temp / "elsewhere").string();
         return putPrevious(f, RecoveryFolder::bytesOf(snapshot));
     },
     kPhotoIdentity},
    {"photosChangedSinceTheBinding",
     [](RecoveryFolder& f, auto&) {
         const fs::path file = putPrevious(f, RecoveryFolder::bytesOf(f.snapshot(3)));
         // Changed after the snapshot's bytes were written, so the binding stored in the file
         // carries the earlier fingerprint and no longer fits the photos.
         f.locations.fingerprint = "fingerprint-2";
         return file;
     },
     kPhotoIdentity},
    {"aSnapshotWithoutBinding",
     [](RecoveryFolder& f, auto&) {
         RecoverySnapshot snapshot = f.snapshot(3);
         // Without a binding there is nothing to compare the photos with, so the candidate is
         // refused and no match is guessed from the path.
         snapshot.storageBinding.reset();
         return putPrevious(f, RecoveryFolder::bytesOf(snapshot));
     },
     kPhotoIdentity},
    {"anotherProjectIDOwnsTheFolder",
     [](RecoveryFolder& f, auto&) {
         // Another snapshot for the same photos, under its own ID, is already a current record.
         // Installing the candidate would give the folder two owners, so the proposal stops and
         // both files stay.
         RecoverySnapshot other = f.snapshot(2);
         other.project.projectID = platform::Uuid::random();
         f.put("Projects/" + other.project.projectID.text() + ".recovery.json", RecoveryFolder::bytesOf(other));
         return putPrevious(f, RecoveryFolder::bytesOf(f.snapshot(3)));
     },
     "同じ写真の別ProjectIDがcurrentにあります。自動統合・上書きせず、両方を保全して停止します。" + kRecoveryAdvice},
    {"damagedSnapshotIsNotTriedAsAnotherKind",
     [](RecoveryFolder& f, auto&) {
         RecoverySnapshot snapshot = f.snapshot(3);
         // The file is readable as a snapshot but contradicts itself. The expected message is that
         // of the failed snapshot check; falling through to the view and journal readers would end
         // in the vaguer "no valid kind" message.
         snapshot.v12.coreRevision = 2;
         return putPrevious(f, RecoveryFolder::bytesOf(snapshot));
     },
     AccessFailure::identity().message()},
    {"staleViewBesideASnapshotWithoutOne",
     [](RecoveryFolder& f, auto&) {
         // The current view cannot be read and the chosen snapshot has none embedded, so no good
         // view could stand beside the restored snapshot. The last test of this file shows that a
         // view record of another project does not matter.
         f.put(f.viewPath(), "{not a view");
         return putPrevious(f, RecoveryFolder::bytesOf(f.snapshot(3)));
     },
     "表示位置の有効な控えがありません。embedded Viewを持つ別のsnapshot等を確認してください。" + kRecoveryAdvice},
    {"viewOfAnotherRootPath",
     [](RecoveryFolder& f, auto&) {
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         LocalViewResume view = f.view();
         view.rootPath = "/elsewhere";
         f.put("Backups/v/" + f.id() + ".json", LocalViewResumeStore::encode(view));
         return f.at("Backups/v/" + f.id() + ".json");
     },
     kIdentity},
    {"viewWithoutCurrentSnapshot",
     [](RecoveryFolder& f, auto&) {
         f.put("Backups/v/" + f.id() + ".json", f.viewBytes());
         return f.at("Backups/v/" + f.id() + ".json");
     },
     ""},  // the failed read of the missing snapshot passes through
    {"journalOfAnotherProjectBeforeAnySnapshotIsRead",
     [](RecoveryFolder& f, std::optional<platform::Uuid>& known) {
         known = platform::Uuid::random();
         // The damaged snapshot shows the order of the checks: the journal's project is compared
         // with the known ID first. Were the snapshot read first, its damage would be reported
         // instead of the mismatch.
         f.put(f.snapshotPath(), "{damaged");
         f.put("Backups/j.json", encodeExternalCopyJournal(journalFor(f)));
         return f.at("Backups/j.json");
     },
     kIdentity},
    {"journalBoundToOtherPhotos",
     [](RecoveryFolder& f, auto&) {
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         ExternalCopyJournal journal = journalFor(f);
         journal.sourceBinding.fingerprint = "older";
         f.put("Backups/j.json", encodeExternalCopyJournal(journal));
         return f.at("Backups/j.json");
     },
     kIdentity},
    {"stagedFileHashMismatch",
     [](RecoveryFolder& f, auto&) {
         const fs::path plan = putPlan(f, [](CatalogRecoveryPlan&, std::string&) {});
         // The plan's ID is random and known only inside putPlan, so the staged path is read back
         // from the plan file.
         const auto parsed = CatalogRecoveryPlan::fromJson(platform::parseJson(testing::readFile(plan)));
         // A valid snapshot of revision 4 replaces the staged revision 3. The bytes are well
         // formed, and only the digest in the plan shows that they are not the staged ones.
         f.put(parsed.entries[0].stage, RecoveryFolder::bytesOf(f.snapshot(4)));
         return plan;
     },
     kConflict},
    {"stagedDigestInUpperCase",
     [](RecoveryFolder& f, auto&) {
         return putPlan(f, [](CatalogRecoveryPlan& p, std::string&) {
             // The value is the same but its spelling is not, and digests are compared as
             // lower-case text. The cast to unsigned char is needed because toupper is undefined
             // for negative char values.
             for (auto& c : p.entries[0].sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         });
     },
     kConflict},
    {"planNamedAfterAnotherProject",
     [](RecoveryFolder& f, auto&) {
         return putPlan(f, [](CatalogRecoveryPlan&, std::string& name) { name = platform::Uuid::random().text() + ".json"; });
     },
     kConflict},
    {"planWithTwoEntriesForOneTarget",
     [](RecoveryFolder& f, auto&) {
         // Two entries for one record would leave open which staged file wins, so the plan is
         // refused even though both are equal here.
         return putPlan(f, [](CatalogRecoveryPlan& p, std::string&) { p.entries.push_back(p.entries[0]); });
     },
     kConflict},
    {"planStagedOutsideItsStagingFolder",
     [](RecoveryFolder& f, auto&) {
         return putPlan(f, [](CatalogRecoveryPlan& p, std::string&) { p.entries[0].stage = "Projects/x.json"; });
     },
     kConflict},
    {"oversizedFile",
     [](RecoveryFolder& f, auto&) {
         const fs::path file = f.at("Backups/huge.json");
         testing::writeFile(file, "");
         // Grows the empty file to one byte above the limit without building that content in
         // memory. Its size alone must lead to the refusal.
         fs::resize_file(file, StateMigration::kMaxRecordBytes + 1);
         return file;
     },
     AccessFailure::invalidPath().message()},
    {"noExternalDataFolder",
     [](RecoveryFolder& f, auto&) {
         // The returned path does not exist. Getting the bookmark message and not a read error
         // proves that the location is checked before the file.
         f.locations.external = false;
         return f.at("Backups/none.json");  // never read
     },
     StorageFailure::bookmark().message()},
};

class CatalogRecoveryRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CatalogRecoveryRefusals, refusesWithItsMessageAndChangesNothing) {
    RecoveryFolder folder;
    // Passed to the arrangement by reference, so a row can replace it to act as if another project
    // were open.
    std::optional<platform::Uuid> known = folder.project.projectID;
    const fs::path source = GetParam().arrange(folder, known);
    const auto before = folder.everything();
    try {
        CatalogRecovery::propose(folder.services(), source, folder.photo, known);
        FAIL() << "proposed";
    } catch (const std::exception& error) {
        // An empty message marks the rows where a system error must come through with its type
        // kept, not wrapped in a storage failure. The type is checked, since the text depends on
        // the system.
        if (GetParam().message.empty()) {
            EXPECT_NE(dynamic_cast<const platform::PosixError*>(&error), nullptr) << error.what();
        } else {
            EXPECT_EQ(std::string(error.what()), GetParam().message);
        }
    }
    EXPECT_EQ(folder.everything(), before);
}

INSTANTIATE_TEST_SUITE_P(EachRefusal, CatalogRecoveryRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder decides how a file is read: a snapshot that would be accepted elsewhere is decoded as
// a plan below RecoveryPending. The decoding error reaches the caller as it is, and no other kind
// is tried.
TEST(CatalogRecoveryCandidate, aSnapshotInAPendingFolderIsReadAsAPlanAndItsDecodingErrorThrown) {
    RecoveryFolder folder;
    folder.put("RecoveryPending/" + folder.id() + ".json", RecoveryFolder::bytesOf(folder.snapshot(3)));
    EXPECT_THROW(CatalogRecovery::propose(folder.services(), folder.at("RecoveryPending/" + folder.id() + ".json"),
                                          folder.photo, folder.project.projectID),
                 platform::JsonDecodeError);
}

// With no project open, the ID inside the view leads to the snapshot to compare it with. Revision
// 5 in the result comes from that current snapshot.
TEST(CatalogRecoveryCandidate, aViewWithoutKnownIDIsMatchedWithItsOwnProjectsSnapshot) {
    RecoveryFolder folder;
    folder.put(folder.snapshotPath(), RecoveryFolder::bytesOf(folder.snapshot(5)));
    folder.put("Backups/v.json", folder.viewBytes());
    const auto proposal =
        CatalogRecovery::propose(folder.services(), folder.at("Backups/v.json"), folder.photo, std::nullopt);
    EXPECT_EQ(proposal.kind, Kind::view);
    EXPECT_EQ(proposal.project.revision, 5);
}

TEST(CatalogRecoveryCandidate, aSnapshotWithoutAnyViewGivesTheSnapshotAlone) {
    RecoveryFolder folder;
    // The content is not a valid view, so the proposal would fail if view records of other
    // projects were taken into account.
    folder.put("Views/" + platform::Uuid::random().text() + ".json", "{}");  // another project's
    const auto proposal = CatalogRecovery::propose(folder.services(), putPrevious(folder, RecoveryFolder::bytesOf(folder.snapshot(3))),
                                                   folder.photo, std::nullopt);
    ASSERT_EQ(proposal.targets.size(), 1u);
    EXPECT_EQ(proposal.targets.begin()->first, folder.snapshotPath());
}

}  // namespace
}  // namespace selvarin
