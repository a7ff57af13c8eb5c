// The transactional install of a recovery candidate: what it preserves and
// writes, its refusals (nothing written), an install stopped after each of its
// steps and over each failed file call (the records stand as before, or the
// plan stands with a complete, verifiable backup and the next open resumes it
// to the end), and the re-checked destination of an output journal.
#include "platform/JsonTree.h"
#include "storage/recovery/CatalogRecoveryInstall.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/recovery/CatalogRecoveryCandidate.h"
#include "storage/recovery/FolderRecoveryDestination.h"
#include "storage/recovery/RecoveryFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using Kind = CatalogRecoveryProposal::Kind;
using testing::RecoveryFolder;

using testing::kRecoveryAdvice;

// A step name with the project's ID written "ID", the same in every folder.
std::string withoutID(std::string step, const std::string& id) {
    // Step names can hold a record's path, and each folder has its own project ID. "installed
    // Views/<ID>.json" becomes "installed Views/ID.json", so a step seen in one folder can be
    // found again in the next.
    if (const auto at = step.find(id); at != std::string::npos) step.replace(at, id.size(), "ID");
    return step;
}

using Crash = testing::RecoveryCrash;

// The backup folders of the installs so far.
std::vector<fs::path> backupFolders(const RecoveryFolder& folder) {
    std::vector<fs::path> out;
    // A missing folder means no install has made a backup yet; iterating over it would throw.
    if (!fs::exists(folder.at("Backups"))) return out;
    for (const auto& entry : fs::directory_iterator(folder.at("Backups")))
        if (entry.path().filename().string().starts_with("Recovery-")) out.push_back(entry.path());
    return out;
}

// The digest list of `backup` names every other file in it with its digest.
void expectVerifiableBackup(const fs::path& backup) {
    // A fatal check ends only this helper, not the calling test, which goes on with its later
    // checks.
    ASSERT_TRUE(fs::exists(backup / "SHA256.json")) << backup;
    const platform::Json digests = platform::parseJson(testing::readFile(backup / "SHA256.json"));
    std::set<std::string> listed, present;
    for (auto it = digests.begin(); it != digests.end(); ++it) {
        listed.insert(it.key());
        // Digests are computed from the files as they now stand, so a backup cut short while being
        // written shows up here.
        EXPECT_EQ(StateMigration::hash(testing::readFile(backup / it.key())), it.value().get<std::string>()) << it.key();
    }
    for (const auto& entry : fs::recursive_directory_iterator(backup))
        if (entry.is_regular_file() && entry.path().filename() != "SHA256.json")
            present.insert(fs::relative(entry.path(), backup).string());
    // Comparing both sets also finds a copied file that the list leaves out, which the loop over
    // the list could not see. The list itself is excluded, as it cannot hold its own digest.
    EXPECT_EQ(listed, present);
}

