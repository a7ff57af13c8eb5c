/*
 * Checks the file side of `StateMigration`: reading a record with limits, comparing a file with
 * expected bytes, and hashing. Real files in a temporary folder cover size limits, links, folders
 * and pipes, while two wrapped file systems simulate a file that grows and a read that fails. The
 * long record is generated by a fixed formula, so the comparison cases can build it again and
 * change one byte at a chosen place.
 */
#include "storage/persistence/StateMigration.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

// True only for the `invalidPath` case; a file that is read, or another access case, gives false.
// A `PosixError` is not caught, which keeps a missing file apart from a refused one.
bool refusedAsInvalid(const std::filesystem::path& path) {
    try {
        StateMigration::checkedRead(platform::realFileSystem(), path);
        return false;
    } catch (const AccessFailure& error) {
        return error.which() == AccessFailure::Case::invalidPath;
    }
}

// A sparse file of `size` bytes, cheap on disk.
void makeSparse(const std::filesystem::path& path, off_t size) {
    // `ftruncate` extends the empty file without writing data, and the gap reads back as zero
    // bytes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// The limit itself is included: a file of `kMaxRecordBytes` is read in full, one of
// `kMaxRecordBytes + 1` is refused.
TEST(StateMigrationCheckedRead, ReadsExactlyAtTheLimitAndRefusesOneByteMore) {
    TempFolder folder;
    const off_t limit = static_cast<off_t>(StateMigration::kMaxRecordBytes);
    makeSparse(folder / "at-limit.json", limit);
    EXPECT_EQ(StateMigration::checkedRead(platform::realFileSystem(), folder / "at-limit.json").size(), StateMigration::kMaxRecordBytes);
    makeSparse(folder / "over.json", limit + 1);
    EXPECT_TRUE(refusedAsInvalid(folder / "over.json"));
}

TEST(StateMigrationCheckedRead, RefusesLinksFoldersAndPipesWithoutBlocking) {
    TempFolder folder;
    writeFile(folder / "small.json", "{}");
    std::filesystem::create_symlink(folder / "small.json", folder / "link.json");
    std::filesystem::create_directories(folder / "dir.json");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a
    // blocking open would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);

    EXPECT_EQ(StateMigration::checkedRead(platform::realFileSystem(), folder / "small.json"), "{}");
    EXPECT_TRUE(refusedAsInvalid(folder / "link.json"));
    EXPECT_TRUE(refusedAsInvalid(folder / "dir.json"));
    EXPECT_TRUE(refusedAsInvalid(folder / "pipe.json"));
    EXPECT_THROW(StateMigration::checkedRead(platform::realFileSystem(), folder / "missing.json"), platform::PosixError);
}

// A file of a few megabytes, long enough to be compared in several ranges at once.
std::string longRecord() {
    // 3 MiB plus 12345 gives 3158073 bytes, a length that is no round multiple, so the last range
    // is a partial one for any power-of-two range size.
    std::string bytes(3 * 1024 * 1024 + 12345, 'a');
    // 7919 leaves 15 when divided by 26, so the letters run a, p, e and so on, and neighbours
    // always differ. A range compared at an offset shifted by one would not match.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7919) % 26);
    return bytes;
}

struct EqualsCase {
    const char* name;
    // GoogleTest finds this by argument lookup and prints the case name in place of the struct's
    // raw bytes.
    friend void PrintTo(const EqualsCase& c, std::ostream* os) { *os << c.name; }
    // The bytes expected, made from the file's.
    std::string (*expected)(std::string);
    bool equal;
};

class StateMigrationCheckedEquals : public ::testing::TestWithParam<EqualsCase> {};

// The bytes with one changed, `fromEnd` places before their end.
std::string flipAt(std::string bytes, std::size_t fromEnd) {
    // `fromEnd` 0 is the last byte and `size() - 1` the first. It must be below the size, as the
    // unsigned subtraction would wrap otherwise.
    const std::size_t at = bytes.size() - 1 - fromEnd;
    // A byte that is already 'z' becomes 'y', so the result differs from the input whatever was
    // there.
    bytes[at] = bytes[at] == 'z' ? 'y' : 'z';
    return bytes;
}

TEST_P(StateMigrationCheckedEquals, TellsTheFileFromAnyOtherBytes) {
    TempFolder folder;
    const std::string bytes = longRecord();
    writeFile(folder / "record.json", bytes);
    EXPECT_EQ(StateMigration::checkedEquals(platform::realFileSystem(), folder / "record.json",
                                            GetParam().expected(bytes)),
              GetParam().equal);
}

// The lambdas capture nothing, which lets them become plain function pointers. The names also
// serve as test names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateMigrationCheckedEquals,
    ::testing::Values(
        EqualsCase{"same", [](std::string b) { return b; }, true},
        EqualsCase{"firstByte", [](std::string b) { return flipAt(std::move(b), longRecord().size() - 1); }, false},
        EqualsCase{"middle", [](std::string b) { return flipAt(std::move(b), longRecord().size() / 2); }, false},
        EqualsCase{"lastByte", [](std::string b) { return flipAt(std::move(b), 0); }, false},
        EqualsCase{"oneByteShorter", [](std::string b) { b.pop_back(); return b; }, false},
        EqualsCase{"oneByteLonger", [](std::string b) { return b + "a"; }, false},
        EqualsCase{"empty", [](std::string) { return std::string(); }, false}),
    [](const ::testing::TestParamInfo<EqualsCase>& info) { return std::string(info.param.name); });

// Answers a read past the end of any file with one more byte, as a file that grows while it is read.
class GrowingFiles : public testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        const ssize_t got = ForwardingFileSystem::pread(fd, buffer, size, offset);
        // Only a read that reports the end is changed; real data and errors pass through as they
        // are.
        if (got == 0 && size > 0) {
            static_cast<char*>(buffer)[0] = 'a';
            return 1;
        }
        return got;
    }
};

TEST(StateMigrationCheckedEqualsFile, AFileThatGrowsOrCannotBeReadIsNotTheBytes) {
    TempFolder folder;
    const std::string bytes = longRecord();
    writeFile(folder / "record.json", bytes);
    writeFile(folder / "empty.json", "");

    GrowingFiles growing(platform::realFileSystem());
    // The first bytes all match and the size found at the start may too; just the extra byte past
    // the end gives the growth away. The empty file shows the same with no content to compare.
    EXPECT_FALSE(StateMigration::checkedEquals(growing, folder / "record.json", bytes));
    EXPECT_FALSE(StateMigration::checkedEquals(growing, folder / "empty.json", ""));
    EXPECT_TRUE(StateMigration::checkedEquals(platform::realFileSystem(), folder / "empty.json", ""));

    testing::FaultInjectingFileSystem failing(platform::realFileSystem());
    // The third read fails, after two that succeeded. An error midway must surface as an exception
    // and not as "not equal", and `faultDelivered` confirms that the third read took place.
    failing.failCallOf(testing::FileCall::pread, 3, EIO);
    EXPECT_THROW(StateMigration::checkedEquals(failing, folder / "record.json", bytes), platform::PosixError);
    EXPECT_TRUE(failing.faultDelivered());
}

// The comparison is by exact text, so capital hex letters would fail as much as a wrong digest.
TEST(StateMigrationHash, IsTheLowerCaseHexSha256) {
    EXPECT_EQ(StateMigration::hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(StateMigration::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace selvarin
