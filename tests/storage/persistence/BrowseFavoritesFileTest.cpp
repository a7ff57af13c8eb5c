/*
 * Checks how the favorites bytes reach and leave a single file in the config folder. The bytes are
 * not interpreted at this level, so plain words serve as content. Reading accepts a regular file
 * up to the size limit, other kinds of entry at the path are refused by both read() and write(),
 * and a write stopped at a checkpoint puts back what was there before. One fixture supplies the
 * paths, and two parameterized ones add the obstacles and the points of interruption.
 */
#include "storage/persistence/BrowseFavoritesFile.h"

#include "model/BrowseFilterFailure.h"
#include "storage/failures/AccessFailure.h"
#include "support/FailureCase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

namespace fs = std::filesystem;

class FavoritesFile : public ::testing::Test {
protected:
    // Members are initialized in the order of their declaration, and each path below builds on an
    // earlier member, so the order must stay.
    TempFolder home;
    fs::path config = home / "config";
    fs::path file = config / BrowseFavoritesFile::kFileName;
    fs::path elsewhere = home / "elsewhere.json";
};

TEST_F(FavoritesFile, livesBesideThePreferencesInTheConfigFolder) {
    const auto folders = platform::Folders::under(home.path());
    EXPECT_EQ(BrowseFavoritesFile::defaultURL(folders), folders.configPath() / "browsingFavorites.v1.json");
    EXPECT_EQ(BrowseFavoritesFile::defaultURL(folders).parent_path(), folders.preferencesFile().parent_path());
}

TEST_F(FavoritesFile, readsNothingWhereNoFileIsAndTheBytesOfARegularFileUpToTheLimit) {
    EXPECT_EQ(BrowseFavoritesFile::read(platform::realFileSystem(), file), std::nullopt);
    writeFile(file, std::string(BrowseFavoritesFile::kMaxBytes, 'x'));
    EXPECT_EQ(BrowseFavoritesFile::read(platform::realFileSystem(), file), std::string(BrowseFavoritesFile::kMaxBytes, 'x'));
}

// place() puts an obstacle at the first path. The second path holds a valid favorites file that a
// link can point to.
struct RefusedCase {
    std::string name;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(const fs::path& file, const fs::path& elsewhere)> place;
};

class RefusedFavoritesFile : public FavoritesFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFavoritesFile, isNeitherReadNorReplaced) {
    fs::create_directories(config);
    writeFile(elsewhere, R"({"presets":[],"version":1})");
    GetParam().place(file, elsewhere);
    // symlink_status() looks at the link itself. If a write replaced the link with a regular file,
    // the type compared below would change; if it wrote through the link, only the contents of
    // elsewhere could show it.
    const auto before = fs::symlink_status(file).type();

    // The same obstacle is reported differently by direction: reading passes on the access
    // failure, writing turns it into the storage case of BrowseFilterFailure.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { BrowseFavoritesFile::read(platform::realFileSystem(), file); }),
              AccessFailure::Case::invalidPath);
    EXPECT_EQ(testing::failureCaseOf<BrowseFilterFailure>(
                  [&] { BrowseFavoritesFile::write(platform::realFileSystem(), R"({"presets":[],"version":1})", file); }),
              BrowseFilterFailure::Case::storage);

    EXPECT_EQ(fs::symlink_status(file).type(), before);
    EXPECT_EQ(readFile(elsewhere), R"({"presets":[],"version":1})");
}

// The dangling link would look like an absent file to a check that follows links. Opening a pipe
// for reading normally waits for a writer, so a read that did not rule it out could hang.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedFavoritesFile,
    ::testing::Values(
        RefusedCase{"linkToAReadableFile", [](const fs::path& f, const fs::path& e) { fs::create_symlink(e, f); }},
        RefusedCase{"danglingLink",
                    [](const fs::path& f, const fs::path& e) { fs::create_symlink(e.string() + ".missing", f); }},
        RefusedCase{"pipe", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        RefusedCase{"folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
        RefusedCase{"oversized",
                    [](const fs::path& f, const fs::path&) {
                        writeFile(f, std::string(BrowseFavoritesFile::kMaxBytes + 1, ' '));
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(FavoritesFile, aWriteCreatesAPrivateFolderAndFileAndReplacesEarlierBytes) {
    BrowseFavoritesFile::write(platform::realFileSystem(), "first", file);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    BrowseFavoritesFile::write(platform::realFileSystem(), "second", file);
    EXPECT_EQ(readFile(file), "second");
    // The single entry is the favorites file, so two writes have left no temporary file in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 1);
}

// It is unrelated to the project's own failure types, so a storage case in the result must come
// from write() translating it.
struct InjectedFault : std::runtime_error {
    InjectedFault() : std::runtime_error("injected") {}
};

// The flag tells whether a file was there before the write.
class InterruptedFavoritesWrite
    : public FavoritesFile,
      public ::testing::WithParamInterface<std::tuple<AtomicRecordCheckpoint, bool>> {};

TEST_P(InterruptedFavoritesWrite, putsThePreviousContentBackAndReportsStorage) {
    const auto [point, hadFile] = GetParam();
    if (hadFile) writeFile(file, "previous");
    // A structured binding cannot be captured by name in C++17, so point is copied through an
    // init-capture.
    const auto stop = [point = point](const std::string&, AtomicRecordCheckpoint reached) {
        if (reached == point) throw InjectedFault();
    };
    EXPECT_EQ(testing::failureCaseOf<BrowseFilterFailure>([&] { BrowseFavoritesFile::write(platform::realFileSystem(), "new", file, stop); }),
              BrowseFilterFailure::Case::storage);
    if (hadFile) {
        // At afterRename the new bytes are already in place, so leaving the target alone is not
        // enough: write() has to bring back the previous bytes or, where no file was, remove the
        // new one.
        EXPECT_EQ(readFile(file), "previous");
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(config)) EXPECT_EQ(entry.path(), file);
}

std::string interruptionName(const ::testing::TestParamInfo<std::tuple<AtomicRecordCheckpoint, bool>>& info) {
    // The checkpoint's numeric value is the index, so the names must stay in the order of the
    // enumerators, here and in the printer below.
    static constexpr const char* kPoints[] = {"beforeWrite", "beforeSync", "beforeRename", "afterRename"};
    return std::string(kPoints[static_cast<int>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) ? "OverAFile" : "WithoutAFile");
}

}  // namespace

// gtest looks for a parameter's printer in its type's namespace, so the checkpoint's stands
// outside the unnamed one: a case's parameter is then printed by the checkpoint's name.
static void PrintTo(AtomicRecordCheckpoint point, std::ostream* os) {
    static constexpr const char* kPoints[] = {"beforeWrite", "beforeSync", "beforeRename", "afterRename"};
    *os << kPoints[static_cast<int>(point)];
}

namespace {

// Four checkpoints with and without an earlier file make eight cases.
INSTANTIATE_TEST_SUITE_P(
    EveryCheckpoint, InterruptedFavoritesWrite,
    ::testing::Combine(::testing::Values(AtomicRecordCheckpoint::beforeWrite, AtomicRecordCheckpoint::beforeSync,
                                         AtomicRecordCheckpoint::beforeRename, AtomicRecordCheckpoint::afterRename),
                       ::testing::Bool()),
    interruptionName);

}  // namespace
}  // namespace selvarin