// A recovery to install: how the data folder stands first and the candidate chosen.
struct Scenario {
    const char* name;
    std::function<fs::path(RecoveryFolder&)> arrange;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// Other tests use rows by position, [0] for the snapshot with its view and [2] for the empty
// folder, so new rows belong at the end.
const Scenario kScenarios[] = {
    {"olderSnapshotWithItsView",
     [](RecoveryFolder& f) {
         // Current is revision 5, previous is 4 and the candidate is 3 with an embedded view. Both
         // targets therefore replace an existing record, and the old previous copy has to give way
         // too.
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         f.put("Projects/" + f.id() + ".recovery.previous.json", RecoveryFolder::bytesOf(f.snapshot(4)));
         f.put(f.viewPath(), LocalViewResumeStore::encode(LocalViewResume::forProject(f.project)));
         f.put("Backups/2024/" + f.id() + ".recovery.json", RecoveryFolder::bytesOf(f.snapshot(3, f.view())));
         return f.at("Backups/2024/" + f.id() + ".recovery.json");
     }},
    {"viewRecordOnly",
     [](RecoveryFolder& f) {
         // The snapshot is needed to check the view against, but it is not a target and must come
         // out of the install unchanged.
         f.put(f.snapshotPath(), RecoveryFolder::bytesOf(f.snapshot(5)));
         f.put(f.viewPath(), LocalViewResumeStore::encode(LocalViewResume::forProject(f.project)));
         f.put("Views/" + f.id() + ".previous.json", f.viewBytes());
         return f.at("Views/" + f.id() + ".previous.json");
     }},
    {"snapshotIntoAnEmptyDataFolder",
     [](RecoveryFolder& f) {
         // No record of the project exists, so there is nothing to keep as a previous copy, and an
         // undone install means that the target is absent.
         f.put("Backups/old/" + f.id() + ".recovery.json", RecoveryFolder::bytesOf(f.snapshot(3)));
         return f.at("Backups/old/" + f.id() + ".recovery.json");
     }},
};

class CatalogRecoveryInstall : public ::testing::TestWithParam<Scenario> {
protected:
    // The records the install must leave unchanged: all but the targets and their previous copies.
    static std::map<std::string, std::string> withoutTargets(std::map<std::string, std::string> records,
                                                             const CatalogRecoveryProposal& proposal,
                                                             const std::string& id) {
        for (const auto& [target, bytes] : proposal.targets) {
            records.erase(target);
            // The install also rewrites the previous copy of each target, so that is left out as
            // well. The name comes from cutting the last ".json": "Projects/ID.recovery.json"
            // gives "Projects/ID.recovery.previous.json".
            records.erase(target.substr(0, target.rfind(".json")) + ".previous.json");
        }
        // The plan comes and goes during an install, so its presence is checked separately and
        // does not count as a changed record.
        records.erase("RecoveryPending/" + id + ".json");
        return records;
    }
    static std::map<std::string, std::string> untouched(const RecoveryFolder& folder,
                                                        const CatalogRecoveryProposal& proposal) {
        return withoutTargets(folder.records(), proposal, folder.id());
    }

    // The final state every route must reach, whether the install ran through, was resumed or was
    // started again: each target holds the proposed bytes, no plan is left, and the remaining
    // records equal those from before.
    static void expectInstalled(const RecoveryFolder& folder, const CatalogRecoveryProposal& proposal,
                                const std::map<std::string, std::string>& before) {
        for (const auto& [target, bytes] : proposal.targets) EXPECT_EQ(folder.get(target), bytes) << target;
        EXPECT_FALSE(folder.has("RecoveryPending/" + folder.id() + ".json"));
        EXPECT_EQ(untouched(folder, proposal), withoutTargets(before, proposal, folder.id()));
    }

    // What the next open does: the guard names the plan when one stands, and
    // its candidate, installed, finishes the recovery; without a plan the
    // records are the old ones and the original candidate installs afresh.
    static void nextOpenResolves(RecoveryFolder& folder, const CatalogRecoveryProposal& proposal,
                                 const std::map<std::string, std::string>& before) {
        // Clears a fault armed for the stopped install, so the next open works with file calls
        // that succeed.
        folder.files.reset();
        const fs::path plan = folder.at("RecoveryPending/" + folder.id() + ".json");
        if (fs::exists(plan)) {
            std::optional<fs::path> candidate;
            try {
                CatalogRecovery::checkPendingOpen(platform::realFileSystem(), folder.project.projectRootPath, folder.project.projectID, folder.data);
                ADD_FAILURE() << "the open was not stopped";
            } catch (const CatalogRecoveryIssue& issue) {
                EXPECT_EQ(issue.reason(), "記録の復旧が未確定です。");
                candidate = issue.candidate();
            }
            // Fatal, because the candidate is read through below; an open that was not stopped
            // leaves it empty.
            ASSERT_EQ(candidate, plan);
            const auto resumed =
                CatalogRecovery::propose(folder.services(), *candidate, folder.photo, folder.project.projectID);
            ASSERT_EQ(resumed.kind, Kind::pending);
            // The resumed proposal is rebuilt from the plan and its staged files, and must carry
            // the same bytes as the first proposal without going back to the chosen file.
            EXPECT_EQ(resumed.targets, proposal.targets);
            CatalogRecovery::apply(folder.services(), resumed, nullptr);
        } else {
            // Without a plan the guard must let the open pass; if it throws, the test fails.
            CatalogRecovery::checkPendingOpen(platform::realFileSystem(), folder.project.projectRootPath, folder.project.projectID, folder.data);
            // No plan is left in two cases: the install had not reached it, or it had finished and
            // removed it. The first target tells them apart. Not yet installed means that no
            // record has changed and the first proposal can still be used; the finished case needs
            // nothing more.
            if (folder.get(proposal.targets.begin()->first) != proposal.targets.begin()->second) {
                EXPECT_EQ(folder.records(), before);
                CatalogRecovery::apply(folder.services(), proposal, nullptr);
            }
        }
        expectInstalled(folder, proposal, before);
    }
};

// A run without any disturbance, checked for its result and for what it leaves behind: one backup,
// the previous copies and the staged files.
TEST_P(CatalogRecoveryInstall, preservesStagesAndInstallsEveryTarget) {
    RecoveryFolder folder;
    const fs::path source = GetParam().arrange(folder);
    const auto before = folder.records();
    const auto proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);

