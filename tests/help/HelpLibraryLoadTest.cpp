#include "help/HelpLibrary.h"

#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using testing::TempFolder;
using testing::writeFile;

// Counts the descriptors it hands out and gets back, and can change what a
// chosen call answers.
class WatchedFiles final : public testing::ForwardingFileSystem {
public:
    WatchedFiles() : ForwardingFileSystem(platform::realFileSystem()) {}

    int open(const char* path, int flags, mode_t mode) override { return counted(ForwardingFileSystem::open(path, flags, mode)); }
    int openat(int directory, const char* name, int flags, mode_t mode) override {
        return counted(ForwardingFileSystem::openat(directory, name, flags, mode));
    }
    int close(int fd) override {
        ++closed;
        return ForwardingFileSystem::close(fd);
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        ++reads;
        if (failRead && failRead(reads)) {
            errno = readError;
            return -1;
        }
        return ForwardingFileSystem::read(fd, buffer, size);
    }
    int fstat(int fd, struct stat* status) override {
        const int result = ForwardingFileSystem::fstat(fd, status);
        ++stats;
        if (result == 0 && changeStat) changeStat(stats, *status);
        return result;
    }

    int opened = 0;
    int closed = 0;
    int reads = 0;
    int stats = 0;
    int readError = EIO;
    std::function<bool(int read)> failRead;
    std::function<void(int call, struct stat&)> changeStat;

private:
    int counted(int fd) {
        if (fd >= 0) ++opened;
        return fd;
    }
};

class GuideFolder : public ::testing::Test {
protected:
    std::filesystem::path resources() const { return temp.path() / "share"; }
    std::filesystem::path guides() const { return resources() / "Guides"; }
    std::filesystem::path guide(const char* name = "PRIVACY.md") const { return guides() / name; }
    HelpDocument load(HelpTopic topic = HelpTopic::privacy) { return HelpLibrary(resources(), files).load(topic); }
    void expectUnavailable(const HelpDocument& document, HelpTopic topic = HelpTopic::privacy) {
        EXPECT_EQ(document, HelpLibrary::unavailableDocument(topic));
        EXPECT_EQ(files.opened, files.closed) << "every descriptor is closed";
    }

    TempFolder temp;
    WatchedFiles files;
};

TEST_F(GuideFolder, AGuideLoadsAsItsBlocksAndIsReadAfreshEachTime) {
    writeFile(guide(), "# 写真とデータ\n\n- 写真は送りません\n");
    const HelpDocument first = load();
    EXPECT_FALSE(first.unavailable);
    EXPECT_EQ(first.topic, HelpTopic::privacy);
    EXPECT_EQ(first.blocks, (std::vector<HelpBlock>{{0, HelpBlock::Kind::title, "写真とデータ"},
                                                    {1, HelpBlock::Kind::bullet, "写真は送りません"}}));
    writeFile(guide(), "## 変更後\n");
    EXPECT_EQ(load().blocks, (std::vector<HelpBlock>{{0, HelpBlock::Kind::heading, "変更後"}}));
    EXPECT_EQ(files.opened, files.closed);
}

TEST_F(GuideFolder, TheUnavailableNoticeIsAHeadingAndAParagraphForTheTopicAsked) {
    const HelpDocument notice = load(HelpTopic::support);
    EXPECT_TRUE(notice.unavailable);
    EXPECT_EQ(notice.topic, HelpTopic::support);
    EXPECT_EQ(notice.blocks,
              (std::vector<HelpBlock>{
                  {0, HelpBlock::Kind::heading, "ガイドを読み込めませんでした"},
                  {1, HelpBlock::Kind::paragraph,
                   "アプリに同梱されたガイドが見つからないか、内容を確認できません。配布パッケージを確認してください。"
                   "写真・選別記録は変更していません。"}}));
}

TEST_F(GuideFolder, AGuideOfExactlyTheLimitLoadsAndOneByteMoreDoesNot) {
    writeFile(guide(), std::string(HelpLibrary::kMaxGuideBytes - 1, 'a') + "\n");
    const HelpDocument full = load();
    EXPECT_FALSE(full.unavailable);
    ASSERT_EQ(full.blocks.size(), 1u);
    EXPECT_EQ(full.blocks[0].text.size(), HelpLibrary::kMaxGuideBytes - 1);
    writeFile(guide(), std::string(HelpLibrary::kMaxGuideBytes + 1, 'a'));
    expectUnavailable(load());
}

TEST_F(GuideFolder, AGuideOfBlankLinesIsAvailableWithoutBlocksButAnEmptyOneIsNot) {
    writeFile(guide(), "\n  \n\t\n");
    const HelpDocument blank = load();
    EXPECT_FALSE(blank.unavailable);
    EXPECT_TRUE(blank.blocks.empty());
    writeFile(guide(), "");
    expectUnavailable(load());
}

struct RefusedCase {
    const char* name;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
    // Lays out the resources folder `share` under `root` so that PRIVACY.md cannot be read safely.
    std::function<void(const std::filesystem::path& root)> arrange;
};

class RefusedGuide : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedGuide, GivesTheUnavailableNotice) {
    TempFolder temp;
    GetParam().arrange(temp.path());
    WatchedFiles files;
    EXPECT_EQ(HelpLibrary(temp.path() / "share", files).load(HelpTopic::privacy),
              HelpLibrary::unavailableDocument(HelpTopic::privacy));
    EXPECT_EQ(files.opened, files.closed);
}

