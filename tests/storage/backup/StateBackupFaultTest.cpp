// The state backup's import with each of its file calls failed in turn, and
// stopped dead at each call as a killed process is: a record that stood
// before is never changed, every record it wrote is whole, and the same
// import run again afterwards completes.
#include "storage/backup/StateBackup.h"

#include "platform/InMemoryPreferenceStore.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/backup/DyingFileSystem.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

// A backup of two records and a recent-projects list, made once per test.
struct BackupSource {
    testing::DataFolders folders;
    ExternalStorage storage{folders.environment()};
    platform::InMemoryPreferenceStore preferences;
    StateMigration::Services services{platform::realFileSystem(), storage, preferences, [] { return platform::Date(); }};
    fs::path backup;
    std::map<std::string, std::string> records;  // path in the backup -> bytes

    BackupSource() {
        const fs::path projects = folders.support / "Ostrelle" / "Projects";
        for (const char* name : {"案件A", "案件B"}) {
            const auto saved = testing::savedProject(folders.temp / "photos" / name);
            writeFile(projects / (saved.id() + ".recovery.json"), saved.snapshotBytes());
        }
        const fs::path recent = folders.support / "Selvarin" / "RecentProjects.json";
        writeFile(recent, RecentProjectRegistry::encode({testing::recentEntry("/photos/案件A", 7e8, false)}));
        preferences.setValue("Selvarin.simpleInterface", true);
        fs::create_directories(folders.temp / "chosen");
        backup = StateMigration::exportBackup(services, folders.temp / "chosen", std::nullopt, recent, {});
        records = testing::filesBelow(backup);
        records.erase("manifest.json");
    }
};

// The data folder the backup is imported into: one of the records already
// stands there with the same bytes, the other is missing.
struct Target {
    testing::DataFolders folders;
    ExternalStorage storage{folders.environment()};
    platform::InMemoryPreferenceStore preferences;
    std::string standing;  // the path in the backup of the record that stands

    explicit Target(const BackupSource& source) {
        for (const auto& [path, bytes] : source.records) {
            if (path.starts_with("Projects/") && standing.empty()) {
                standing = path;
                writeFile(folders.support / "Ostrelle" / path, bytes);
            }
        }
    }

    StateMigration::Services services(platform::FileSystem& files) {
        return {files, storage, preferences, [] { return platform::Date(); }};
    }

    // Every record of the backup that is in place, by its path in the backup.
    std::map<std::string, std::string> placed(const BackupSource& source) const {
        std::map<std::string, std::string> out;
        for (const auto& [path, bytes] : source.records) {
            fs::path at;
            if (path.starts_with("Projects/")) at = folders.support / "Ostrelle" / path;
            else if (path == "RecentProjects.json") at = folders.support / "Selvarin" / "RecentProjects.json";
            else continue;
            if (fs::exists(at)) out.emplace(path, testing::readFile(at));
        }
        return out;
    }
};

// Checks what an interrupted import left, then imports again with the real
// file system and checks that every record is in place.
void expectSafeThenCompletes(const BackupSource& source, Target& target) {
    for (const auto& [path, bytes] : target.placed(source)) EXPECT_EQ(bytes, source.records.at(path)) << path;
    EXPECT_EQ(target.placed(source).count(target.standing), 1u);

    auto services = target.services(platform::realFileSystem());
    const auto preview = StateMigration::preview(services, source.backup, target.folders.support);
    EXPECT_TRUE(preview.conflicts.empty());
    StateMigration::apply(services, preview, target.folders.support);
    auto expected = source.records;
    expected.erase("preferences.json");
    EXPECT_EQ(target.placed(source), expected);
    EXPECT_TRUE(target.preferences.value("Selvarin.simpleInterface").has_value());
}

std::vector<testing::FileCall> callsOfApply(const BackupSource& source) {
    Target target(source);
    auto real = target.services(platform::realFileSystem());
    const auto preview = StateMigration::preview(real, source.backup, target.folders.support);
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    StateMigration::apply(target.services(files), preview, target.folders.support);
    return files.calls();
}

TEST(StateBackupImportFaults, EachFailedCallKeepsTheStandingRecordsAndARepeatCompletes) {
    const BackupSource source;
    const auto calls = callsOfApply(source);
    std::printf("[ calls    ] state import: %zu\n", calls.size());
    ASSERT_GT(calls.size(), 50u);

    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    for (const testing::FaultCase& fault : testing::everyFault(calls, {EIO})) {
        SCOPED_TRACE(fault.describe());
        Target target(source);
        auto real = target.services(platform::realFileSystem());
        const auto preview = StateMigration::preview(real, source.backup, target.folders.support);
        fault.arm(files);
        try {
            StateMigration::apply(target.services(files), preview, target.folders.support);
        } catch (const std::exception&) {
            // The failure itself; what it left is checked below.
        }
        expectSafeThenCompletes(source, target);
    }
}

TEST(StateBackupImportFaults, AStopAtAnyCallKeepsTheStandingRecordsAndARepeatCompletes) {
    const BackupSource source;
    const std::size_t count = callsOfApply(source).size();
    for (std::size_t at = 1; at <= count; ++at) {
        SCOPED_TRACE("stopped at call " + std::to_string(at));
        Target target(source);
        auto real = target.services(platform::realFileSystem());
        const auto preview = StateMigration::preview(real, source.backup, target.folders.support);
        testing::DyingFileSystem files(platform::realFileSystem(), at);
        try {
            StateMigration::apply(target.services(files), preview, target.folders.support);
            ADD_FAILURE() << "the run did not stop";
        } catch (const std::exception&) {
            // The stop itself; what it left is checked below.
        }
        expectSafeThenCompletes(source, target);
    }
}

}  // namespace
}  // namespace selvarin