    std::vector<std::string> steps;
    CatalogRecovery::apply(folder.services(), proposal, nullptr, [&](const std::string& step) { steps.push_back(step); });
    expectInstalled(folder, proposal, before);
    // The first and the last step are fixed by name. Removing the plan has to come last, since
    // until then it is what allows an interrupted install to be resumed.
    EXPECT_EQ(steps.front(), "checked");
    EXPECT_EQ(steps.back(), "planRemoved");

    // Each replaced record keeps its old content as its previous copy and in the backup.
    const auto backups = backupFolders(folder);
    ASSERT_EQ(backups.size(), 1u);
    expectVerifiableBackup(backups[0]);
    // The chosen file is kept under a fixed name in the backup, next to the records it replaces.
    EXPECT_EQ(testing::readFile(backups[0] / "chosen.json"), proposal.bytes);
    for (const auto& [relative, bytes] : before) {
        // Only this project's snapshot and view records are expected in the backup, under the same
        // relative path. This includes an existing previous copy, which the install is about to
        // overwrite.
        if (!relative.starts_with("Projects/" + folder.id()) && !relative.starts_with("Views/" + folder.id())) continue;
        EXPECT_EQ(testing::readFile(backups[0] / relative), bytes) << relative;
    }
    for (const auto& [target, bytes] : proposal.targets) {
        const std::string previous = target.substr(0, target.rfind(".json")) + ".previous.json";
        // The record just replaced becomes the previous copy. In the first scenario revision 5
        // moves there and revision 4 is then found only in the backup.
        if (before.contains(target)) EXPECT_EQ(folder.get(previous), before.at(target)) << previous;
        // The backup folder is named "Recovery-" plus the plan's ID, and dropping these 9
        // characters gives the name of the staging folder. The staged files are still there after
        // a finished install.
        EXPECT_EQ(testing::readFile(folder.data / "RecoveryStaging" / backups[0].filename().string().substr(9) / target),
                  bytes);
    }
}

