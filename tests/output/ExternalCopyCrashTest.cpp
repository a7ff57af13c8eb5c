#include "output/ExternalCopyRig.h"
#include "output/ExternalCopyService.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/SimulatedCrash.h"

#include <gtest/gtest.h>

#include <sys/statfs.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;
using testing::FileCall;

// Stops a run at one journal save as a crash there would: not a
// std::exception, so the run writes nothing more on its way out.
using Crash = testing::SimulatedCrash;

// A shoot of two kept shots (RAW, sidecar and JPEG; a JPEG) whose keep-copy
// goes to a folder on another file system than the photos and the data
// folder, or, for the sweeps over every file call, all in memory.
class CrashRig : public ExternalCopyRig {
public:
    OutputPlan planned;
    std::shared_ptr<const ExternalCopyDestination> destination;

    explicit CrashRig(testing::TempMedium medium = testing::TempMedium::disk) : ExternalCopyRig(medium) {
        shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .raw = false});
        openPhotoFolder();
        planned = plan();
        destination = ExternalCopyRig::destination();
    }

    // The journal as it stands in the data folder after the stop.
    ExternalCopyJournal afterStop() { return storedJournal(planned.generationID); }

    // Resumes the stopped run the way the application does after a restart:
    // the saved project, the journal read back, the destination chosen again.
    // Then checks what is on disk and completes the journal.
    void resumeAndCheck(const std::string& trace) {
        shoot.files.reset();
        journalSaved = nullptr;
        ExternalCopyJournal journal = afterStop();
        ASSERT_NE(journal.phase, ExternalCopyPhase::completed) << trace;
        ProjectRecord project = shoot.project;
        const auto again = ExternalCopyRig::destination();
        try {
            service().execute(journal, project, *again, {}, {});
        } catch (const std::exception& error) {
            FAIL() << trace << ": the resume failed: " << error.what();
        }
        EXPECT_EQ(journal.phase, ExternalCopyPhase::awaitingRecord) << trace;
        // Every placed file is its original's bytes, none twice, nothing half-written.
        EXPECT_EQ(destinationFiles(), expectedFiles(planned)) << trace;
        EXPECT_TRUE(temporaries().empty()) << trace;
        for (const auto& asset : project.assets) {
            std::set<std::string> names;
            for (const auto& record : asset.outputRecords)
                EXPECT_TRUE(names.insert(record.outputRelativePath).second) << trace << " " << record.outputRelativePath;
        }
        ExternalCopyService::complete(journal, project, shoot.clock);
        service().save(journal);
        EXPECT_EQ(afterStop().phase, ExternalCopyPhase::completed) << trace;
    }
};

TEST(ExternalCopyCrash, TheDestinationIsOnAnotherFileSystemThanThePhotosAndTheData) {
    CrashRig rig;
    struct statfs photos {}, copies {};
    ASSERT_EQ(::statfs(rig.shoot.root.c_str(), &photos), 0);
    ASSERT_EQ(::statfs(rig.destinationFolder.c_str(), &copies), 0);
    if (photos.f_fsid.__val[0] == copies.f_fsid.__val[0] && photos.f_fsid.__val[1] == copies.f_fsid.__val[1])
        GTEST_SKIP() << "this machine has no memory-backed folder beside its disk";
    const auto volume = [](const fs::path& folder) {
        const std::string identity = ExternalStorage::identity(folder);
        return identity.substr(0, identity.rfind(':'));
    };
    EXPECT_NE(volume(rig.destinationFolder), volume(rig.shoot.root));
    EXPECT_NE(volume(rig.destinationFolder), volume(rig.setup.external));
}

// The run is stopped by a crash right after each of its journal saves in turn
// (the plan's save first), then resumed.
TEST(ExternalCopyCrash, ARunCrashedAtEveryJournalStepResumesToEveryCopyOnceAndVerified) {
    std::size_t saves = 0;
    {
        CrashRig rig;
        rig.journalSaved = [&](const ExternalCopyJournal&) { ++saves; };
        ExternalCopyJournal journal = rig.service().plan(rig.planned, rig.project(), *rig.destination);
        ProjectRecord project = rig.project();
        rig.service().execute(journal, project, *rig.destination, {}, {});
    }
    ASSERT_EQ(saves, 1u + 2 * 4 + 1);  // planned; copying and verified per file; awaiting-record

    for (std::size_t crashAt = 1; crashAt <= saves; ++crashAt) {
        const std::string trace = "crash after journal save " + std::to_string(crashAt);
        CrashRig rig;
        std::size_t seen = 0;
        rig.journalSaved = [&](const ExternalCopyJournal&) {
            if (++seen == crashAt) throw Crash{};
        };
        try {
            ExternalCopyJournal journal = rig.service().plan(rig.planned, rig.project(), *rig.destination);
            ProjectRecord project = rig.project();
            rig.service().execute(journal, project, *rig.destination, {}, {});
            ADD_FAILURE() << trace << ": the run did not stop";
        } catch (const Crash&) {
        }
        rig.resumeAndCheck(trace);
    }
}

// Each file call of the run's writes, syncs, links and renames fails in turn
// (a full disk, an I/O error), then the run is resumed.
TEST(ExternalCopyCrash, ARunStoppedByAFailingFileCallAtEveryStepResumesToEveryCopyOnceAndVerified) {
    const std::vector<FileCall> kinds = {FileCall::write, FileCall::fsync, FileCall::renameat2, FileCall::linkat};
    std::map<FileCall, std::size_t> counted;
    {
        CrashRig rig(testing::TempMedium::memory);
        ExternalCopyJournal journal = rig.service().plan(rig.planned, rig.project(), *rig.destination);
        ProjectRecord project = rig.project();
        rig.shoot.files.reset();
        rig.service().execute(journal, project, *rig.destination, {}, {});
        for (const FileCall call : rig.shoot.files.calls()) ++counted[call];
    }
    for (const FileCall kind : kinds) {
        ASSERT_GT(counted[kind], 0u) << testing::fileCallName(kind);
        for (std::size_t call = 1; call <= counted[kind]; ++call) {
            const int error = call % 2 == 0 ? ENOSPC : EIO;
            const std::string trace =
                std::string(testing::fileCallName(kind)) + " " + std::to_string(call) + " fails with " + std::to_string(error);
            CrashRig rig(testing::TempMedium::memory);
            ExternalCopyJournal journal = rig.service().plan(rig.planned, rig.project(), *rig.destination);
            ProjectRecord project = rig.project();
            rig.shoot.files.failCallOf(kind, call, error);
            try {
                rig.service().execute(journal, project, *rig.destination, {}, {});
            } catch (const std::exception&) {
                // Stopped: the journal on disk says how far it got.
            }
            rig.resumeAndCheck(trace);
        }
    }
}

}  // namespace
}  // namespace selvarin
