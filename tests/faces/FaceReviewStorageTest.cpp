/*
 * Puts report files into a temporary home folder and checks what the storage returns, refuses and
 * leaves on disk. Saves and loads go through a file system layer that records calls and can fail a
 * chosen one, while the checks read the disk directly. A test either saves a sample report or
 * plants bytes at the project's path behind the storage's back, then loads or saves again. The
 * current method's text separates a usable report from an outdated one, and every test starts with
 * its own empty home.
 */
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewSamples.h"
#include "faces/FaceReviewStorage.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/AccessFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace selvarin::testing {
namespace {

class FaceReviewStorageFiles : public ::testing::Test {
protected:
    // A report the running program accepts: made under the current method.
    FaceReviewReport report() const {
        FaceReviewReport r = sampleReport(project, FaceReviewReport::currentAlgorithm());
        return r;
    }
    // The path is spelled out here instead of being asked of the storage, so the comparison with
    // url() checks the layout independently.
    std::filesystem::path folder() const { return home.path() / "data" / "Selvarin" / "FaceReview" / "v1"; }
    std::filesystem::path file() const { return folder() / (kProject.text() + ".json"); }
    // A file that cannot be opened reads as an empty string, without an error of its own.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // lstat looks at the entry itself and does not follow a link. The mask keeps the nine
    // permission bits, and a failed call records a test failure and returns 0 from the zeroed
    // struct.
    static mode_t modeOf(const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777;
    }