// A first run collects the step names; then each step gets a new folder in which the install stops
// right there. A step added to the install is thus tested without a change here.
TEST_P(CatalogRecoveryInstall, stoppedAfterEveryStepLeavesOldOrPendingAndTheNextOpenFinishes) {
    std::vector<std::string> steps;
    {
        RecoveryFolder folder;
        const auto proposal =
            CatalogRecovery::propose(folder.services(), GetParam().arrange(folder), folder.photo, folder.project.projectID);
        CatalogRecovery::apply(folder.services(), proposal, nullptr,
                               [&](const std::string& s) { steps.push_back(withoutID(s, folder.id())); });
    }
    for (const std::string& stop : steps) {
        SCOPED_TRACE("stopped after " + stop);
        RecoveryFolder folder;
        const fs::path source = GetParam().arrange(folder);
        // Taken before the proposal and the stopped install, as the state that an install without
        // a plan must still show.
        const auto before = folder.records();
        const auto proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);
        EXPECT_THROW(CatalogRecovery::apply(folder.services(), proposal, nullptr,
                                            [&](const std::string& step) {
                                                // Thrown from the step callback, so the named step
                                                // has been done and the next has not begun.
                                                if (withoutID(step, folder.id()) == stop) throw Crash();
                                            }),
                     Crash);

        // Every record is whole: its old content or its new one.
        bool changed = false;
        for (const auto& [target, bytes] : proposal.targets) {
            // A target counts as changed only if it holds the new bytes and these differ from the
            // old. One whose old and new content are equal says nothing about how far the install
            // got.
            const bool isNew = folder.has(target) && folder.get(target) == bytes;
            // For a target that did not exist before, the old state is its absence.
            const bool isOld = before.contains(target) ? folder.get(target) == before.at(target) : !folder.has(target);
            EXPECT_TRUE(isNew || isOld) << target;
            changed = changed || (isNew && !isOld);
        }
        const bool pending = folder.has("RecoveryPending/" + folder.id() + ".json");
        // The plan must be on disk before the first target changes, or a stop between two targets
        // would leave a mix that nothing can resume. After "planRemoved" the targets are new and
        // the plan is rightly gone.
        if (changed && stop != "planRemoved") EXPECT_TRUE(pending);
        // Both the plan and a changed target require a finished backup, which means that the
        // backup comes before the plan.
        if (pending || changed) {
            const auto backups = backupFolders(folder);
            ASSERT_EQ(backups.size(), 1u);
            expectVerifiableBackup(backups[0]);
        }
        // An install stopped before its plan may leave backup or staging files, but no record may
        // differ.
        if (!pending && !changed) EXPECT_EQ(folder.records(), before);
        nextOpenResolves(folder, proposal, before);
    }
}

// Like the test above, but the install is stopped by failing file calls, including those within a
// step.
TEST_P(CatalogRecoveryInstall, everyFailedFileCallLeavesOldOrAResumablePlan) {
    std::vector<testing::FileCall> calls;
    {
        RecoveryFolder folder(testing::TempMedium::memory);
        const auto proposal =
            CatalogRecovery::propose(folder.services(), GetParam().arrange(folder), folder.photo, folder.project.projectID);
        // Drops the calls made while arranging and proposing, so that the list holds only those of
        // the install.
        folder.files.reset();
        CatalogRecovery::apply(folder.services(), proposal, nullptr);
        calls = folder.files.calls();
    }
    std::printf("[ calls    ] recovery install (%s): %zu\n", GetParam().name, calls.size());
    // The faults are derived from the calls of the clean run, combined with a full and a
    // write-protected disk. Each gets its own folder, as a failed install may leave files behind.
    for (const auto& fault : testing::everyFault(calls, {ENOSPC, EROFS})) {
        SCOPED_TRACE(fault.describe());
        RecoveryFolder folder(testing::TempMedium::memory);
        const fs::path source = GetParam().arrange(folder);
        const auto before = folder.records();
        const auto proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);
        // Armed after the proposal is made, so that the fault falls into the install and not into
        // its preparation.
        fault.arm(folder.files);
        try {
            // Returning normally is accepted too, as not every failed call has to stop the
            // install; the checks below then decide whether the result is complete.
            CatalogRecovery::apply(folder.services(), proposal, nullptr);
        } catch (const StorageFailure&) {
            // A full or write-protected disk, or a publication left unconfirmed, is a storage failure.
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not a storage failure: " << error.what();
        }
        if (!folder.has("RecoveryPending/" + folder.id() + ".json")) {
            // Without a plan there is no middle state: the first target is new, or all records are
            // the old ones.
            const bool installed = folder.get(proposal.targets.begin()->first) == proposal.targets.begin()->second;
            if (!installed) EXPECT_EQ(folder.records(), before);
        }
        nextOpenResolves(folder, proposal, before);
    }
}

