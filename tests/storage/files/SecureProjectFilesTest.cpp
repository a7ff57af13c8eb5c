/*
 * Runs SecureProjectFiles against the real disk to check how it creates folders, opens a parent
 * folder, moves entries and copies files below a given root. The tests look at the result on disk
 * as well as the exception: modes, contents, and whether a refused or stopped operation left
 * something behind. Copies go from the source root to the destination root, and their temporary
 * files are recognised by the prefix .selvarin-copy-. Existing entries are not replaced by a move
 * or a copy, and symbolic links are refused.
 */
#include "platform/FileSystem.h"
#include "storage/files/SecureProjectFiles.h"

#include "model/OLError.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace selvarin {
namespace {

// The system's file system: these tests check behaviour on a real disk.
platform::FileSystem& secureFilesDisk() { return platform::realFileSystem(); }

using testing::countEntries;
using testing::modeOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The SHA-256 digest of empty input, which a copy of a file with no bytes must return.
constexpr const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class SecureProjectFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(source / "photos");
        std::filesystem::create_directories(destination / "out");
    }
    TempFolder folder;
    std::filesystem::path source = folder / "source";
    std::filesystem::path destination = folder / "destination";
};

// Gives the error code of a PosixError, or 0 when the operation finishes. Since EEXIST is not 0, a
// move or copy that wrongly succeeds fails the comparison. Other exception types are not caught
// and fail the test.
int posixCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const platform::PosixError& error) {
        return error.code();
    }
    return 0;
}

TEST_F(SecureProjectFilesTest, CreateDirectoryMakesMissingFolders0700AndKeepsExistingModes) {
    ::chmod((source / "photos").c_str(), 0750);
    // photos has just been set to 0750, a mode that differs from the 0700 given to new folders, so
    // a call that reset existing folders would show. Only a and b are created here.
    SecureProjectFiles::createDirectory(secureFilesDisk(), "photos/a/b", source);
    EXPECT_EQ(modeOf(source / "photos"), 0750u);
    EXPECT_EQ(modeOf(source / "photos" / "a"), 0700u);
    EXPECT_EQ(modeOf(source / "photos" / "a" / "b"), 0700u);
    SecureProjectFiles::createDirectory(secureFilesDisk(), "photos/a/b", source);  // existing: fine
}

TEST_F(SecureProjectFilesTest, CreateDirectoryThroughALinkIsRefusedBeforeAnythingIsCreated) {
    // The link leads out of the source root into destination, so a folder made through it would
    // appear as destination/new.
    std::filesystem::create_directory_symlink(destination, source / "linked");
    EXPECT_THROW(SecureProjectFiles::createDirectory(secureFilesDisk(), "linked/new", source), OLError);
    EXPECT_FALSE(std::filesystem::exists(destination / "new"));
}

TEST_F(SecureProjectFilesTest, ParentOpensTheFolderOfTheLastComponent) {
    const auto parent = SecureProjectFiles::parent(secureFilesDisk(), "photos/a.jpg", source);
    EXPECT_EQ(parent.name, "a.jpg");
    // Inode numbers are compared because a descriptor carries no path: equal numbers show that it
    // refers to the photos folder. The caller owns the descriptor and has to close it.
    struct stat opened {}, expected {};
    ::fstat(parent.descriptor, &opened);
    ::stat((source / "photos").c_str(), &expected);
    EXPECT_EQ(opened.st_ino, expected.st_ino);
    ::close(parent.descriptor);
    // The parent folder must already exist; it is not created on demand.
    EXPECT_THROW(SecureProjectFiles::parent(secureFilesDisk(), "missing/a.jpg", source), platform::PosixError);
}

TEST_F(SecureProjectFilesTest, MoveExclusiveNeverReplacesAnExistingEntry) {
    writeFile(source / "photos" / "a.jpg", "a");
    writeFile(source / "photos" / "b.jpg", "b");
    // Both files are read afterwards because a refused move must leave the source in place as well
    // as the target untouched.
    EXPECT_EQ(posixCode([&] { SecureProjectFiles::moveExclusive(secureFilesDisk(), "photos/a.jpg", "photos/b.jpg", source); }), EEXIST);
    EXPECT_EQ(readFile(source / "photos" / "a.jpg"), "a");
    EXPECT_EQ(readFile(source / "photos" / "b.jpg"), "b");

    SecureProjectFiles::moveExclusive(secureFilesDisk(), "photos/a.jpg", "moved.jpg", source);
    EXPECT_EQ(readFile(source / "moved.jpg"), "a");
    EXPECT_FALSE(std::filesystem::exists(source / "photos" / "a.jpg"));
}

TEST_F(SecureProjectFilesTest, MoveExclusiveMovesFoldersButRefusesMissingSourcesAndLinks) {
    std::filesystem::create_directories(source / "photos" / "sub");
    SecureProjectFiles::moveExclusive(secureFilesDisk(), "photos/sub", "sub", source);
    EXPECT_TRUE(std::filesystem::is_directory(source / "sub"));

    EXPECT_THROW(SecureProjectFiles::moveExclusive(secureFilesDisk(), "photos/none.jpg", "x.jpg", source), AccessFailure);
    // sub was moved to the top of source above, so this link points to an existing folder inside
    // the root. It is refused for being a link, not for dangling or leading outside.
    std::filesystem::create_symlink(source / "sub", source / "photos" / "link");
    // The link is the last component, so only the move's own check sees it.
    EXPECT_THROW(SecureProjectFiles::moveExclusive(secureFilesDisk(), "photos/link", "y", source), OLError);
}