    // Declaration order matters: the fault layer wraps the real file system, and the storage is
    // built from the folder's path and a pointer to that layer.
    TempFolder home;
    platform::PosixFileSystem real;
    FaultInjectingFileSystem files{real};
    FaceReviewStorage storage{{platform::Folders::under(home.path()), &files}};
    ProjectRecord project = sampleProject();
};

TEST_F(FaceReviewStorageFiles, AProjectNeverAnalysedHasNoReportAndAnEmptyPrivateFolder) {
    // Loading without a file is an ordinary empty answer, not an error, and it creates the folder
    // on the way.
    EXPECT_FALSE(storage.load(project).has_value());
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(storage.url(kProject), file());
}

TEST_F(FaceReviewStorageFiles, AnExistingFolderIsMadePrivate) {
    // The mode that create_directories gives depends on the umask, so the test sets 0755 itself to
    // start from a folder that others can read.
    std::filesystem::create_directories(folder());
    ::chmod(folder().c_str(), 0755);
    // The result is not needed: asking for the path is already enough to tighten the folder.
    storage.url(kProject);
    EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(FaceReviewStorageFiles, ASavedReportLoadsBackEqualFromAPrivateCompactFile) {
    storage.save(report(), project);
    EXPECT_EQ(modeOf(file()), 0600u);
    const std::string bytes = read(file());
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "compact";
    EXPECT_NE(bytes.find("\"algorithm\":\"vision-landmarks-geometry-v1\\/dlib"), std::string::npos)
        << "sorted keys, the slash escaped: " << bytes.substr(0, 200);
    // 740,000,000.5 has an exact binary form, so plain equality holds after the trip through text
    // and also shows that the half second is kept.
    EXPECT_EQ(platform::parseJson(bytes)["createdAt"], 740'000'000.5) << "seconds since 2001";
    EXPECT_EQ(storage.load(project), report());
    EXPECT_FALSE(std::filesystem::exists(folder() / FaceReviewStorage::previousCopyName(kProject)))
        << "a usable report is replaced without a copy";
    // This second save is the one that finds a usable file to replace; the first found the place
    // empty.
    storage.save(report(), project);
    EXPECT_FALSE(std::filesystem::exists(folder() / FaceReviewStorage::previousCopyName(kProject)));
}

TEST_F(FaceReviewStorageFiles, AReportThatDoesNotValidateIsNeitherSavedNorLoaded) {
    FaceReviewReport bad = report();
    // A count of 9 picks is outside what validation accepts. The save has to throw before any file
    // appears at the report's path.
    bad.policy.picksPerGroup = 9;
    EXPECT_THROW(storage.save(bad, project), FaceReviewFailure);
    EXPECT_FALSE(std::filesystem::exists(file()));

    // The saved file is valid. Only the project record handed to load differs, which shows that a
    // report is tied to the root folder it was made for.
    storage.save(report(), project);
    ProjectRecord moved = project;
    moved.projectRootPath = "/photos/elsewhere";
    try {
        storage.load(moved);
        ADD_FAILURE() << "loaded a report of another folder";
    } catch (const FaceReviewFailure& failure) {
        EXPECT_EQ(failure.which(), FaceReviewFailure::Case::invalidReport);
    }
}

TEST_F(FaceReviewStorageFiles, AStoredReportThatNoLongerValidatesIsKeptBesideBeforeItIsReplaced) {
    std::filesystem::create_directories(folder());
    // Made by an earlier engine: its method text is no longer current.
    const FaceReviewReport earlier = sampleReport(project, kTestMethod);
    // Encoded and written directly, so that the exact bytes are known and can be compared with the
    // copy kept later.
    const std::string earlierBytes =
        encodeRecord(earlier, platform::JsonWriteOptions::platformDefault(), platform::JsonCoding::platformDefault());
    writeFile(file(), earlierBytes);
    EXPECT_THROW(storage.load(project), FaceReviewFailure);

    storage.save(report(), project);
    EXPECT_EQ(storage.load(project), report());
    const auto kept = folder() / FaceReviewStorage::previousCopyName(kProject);
    EXPECT_EQ(read(kept), earlierBytes);
    EXPECT_EQ(kept.filename(), kProject.text() + ".previous.json");

    // A damaged file is kept the same way.
    writeFile(file(), "{\"schemaVersion\":1,");
    // There is one copy name per project, so the damaged bytes take the place of the earlier
    // report kept above.
    storage.save(report(), project);
    EXPECT_EQ(read(kept), "{\"schemaVersion\":1,");
}

// The storage has just written a usable report itself. It must not rely on that memory at the next
// save, but look at what the file holds now, or the other writer's report would be lost without a
// copy.
TEST_F(FaceReviewStorageFiles, AFileChangedBehindTheStoragesBackIsCheckedAgain) {
    storage.save(report(), project);
    // Another writer (a second copy of the program) puts a report of another method in its place.
    writeFile(file(), encodeRecord(sampleReport(project, kTestMethod), platform::JsonWriteOptions::platformDefault(),
                                   platform::JsonCoding::platformDefault()));
    storage.save(report(), project);
    EXPECT_TRUE(std::filesystem::exists(folder() / FaceReviewStorage::previousCopyName(kProject)));
}

TEST_F(FaceReviewStorageFiles, AReportWithAnIsoDateCannotBeLoaded) {
    storage.save(report(), project);
    // Only the date's type changes, from a number to a string, so the load fails in decoding and
    // not with the failure that validation gives.
    platform::Json tree = platform::parseJson(read(file()));
    tree["createdAt"] = "2024-06-15T10:00:00Z";
    writeFile(file(), platform::writeJson(tree, platform::JsonWriteOptions::platformDefault()));
    EXPECT_THROW(storage.load(project), platform::JsonDecodeError);
}

TEST_F(FaceReviewStorageFiles, ReadsAFileOfExactly64MiBAndRefusesOneByteMoreUnread) {
    storage.save(report(), project);
    std::string bytes = read(file());
    // Padding brings the file to exactly 67,108,864 bytes without changing its value; the one
    // space added further down makes 67,108,865, which is refused.
    bytes.resize(FaceReviewStorage::kMaximumBytes, ' ');  // JSON allows the white space after the value
    writeFile(file(), bytes);
    EXPECT_EQ(storage.load(project), report());

    bytes.push_back(' ');
    writeFile(file(), bytes);
    // Clears the calls recorded so far, since the load that succeeded did read the file and would
    // spoil the check below.
    files.reset();
    try {
        storage.load(project);
        ADD_FAILURE() << "read a file over 64 MiB";
    } catch (const FaceReviewFailure& failure) {
        EXPECT_EQ(failure.which(), FaceReviewFailure::Case::oversized);
    }
    for (const FileCall call : files.calls()) EXPECT_NE(call, FileCall::read) << "refused before reading";
}

TEST_F(FaceReviewStorageFiles, ALinkAtTheFilesPlaceIsRefusedAndItsTargetLeftAlone) {
    TempFolder elsewhere;
    const auto target = elsewhere.path() / "target.json";
    writeFile(target, "keep me");
    std::filesystem::create_directories(folder());
    // The link stands where the report belongs and its target exists, so a plain open for writing
    // would have changed the target.
    std::filesystem::create_symlink(target, file());
    try {
        storage.save(report(), project);
        ADD_FAILURE() << "wrote through a link";
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(failure.which(), AccessFailure::Case::invalidPath);
    }
    EXPECT_EQ(read(target), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_THROW(storage.load(project), AccessFailure) << "nor is one read";
}

TEST_F(FaceReviewStorageFiles, AWriteThatFailsLeavesThePreviousFileWhole) {
    storage.save(report(), project);
    const std::string before = read(file());
    FaceReviewReport changed = report();
    changed.policy.picksPerGroup = 3;
    // Every write of the new file fails in turn, at each of its calls.
    files.reset();
    // A trial save that replaces a usable report, made only to learn how many file system calls
    // there are to fail. The save after it puts the first report back, so each round starts from
    // the same state.
    storage.save(changed, project);
    const std::size_t calls = files.callCount();
    storage.save(report(), project);
    for (std::size_t call = 1; call <= calls; ++call) {
        files.failCall(call, ENOSPC);
        try {
            storage.save(changed, project);
        } catch (const std::exception&) {
            // The failed call's error; what matters is the file below.
        }
        // The load and the restoring save below are meant to run without an injected failure.
        files.reset();
        const std::string now = read(file());
        // Either report is accepted, since a call may fail after the new file is already in place.
        // A file that is neither the old bytes nor a loadable new report fails the check.
        EXPECT_TRUE(now == before || storage.load(project) == changed) << "call " << call;
        storage.save(report(), project);
    }
}

}  // namespace
}  // namespace selvarin::testing