INSTANTIATE_TEST_SUITE_P(EachCandidate, CatalogRecoveryInstall, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// A snapshot recovery over a project with current, previous and view records.
class CatalogRecoveryInstallRefusals : public ::testing::Test {
protected:
    RecoveryFolder folder;
    fs::path source;
    CatalogRecoveryProposal proposal;
    std::map<std::string, std::string> before;

    void SetUp() override {
        source = kScenarios[0].arrange(folder);
        proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);
        // The state that refusal() compares with. A test that changes the data folder after this
        // point has to take it again, or its own change is reported as one made by the install.
        before = folder.everything();
    }

    // The install's error text; the data folder must be as it was.
    std::string refusal(const CatalogRecoveryProposal& installed) {
        try {
            CatalogRecovery::apply(folder.services(), installed, nullptr);
        } catch (const std::exception& error) {
            // Checked at once in the handler, so each call of this helper proves on its own that
            // the refused install wrote nothing.
            EXPECT_EQ(folder.everything(), before);
            return error.what();
        }
        // Reached only if the install went through. The empty text returned then also fails the
        // caller's comparison with the expected message.
        ADD_FAILURE() << "installed";
        return {};
    }
};

TEST_F(CatalogRecoveryInstallRefusals, aCandidateEditedAfterItsProposalIsAConflict) {
    // The new content is a valid snapshot of revision 2, so the refusal can only come from
    // comparing the file with the bytes kept in the proposal, not from damage.
    testing::writeFile(source, RecoveryFolder::bytesOf(folder.snapshot(2)));
    before = folder.everything();
    EXPECT_EQ(refusal(proposal), StorageFailure::conflict().message());
}

TEST_F(CatalogRecoveryInstallRefusals, anotherDataFolderAtTheSamePathIsAConflict) {
    fs::rename(folder.external, folder.temp / "moved");
    // The copy has the same path and content but is a different directory, so its identity no
    // longer equals the one recorded in the proposal. Going by the path alone, the install would
    // write into a folder nobody had checked.
    fs::copy(folder.temp / "moved", folder.external, fs::copy_options::recursive);
    before = folder.everything();
    EXPECT_EQ(refusal(proposal), StorageFailure::conflict().message());
}

TEST_F(CatalogRecoveryInstallRefusals, anUnfinishedPlanOfTheProjectStopsANewInstall) {
    // The content is not a valid plan. The mere presence of the file has to stop a new install, or
    // the unfinished one could no longer be resumed.
    folder.put("RecoveryPending/" + folder.id() + ".json", "{}");
    before = folder.everything();
    try {
        CatalogRecovery::apply(folder.services(), proposal, nullptr);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(std::string(issue.what()), "別の復旧が未確定です。" + kRecoveryAdvice);
        EXPECT_EQ(issue.candidate(), folder.at("RecoveryPending/" + folder.id() + ".json"));
    }
    EXPECT_EQ(folder.everything(), before);
}

TEST_F(CatalogRecoveryInstallRefusals, aPreviousCopyOfANewerSchemaStopsBeforeAnyBackup) {
    platform::Json json = platform::parseJson(RecoveryFolder::bytesOf(folder.snapshot(4)));
    // The version is raised in the previous copy, which is not the candidate or a target. The
    // install would still overwrite it, so records this program cannot understand are looked for
    // first.
    json["v12"]["schemaVersion"] = 2;
    folder.put("Projects/" + folder.id() + ".recovery.previous.json", json.dump());
    before = folder.everything();
    EXPECT_EQ(refusal(proposal), "current/previousに未対応の版があります。対応版で確認してください。" + kRecoveryAdvice);
    EXPECT_TRUE(backupFolders(folder).empty());
}

// Each part starts from a fresh copy of the good proposal and spoils one thing, to show that the
// install does not rely on propose() having built the targets.
TEST_F(CatalogRecoveryInstallRefusals, targetsThatAreNotWhatTheyClaimAreRefused) {
    CatalogRecoveryProposal other = proposal;
    // A snapshot path that is well formed but belongs to another project is refused by its path,
    // before its content matters.
    other.targets["Projects/" + platform::Uuid::random().text() + ".recovery.json"] = "{}";
    EXPECT_EQ(refusal(other), AccessFailure::invalidPath().message());

    other = proposal;
    other.project.revision = 4;  // the snapshot target holds revision 3
    EXPECT_THROW(CatalogRecovery::checkTargets(other), StorageFailure);

    other = proposal;
    // The path is right and the content is not a view, so this is refused as a wrong identity and
    // not as a wrong path.
    other.targets[folder.viewPath()] = "{broken";
    EXPECT_EQ(refusal(other), StorageFailure::identity().message());
}

