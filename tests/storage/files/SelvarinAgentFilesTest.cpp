/*
 * Exercises SelvarinAgentFiles, which reads and writes small JSON records, checks their paths and
 * creates their folders. The tests use a folder named link inside a temporary folder; most go
 * through the real file system, and one wraps it to make chosen calls fail. Sizes are tested on
 * both sides of the limit, since the limit itself is allowed and one byte more is not. The last
 * argument of validate, read, object and write is false except where the application's own data
 * folder is checked.
 */
#include "storage/files/SelvarinAgentFiles.h"

#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace selvarin {
namespace {

using platform::Json;
using testing::modeOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// True only for a SelvarinAgentFailure of the case invalid. Success and other cases of that
// failure give false, while other exception types escape and fail the test.
bool refused(const std::function<void()>& operation) {
    try {
        operation();
        return false;
    } catch (const SelvarinAgentFailure& error) {
        return error.which() == SelvarinAgentFailure::Case::invalid;
    }
}

// An object whose compact JSON is exactly `size` bytes: {"a":"xxx…"}.
Json objectOfSize(std::size_t size) { return Json{{"a", std::string(size - 8, 'x')}}; }

class SelvarinAgentFilesTest : public ::testing::Test {
protected:
    platform::FileSystem& files = platform::realFileSystem();
    TempFolder folder;
    std::filesystem::path link = folder / "link";
    void SetUp() override { std::filesystem::create_directories(link); }
};

TEST_F(SelvarinAgentFilesTest, WritesUpToTheLimitWithMode0600AndNothingBeyond) {
    // Checks the helper before relying on it: the empty frame {"a":""} takes 8 bytes, so the value
    // is filled with size minus 8 characters. Were this wrong, the limit checks below would test
    // some other size.
    ASSERT_EQ(platform::writeJson(objectOfSize(SelvarinAgentFiles::kMaxJsonBytes),
                                  platform::JsonWriteOptions::platformDefault())
                  .size(),
              SelvarinAgentFiles::kMaxJsonBytes);
    SelvarinAgentFiles::write(files, objectOfSize(SelvarinAgentFiles::kMaxJsonBytes), link / "state.json", false);
    EXPECT_EQ(std::filesystem::file_size(link / "state.json"), SelvarinAgentFiles::kMaxJsonBytes);
    EXPECT_EQ(modeOf(link / "state.json"), 0600u);

    EXPECT_TRUE(refused([&] {
        SelvarinAgentFiles::write(files, objectOfSize(SelvarinAgentFiles::kMaxJsonBytes + 1), link / "big.json", false);
    }));
    // The size is refused without leaving a file behind, not even a shortened one.
    EXPECT_FALSE(std::filesystem::exists(link / "big.json"));
}

TEST_F(SelvarinAgentFilesTest, WritesSortedCompactJsonWithEscapedSlashes) {
    SelvarinAgentFiles::write(files, Json{{"b", 1}, {"a", "x/y"}}, link / "r.json", false);
    // The keys were given as b, a and come out as a, b. Exact text is compared, so spacing and the
    // escaped slash count too.
    EXPECT_EQ(readFile(link / "r.json"), R"({"a":"x\/y","b":1})");
}

// A full disk at any write of the record leaves the earlier file whole and no
// stray file beside it.
TEST_F(SelvarinAgentFilesTest, AFailedWriteThroughTheGivenFileSystemKeepsTheEarlierFile) {
    SelvarinAgentFiles::write(files, Json{{"v", 1}}, link / "s.json", false);
    const std::string before = readFile(link / "s.json");
    testing::FaultInjectingFileSystem faulty(files);
    // A trial write with no fault set, made to learn how many file system calls one write takes.
    // Its file stays in the folder and is counted below.
    SelvarinAgentFiles::write(faulty, Json{{"v", 2}}, link / "count.json", false);
    const std::size_t calls = faulty.callCount();
    ASSERT_GT(calls, 0u);
    // Each round makes one further call fail, from the first to the last, so every step seen in
    // the trial write is hit once.
    for (std::size_t call = 1; call <= calls; ++call) {
        faulty.failCall(call, ENOSPC);
        try {
            // Whether the error is reported is not checked, hence the empty catch. What matters is
            // the state on disk afterwards.
            SelvarinAgentFiles::write(faulty, Json{{"v", 3}}, link / "s.json", false);
        } catch (const std::exception&) {
        }
        const std::string now = readFile(link / "s.json");
        // Either the old record or the complete new one may stand here. Partial or mixed text
        // matches neither and fails.
        EXPECT_TRUE(now == before || now == R"({"v":3})") << "call " << call;
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(link)) ++entries;
        // The two entries are s.json and count.json; a third would be a temporary file left
        // behind.
        EXPECT_EQ(entries, 2u) << "call " << call;
        // Puts the first record back if the new one got through, so that the next round again
        // starts from {"v":1}.
        if (now != before) {
            writeFile(link / "s.json", before);
        }
    }
}

