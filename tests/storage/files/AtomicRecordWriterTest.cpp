/*
 * Runs the atomic record writer against a real disk and checks what each write leaves: the target,
 * its previous copy, file modes and temporary files. Checkpoint hooks and a sync watch are called
 * from inside the write, so a test can stop it at a chosen step by throwing, or look at the disk
 * halfway. A write with a previous copy finishes that copy first and then replaces the target, and
 * most expectations follow from this order. An error before a rename reaches the caller as it is;
 * one after it arrives wrapped in AtomicPublicationUncertain.
 */
#include "platform/FileSystem.h"
#include "storage/files/AtomicRecordWriter.h"

#include "platform/LateRelease.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "support/HeldFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

// The system's file system: these tests check behaviour on a real disk.
platform::FileSystem& disk() { return platform::realFileSystem(); }

using testing::countEntries;
using testing::modeOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// A type of its own, so that a deliberate stop cannot be mistaken for a PosixError or
// AccessFailure raised by the writer itself.
struct InjectedFault : std::runtime_error {
    InjectedFault() : std::runtime_error("injected") {}
};

// Stops the write when `name` reaches `point`.
AtomicRecordCheckpointHook stopAt(std::string name, AtomicRecordCheckpoint point) {
    // The name and point are captured by value because the hook is called after stopAt has
    // returned. Other files and other checkpoints pass through without effect, so the write
    // proceeds normally up to the chosen one.
    return [name, point](const std::string& file, AtomicRecordCheckpoint reached) {
        if (file == name && reached == point) throw InjectedFault();
    };
}

const char* pointName(AtomicRecordCheckpoint point) {
    switch (point) {
    case AtomicRecordCheckpoint::beforeWrite: return "beforeWrite";
    case AtomicRecordCheckpoint::beforeSync: return "beforeSync";
    case AtomicRecordCheckpoint::beforeRename: return "beforeRename";
    case AtomicRecordCheckpoint::afterRename: return "afterRename";
    }
    return "";
}

// Only paths are set up here; a test creates the files and folders it needs, and several rely on
// the root being absent at first. The members are initialised in order of declaration, so folder
// must stay before root, and root before the two paths built from it.
class AtomicRecordWriterTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::filesystem::path root = folder / "root";
    std::filesystem::path target = root / "records" / "A.recovery.json";
    std::filesystem::path previousCopy = root / "records" / "A.recovery.previous.json";
};

// Every checkpoint of the previous copy and of the target, stopped in turn:
// what is left on disk is exactly the table of the writer's contract.
TEST_F(AtomicRecordWriterTest, AStopAtEveryCheckpointLeavesTheTargetWholeAndNoTemporaryFile) {
    const AtomicRecordCheckpoint points[] = {AtomicRecordCheckpoint::beforeWrite, AtomicRecordCheckpoint::beforeSync,
                                             AtomicRecordCheckpoint::beforeRename, AtomicRecordCheckpoint::afterRename};
    // Two files times four checkpoints give eight runs, each from the same old state.
    for (const bool stopInPreviousCopy : {true, false}) {
        for (const auto point : points) {
            SCOPED_TRACE(std::string(stopInPreviousCopy ? "previous copy " : "target ") + pointName(point));
            // A run may leave the target or the copy changed, so the next one starts again from an
            // empty root.
            std::filesystem::remove_all(root);
            writeFile(target, "old");
            writeFile(previousCopy, "older");

            const std::string stopped = stopInPreviousCopy ? "A.recovery.previous.json" : "A.recovery.json";
            bool uncertain = false;
            try {
                AtomicRecordWriter::write(disk(), "new", target, root, true, stopAt(stopped, point));
                FAIL() << "the write went through";
            } catch (const AtomicPublicationUncertain& error) {
                uncertain = true;
                // The wrapper must carry the original error, so that a caller can still learn the
                // cause of an uncertain result.
                EXPECT_THROW(std::rethrow_exception(error.underlying()), InjectedFault);
            } catch (const InjectedFault&) {
            }
            // The rename is the dividing line: up to beforeRename the name still leads to the old
            // file and the plain error is thrown, and from afterRename on the new file is in place
            // but not confirmed.
            const bool afterRename = point == AtomicRecordCheckpoint::afterRename;
            EXPECT_EQ(uncertain, afterRename);

            if (stopInPreviousCopy) {
                // The target's turn has not come yet, so it is "old" at all four points. Stopped
                // at afterRename, the copy has already gone from "older" to "old"; at the three
                // earlier points it is still "older".
                EXPECT_EQ(readFile(target), "old");
                EXPECT_EQ(readFile(previousCopy), afterRename ? "old" : "older");
            } else {
                EXPECT_EQ(readFile(target), afterRename ? "new" : "old");
                // By the time the target is being written the previous copy is complete, so it
                // holds "old" wherever the stop falls. Until the target's rename both names
                // therefore hold the same content.
                EXPECT_EQ(readFile(previousCopy), "old");
            }
            EXPECT_EQ(countEntries(root / "records", ".selvarin-record-"), 0);
        }
    }
}

