/*
 * Checks that the hasher gives the same digest as hashing the bytes in memory, and that it refuses
 * files outside the open folder, missing files, links and pipes. The fixture's access object
 * stands for a single open folder: it hands the hasher a context with that folder's root, or
 * throws the authorization failure itself when the file lies elsewhere. The path test at the end
 * works on text alone and needs no files.
 */
#include "platform/FileSystem.h"
#include "storage/files/FileHasher.h"

#include "model/OLError.h"
#include "platform/Error.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

// One open folder; files elsewhere are covered by no context.
class OneFolderAccess : public ResourceAccess {
public:
    explicit OneFolderAccess(std::filesystem::path root) : root_(std::move(root)) {}
    // Both paths are standardized first, so they are compared in the same form. The flag is
    // ignored: the answer depends on the path alone, and a missing file below the root still gets
    // a context.
    std::shared_ptr<const ResourceContext> context(const std::filesystem::path& file, bool) override {
        if (!pathtext::covers(pathtext::standardized(root_), pathtext::standardized(file))) {
            throw AccessFailure::authorization();
        }
        return std::make_shared<Context>(root_);
    }

private:
    struct Context : ResourceContext {
        explicit Context(std::filesystem::path root) : path(std::move(root)) {}
        std::filesystem::path root() const override { return path; }
        std::filesystem::path path;
    };
    std::filesystem::path root_;
};

class FileHasherTest : public ::testing::Test {
protected:
    TempFolder folder;
    // The order of these members matters: root is built from folder, and access takes its copy of
    // root, so each must be declared after the one it uses.
    std::filesystem::path root = folder / "project";
    OneFolderAccess access{root};
};

TEST_F(FileHasherTest, HashesFilesAcrossChunkBoundaries) {
    // The sizes sit on the edges of the read loop: nothing to read, a single byte, exactly one
    // chunk, and one byte more, which is lost if reading stops after the first chunk.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, FileHasher::kReadChunk, FileHasher::kReadChunk + 1}) {
        std::string bytes(size, '\0');
        // The pattern starts again every 251 bytes: byte 250 holds 250 and byte 251 holds 0. As
        // 251 is prime, blocks of a power-of-two size don't line up with it, so misplaced data
        // changes the digest.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
        writeFile(root / "photos" / "a.jpg", bytes);
        EXPECT_EQ(FileHasher::sha256(platform::realFileSystem(), root / "photos" / "a.jpg", access), platform::sha256Hex(bytes)) << size;
    }
    EXPECT_EQ(FileHasher::sha256(platform::realFileSystem(), root / "photos" / "a.jpg", access).size(), 64u);
}

TEST_F(FileHasherTest, AFileInNoOpenFolderIsNotAuthorized) {
    writeFile(folder / "elsewhere.jpg", "x");
    try {
        FileHasher::sha256(platform::realFileSystem(), folder / "elsewhere.jpg", access);
        FAIL();
    } catch (const AccessFailure& error) {
        EXPECT_EQ(error.which(), AccessFailure::Case::authorization);
    }
}

TEST_F(FileHasherTest, ASymbolicLinkInsideTheFolderIsRefusedByContainment) {
    writeFile(root / "a.jpg", "x");
    // The link's target lies in the same open folder and could be hashed under its own name, so
    // the refusal is for the link itself, not for where it leads.
    std::filesystem::create_symlink(root / "a.jpg", root / "link.jpg");
    EXPECT_THROW(FileHasher::sha256(platform::realFileSystem(), root / "link.jpg", access), OLError);
}

TEST_F(FileHasherTest, AFileThatCannotBeOpenedIsNotAuthorized) {
    writeFile(root / "a.jpg", "x");
    try {
        // The name is below the root, so the access object raises nothing; the authorization
        // failure has to come from the hasher when it can't open the file.
        FileHasher::sha256(platform::realFileSystem(), root / "none.jpg", access);
        FAIL();
    } catch (const AccessFailure& error) {
        EXPECT_EQ(error.which(), AccessFailure::Case::authorization);
    }
}

TEST(FileHasherPaths, RelativePathDropsTheRootAndTrimsSeparators) {
    EXPECT_EQ(FileHasher::relativePath("/p/root/a/b.jpg", "/p/root"), "a/b.jpg");
    // The "." step, the doubled separator and the root's trailing slash must leave no trace in the
    // result.
    EXPECT_EQ(FileHasher::relativePath("/p/root/./a//b.jpg", "/p/root/"), "a/b.jpg");
    EXPECT_EQ(FileHasher::relativePath("/p/root", "/p/root"), "");
}

// What stands at the file's name or on its way is refused at once, never read
// through or waited on; the alarm ends the test process if the hash blocks.
TEST_F(FileHasherTest, APipeOrALinkAtTheNameOrOnTheWayIsRefusedWithoutBlocking) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::filesystem::path file;
    };
    writeFile(folder / "outside" / "a.jpg", "outside");
    std::filesystem::create_directories(root / "photos");
    // Each obstacle is planted by a callback just before its own case runs. An ASSERT inside a
    // callback returns only from the callback, so a failed mkfifo is recorded and the loop goes
    // on.
    const Case cases[] = {
        {"a pipe at the name", [&] { ASSERT_EQ(::mkfifo((root / "photos" / "pipe.jpg").c_str(), 0600), 0); },
         root / "photos" / "pipe.jpg"},
        {"a link at the name",
         [&] { std::filesystem::create_symlink(folder / "outside" / "a.jpg", root / "photos" / "link.jpg"); },
         root / "photos" / "link.jpg"},
        {"a link at a folder on the way",
         [&] { std::filesystem::create_directory_symlink(folder / "outside", root / "linked"); },
         root / "linked" / "a.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        ::alarm(5);
        // The base Error is enough here, as the cases need not be refused with the same type.
        EXPECT_THROW(FileHasher::sha256(platform::realFileSystem(), c.file, access), Error);
        ::alarm(0);
    }
    // Uses the pipe that the first case planted, so this has to come after the loop.
    try {
        FileHasher::sha256(platform::realFileSystem(), root / "photos" / "pipe.jpg", access);
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(failure.which(), AccessFailure::Case::invalidPath);
    }
}

}  // namespace
}  // namespace selvarin