const std::string kValid = "# 題\n本文\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedGuide,
    ::testing::Values(
        RefusedCase{"noGuidesFolder", [](const auto& root) { std::filesystem::create_directories(root / "share"); }},
        RefusedCase{"noGuideFile", [](const auto& root) { std::filesystem::create_directories(root / "share/Guides"); }},
        RefusedCase{"guideIsALinkToAValidFile",
                    [](const auto& root) {
                        writeFile(root / "elsewhere.md", kValid);
                        std::filesystem::create_directories(root / "share/Guides");
                        std::filesystem::create_symlink(root / "elsewhere.md", root / "share/Guides/PRIVACY.md");
                    }},
        RefusedCase{"guidesFolderIsALink",
                    [](const auto& root) {
                        writeFile(root / "real/PRIVACY.md", kValid);
                        std::filesystem::create_directories(root / "share");
                        std::filesystem::create_directory_symlink(root / "real", root / "share/Guides");
                    }},
        RefusedCase{"resourcesReachedThroughALink",
                    [](const auto& root) {
                        writeFile(root / "real/Guides/PRIVACY.md", kValid);
                        std::filesystem::create_directory_symlink(root / "real", root / "share");
                    }},
        RefusedCase{"guidesIsAFile", [](const auto& root) { writeFile(root / "share/Guides", kValid); }},
        RefusedCase{"guideIsAFolder",
                    [](const auto& root) { std::filesystem::create_directories(root / "share/Guides/PRIVACY.md"); }},
        RefusedCase{"guideIsAPipe",
                    [](const auto& root) {
                        std::filesystem::create_directories(root / "share/Guides");
                        ASSERT_EQ(::mkfifo((root / "share/Guides/PRIVACY.md").c_str(), 0600), 0);
                    }},
        RefusedCase{"notUtf8", [](const auto& root) { writeFile(root / "share/Guides/PRIVACY.md", "# 題\n\xff\xfe\n"); }},
        RefusedCase{"cutInsideACharacter",
                    [](const auto& root) { writeFile(root / "share/Guides/PRIVACY.md", std::string("# 題") + "\xe3\x81"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpLibraryResources, NoneOrARelativeFolderGivesTheNotice) {
    EXPECT_EQ(HelpLibrary(std::nullopt).load(HelpTopic::start), HelpLibrary::unavailableDocument(HelpTopic::start));
    EXPECT_EQ(HelpLibrary(std::filesystem::path("share/app.selvarin.Selvarin")).load(HelpTopic::start),
              HelpLibrary::unavailableDocument(HelpTopic::start));
}

TEST_F(GuideFolder, AReadInterruptedByASignalIsRepeated) {
    writeFile(guide(), kValid);
    files.readError = EINTR;
    files.failRead = [](int read) { return read == 1; };
    const HelpDocument document = load();
    EXPECT_FALSE(document.unavailable);
    EXPECT_EQ(document.blocks.size(), 2u);
}

TEST_F(GuideFolder, AnyOtherReadErrorGivesTheNotice) {
    writeFile(guide(), kValid);
    files.readError = EIO;
    files.failRead = [](int read) { return read == 2; };
    expectUnavailable(load());
}

TEST_F(GuideFolder, AGuideReadInSeveralPiecesLoadsWhole) {
    std::string text;
    while (text.size() < 3 * 4096) text += "- 項目\n";
    writeFile(guide(), text);
    const HelpDocument document = load();
    EXPECT_FALSE(document.unavailable);
    EXPECT_EQ(document.blocks.size(), text.size() / std::string("- 項目\n").size());
    EXPECT_GE(files.reads, 4);
}

struct LibraryChangeCase {
    const char* name;
    friend void PrintTo(const LibraryChangeCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(struct stat&)> change;  // applied to the status taken after reading
};

class GuideChangedWhileRead : public ::testing::TestWithParam<LibraryChangeCase> {};

TEST_P(GuideChangedWhileRead, GivesTheNotice) {
    TempFolder temp;
    writeFile(temp.path() / "share/Guides/PRIVACY.md", kValid);
    WatchedFiles files;
    files.changeStat = [&](int call, struct stat& status) {
        if (call == 2) GetParam().change(status);
    };
    EXPECT_TRUE(HelpLibrary(temp.path() / "share", files).load(HelpTopic::privacy).unavailable);
    EXPECT_EQ(files.opened, files.closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuideChangedWhileRead,
                         ::testing::Values(LibraryChangeCase{"grew", [](struct stat& s) { s.st_size += 1; }},
                                           LibraryChangeCase{"modifiedSecond", [](struct stat& s) { s.st_mtim.tv_sec += 1; }},
                                           LibraryChangeCase{"modifiedNanosecond", [](struct stat& s) { s.st_mtim.tv_nsec ^= 1; }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuideFolder, BytesReadThatDifferFromTheSizeGiveTheNotice) {
    writeFile(guide(), kValid);
    // The size the file claimed before reading, and again after, is one byte more than it holds.
    files.changeStat = [](int, struct stat& status) { status.st_size += 1; };
    expectUnavailable(load());
}

}  // namespace
}  // namespace selvarin