TEST_F(AtomicRecordWriterTest, AStopBeforeTheTargetsRenameWithoutPreviousCopyKeepsTheOldTarget) {
    // afterRename is left out because by then the new target is in place and the error would be
    // AtomicPublicationUncertain.
    for (const auto point : {AtomicRecordCheckpoint::beforeWrite, AtomicRecordCheckpoint::beforeSync,
                             AtomicRecordCheckpoint::beforeRename}) {
        writeFile(target, "old");
        EXPECT_THROW(AtomicRecordWriter::write(disk(), "new", target, root, false, stopAt("A.recovery.json", point)),
                     InjectedFault);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_FALSE(std::filesystem::exists(previousCopy));
        EXPECT_EQ(countEntries(root / "records", ".selvarin-record-"), 0);
    }
}

TEST_F(AtomicRecordWriterTest, HooksRunInOrderForThePreviousCopyThenTheTarget) {
    writeFile(target, "old");
    std::vector<std::string> calls;
    AtomicRecordWriter::write(disk(), "new", target, root, true, [&](const std::string& name, AtomicRecordCheckpoint point) {
        calls.push_back(name + " " + pointName(point));
    });
    // All four steps of the previous copy come before the first step of the target. Were they
    // interleaved, a stop could leave a new target without the old content beside it.
    const std::vector<std::string> expected = {
        "A.recovery.previous.json beforeWrite", "A.recovery.previous.json beforeSync",
        "A.recovery.previous.json beforeRename", "A.recovery.previous.json afterRename",
        "A.recovery.json beforeWrite",          "A.recovery.json beforeSync",
        "A.recovery.json beforeRename",         "A.recovery.json afterRename",
    };
    EXPECT_EQ(calls, expected);

    calls.clear();
    // The first write made this copy. It is removed so that the check below can show that a write
    // with false makes none.
    std::filesystem::remove(previousCopy);
    AtomicRecordWriter::write(disk(), "newer", target, root, false, [&](const std::string& name, AtomicRecordCheckpoint point) {
        calls.push_back(name + " " + pointName(point));
    });
    // Without a previous copy only the target's four checkpoints are reported.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(previousCopy));
}

TEST_F(AtomicRecordWriterTest, PreviousCopyHoldsTheContentJustBeforeThisWrite) {
    AtomicRecordWriter::write(disk(), "one", target, root, true);
    EXPECT_EQ(readFile(target), "one");
    EXPECT_FALSE(std::filesystem::exists(previousCopy)) << "no old file, no previous copy";

    // The copy goes one step back and no further: after "two" it holds "one", and after "three" it
    // holds "two", while "one" is gone.
    AtomicRecordWriter::write(disk(), "two", target, root, true);
    AtomicRecordWriter::write(disk(), "three", target, root, true);
    EXPECT_EQ(readFile(target), "three");
    EXPECT_EQ(readFile(previousCopy), "two");
    // Exactly two names: the target and a single previous copy, with no older generations kept.
    EXPECT_EQ(countEntries(root / "records", "A.recovery"), 2);
}

TEST_F(AtomicRecordWriterTest, AnEmptyOldRecordGetsAnEmptyPreviousCopyAndTheNewTargetIsWritten) {
    // An empty file is still an old record. Judging by content instead of existence would skip the
    // copy here.
    writeFile(target, "");
    AtomicRecordWriter::write(disk(), "new", target, root, true);
    EXPECT_EQ(readFile(target), "new");
    ASSERT_TRUE(std::filesystem::exists(previousCopy));
    EXPECT_EQ(readFile(previousCopy), "");
}

