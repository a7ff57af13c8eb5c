#include "lightroom/LightroomLinkExport.h"

#include "lightroom/LightroomFixtures.h"
#include "model/OLError.h"
#include "platform/CancellationError.h"
#include "platform/PosixError.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <clocale>
#include <locale>
#include <sstream>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::TempFolder;
using selvarin::testing::writeFile;
using testing::projectWithPhotos;

std::vector<std::string> linesOf(const std::string& document) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < document.size()) {
        const std::size_t end = document.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(document.substr(start) + "<no LF>");
            break;
        }
        lines.push_back(document.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// The decision, flag and rating fields of each PHOTO line.
std::vector<std::vector<std::string>> decisionFields(const std::string& document) {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : linesOf(document)) {
        const auto f = fieldsOf(line);
        if (f.front() == "PHOTO") out.push_back({f[4], f[5], f[6]});
    }
    return out;
}

void setModified(const fs::path& file, std::int64_t secondsSince1970, long nanoseconds) {
    const struct timespec times[2] = {{secondsSince1970, nanoseconds}, {secondsSince1970, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Escaping of the path field, byte by byte.
TEST(LightroomLinkExportFieldTest, EscapesEveryByteButUnreservedAscii) {
    struct Case {
        const char* name;
        std::string text;
        const char* escaped;
    };
    const Case cases[] = {
        {"unreserved kept", "AZaz09-._~", "AZaz09-._~"},
        {"slash", "/Volumes/Card", "%2FVolumes%2FCard"},
        {"space", "IMG 1.ARW", "IMG%201.ARW"},
        {"percent itself", "100%", "100%25"},
        {"tab and newline", "a\tb\nc", "a%09b%0Ac"},
        {"plus and colon", "a+b:c", "a%2Bb%3Ac"},
        {"each byte of a kanji", "写真", "%E5%86%99%E7%9C%9F"},
        {"decomposed kana kept as written", "か\xE3\x82\x99", "%E3%81%8B%E3%82%99"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LightroomLinkExport::field(c.text), c.escaped) << c.name;
}

class LightroomLinkExportTest : public ::testing::Test {
protected:
    platform::FileSystem& files = platform::realFileSystem();
    TempFolder folder;
    fs::path root = folder / "Shoot";
    void SetUp() override { fs::create_directories(root); }
};

TEST_F(LightroomLinkExportTest, AProjectWithoutPhotosGivesExactlyFiveLines) {
    ProjectRecord project = projectWithPhotos(root, {}, 12);
    const std::string document = LightroomLinkExport::document(files, project, {});
    EXPECT_EQ(document,
              "SELVARIN_LIGHTROOM\t2\n"
              "PROJECT\t" +
                  project.projectID.text() + "\t12\t" + LightroomLinkExport::field(root.string()) +
                  "\n"
                  "OPTIONS\tflags\tpreserve\tadd\n"
                  "COUNT\t0\n"
                  "END\t0\n");
}

TEST_F(LightroomLinkExportTest, EveryAssetGetsOneLineInRecordOrderWithItsSizeAndTime) {
    ProjectRecord project = projectWithPhotos(
        root, {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed}, -4);
    // The RAW of the first shot, a second asset beside its JPEG.
    AssetRecord raw = project.assets[0];
    raw.id = platform::Uuid::random();
    raw.originalName = raw.currentRelativePath = "IMG_0001.ARW";
    writeFile(root / "IMG_0001.ARW", "raw");
    project.assets.insert(project.assets.begin() + 1, raw);
    setModified(root / "IMG_0001.ARW", 978307200 - 3600, 0);

    const std::string document = LightroomLinkExport::document(files, project, {});
    const auto lines = linesOf(document);
    ASSERT_EQ(lines.size(), 5u + 5u);
    EXPECT_EQ(lines[1], "PROJECT\t" + project.projectID.text() + "\t-4\t" + LightroomLinkExport::field(root.string()));
    EXPECT_EQ(lines[3], "COUNT\t5");
    EXPECT_EQ(lines[9], "END\t5");
    const auto raw0 = fieldsOf(lines[5]);
    ASSERT_EQ(raw0.size(), 8u);
    EXPECT_EQ(raw0[1], LightroomLinkExport::field((root / "IMG_0001.ARW").string()));
    EXPECT_EQ(raw0[7], "IMG_0001.ARW");
    EXPECT_EQ(raw0[2], "3");
    EXPECT_EQ(raw0[3], "-3600.000");  // before the reference date
    EXPECT_EQ(fieldsOf(lines[4])[2], std::to_string(fs::file_size(root / "IMG_0001.JPG")));
    EXPECT_EQ(decisionFields(document), (std::vector<std::vector<std::string>>{{"keep", "1", "-"},
                                                                               {"keep", "1", "-"},
                                                                               {"reject", "-1", "-"},
                                                                               {"hold", "0", "-"},
                                                                               {"unreviewed", "0", "-"}}));
}

TEST_F(LightroomLinkExportTest, TheSizeAndTimeAreTheDisksNowWithThreeDecimals) {
    fs::create_directories(root / "Card");
    ProjectRecord project = projectWithPhotos(root, {ReviewState::keep});
    project.assets[0].currentRelativePath = "Card/IMG 1.ARW";
    project.assets[0].byteSize = 5;  // the record's size is not what is written
    fs::resize_file(root / "IMG_0001.JPG", 24117248);
    fs::rename(root / "IMG_0001.JPG", root / "Card" / "IMG 1.ARW");
    setModified(root / "Card" / "IMG 1.ARW", 978307200 + 757382400, 250000000);

    const LightroomLinkSettings both{LightroomLinkMode::both};
    const auto lines = linesOf(LightroomLinkExport::document(files, project, both));
    EXPECT_EQ(lines[2], "OPTIONS\tboth\tpreserve\tadd");
    EXPECT_EQ(lines[4], "PHOTO\t" + LightroomLinkExport::field((root / "Card" / "IMG 1.ARW").string()) +
                            "\t24117248\t757382400.250\tkeep\t1\t5\tCard%2FIMG%201.ARW");
}

TEST_F(LightroomLinkExportTest, TheOptionsAndColumnsFollowTheSettings) {
    struct Case {
        const char* name;
        LightroomLinkSettings settings;
        const char* options;
        std::vector<std::vector<std::string>> columns;  // keep, reject, hold, unreviewed
    };
    const Case cases[] = {
        {"defaults",
         {},
         "OPTIONS\tflags\tpreserve\tadd",
         {{"keep", "1", "-"}, {"reject", "-1", "-"}, {"hold", "0", "-"}, {"unreviewed", "0", "-"}}},
        {"stars keep 3 hold none",
         {LightroomLinkMode::stars, 3, 1, -1, 2, false, true},
         "OPTIONS\tstars\toverwrite\tadd",
         {{"keep", "-", "3"}, {"reject", "-", "1"}, {"hold", "-", "-"}, {"unreviewed", "-", "2"}}},
        {"both reject 0",
         {LightroomLinkMode::both, 5, 0, 0, -1, true, false},
         "OPTIONS\tboth\tpreserve\texisting",
         {{"keep", "1", "5"}, {"reject", "-1", "0"}, {"hold", "0", "0"}, {"unreviewed", "0", "-"}}},
    };
    const ProjectRecord project =
        projectWithPhotos(root, {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = LightroomLinkExport::document(files, project, c.settings);
        EXPECT_EQ(linesOf(document)[2], c.options);
        EXPECT_EQ(decisionFields(document), c.columns);
    }
}

TEST_F(LightroomLinkExportTest, InvalidSettingsFailBeforeAnyPhotoIsLookedAt) {
    ProjectRecord project = projectWithPhotos(root, {ReviewState::keep});
    project.assets[0].currentRelativePath = "../outside.jpg";
    try {
        LightroomLinkExport::document(files, project, LightroomLinkSettings{LightroomLinkMode::stars, 7});
        FAIL() << "no failure";
    } catch (const LightroomLinkFailure& failure) {
        EXPECT_EQ(failure.which(), LightroomLinkFailure::Case::invalidSettings);
    }
}

// A document is all or nothing: the first photo that is not one plain file of
// its own ends it with its own error.
TEST_F(LightroomLinkExportTest, TheFirstFailingPhotoEndsTheDocumentWithItsError) {
    struct Case {
        const char* name;
        std::function<void(ProjectRecord&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"a photo replaced by a link",
         [&](ProjectRecord&) {
             writeFile(folder / "elsewhere.jpg", "x");
             fs::remove(root / "IMG_0002.JPG");
             fs::create_symlink(folder / "elsewhere.jpg", root / "IMG_0002.JPG");
         },
         "ファイル操作にシンボリックリンクは使用できません: IMG_0002.JPG"},
        {"a path leaving the folder", [](ProjectRecord& p) { p.assets[1].currentRelativePath = "../x.jpg"; },
         "案件外を参照するパスを拒否しました: ../x.jpg"},
        {"a deleted photo", [&](ProjectRecord&) { fs::remove(root / "IMG_0002.JPG"); },
         "lstat " + (root / "IMG_0002.JPG").string() + ": No such file or directory"},
        {"a folder where the photo was",
         [&](ProjectRecord&) {
             fs::remove(root / "IMG_0002.JPG");
             fs::create_directory(root / "IMG_0002.JPG");
         },
         "写真の所在を確認できません：IMG_0002.JPG。写真フォルダを確認してから書き出してください。"},
        {"a second asset naming the same file",
         [](ProjectRecord& p) { p.assets[2].currentRelativePath = "./IMG_0001.JPG"; },
         "写真の所在を確認できません：IMG_0003.JPG。写真フォルダを確認してから書き出してください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        ProjectRecord project = projectWithPhotos(root, {ReviewState::keep, ReviewState::hold, ReviewState::reject});
        c.spoil(project);
        try {
            LightroomLinkExport::document(files, project, {});
            ADD_FAILURE() << "no failure";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST_F(LightroomLinkExportTest, APhotoInASyncedFolderIsRefusedAsAnUnsafePlace) {
    const fs::path synced = folder / "Synced";
    fs::create_directories(synced / ".stfolder");
    fs::create_directories(synced / "Shoot");
    const ProjectRecord project = projectWithPhotos(synced / "Shoot", {ReviewState::keep});
    try {
        LightroomLinkExport::document(files, project, {});
        FAIL() << "no failure";
    } catch (const LightroomLinkFailure& failure) {
        EXPECT_EQ(failure.which(), LightroomLinkFailure::Case::unsafeDestination);
    }
}

TEST_F(LightroomLinkExportTest, CancellationIsAskedBeforeEachPhoto) {
    const ProjectRecord project = projectWithPhotos(root, {ReviewState::keep, ReviewState::keep, ReviewState::keep});
    int asked = 0;
    EXPECT_THROW(LightroomLinkExport::document(files, project, {}, [&] { return ++asked == 2; }),
                 platform::CancellationError);
    EXPECT_EQ(asked, 2);
}

// A numeric punctuation with "," as its decimal point, as a German user's.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(LightroomLinkExportTest, TheUsersLocaleNeverChangesTheNumbers) {
    ProjectRecord project = projectWithPhotos(root, {ReviewState::keep});
    fs::resize_file(root / "IMG_0001.JPG", 1234567);
    setModified(root / "IMG_0001.JPG", 978307200 + 1234567, 500000000);
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    // Where the system has a German locale, the C library's numbers change too.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::string document = LightroomLinkExport::document(files, project, {});
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(before);
    EXPECT_NE(document.find("\t1234567\t1234567.500\tkeep\t"), std::string::npos) << document;
}

}  // namespace
}  // namespace selvarin::lightroom