TEST_F(CatalogRecoveryInstallRefusals, photosChangedSinceTheProposalAreRefused) {
    // The photos matched when the proposal was made. The install has to compare them again, as
    // time may pass before the user confirms.
    folder.locations.fingerprint = "changed";
    EXPECT_EQ(refusal(proposal),
              "写真の識別・内容対応を検証できません。bindingを持たない旧21.3等は既存の明示取込経路で確認し、"
              "この復旧経路では推測しません。" + kRecoveryAdvice);
}

TEST_F(CatalogRecoveryInstallRefusals, aTargetChangedAfterItWasCopiedStopsBeforeThePlan) {
    EXPECT_THROW(CatalogRecovery::apply(folder.services(), proposal, nullptr,
                                        [&](const std::string& step) {
                                            // By the time a file is staged, the old view has
                                            // already been copied to the backup. Overwriting the
                                            // new "{}" would lose content that no backup holds, so
                                            // the install has to compare the targets again before
                                            // it writes the plan.
                                            if (step.starts_with("staged")) folder.put(folder.viewPath(), "{}");
                                        }),
                 StorageFailure);
    EXPECT_FALSE(folder.has("RecoveryPending/" + folder.id() + ".json"));
    // The snapshot is still the old one, so the stop came before any target was replaced.
    EXPECT_EQ(folder.get(folder.snapshotPath()), before.at(folder.snapshotPath()));
}

TEST_F(CatalogRecoveryInstallRefusals, aTargetChangedWhilePendingStopsTheResume) {
    EXPECT_THROW(CatalogRecovery::apply(folder.services(), proposal, nullptr,
                                        [](const std::string& step) {
                                            if (step == "plan") throw Crash();
                                        }),
                 Crash);
    // Neither the old view nor the staged one, so the resume cannot tell it from work done by
    // someone else after the interruption.
    folder.put(folder.viewPath(), "{}");
    const auto resumed = CatalogRecovery::propose(folder.services(), folder.at("RecoveryPending/" + folder.id() + ".json"),
                                                  folder.photo, folder.project.projectID);
    // Proposing still succeeds, as it checks the plan and its staged files; the conflict shows
    // only when the targets are compared during the install. The state is taken here so that it
    // includes the plan and the foreign view.
    const auto pendingState = folder.everything();
    try {
        CatalogRecovery::apply(folder.services(), resumed, nullptr);
        FAIL();
    } catch (const CatalogRecoveryIssue& issue) {
        EXPECT_EQ(issue.reason(), "未確定復旧中に別の記録変更があります。新しいbytesを上書きせず停止します。");
    }
    EXPECT_EQ(folder.everything(), pendingState);
}

TEST_F(CatalogRecoveryInstallRefusals, photosChangedDuringTheInstallKeepThePlan) {
    EXPECT_THROW(CatalogRecovery::apply(folder.services(), proposal, nullptr,
                                        [&](const std::string& step) {
                                            // The photos change once the view is in place, so only
                                            // a check made after the targets are written can
                                            // notice it.
                                            if (step == "installed " + folder.viewPath()) folder.locations.fingerprint = "x";
                                        }),
                 StorageFailure);
    // The plan stays although both targets are already new. While it stands, the next open is
    // stopped and does not accept records that may not fit the photos.
    EXPECT_TRUE(folder.has("RecoveryPending/" + folder.id() + ".json"));
    for (const auto& [target, bytes] : proposal.targets) EXPECT_EQ(folder.get(target), bytes);
}