TEST_F(AtomicRecordWriterTest, ZeroBytesGiveAnEmptyTargetWithMode0600WhateverTheUmask) {
    // A umask of 0 removes no permission bits, so the 0600 checked below must come from the mode
    // the writer asks for. The umask belongs to the whole process and is put back right after the
    // write.
    const mode_t saved = ::umask(0);
    AtomicRecordWriter::write(disk(), "", target, root, false);
    ::umask(saved);
    ASSERT_TRUE(std::filesystem::is_regular_file(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(AtomicRecordWriterTest, MissingFoldersAreCreated0700AndExistingOnesKeepTheirMode) {
    // The existing folder gets 0755 explicitly, whatever the umask gave it, so that it differs
    // from the 0700 of the folders the writer makes. One write then covers both: "kept" stays as
    // it is, "new" and "deeper" are created.
    std::filesystem::create_directories(root / "kept");
    ::chmod((root / "kept").c_str(), 0755);
    AtomicRecordWriter::write(disk(), "x", root / "kept" / "new" / "deeper" / "r.json", root, false);
    EXPECT_EQ(modeOf(root / "kept"), 0755u);
    EXPECT_EQ(modeOf(root / "kept" / "new"), 0700u);
    EXPECT_EQ(modeOf(root / "kept" / "new" / "deeper"), 0700u);
}

TEST_F(AtomicRecordWriterTest, TargetsThatLeaveTheRootAreRefusedWithNothingWritten) {
    // The root itself is no valid target, and ".." is resolved before the check. "rootx" begins
    // with the same characters as "root" without lying inside it, so a plain string prefix
    // comparison would let it through.
    const std::filesystem::path refused[] = {root, folder / "outside.json", root / ".." / "outside.json",
                                             folder / "rootx" / "r.json"};
    for (const auto& to : refused) {
        EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", to, root, false), AccessFailure) << to;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "outside.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "rootx"));
}

TEST_F(AtomicRecordWriterTest, ADotDotThatStandardizesInsideTheRootIsWrittenThere) {
    // The path is reduced to root/b.json before any folder is made, which is why "a" never
    // appears. The descriptor form is stricter and refuses "a/../b.json".
    AtomicRecordWriter::write(disk(), "x", root / "a" / ".." / "b.json", root, false);
    EXPECT_EQ(readFile(root / "b.json"), "x");
    EXPECT_FALSE(std::filesystem::exists(root / "a"));
}

TEST_F(AtomicRecordWriterTest, ASymbolicLinkAtTheTargetIsRefusedAndStaysUntouched) {
    writeFile(folder / "elsewhere.json", "theirs");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(folder / "elsewhere.json", target);
    // The case is checked as well as the type. The previous copy is requested here, so its absence
    // afterwards shows that the refusal comes before the copy is put in place.
    try {
        AtomicRecordWriter::write(disk(), "x", target, root, true);
        FAIL();
    } catch (const AccessFailure& error) {
        EXPECT_EQ(error.which(), AccessFailure::Case::invalidPath);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_EQ(readFile(folder / "elsewhere.json"), "theirs");
    EXPECT_FALSE(std::filesystem::exists(previousCopy));
}

TEST_F(AtomicRecordWriterTest, ASymbolicLinkOrAFileOnTheWayFailsWithAPosixErrorAndWritesNothing) {
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(folder / "other");
    std::filesystem::create_directory_symlink(folder / "other", root / "linked");
    writeFile(root / "plain", "file");

    // A link or plain file in a folder's position gives a PosixError, unlike a link at the target
    // itself, which gives an AccessFailure. The link leads to a real folder, so following it would
    // have created r.json there.
    EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", root / "linked" / "r.json", root, false), platform::PosixError);
    EXPECT_FALSE(std::filesystem::exists(folder / "other" / "r.json"));
    EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", root / "plain" / "r.json", root, false), platform::PosixError);
    EXPECT_EQ(readFile(root / "plain"), "file");
}

TEST_F(AtomicRecordWriterTest, ARootThatIsASymbolicLinkIsNotEntered) {
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", root);
    // The rule against links covers the root too, not just the folders below it.
    EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", root / "r.json", root, false), platform::PosixError);
    EXPECT_FALSE(std::filesystem::exists(folder / "real" / "r.json"));
}

TEST_F(AtomicRecordWriterTest, ATargetThatIsAFolderIsRefused) {
    // This creates a folder under the target's own name, not only its parents.
    std::filesystem::create_directories(target);
    EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", target, root, false), AccessFailure);
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(AtomicRecordWriterTest, TheDescriptorFormRefusesMalformedPathsAndKeepsTheCallersDescriptor) {
    std::filesystem::create_directories(root);
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // This form takes a path relative to the descriptor and does not tidy it: empty and absolute
    // paths and "." or ".." components are refused, even where "a/../b.json" would stay inside.
    for (const char* relative : {"", "/abs.json", "a/./b.json", "a/../b.json", ".", "//"}) {
        EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", relative, fd, false), AccessFailure) << relative;
    }
    // The length of 3 keeps the zero byte in the view. Handed on as a C string, the path would end
    // at "a" and name another file.
    EXPECT_THROW(AtomicRecordWriter::write(disk(), "x", std::string_view("a\0b", 3), fd, false), AccessFailure);

    // Repeated slashes are the one irregularity accepted: they count as one, giving
    // deep/er/r.json.
    AtomicRecordWriter::write(disk(), "x", "deep//er///r.json", fd, false);
    EXPECT_EQ(readFile(root / "deep" / "er" / "r.json"), "x");
    // On a closed descriptor fcntl would return -1, so this also shows that the close-on-exec flag
    // is unchanged.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor is still open";
    ::close(fd);
}

TEST_F(AtomicRecordWriterTest, AFolderSyncThatFailsAfterTheRenameIsUncertainWithTheNewRecordInPlace) {
    std::filesystem::create_directories(root);
    writeFile(root / "r.json", "old");
    // A path-only descriptor serves every *at() call but cannot be synced (EBADF).
    const int folderFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    try {
        // The file is written and renamed through the descriptor without trouble, and only the
        // sync of the folder fails, after the new record has its name.
        AtomicRecordWriter::replace(disk(), "new", "r.json", folderFd);
        FAIL() << "the failed folder sync was reported as success";
    } catch (const AtomicPublicationUncertain& error) {
        // The cause is unpacked to make sure that it is the EBADF of the folder sync. An
        // underlying error of another type would escape from here and fail the test.
        try {
            std::rethrow_exception(error.underlying());
        } catch (const platform::PosixError& posix) {
            EXPECT_EQ(posix.code(), EBADF);
        }
    }
    ::close(folderFd);
    // The new record is not rolled back: uncertain means that it is visible but may not survive a
    // crash.
    EXPECT_EQ(readFile(root / "r.json"), "new");
    EXPECT_EQ(countEntries(root, ".selvarin-record-"), 0);
}

TEST_F(AtomicRecordWriterTest, ConcurrentWritersOfOneTargetLeaveOneWholeRecord) {
    std::vector<std::string> payloads;
    // Each payload has its own letter and its own length, from 65536 times 'a' to 65541 times 'f',
    // so a mixed or truncated file equals none of them.
    for (int i = 0; i < 6; ++i) payloads.push_back(std::string(65536 + i, static_cast<char>('a' + i)));
    std::vector<std::thread> writers;
    for (const auto& payload : payloads) {
        writers.emplace_back([&, payload] {
            // Six threads with ten rounds make 60 writes to the same target and the same previous
            // copy, with no lock on the test's side.
            for (int round = 0; round < 10; ++round) AtomicRecordWriter::write(disk(), payload, target, root, true);
        });
    }
    for (auto& writer : writers) writer.join();
    const std::set<std::string> written(payloads.begin(), payloads.end());
    // Which writer comes last is left open; the rule is only that each file is one payload in
    // full.
    EXPECT_TRUE(written.count(readFile(target)));
    EXPECT_TRUE(written.count(readFile(previousCopy)));
    EXPECT_EQ(countEntries(root / "records", ".selvarin-record-"), 0);
}

// The previous copy a write replaces loses its last name at the previous
// copy's rename; the writer keeps it (so that freeing it does not stay on the
// writer's thread) until the target's folder is synced, then lets it go.
TEST_F(AtomicRecordWriterTest, TheReplacedPreviousCopyIsFreedOnlyAfterTheWriteAndThenLetGo) {
    // The first write has no old file to keep and the second makes the first previous copy, so
    // neither replaces one. Nothing may be held at this point, or the check during the third write
    // would prove nothing.
    AtomicRecordWriter::write(disk(), "one", target, root, true);
    AtomicRecordWriter::write(disk(), "two", target, root, true);
    platform::settleLateReleases();
    ASSERT_FALSE(testing::holdsUnnamedFile(previousCopy));

    bool heldAtTheTargetsRename = false;
    // This write replaces the copy holding "one" with one holding "two". At the target's
    // afterRename the folder is not yet synced, so the replaced file must still be held without a
    // name.
    AtomicRecordWriter::write(disk(), "three", target, root, true,
                              [&](const std::string& name, AtomicRecordCheckpoint point) {
                                  if (name == "A.recovery.json" && point == AtomicRecordCheckpoint::afterRename)
                                      heldAtTheTargetsRename = testing::holdsUnnamedFile(previousCopy);
                              });
    EXPECT_TRUE(heldAtTheTargetsRename);
    // The release may happen off the writer's thread, so pending ones are settled before looking.
    platform::settleLateReleases();
    EXPECT_FALSE(testing::holdsUnnamedFile(previousCopy)) << "the replaced previous copy was never let go";
    EXPECT_EQ(readFile(target), "three");
    EXPECT_EQ(readFile(previousCopy), "two");

    // A write stopped after the previous copy's rename lets it go all the same.
    EXPECT_THROW(AtomicRecordWriter::write(disk(), "four", target, root, true,
                                           stopAt("A.recovery.json", AtomicRecordCheckpoint::beforeSync)),
                 InjectedFault);
    platform::settleLateReleases();
    EXPECT_FALSE(testing::holdsUnnamedFile(previousCopy));
    // The stop came after the copy's rename and before the target's, so both names hold "three"
    // and "two" is gone.
    EXPECT_EQ(readFile(target), "three");
    EXPECT_EQ(readFile(previousCopy), "three");
}

// The sync watch is told once, of the target's new file only, while that file
// is written in full under its temporary name; a watch that throws stops the
// write with the target as it was.
TEST_F(AtomicRecordWriterTest, TheSyncWatchSeesTheWrittenNewFileOnceAndMayStopTheWrite) {
    writeFile(target, "old");
    std::vector<std::string> seen;
    // The empty braces leave out the checkpoint hook; the watch is the argument after it. It
    // receives the target's name, the folder's descriptor and the temporary name relative to that
    // folder.
    AtomicRecordWriter::write(disk(), "new", target, root, true, {},
                              [&](const std::string& name, int folder, const std::string& temporary) {
                                  UniqueFd file(::openat(folder, temporary.c_str(), O_RDONLY | O_CLOEXEC));
                                  char bytes[16] = {};
                                  const ssize_t size = file.valid() ? ::read(file.get(), bytes, sizeof bytes) : -1;
                                  // If the open or read fails, the entry is just
                                  // "A.recovery.json:" and the comparison below fails, so an
                                  // unreadable temporary file cannot go unnoticed.
                                  seen.push_back(name + ":" + std::string(bytes, size > 0 ? size : 0));
                              });
    // A previous copy is made in this write too, so a single entry shows that the watch is not
    // told of it.
    EXPECT_EQ(seen, std::vector<std::string>{"A.recovery.json:new"});
    EXPECT_EQ(readFile(target), "new");

    EXPECT_THROW(AtomicRecordWriter::write(disk(), "newer", target, root, false, {},
                                           [](const std::string&, int, const std::string&) { throw InjectedFault(); }),
                 InjectedFault);
    // The watch runs before the rename, so its error arrives unwrapped and the target keeps the
    // content of the write before.
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(countEntries(root / "records", ".selvarin-record-"), 0);
}

TEST(AtomicRecordWriterNames, PreviousCopyNameDropsTheLastExtension) {
    struct Row {
        const char* name;
        const char* expected;
    };
    // Only the last extension goes and ".previous.json" is added: "A.recovery.json" becomes
    // "A.recovery" and then "A.recovery.previous.json". The result ends in .json even for
    // "list.tsv" and for "notes", which has no extension to drop.
    for (const Row row : {Row{"A.recovery.json", "A.recovery.previous.json"}, Row{"notes", "notes.previous.json"},
                          Row{"list.tsv", "list.previous.json"}, Row{"state.json", "state.previous.json"}}) {
        EXPECT_EQ(AtomicRecordWriter::previousCopyName(row.name), row.expected);
    }
}

}  // namespace
}  // namespace selvarin