TEST_F(SelvarinAgentFilesTest, ReadsExactlyAtTheMaximumAndRefusesOneByteOver) {
    writeFile(link / "r.json", std::string(100, 'z'));
    // The same 100 bytes pass with a maximum of 100 and are refused with 99, so the maximum is
    // inclusive.
    EXPECT_EQ(SelvarinAgentFiles::read(files, link / "r.json", 100, false).size(), 100u);
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::read(files, link / "r.json", 99, false); }));
}

TEST_F(SelvarinAgentFilesTest, ObjectReadsAJsonObjectOnly) {
    writeFile(link / "o.json", R"({"ok":true})");
    writeFile(link / "a.json", "[1,2]");
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(SelvarinAgentFiles::object(files, link / "o.json", false), (Json{{"ok", true}}));
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::object(files, link / "a.json", false); }));
    const auto compact = [](const Json& value) {
        return platform::writeJson(value, platform::JsonWriteOptions::platformDefault());
    };
    // Written with the plain test helper, because SelvarinAgentFiles::write would itself refuse
    // the file that is one byte too large. This way the limit on reading is tested on its own.
    writeFile(link / "limit.json", compact(objectOfSize(SelvarinAgentFiles::kMaxJsonBytes)));
    EXPECT_EQ(SelvarinAgentFiles::object(files, link / "limit.json", false), objectOfSize(SelvarinAgentFiles::kMaxJsonBytes));
    writeFile(link / "big.json", compact(objectOfSize(SelvarinAgentFiles::kMaxJsonBytes + 1)));
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::object(files, link / "big.json", false); }));
}

TEST_F(SelvarinAgentFilesTest, RefusesDotComponentsLinksAndNonFiles) {
    writeFile(link / "r.json", "{}");
    std::filesystem::create_symlink(link / "r.json", link / "l.json");
    std::filesystem::create_directory_symlink(link, folder / "via");
    std::filesystem::create_directories(link / "dir.json");

    // link/./r.json names the existing plain file, so only the dot component can be the reason for
    // refusal.
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::validate(folder.path().string() + "/link/./r.json", false); }));
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::validate(link / "l.json", false); }));
    // Here the file is plain and the link is one of its parent folders, so checking the last
    // component alone would not be enough.
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::read(files, folder / "via" / "r.json", 10, false); }));
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::read(files, link / "dir.json", 10, false); }));
    // Writing through l.json would change r.json, whose content is therefore compared afterwards.
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::write(files, Json::object(), link / "l.json", false); }));
    EXPECT_EQ(readFile(link / "r.json"), "{}");
}

TEST_F(SelvarinAgentFilesTest, TheApplicationsOwnFolderIsForInternalReceiptsOnly) {
    // SELVARIN_HOME has to be set when the tests run, because the path is built directly from its
    // value.
    const std::filesystem::path own = std::filesystem::path(std::getenv("SELVARIN_HOME")) / "data" / "receipts.json";
    EXPECT_THROW(SelvarinAgentFiles::validate(own, false), LightroomLinkFailure);
    EXPECT_NO_THROW(SelvarinAgentFiles::validate(own, true));
}

TEST_F(SelvarinAgentFilesTest, DirectoryCreatesMissingFolders0700AndKeepsExistingModes) {
    ::chmod(link.c_str(), 0755);
    // link was set to 0755 above, so a changed mode on an existing folder would show. Both missing
    // levels are created in one call.
    SelvarinAgentFiles::directory(files, link / "Selvarin-ChatGPT" / "v1");
    EXPECT_EQ(modeOf(link), 0755u);
    EXPECT_EQ(modeOf(link / "Selvarin-ChatGPT"), 0700u);
    EXPECT_EQ(modeOf(link / "Selvarin-ChatGPT" / "v1"), 0700u);

    writeFile(link / "file", "x");
    // A plain file standing where the folder should be is refused.
    EXPECT_TRUE(refused([&] { SelvarinAgentFiles::directory(files, link / "file"); }));
}

}  // namespace
}  // namespace selvarin