TEST_F(SecureProjectFilesTest, CopyExclusiveCopiesVerifiesAndReturnsTheDigest) {
    // Three full MiB plus 17 bytes makes 3145745, so the copy has to handle several chunks and a
    // short last one. The pattern starts 7, 38, 69, so the content is not uniform and lost or
    // shifted bytes change both the comparison and the digest.
    std::string bytes(3 * 1048576 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    writeFile(source / "photos" / "a.arw", bytes);

    const std::string digest = SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/a.arw", "out/a.arw", source, destination);
    EXPECT_EQ(digest, platform::sha256Hex(bytes));
    EXPECT_EQ(readFile(destination / "out" / "a.arw"), bytes);
    // The source's mode is not asked about: the copy is expected to be readable and writable by
    // its owner only.
    EXPECT_EQ(modeOf(destination / "out" / "a.arw"), 0600u);
    EXPECT_EQ(countEntries(destination / "out", ".selvarin-copy-"), 0);
}

TEST_F(SecureProjectFilesTest, CopyExclusiveOfAnEmptyFileGivesTheDigestOfNoBytes) {
    writeFile(source / "photos" / "empty.jpg", "");
    EXPECT_EQ(SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/empty.jpg", "out/empty.jpg", source, destination), kEmptySha);
    EXPECT_EQ(std::filesystem::file_size(destination / "out" / "empty.jpg"), 0u);
}

TEST_F(SecureProjectFilesTest, CopyExclusiveLeavesAnExistingDestinationAndNoTemporaryCopy) {
    writeFile(source / "photos" / "a.jpg", "new");
    writeFile(destination / "out" / "a.jpg", "existing");
    // The existing file must keep its text, and the temporary copy must be gone even though the
    // copy ends in an error.
    EXPECT_EQ(posixCode([&] { SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/a.jpg", "out/a.jpg", source, destination); }),
              EEXIST);
    EXPECT_EQ(readFile(destination / "out" / "a.jpg"), "existing");
    EXPECT_EQ(countEntries(destination / "out", ".selvarin-copy-"), 0);
}

TEST_F(SecureProjectFilesTest, ASourceChangedDuringTheCopyIsAConflictAndLeavesNothing) {
    writeFile(source / "photos" / "a.jpg", std::string(2 * 1048576 + 5, 'x'));
    int asked = 0;
    // The copy calls this between its steps to ask whether to stop. Returning false lets it go on,
    // so the callback serves here as a hook for changing the source midway.
    const auto appendOnce = [&] {
        // The second question comes after the first chunk, when reading has begun but is not
        // finished. The file then grows by 5 bytes, from 2097157 to 2097162. The unnamed stream is
        // closed at the end of its statement, so the bytes are in the file before the copy
        // continues.
        if (++asked == 2) {
            std::ofstream(source / "photos" / "a.jpg", std::ios::app) << "grown";
        }
        return false;
    };
    try {
        SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/a.jpg", "out/a.jpg", source, destination, appendOnce);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_EQ(error.kind(), OLError::Kind::conflict);
        EXPECT_STREQ(error.what(), "コピー中に元ファイルが変化しました");
    }
    EXPECT_FALSE(std::filesystem::exists(destination / "out" / "a.jpg"));
    EXPECT_EQ(countEntries(destination / "out", ".selvarin-copy-"), 0);
}

TEST_F(SecureProjectFilesTest, CancellationAtEveryCheckStopsAndRemovesTheTemporaryCopy) {
    writeFile(source / "photos" / "a.jpg", std::string(2 * 1048576, 'y'));
    // Asked before the first chunk, after each of the two chunks and before the rename.
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        int asked = 0;
        EXPECT_THROW(SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/a.jpg", "out/a.jpg", source, destination,
                                                       [&] { return ++asked == stopAt; }),
                     ExternalCopyFailure)
            << stopAt;
        // Checked in every round, so a leftover from one round cannot be hidden by the next.
        EXPECT_FALSE(std::filesystem::exists(destination / "out" / "a.jpg"));
        EXPECT_EQ(countEntries(destination / "out", ".selvarin-copy-"), 0);
    }
}

TEST_F(SecureProjectFilesTest, CopyExclusiveRefusesSourcesThatAreNotPlainFiles) {
    std::filesystem::create_directories(source / "photos" / "folder");
    EXPECT_THROW(SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/folder", "out/f", source, destination), AccessFailure);
    writeFile(source / "photos" / "a.jpg", "a");
    std::filesystem::create_symlink(source / "photos" / "a.jpg", source / "photos" / "link.jpg");
    EXPECT_THROW(SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/link.jpg", "out/l.jpg", source, destination), OLError);
    // destination lies directly in the temporary folder, so ../escape.jpg would land beside it.
    // That is the place checked below.
    EXPECT_THROW(SecureProjectFiles::copyExclusive(secureFilesDisk(), "photos/a.jpg", "../escape.jpg", source, destination), OLError);
    EXPECT_FALSE(std::filesystem::exists(folder / "escape.jpg"));
}

}  // namespace
}  // namespace selvarin