// Pins the message the user sees for a disk error. The error code decides it: two different calls
// failing with EROFS give the same read-only text, and ENOSPC gives the one about capacity.
TEST(CatalogRecoveryInstallDisk, aFullOrReadOnlyDiskFailsClearlyAndChangesNothing) {
    struct Case {
        testing::FileCall call;
        int error;
        std::string message;
    };
    for (const Case& c : {Case{testing::FileCall::write, ENOSPC, StorageFailure::capacity().message()},
                          Case{testing::FileCall::mkdirat, EROFS, StorageFailure::readOnly().message()},
                          Case{testing::FileCall::openat, EROFS, StorageFailure::readOnly().message()}}) {
        SCOPED_TRACE(testing::fileCallName(c.call));
        RecoveryFolder folder;
        const fs::path source = kScenarios[0].arrange(folder);
        const auto before = folder.records();
        const auto proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);
        // Set only now, so that arranging and proposing use working file calls and the install is
        // the one to fail.
        folder.files.failCallOf(c.call, 1, c.error);
        try {
            CatalogRecovery::apply(folder.services(), proposal, nullptr);
            ADD_FAILURE() << "installed";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(folder.records(), before);
    }
}

// Stops the install at its plan to read what was recorded for a folder without any earlier record
// of the project.
TEST(CatalogRecoveryInstallPlan, aTargetThatDidNotExistIsMissingInThePlanAndOnlyTheChosenFileIsBackedUp) {
    RecoveryFolder folder;
    const fs::path source = kScenarios[2].arrange(folder);
    const auto proposal = CatalogRecovery::propose(folder.services(), source, folder.photo, folder.project.projectID);
    EXPECT_THROW(CatalogRecovery::apply(folder.services(), proposal, nullptr,
                                        [](const std::string& step) {
                                            if (step == "plan") throw Crash();
                                        }),
                 Crash);
    const std::string bytes = folder.get("RecoveryPending/" + folder.id() + ".json");
    const auto plan = CatalogRecoveryPlan::fromJson(platform::parseJson(bytes));
    // The recorded word lets a resume tell "did not exist" from "had this content", so a record
    // that appears in the meantime can be noticed.
    EXPECT_EQ(plan.prior.at(folder.snapshotPath()), "missing");
    EXPECT_EQ(plan.backup, "Backups/Recovery-" + plan.id.text());
    EXPECT_EQ(plan.binding, folder.binding());
    const platform::Json digests = platform::parseJson(folder.get(plan.backup + "/SHA256.json"));
    // There was no record to copy, so the digest list names only the chosen file.
    EXPECT_EQ(digests.size(), 1u);
    EXPECT_TRUE(digests.contains("chosen.json"));
    // Checks the raw text, because parsing hides the difference: slashes are written as \/ and
    // there is no space after the colon. Plans are compared and stored in this form of the
    // encoder.
    EXPECT_NE(bytes.find("\"stage\":\"RecoveryStaging\\/"), std::string::npos);
}

// An output journal candidate and the destination its copies went to.
class CatalogRecoveryOutputInstall : public ::testing::Test {
protected:
    RecoveryFolder folder;
    // Built from the folder's temporary path, so it has to be declared after the folder; members
    // are initialised in the order of their declaration.
    fs::path destination = folder.temp / "out";
    ExternalCopyJournal journal;
    CatalogRecoveryProposal proposal;

