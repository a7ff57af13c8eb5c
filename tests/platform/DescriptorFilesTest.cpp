// The full write of a record given in pieces: every byte of every piece, in
// order, whether the system takes them all at once or a few bytes a call.
#include "platform/DescriptorFiles.h"

#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace selvarin {
namespace {

// Takes at most three bytes a call, through write alone: its writev is the
// file system's default, so every piece passes through write.
class ThreeBytesAtATime final : public testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        ++calls;
        return ForwardingFileSystem::write(fd, buffer, size < 3 ? size : 3);
    }
    int calls = 0;
};

struct PiecesCase {
    const char* name;
    std::vector<std::string> pieces;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

std::vector<PiecesCase> piecesCases() {
    std::vector<PiecesCase> cases = {
        {"onePiece", {"{\"a\":1}"}},
        {"emptyPiecesBetween", {"", "{", "", "", "\"a\"", ":", "", "[1,2]", "}", ""}},
        {"nothingAtAll", {"", ""}},
    };
    // More pieces than one call of the system takes.
    PiecesCase many{"moreThanOneCallTakes", {}};
    for (int i = 0; i < 2500; ++i) many.pieces.push_back(std::to_string(i) + ",");
    cases.push_back(std::move(many));
    return cases;
}

class GatheredWrite : public ::testing::TestWithParam<PiecesCase> {
protected:
    testing::TempFolder folder;

