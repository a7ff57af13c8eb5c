/*
 * Exercises the list of recently opened projects at three levels: the in-memory rule for adding an
 * entry, the JSON file that save() and load() exchange, and the place of that file under the
 * current data root. In these tests neither saving nor loading reports an error to its caller:
 * unusable content reads as an empty list, and a failed save leaves the earlier file alone.
 */
#include "storage/LocationsFixtures.h"
#include "storage/locations/RecentProjectRegistry.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using testing::ExternalFolderSetup;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// A larger number means a later opening time. The IDs are random, so two calls with the same
// number agree in path, name and time only; tests that compare whole entries keep the one they
// made.
RecentProjectEntry entry(int number) {
    RecentProjectEntry entry;
    entry.path = "/photos/shoot-" + std::to_string(number);
    entry.name = "shoot-" + std::to_string(number);
    entry.openedAt = platform::Date::fromSecondsSinceReferenceDate(700000000 + number);
    entry.grantID = platform::Uuid::random();
    entry.projectID = platform::Uuid::random();
    return entry;
}

TEST(RecentProjectRegistry, RememberingKeepsTwelveNewestFirstWithoutDuplicatePaths) {
    std::vector<RecentProjectEntry> list;
    // Thirteen additions exceed the limit by one, so shoot-1 drops off the end and shoot-2 becomes
    // the last entry.
    for (int i = 1; i <= 13; ++i) list = RecentProjectRegistry::remembering(list, entry(i));
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front().path, "/photos/shoot-13");
    EXPECT_EQ(list.back().path, "/photos/shoot-2");

    // shoot-5 is already on the list. Adding it again removes the older entry with that path and
    // puts the new one in front, so the length stays at twelve and no other project is pushed out.
    RecentProjectEntry reopened = entry(5);
    reopened.openedAt = platform::Date::fromSecondsSinceReferenceDate(800000000);
    list = RecentProjectRegistry::remembering(list, reopened);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front(), reopened);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& e) { return e.path == "/photos/shoot-5"; }), 1);
}

TEST(RecentProjectRegistry, SaveWritesTheFirstTwelveInThePlatformForm) {
    TempFolder temp;
    std::vector<RecentProjectEntry> list;
    // This list runs from oldest to newest, and save() neither sorts it nor picks the newest: it
    // keeps shoot-1 to shoot-12 in the given order. Callers have to bring the list newest first,
    // as remembering() leaves it.
    for (int i = 1; i <= 14; ++i) list.push_back(entry(i));
    list[0].grantID.reset();
    const std::filesystem::path file = temp / "data/Selvarin/RecentProjects.json";
    RecentProjectRegistry::save(list, file, platform::realFileSystem());

    const std::vector<RecentProjectEntry> read = RecentProjectRegistry::load(file, platform::realFileSystem());
    ASSERT_EQ(read.size(), 12u);
    EXPECT_EQ(read, std::vector<RecentProjectEntry>(list.begin(), list.begin() + 12));

    const std::string text = readFile(file);
    EXPECT_NE(text.find("\"path\":\"\\/photos\\/shoot-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"openedAt\":700000001"), std::string::npos) << text;
    // The entry opened without a grant has no "grantID" key.
    const std::size_t first = text.find('}');
    // An entry holds no nested object, so the first closing brace ends the first entry. The search
    // must stop there because the later entries do carry the key.
    EXPECT_EQ(text.substr(0, first).find("grantID"), std::string::npos) << text;
}

TEST(RecentProjectRegistry, WithoutAURLNothingIsWrittenOrRead) {
    EXPECT_NO_THROW(RecentProjectRegistry::save({entry(1)}, std::nullopt, platform::realFileSystem()));
    EXPECT_TRUE(RecentProjectRegistry::load(std::nullopt, platform::realFileSystem()).empty());
}

TEST(RecentProjectRegistry, ADamagedOrHugeFileReadsAsEmptyAndTheNextSaveReplacesIt) {
    TempFolder temp;
    const std::filesystem::path file = temp / "RecentProjects.json";
    // An object instead of a list, an entry without its other keys, cut-off JSON and a file one
    // byte over the bound. One bad entry is enough to empty the whole list.
    for (const std::string& bytes :
         {std::string("{\"path\":\"/a\"}"), std::string("[{\"path\":\"/a\"}]"), std::string("[1,2"),
          std::string(RecentProjectRegistry::kMaxFileBytes + 1, ' ')}) {
        writeFile(file, bytes);
        EXPECT_TRUE(RecentProjectRegistry::load(file, platform::realFileSystem()).empty());
    }
    const RecentProjectEntry remembered = entry(1);
    RecentProjectRegistry::save({remembered}, file, platform::realFileSystem());
    EXPECT_EQ(RecentProjectRegistry::load(file, platform::realFileSystem()), std::vector<RecentProjectEntry>{remembered});
}

TEST(RecentProjectRegistry, AFailedSaveKeepsThePreviousFile) {
    TempFolder temp;
    const std::filesystem::path file = temp / "RecentProjects.json";
    RecentProjectRegistry::save({entry(1)}, file, platform::realFileSystem());
    const std::string before = readFile(file);
    // The folder on the way is a file: the write cannot happen.
    writeFile(temp / "blocked", "");
    RecentProjectRegistry::save({entry(2)}, temp / "blocked" / "RecentProjects.json", platform::realFileSystem());
    EXPECT_EQ(readFile(file), before);
    // A list that cannot be written (a name that is not UTF-8) leaves the same file as it was.
    RecentProjectEntry unwritable = entry(3);
    unwritable.name = "\xff";
    RecentProjectRegistry::save({unwritable}, file, platform::realFileSystem());
    EXPECT_EQ(readFile(file), before);
}

TEST(RecentProjectRegistry, TheFileFollowsTheCurrentDataRoot) {
    ExternalFolderSetup local;
    ExternalStorage localStorage(local.environment());
    EXPECT_EQ(RecentProjectRegistry::defaultURL(localStorage), local.support / "Selvarin/RecentProjects.json");

    ExternalFolderSetup external;
    external.writeSelection();
    ExternalStorage externalStorage(external.environment());
    EXPECT_EQ(RecentProjectRegistry::defaultURL(externalStorage),
              external.external / "Data" / "Selvarin/RecentProjects.json");

    ExternalFolderSetup unplugged;
    unplugged.writeSelection();
    std::filesystem::remove_all(unplugged.external);
    ExternalStorage unpluggedStorage(unplugged.environment());
    // With its folder gone the data root cannot be had, and defaultURL() turns that failure into
    // no path. Saving and loading then do nothing, so the list does not slip into the local
    // folder.
    EXPECT_FALSE(RecentProjectRegistry::defaultURL(unpluggedStorage));
}

}  // namespace
}  // namespace selvarin