    void SetUp() override {
        folder.put(folder.snapshotPath(), RecoveryFolder::bytesOf(folder.snapshot(5)));
        // Creates the destination with one placed copy. This has to come before the identity is
        // taken below, which needs an existing folder.
        testing::writeFile(destination / "DSC1000.ARW", "copied photo");
        journal.id = platform::Uuid::random();
        journal.projectID = folder.project.projectID;
        journal.revision = 5;
        journal.destinationPath = destination.string();
        journal.destinationIdentity = ExternalStorage::identity(destination);
        journal.sourceBinding = folder.binding();
        // The first photo is marked as copied, with its size of 12 bytes and its digest; "copied
        // photo" is 12 characters long. The second was not copied yet, so it has no digest and no
        // file in the destination.
        journal.steps = {ExternalCopyStep{CopyItem{folder.project.assets[0].id, "a", "DSC1000.ARW", 12},
                                          StateMigration::hash("copied photo"), true},
                         ExternalCopyStep{CopyItem{folder.project.assets[1].id, "b", "DSC1001.ARW", 12}, std::nullopt,
                                          false}};
        journal.phase = ExternalCopyPhase::copying;
        journal.updatedAt = *platform::parseIso8601("2024-05-01T09:30:15Z");
        // The same journal is stored as the current record and as the backup to recover from. The
        // install thus replaces an existing target, and its old bytes can be looked for in the
        // previous copy.
        folder.put("ExternalOutputs/" + journal.id.text() + ".json", encodeExternalCopyJournal(journal));
        folder.put("Backups/j/" + journal.id.text() + ".json", encodeExternalCopyJournal(journal));
        proposal = CatalogRecovery::propose(folder.services(), folder.at("Backups/j/" + journal.id.text() + ".json"),
                                            folder.photo, folder.project.projectID);
    }
};

// Succeeds with only one of the two files present: a copy marked as done must match its digest,
// while one not yet done may be absent. The journal returns as failed, so the output can be taken
// up again.
TEST_F(CatalogRecoveryOutputInstall, reopensTheJournalAfterCheckingThePlacedCopies) {
    const FolderRecoveryDestination chosen(folder.files, destination);
    CatalogRecovery::apply(folder.services(), proposal, &chosen);
    const auto reopened = decodeExternalCopyJournal(folder.get("ExternalOutputs/" + journal.id.text() + ".json"));
    EXPECT_EQ(reopened.phase, ExternalCopyPhase::failed);
    EXPECT_EQ(folder.get("ExternalOutputs/" + journal.id.text() + ".previous.json"), encodeExternalCopyJournal(journal));
}

TEST_F(CatalogRecoveryOutputInstall, anotherOrMissingDestinationOrAChangedCopyIsRefused) {
    const auto before = folder.everything();
    // The lambda turns the outcome into text, and an install that wrongly succeeds gives an empty
    // string, which cannot equal the expected message. Without a chosen destination, an output
    // journal is not installed.
    EXPECT_EQ(std::string([&] {
                  try {
                      CatalogRecovery::apply(folder.services(), proposal, nullptr);
                  } catch (const std::exception& e) {
                      return std::string(e.what());
                  }
                  return std::string();
              }()),
              StorageFailure::identity().message());

    fs::create_directories(folder.temp / "other");
    // The folder exists but its identity is not the one in the journal, so its content need not be
    // compared at all.
    const FolderRecoveryDestination other(folder.files, folder.temp / "other");
    EXPECT_THROW(CatalogRecovery::apply(folder.services(), proposal, &other), StorageFailure);

    // The right folder this time, with 13 bytes where the journal has 12 and another digest. A
    // changed copy is a conflict, unlike a wrong folder, which is an identity failure.
    testing::writeFile(destination / "DSC1000.ARW", "changed photo");
    const FolderRecoveryDestination chosen(folder.files, destination);
    try {
        CatalogRecovery::apply(folder.services(), proposal, &chosen);
        FAIL();
    } catch (const StorageFailure& failure) {
        EXPECT_EQ(failure, StorageFailure::conflict());
    }
    // One comparison after all three attempts, so it covers each of them. The changed photo does
    // not disturb it, as the destination lies outside the data folder.
    EXPECT_EQ(folder.everything(), before);
}

TEST_F(CatalogRecoveryOutputInstall, aCompletedJournalIsNotATarget) {
    CatalogRecoveryProposal completed = proposal;
    ExternalCopyJournal done = journal;
    // The journal differs from the recorded one only in its phase. A recovered output must not
    // claim to be finished, since that would skip the check of the copies at the destination.
    done.phase = ExternalCopyPhase::completed;
    completed.targets.begin()->second = encodeExternalCopyJournal(done);
    EXPECT_THROW(CatalogRecovery::checkTargets(completed), StorageFailure);
}

}  // namespace
}  // namespace selvarin