    std::string writeThrough(platform::FileSystem& files) {
        const auto path = folder / "record.json";
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(fd.valid());
        std::vector<std::string_view> views(GetParam().pieces.begin(), GetParam().pieces.end());
        platform::writeAll(files, fd.get(), views, "write record.json");
        fd.reset();
        return testing::readFile(path);
    }
    std::string joined() const {
        std::string all;
        for (const auto& piece : GetParam().pieces) all += piece;
        return all;
    }
};

TEST_P(GatheredWrite, everyByteOfEveryPieceArrivesInOrder) {
    EXPECT_EQ(writeThrough(platform::realFileSystem()), joined());
    ThreeBytesAtATime slow(platform::realFileSystem());
    EXPECT_EQ(writeThrough(slow), joined());
    // Each piece on its own calls: a short write never reaches into the next.
    int calls = 0;
    for (const auto& piece : GetParam().pieces) calls += static_cast<int>((piece.size() + 2) / 3);
    EXPECT_EQ(slow.calls, calls);
}

INSTANTIATE_TEST_SUITE_P(Pieces, GatheredWrite, ::testing::ValuesIn(piecesCases()),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

// Counts the folders made on the way to a record.
class CountingMkdir final : public testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int mkdirat(int directory, const char* name, mode_t mode) override {
        ++made;
        return ForwardingFileSystem::mkdirat(directory, name, mode);
    }
    int made = 0;
};

struct ChildFolderCase {
    const char* name;
    friend void PrintTo(const ChildFolderCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(const std::filesystem::path&)> arrange;  // what stands at the child's name
    bool create;
    int error;     // 0: opened
    int made;      // folders made
    mode_t mode;   // the folder's mode once opened
};

class ChildFolder : public ::testing::TestWithParam<ChildFolderCase> {};

TEST_P(ChildFolder, isOpenedWhereItStandsAndMadeOnlyWhenMissing) {
    const ChildFolderCase& c = GetParam();
    testing::TempFolder folder;
    const auto child = folder / "child";
    c.arrange(child);
    CountingMkdir files(platform::realFileSystem());
    UniqueFd parent(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent.valid());
    try {
        UniqueFd opened = platform::openChildDirectory(files, parent.get(), "child", c.create);
        EXPECT_EQ(c.error, 0) << "opened";
        struct stat status {};
        ASSERT_EQ(::fstat(opened.get(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, c.mode);
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(error.code(), c.error) << error.what();
    }
    EXPECT_EQ(files.made, c.made);
}

std::vector<ChildFolderCase> childFolderCases() {
    const auto folderWithMode = [](const std::filesystem::path& path) {
        std::filesystem::create_directory(path);
        ::chmod(path.c_str(), 0755);
    };
    const auto nothing = [](const std::filesystem::path&) {};
    const auto linkToFolder = [](const std::filesystem::path& path) {
        std::filesystem::create_directory(path.parent_path() / "elsewhere");
        std::filesystem::create_directory_symlink(path.parent_path() / "elsewhere", path);
    };
    const auto file = [](const std::filesystem::path& path) { testing::writeFile(path, "x"); };
    return {
        {"existingFolderIsOpenedAsItIs", folderWithMode, true, 0, 0, 0755},
        {"missingFolderIsMadeForTheOwnerAlone", nothing, true, 0, 1, 0700},
        {"missingFolderWithoutCreatingFails", nothing, false, ENOENT, 0, 0},
        {"symbolicLinkIsRefused", linkToFolder, true, ENOTDIR, 0, 0},
        {"fileIsRefused", file, true, ENOTDIR, 0, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Standing, ChildFolder, ::testing::ValuesIn(childFolderCases()),
                         [](const ::testing::TestParamInfo<ChildFolderCase>& info) {
                             return std::string(info.param.name);
                         });

// Counts the folders opened one by one on the way, with the system's
// one-call open passed on or not.
class CountingFolderOpens final : public testing::ForwardingFileSystem {
public:
    CountingFolderOpens(platform::FileSystem& inner, bool whole) : ForwardingFileSystem(inner), whole_(whole) {}
    int openat(int directory, const char* name, int flags, mode_t mode) override {
        ++oneByOne;
        return ForwardingFileSystem::openat(directory, name, flags, mode);
    }
    int openNoLinks(const char* path, int flags) override {
        if (!whole_) return ForwardingFileSystem::openNoLinks(path, flags);
        return platform::realFileSystem().openNoLinks(path, flags);
    }
    int oneByOne = 0;

private:
    bool whole_;
};

struct FolderPathCase {
    const char* name;
    friend void PrintTo(const FolderPathCase& c, std::ostream* os) { *os << c.name; }
    const char* arrange;  // "folders", "link in the middle", "link at the end", "file at the end", "missing"
    bool create;
    int error;      // 0: opened
    bool walked;    // the folders were opened one by one
};

class FolderPath : public ::testing::TestWithParam<std::tuple<FolderPathCase, bool>> {};

// The folder at a path opens in one call only where the walk would open it
// too; a link anywhere on the way, a file or a missing folder is refused or
// made by the walk, as without the one-call open.
TEST_P(FolderPath, opensInOneCallOnlyWhatTheWalkWouldOpen) {
    const auto& [c, whole] = GetParam();
    testing::TempFolder folder;
    const std::string arrange = c.arrange;
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory(folder / "elsewhere" / "c");
    if (arrange == "link in the middle") {
        std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "a" / "b");
    } else {
        std::filesystem::create_directory(folder / "a" / "b");
        if (arrange == "folders") std::filesystem::create_directory(folder / "a" / "b" / "c");
        if (arrange == "link at the end")
            std::filesystem::create_directory_symlink(folder / "elsewhere" / "c", folder / "a" / "b" / "c");
        if (arrange == "file at the end") testing::writeFile(folder / "a" / "b" / "c", "x");
    }
    const std::string target = (folder / "a" / "b" / "c").string();
    std::vector<std::string> components;
    for (const auto& part : std::filesystem::path(target)) {
        if (part != "/") components.push_back(part.string());
    }
    CountingFolderOpens files(platform::realFileSystem(), whole);
    try {
        UniqueFd opened = platform::openDirectoryComponents(files, components, components.size(), c.create);
        EXPECT_EQ(c.error, 0) << "opened";
        struct stat status {}, expected {};
        ASSERT_EQ(::fstat(opened.get(), &status), 0);
        ASSERT_EQ(::lstat(target.c_str(), &expected), 0);
        EXPECT_TRUE(S_ISDIR(expected.st_mode));
        EXPECT_EQ(status.st_ino, expected.st_ino);
        EXPECT_EQ(status.st_dev, expected.st_dev);
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(error.code(), c.error) << error.what();
    }
    EXPECT_EQ(files.oneByOne > 0, c.walked || !whole);
}

std::vector<FolderPathCase> folderPathCases() {
    return {
        {"foldersAllThere", "folders", false, 0, false},
        {"linkInTheMiddle", "link in the middle", true, ENOTDIR, true},
        {"linkAtTheEnd", "link at the end", true, ENOTDIR, true},
        {"fileAtTheEnd", "file at the end", true, ENOTDIR, true},
        {"missingFolderMade", "missing", true, 0, true},
        {"missingFolderNotMade", "missing", false, ENOENT, true},
    };
}

INSTANTIATE_TEST_SUITE_P(Standing, FolderPath,
                         ::testing::Combine(::testing::ValuesIn(folderPathCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FolderPathCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_inOneCall" : "_walked");
                         });

}  // namespace
}  // namespace selvarin
