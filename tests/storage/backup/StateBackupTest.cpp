// The state backup: the folder and manifest an export writes, what it refuses
// to back up or where, and the import's preview and apply, which verify
// everything, write only what is missing and never replace a record.
#include "storage/backup/StateBackup.h"

#include "model/OLError.h"
#include "platform/Base64.h"
#include "platform/BinaryPropertyList.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/StateMigration.h"
#include "support/FailureCase.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ForwardingFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <variant>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// This computer's data folder in local mode with two saved projects, a
// recent-projects list whose entries carry grants, and some preferences.
struct StateScene {
    // Comes first because storage, projects, recent, to and photos are initialised from it, and
    // members are initialised in the order they are declared.
    testing::DataFolders folders;
    ExternalStorage storage{folders.environment()};
    platform::InMemoryPreferenceStore preferences;
    // A fixed clock: exports get the same second however long the test runs. The fraction is
    // dropped in the folder name, so 1765432109.75 appears there as 1765432109.
    platform::Date now = platform::Date::fromSecondsSince1970(1765432109.75);
    // The clock lambda captures this and reads now when it is called, so a test may change now
    // after construction, but a copied or moved scene would still read the old object's.
    StateMigration::Services services{platform::realFileSystem(), storage, preferences, [this] { return now; }};
    fs::path projects = folders.support / "Ostrelle" / "Projects";
    fs::path recent = folders.support / "Selvarin" / "RecentProjects.json";
    fs::path to = folders.temp / "chosen";
    fs::path photos = folders.temp / "photos";
    std::vector<testing::SavedProject> saved;

    StateScene() {
        for (const char* name : {"案件A", "案件B"}) {
            saved.push_back(testing::savedProject(photos / name, 4, 1, 0));
            // The file name starts with the id of the project inside it; the export checks that
            // the two agree, as the recordOfAnotherProject row shows.
            writeFile(projects / (saved.back().id() + ".recovery.json"), saved.back().snapshotBytes());
        }
        // A record one folder down, so that the export has to walk into Migration-v14-Backups and
        // keep the subfolder in the path it lists.
        writeFile(projects / "Migration-v14-Backups" / (saved[0].id() + ".v12.json"),
                  platform::writeJson(saved[0].snapshot.v12.toJson(platform::JsonCoding::iso8601()),
                                      platform::JsonWriteOptions::compactRecord()));
        // Both entries carry a grant, which the export must strip. The file therefore differs in
        // its bytes from the list in the backup, and the import's conflict test relies on that.
        writeFile(recent, RecentProjectRegistry::encode({testing::recentEntry((photos / "案件A").string(), 7e8, true),
                                                         testing::recentEntry((photos / "案件B").string(), 7e8 + 1, true)}));
        // A flag, a number, a text and a list, so that the way through the backup and back is
        // checked for four kinds of value.
        preferences.setValue("Selvarin.simpleInterface", true);
        preferences.setValue("Selvarin.overviewThumbnailSize", 180.5);
        preferences.setValue("Selvarin.cullingShortcuts", "{\"pick\":[\"p\"]}");
        preferences.setValue("Selvarin.loupeZoomCycle.v1", platform::PreferenceValue::Array{0.25, 1, 2});
        preferences.setValue("Selvarin.welcomeSeen.v2", true);  // not carried
        // Made empty, so that namesIn(to) shows exactly what an export left behind.
        fs::create_directories(to);
    }

    // Passing no projects folder makes the export take the default one, which in this scene is
    // projects. protecting lists further folders the backup must not be written into.
    fs::path exportBackup(std::vector<fs::path> protecting = {}) {
        return StateMigration::exportBackup(services, to, std::nullopt, recent, protecting);
    }
};

// Undoes the encoding of preferences.json: an object whose members are each the base64 text of a
// binary property list, itself a dictionary with the preference under "value". The wrapping
// dictionary is removed here, so the result compares directly with plain values. It expects a
// well-formed file; at() throws when "value" is absent.
std::map<std::string, platform::PreferenceValue> carried(const std::string& bytes) {
    std::map<std::string, platform::PreferenceValue> out;
    const platform::Json parsed = platform::parseJson(bytes);
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const auto data = platform::base64Decode(it.value().get<std::string>());
        const auto list = platform::decodeBinaryPropertyList(std::string(data->begin(), data->end()));
        out.emplace(it.key(), list.ifDictionary()->at("value"));
    }
    return out;
}

TEST(StateBackupExport, WritesEveryRecordTheListAndTheCarriedPreferencesWithAManifestLast) {
    StateScene scene;
    // Read before the export, to compare with the backup and, at the end, with the folder itself.
    const auto sources = testing::filesBelow(scene.projects);
    const fs::path backup = scene.exportBackup();

    // The destination holds the finished folder and no temporary beside it.
    EXPECT_EQ(testing::namesIn(scene.to), std::vector<std::string>{backup.filename().string()});
    const std::string name = backup.filename().string();
    // The fixed part is 33 characters: 22 for "Selvarin_State_Backup_", 10 for the second and 1
    // for the underscore. Eight more make 41. This is an ASSERT because substr(33) below would
    // throw on a name of fewer than 33 characters.
    ASSERT_EQ(name.size(), std::string("Selvarin_State_Backup_1765432109_").size() + 8);
    EXPECT_EQ(name.substr(0, 33), "Selvarin_State_Backup_1765432109_");
    // Digits and A to F pass, lower case does not. The cast matters because isxdigit is undefined
    // for a negative char.
    for (const char c : name.substr(33)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c));

    auto written = testing::filesBelow(backup);
    const std::string manifestBytes = written.at("manifest.json");
    // Taken out so that written holds just the files the manifest describes; it does not list
    // itself.
    written.erase("manifest.json");
    for (const auto& [path, bytes] : sources) EXPECT_EQ(written.at("Projects/" + path), bytes) << path;
    // The two extra files are RecentProjects.json and preferences.json: three source records give
    // five files. Together with the loop above, this rules out stray files.
    EXPECT_EQ(written.size(), sources.size() + 2);

    const std::string list = written.at("RecentProjects.json");
    // Searches the raw text, so that even a grantID key with an empty value would be found.
    EXPECT_EQ(list.find("grantID"), std::string::npos);
    auto expected = RecentProjectRegistry::decode(readFile(scene.recent));
    // Nothing but the grants is cleared from the expected list, so equality means that the order
    // and the other fields came through unchanged.
    for (auto& entry : expected) entry.grantID.reset();
    EXPECT_EQ(RecentProjectRegistry::decode(list), expected);

    const auto preferences = carried(written.at("preferences.json"));
    const std::map<std::string, platform::PreferenceValue> wanted{
        {"Selvarin.simpleInterface", true},
        {"Selvarin.overviewThumbnailSize", 180.5},
        {"Selvarin.cullingShortcuts", "{\"pick\":[\"p\"]}"},
        {"Selvarin.loupeZoomCycle.v1", platform::PreferenceValue::Array{0.25, 1, 2}}};
    // Comparing the whole maps also shows that Selvarin.welcomeSeen.v2, set in the scene, stayed
    // out.
    EXPECT_EQ(preferences, wanted);

    const StateMigration::Manifest manifest = StateMigration::decodeManifest(manifestBytes);
    EXPECT_EQ(manifest.schemaVersion, 1);
    std::vector<std::string> paths;
    for (const auto& entry : manifest.files) {
        paths.push_back(entry.path);
        // at() throws when the manifest names a file that was not written. The manifest's size is
        // a signed 64-bit number, hence the cast.
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(written.at(entry.path).size()));
        EXPECT_EQ(entry.sha256, platform::sha256Hex(written.at(entry.path)));
    }
    // The order is by bytes, where upper case comes before lower case: the paths under Projects/,
    // then RecentProjects.json, then preferences.json.
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(paths.size(), written.size());
    // Decoding and encoding again gives the same bytes, so the manifest has one fixed form. The
    // import names what it stores by the SHA-256 of these bytes, so a change of form would change
    // those names.
    EXPECT_EQ(manifestBytes, StateMigration::encodeManifest(manifest));
    EXPECT_EQ(manifestBytes.find(' '), std::string::npos);
    // The sources are only read.
    EXPECT_EQ(testing::filesBelow(scene.projects), sources);
}

TEST(StateBackupExport, OfAMissingProjectsFolderHoldsTheListAndPreferencesOnly) {
    StateScene scene;
    // An absent projects folder counts as having no records and does not stop the export.
    fs::remove_all(scene.projects);
    // Clears the four carried preferences and leaves Selvarin.welcomeSeen.v2 set, so the "{}"
    // below also shows that a preference that is not carried leaves no trace.
    scene.preferences.removeValue("Selvarin.simpleInterface");
    scene.preferences.removeValue("Selvarin.overviewThumbnailSize");
    scene.preferences.removeValue("Selvarin.cullingShortcuts");
    scene.preferences.removeValue("Selvarin.loupeZoomCycle.v1");
    const fs::path backup = StateMigration::exportBackup(scene.services, scene.to, std::nullopt, std::nullopt, {});
    const auto written = testing::filesBelow(backup);
    // With no list given, what remains is manifest.json and preferences.json, which is written
    // even when there is nothing to carry.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written.at("preferences.json"), "{}");
    const auto manifest = StateMigration::decodeManifest(written.at("manifest.json"));
    ASSERT_EQ(manifest.files.size(), 1u);
    EXPECT_EQ(manifest.files.front().path, "preferences.json");
}

TEST(StateBackupExport, TwoExportsInOneSecondGetTwoFolders) {
    StateScene scene;
    const fs::path first = scene.exportBackup();
    const fs::path second = scene.exportBackup();
    // The scene's clock stands still, so the first 33 characters agree and the eight hexadecimal
    // digits at the end must tell the folders apart.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.filename().string().substr(0, 33), second.filename().string().substr(0, 33));
}

// Turns the outcome of a call into text: the description of a thrown OLError, or a fixed phrase
// when nothing is thrown, which then fails the comparison and is printed. Another type of
// exception is not caught here and fails the test by itself.
std::string unsafeText(const std::function<void()>& call) {
    try {
        call();
    } catch (const OLError& error) {
        return error.description();
    }
    return "no general error";
}

// One bad file among good records. The row's put runs on a finished StateScene, so what it writes
// is the one reason for a refusal.
struct SourceRefusal {
    const char* name;
    std::function<std::string(StateScene&)> put;  // writes a file, gives its path in the backup
    std::string reason;
};

// GoogleTest finds this by the argument's type and uses it to print the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const SourceRefusal& c, std::ostream* out) { *out << c.name; }

class StateBackupSourceRefusal : public ::testing::TestWithParam<SourceRefusal> {};

TEST_P(StateBackupSourceRefusal, NamesTheRecordAndWritesNothing) {
    StateScene scene;
    const std::string key = GetParam().put(scene);
    // The record is named by its path in the backup, with the Projects/ prefix, not by where it
    // lies on disk.
    EXPECT_EQ(unsafeText([&] { scene.exportBackup(); }), "移行元記録の検証に失敗: " + key + " / " + GetParam().reason);
    EXPECT_TRUE(testing::namesIn(scene.to).empty());
}

const std::string kInvalidPath = AccessFailure::messageFor(AccessFailure::Case::invalidPath);

INSTANTIATE_TEST_SUITE_P(
    Records, StateBackupSourceRefusal,
    ::testing::Values(
        SourceRefusal{"finderFile",
                      [](StateScene& s) {
                          // A file that is no record stops the export; it is not passed over
                          // silently.
                          writeFile(s.projects / ".DS_Store", "finder");
                          return std::string("Projects/.DS_Store");
                      },
                      kInvalidPath},
        SourceRefusal{"fileNamedLikeATemporaryWithoutItsIdentifier",
                      [](StateScene& s) {
                          // The prefix of the writer's temporaries alone does not exempt a file.
                          // The export leaves out names where a UUID follows, and refuses this
                          // one.
                          writeFile(s.projects / ".selvarin-record-draft", "{}");
                          return std::string("Projects/.selvarin-record-draft");
                      },
                      kInvalidPath},
        SourceRefusal{"recordOfAnotherProject",
                      [](StateScene& s) {
                          // Sound bytes under another project's name: the id in the record and the
                          // id in the file name disagree.
                          const std::string name = platform::Uuid::random().text() + ".recovery.json";
                          writeFile(s.projects / name, s.saved[0].snapshotBytes());
                          return "Projects/" + name;
                      },
                      AccessFailure::messageFor(AccessFailure::Case::identity)},
        SourceRefusal{"unknownSchemaDeepInside",
                      [](StateScene& s) {
                          std::string bytes = s.saved[1].snapshotBytes();
                          // The insertion goes in front of the last byte, the closing brace, so
                          // the text stays valid JSON: {"a":1} becomes
                          // {"a":1,"extra":[{"schema_version":2}]}. The version sits in an object
                          // inside a list, where a look at the top level alone would miss it.
                          bytes.insert(bytes.size() - 1, ",\"extra\":[{\"schema_version\":2}]");
                          writeFile(s.projects / (s.saved[1].id() + ".recovery.json"), bytes);
                          return "Projects/" + s.saved[1].id() + ".recovery.json";
                      },
                      StateMigration::kUnknownSchemaMessage},
        SourceRefusal{"nestedTooDeep",
                      [](StateScene& s) {
                          // One level deeper than the v12 record that the scene puts directly in
                          // Migration-v14-Backups, which is accepted. It is the path that is
                          // refused, not the content {}.
                          const std::string name = "Migration-v14-Backups/old/" + s.saved[0].id() + ".v12.json";
                          writeFile(s.projects / name, "{}");
                          return "Projects/" + name;
                      },
                      kInvalidPath}),
    [](const ::testing::TestParamInfo<SourceRefusal>& info) { return std::string(info.param.name); });

TEST(StateBackupExport, RightAfterAKilledRecordWriteLeavesTheWritersTemporariesOut) {
    StateScene scene;
    // Taken before the temporaries are added, so that it holds the real records alone.
    const auto records = testing::filesBelow(scene.projects);
    // What a write killed before its rename leaves: a fresh temporary beside
    // the record, holding part of the new content.
    const std::string partial = scene.saved[0].snapshotBytes().substr(0, 40);
    // A UUID after the prefix is what marks the writer's own temporaries; the same prefix followed
    // by other text is refused in the rows above.
    const std::string temporary = ".selvarin-record-" + platform::Uuid::random().text();
    writeFile(scene.projects / temporary, partial);
    // The empty one, in the subfolder, stands for a write stopped before its first byte. An export
    // that took either temporary for a record would not yield the map expected below.
    writeFile(scene.projects / "Migration-v14-Backups" / (".selvarin-record-" + platform::Uuid::random().text()), "");
    const fs::path backup = scene.exportBackup();
    auto written = testing::filesBelow(backup);
    written.erase("manifest.json");
    written.erase("RecentProjects.json");
    written.erase("preferences.json");
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : records) expected.emplace("Projects/" + path, bytes);
    EXPECT_EQ(written, expected);
    // The temporaries are left where they were, for the writer to clear.
    EXPECT_EQ(readFile(scene.projects / temporary), partial);
}

TEST(StateBackupExport, PassesASchemaVersionWrittenAsText) {
    StateScene scene;
    std::string bytes = scene.saved[1].snapshotBytes();
    // Valid JSON again, as the text goes in before the closing brace. The version is the text "2",
    // not the number 2, and is passed over as ordinary data.
    bytes.insert(bytes.size() - 1, ",\"extra\":{\"schemaVersion\":\"2\"}");
    writeFile(scene.projects / (scene.saved[1].id() + ".recovery.json"), bytes);
    EXPECT_NO_THROW(scene.exportBackup());
}

TEST(StateBackupExport, RefusesALinkAmongTheRecordsAndALinkedProjectsFolder) {
    StateScene scene;
    // The link leads to a sound record in the same folder. The refusal arrives as an AccessFailure
    // of its own, not as the general error that names a record.
    fs::create_symlink(scene.projects / (scene.saved[0].id() + ".recovery.json"),
                       scene.projects / (platform::Uuid::random().text() + ".json"));
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { scene.exportBackup(); }), AccessFailure::Case::invalidPath);
    // This case has to name the folder to export, since the scene's default projects folder is a
    // real one.
    fs::create_directory_symlink(scene.projects, scene.folders.temp / "linked");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] {
                  StateMigration::exportBackup(scene.services, scene.to, scene.folders.temp / "linked", std::nullopt, {});
              }),
              AccessFailure::Case::invalidPath);
    EXPECT_TRUE(testing::namesIn(scene.to).empty());
}

TEST(StateBackupExport, TakesTenThousandRecordsAndStopsAtTheNext) {
    StateScene scene;
    fs::remove_all(scene.projects);
    const testing::SavedProject& one = scene.saved[0];
    // One record serves for the whole run: its bytes are written under ten thousand names that
    // start with the same project id, so that name and content agree in each.
    const std::string extension = platform::writeJson(one.snapshot.extensionRecord.toJson(platform::JsonCoding::iso8601()),
                                                      platform::JsonWriteOptions::compactRecord());
    for (int i = 0; i < 10000; ++i) writeFile(scene.projects / (one.id() + "." + std::to_string(i) + ".p1.json"), extension);
    const fs::path backup = scene.exportBackup();
    // The 10000 records plus the recent list and the preferences.
    EXPECT_EQ(StateMigration::decodeManifest(readFile(backup / "manifest.json")).files.size(), 10002u);
    writeFile(scene.projects / (one.id() + ".last.p1.json"), extension);
    // The first backup goes before the second attempt, so that the check for an empty destination
    // sees what the refused export left and nothing older.
    fs::remove_all(backup);
    EXPECT_EQ(unsafeText([&] { scene.exportBackup(); }), StateMigration::kLimitMessage);
    EXPECT_TRUE(testing::namesIn(scene.to).empty());
}

struct BackupDestination {
    const char* name;
    std::function<fs::path(StateScene&)> folder;
    // The alternative held decides which kind of outcome is checked. Rows wrap a message in
    // std::string to pick the text alternative explicitly.
    std::variant<std::string, AccessFailure::Case, StorageFailure::Case, bool> expected;  // true: accepted
};

void PrintTo(const BackupDestination& c, std::ostream* out) { *out << c.name; }

class StateBackupDestination : public ::testing::TestWithParam<BackupDestination> {};

TEST_P(StateBackupDestination, IsAFolderApartFromTheRecordsAndThePhotos) {
    StateScene scene;
    const fs::path folder = GetParam().folder(scene);
    // 案件A is protected as the open project; 案件B is not, which is why a row may write the backup
    // there.
    const auto run = [&] {
        StateMigration::exportBackup(scene.services, folder, std::nullopt, scene.recent, {scene.photos / "案件A"});
    };
    const auto& expected = GetParam().expected;
    if (std::holds_alternative<bool>(expected)) {
        EXPECT_NO_THROW(run());
    } else if (const auto* text = std::get_if<std::string>(&expected)) {
        EXPECT_EQ(unsafeText(run), *text);
    } else if (const auto* access = std::get_if<AccessFailure::Case>(&expected)) {
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>(run), *access);
    } else {
        // Of the four alternatives just StorageFailure::Case is left at this point, so get does
        // not throw.
        EXPECT_EQ(testing::failureCaseOf<StorageFailure>(run), std::get<StorageFailure::Case>(expected));
    }
}

// Creates the folder and returns it, so that a row is judged by where its folder lies and not by
// its being absent.
fs::path made(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
}

// Projects2 shares the text of Projects as a prefix, yet is a different folder and is accepted, so
// the paths must be compared part by part and not as strings. A synced folder is recognised by a
// marker inside it: that row makes sync/.stfolder and passes its parent, sync.
INSTANTIATE_TEST_SUITE_P(
    Places, StateBackupDestination,
    ::testing::Values(
        BackupDestination{"theProjectsFolder", [](StateScene& s) { return s.projects; },
                    std::string(StateMigration::kProtectedDestinationMessage)},
        BackupDestination{"insideTheProjectsFolder", [](StateScene& s) { return made(s.projects / "Migration-v14-Backups"); },
                    std::string(StateMigration::kProtectedDestinationMessage)},
        BackupDestination{"theOpenProjectsFolder", [](StateScene& s) { return s.photos / "案件A"; },
                    std::string(StateMigration::kProtectedDestinationMessage)},
        BackupDestination{"insideTheOpenProjectsFolder", [](StateScene& s) { return made(s.photos / "案件A" / "backup"); },
                    std::string(StateMigration::kProtectedDestinationMessage)},
        BackupDestination{"aSiblingWithALongerName", [](StateScene& s) { return made(s.projects.string() + "2"); }, true},
        BackupDestination{"anotherProjectsFolder", [](StateScene& s) { return s.photos / "案件B"; }, true},
        BackupDestination{"throughALink",
                    [](StateScene& s) {
                        // The link leads to the scene's usual destination, which is accepted when
                        // named directly, so the link is what gets refused.
                        fs::create_directory_symlink(s.to, s.folders.temp / "link");
                        return s.folders.temp / "link";
                    },
                    AccessFailure::Case::invalidPath},
        BackupDestination{"aFile",
                    [](StateScene& s) {
                        writeFile(s.folders.temp / "file", "x");
                        return s.folders.temp / "file";
                    },
                    AccessFailure::Case::invalidPath},
        BackupDestination{"aSyncedFolder", [](StateScene& s) { return made(s.folders.temp / "sync" / ".stfolder").parent_path(); },
                    StorageFailure::Case::unsafeLocation}),
    [](const ::testing::TestParamInfo<BackupDestination>& info) { return std::string(info.param.name); });

TEST(StateBackupExport, OfTheDefaultProjectsIsRefusedWhileAnExternalFolderIsSelected) {
    StateScene scene;
    // Comes before external is constructed from the same environment. scene.storage was built
    // without a selection, so the test makes services of its own.
    scene.folders.writeSelection();
    ExternalStorage external(scene.folders.environment());
    const StateMigration::Services services{platform::realFileSystem(), external, scene.preferences,
                                            [] { return platform::Date(); }};
    EXPECT_EQ(unsafeText([&] { StateMigration::exportBackup(services, scene.to, std::nullopt, std::nullopt, {}); }),
              StateMigration::kExternalExportMessage);
    // With the folder named outright, the same services export it: the refusal concerns leaving
    // the choice to the default.
    EXPECT_NO_THROW(StateMigration::exportBackup(services, scene.to, scene.projects, std::nullopt, {}));
}

// A file system that fails the making of one named folder, as a taken name does.
class TakenNameFileSystem final : public testing::ForwardingFileSystem {
public:
    TakenNameFileSystem() : ForwardingFileSystem(platform::realFileSystem()) {}
    int mkdirat(int directory, const char* name, mode_t mode) override {
        // Matches the prefix because the end of the name differs at each export. Such a name does
        // not reach inner_, so no folder is made; other folders are made as usual.
        if (std::string_view(name).starts_with(StateMigration::kBackupPrefix)) {
            errno = EEXIST;
            return -1;
        }
        return inner_.mkdirat(directory, name, mode);
    }
};

TEST(StateBackupExport, IntoAFolderWhoseNameIsTakenFailsWithoutWriting) {
    StateScene scene;
    TakenNameFileSystem files;
    const StateMigration::Services services{files, scene.storage, scene.preferences, scene.services.now};
    // Caught by hand, and not with EXPECT_THROW, so that the error code can be checked as well.
    try {
        StateMigration::exportBackup(services, scene.to, std::nullopt, scene.recent, {});
        ADD_FAILURE() << "exported";
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_TRUE(testing::namesIn(scene.to).empty());
}

TEST(StateBackupExport, OnAFileSystemWithoutTheExclusiveRenameLeavesNoManifest) {
    StateScene scene;
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    // EINVAL is what renameat2 gives where the file system does not support the requested flag.
    // The refusal covers each renameat2 call, so a repeat would not help.
    files.refuseEvery(testing::FileCall::renameat2, EINVAL);
    const StateMigration::Services services{files, scene.storage, scene.preferences, scene.services.now};

    EXPECT_THROW(StateMigration::exportBackup(services, scene.to, std::nullopt, scene.recent, {}), platform::PosixError);

    // Other files may stay behind; what counts is the manifest, since the preview refuses a folder
    // without one. The name is searched for anywhere in the path, so a temporary with
    // manifest.json in its name would be found too.
    for (const auto& [path, bytes] : testing::filesBelow(scene.to)) {
        EXPECT_EQ(path.find("manifest.json"), std::string::npos) << path;
    }
}

// ---- import ------------------------------------------------------------------

// A backup exported from one computer's data folder, to import into another's.
struct StateImportScene {
    // Declared before backup, whose initialiser runs the export from it.
    StateScene source;
    fs::path backup = source.exportBackup();
    // A second, separate data folder with its own storage and preferences, so that nothing of the
    // source's is in place when an import starts.
    testing::DataFolders otherFolders;
    ExternalStorage otherStorage{otherFolders.environment()};
    platform::InMemoryPreferenceStore otherPreferences;
    StateMigration::Services services{platform::realFileSystem(), otherStorage, otherPreferences,
                                      [] { return platform::Date(); }};
    fs::path support = otherFolders.support;

    StateMigration::Preview preview() { return StateMigration::preview(services, backup, support); }
    // The SHA-256 of the manifest as it stands now. It names what an import stores: the staging
    // folder, the copy of the preferences and the receipt. Once a test has changed the manifest,
    // the value is another.
    std::string digest() const {
        return platform::sha256Hex(readFile(backup / "manifest.json"));
    }
    // Changes the decoded manifest and writes it back in the export's own form, so that a test
    // alters one point and the rest stays valid. The listed files are not touched.
    void rewriteManifest(const std::function<void(StateMigration::Manifest&)>& change) const {
        auto manifest = StateMigration::decodeManifest(readFile(backup / "manifest.json"));
        change(manifest);
        writeFile(backup / "manifest.json", StateMigration::encodeManifest(manifest));
    }
    // Writes `bytes` at `path` in the backup and lists them in its manifest.
    void replaceFile(const std::string& path, const std::string& bytes) const {
        writeFile(backup / path, bytes);
        rewriteManifest([&](StateMigration::Manifest& manifest) {
            for (auto& entry : manifest.files) {
                // Size and digest follow the new bytes, so the backup still passes the integrity
                // check and a test reaches the check of the content. A path the manifest does not
                // list gets no entry.
                if (entry.path == path) entry = {path, static_cast<std::int64_t>(bytes.size()), platform::sha256Hex(bytes)};
            }
        });
    }
    // Leaves the manifest out, which gives the same map of path to bytes as the preview's files.
    std::map<std::string, std::string> backedUp() const {
        auto files = testing::filesBelow(backup);
        files.erase("manifest.json");
        return files;
    }
};

// Builds a preferences.json with one entry in the form that carried() reads: the key, then the
// base64 text of a binary dictionary with the preference under "value". The key goes in unescaped,
// so it must hold no quote or backslash.
std::string preferencesFile(const std::string& key, const platform::PreferenceValue& value) {
    return "{\"" + key + "\":\"" +
           platform::base64Encode(platform::encodeBinaryPropertyList(platform::PreferenceValue::Dictionary{{"value", value}})) +
           "\"}";
}

TEST(StateBackupImport, WritesTheRecordsTheListAndUnsetPreferencesWithAStagedCopyAndAReceipt) {
    StateImportScene scene;
    // Set against the backup's true, to show below that the import does not overwrite it.
    scene.otherPreferences.setValue("Selvarin.simpleInterface", false);
    const StateMigration::Preview preview = scene.preview();
    EXPECT_TRUE(preview.conflicts.empty());
    EXPECT_EQ(preview.files, scene.backedUp());

    StateMigration::apply(scene.services, preview, scene.support);

    // Compares the two folders whole, so a missing record, an extra one or a leftover temporary
    // would show.
    EXPECT_EQ(testing::filesBelow(scene.support / "Ostrelle" / "Projects"), testing::filesBelow(scene.source.projects));
    EXPECT_EQ(readFile(scene.support / "Selvarin" / "RecentProjects.json"), readFile(scene.backup / "RecentProjects.json"));
    const std::string digest = scene.digest();
    // The backup's preferences.json is kept under the manifest's digest, so a backup with another
    // manifest gets a name of its own.
    EXPECT_EQ(readFile(scene.support / "Selvarin" / "ImportedPreferences" / (digest + ".json")),
              readFile(scene.backup / "preferences.json"));
    EXPECT_EQ(testing::filesBelow(scene.support / "Selvarin" / "MigrationStaging" / digest), scene.backedUp());
    // The receipt is the manifest itself, byte for byte.
    EXPECT_EQ(readFile(scene.support / "Selvarin" / "MigrationReceipts" / (digest + ".json")),
              readFile(scene.backup / "manifest.json"));
    // A set preference keeps its value; unset ones take the backup's.
    EXPECT_EQ(scene.otherPreferences.boolValue("Selvarin.simpleInterface"), false);
    EXPECT_EQ(scene.otherPreferences.doubleValue("Selvarin.overviewThumbnailSize"), 180.5);
    EXPECT_EQ(scene.otherPreferences.arrayValue("Selvarin.loupeZoomCycle.v1"),
              (platform::PreferenceValue::Array{0.25, 1, 2}));
    EXPECT_FALSE(scene.otherPreferences.value("Selvarin.welcomeSeen.v2"));
}

TEST(StateBackupImport, ASecondImportFindsEveryTargetIdenticalAndChangesNothing) {
    StateImportScene scene;
    StateMigration::apply(scene.services, scene.preview(), scene.support);
    const fs::path record = scene.support / "Ostrelle" / "Projects" / (scene.source.saved[0].id() + ".recovery.json");
    struct stat first {};
    // The inode number is noted because equal bytes would not reveal a record replaced by a copy
    // of itself; a write by temporary and rename gives the file a new inode.
    ASSERT_EQ(::lstat(record.c_str(), &first), 0);
    // One preference is made unset and another gets a new value, so the second import has
    // something to fill in and something to leave alone.
    scene.otherPreferences.removeValue("Selvarin.simpleInterface");
    scene.otherPreferences.setValue("Selvarin.overviewThumbnailSize", 90.0);
    const auto before = testing::filesBelow(scene.support);

    const StateMigration::Preview again = scene.preview();
    EXPECT_TRUE(again.conflicts.empty());
    StateMigration::apply(scene.services, again, scene.support);
    struct stat second {};
    ASSERT_EQ(::lstat(record.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);  // not written again
    // Covers the staged copy, the receipt and the saved preferences too, so repeating an import
    // adds no file.
    EXPECT_EQ(testing::filesBelow(scene.support), before);
    EXPECT_EQ(scene.otherPreferences.doubleValue("Selvarin.overviewThumbnailSize"), 90.0);
    EXPECT_EQ(scene.otherPreferences.boolValue("Selvarin.simpleInterface"), true);  // unset again, so taken
}

TEST(StateBackupImport, ReportsARecentListThatDiffersAsAConflictAndTheApplyRefusesIt) {
    StateImportScene scene;
    writeFile(scene.support / "Selvarin" / "RecentProjects.json", readFile(scene.source.recent));  // with grants
    const StateMigration::Preview preview = scene.preview();
    EXPECT_EQ(preview.conflicts, std::vector<std::string>{"RecentProjects.json"});
    EXPECT_EQ(unsafeText([&] { StateMigration::apply(scene.services, preview, scene.support); }),
              StateMigration::kApplyConflictMessage);
    // The records are missing here and would not conflict, yet the one conflict holds back the
    // whole import, before its staging.
    EXPECT_FALSE(fs::exists(scene.support / "Ostrelle"));
    EXPECT_FALSE(fs::exists(scene.support / "Selvarin" / "MigrationStaging"));
}

TEST(StateBackupImport, RefusesABackupChangedSinceItsPreviewBeforeWriting) {
    StateImportScene scene;
    const StateMigration::Preview preview = scene.preview();
    // replaceFile keeps the manifest in step, so the backup is valid in itself. What the apply
    // finds is that it no longer matches the preview it was given.
    scene.replaceFile("preferences.json", preferencesFile("Selvarin.simpleInterface", false));
    EXPECT_EQ(unsafeText([&] { StateMigration::apply(scene.services, preview, scene.support); }),
              StateMigration::kApplyConflictMessage);
    EXPECT_TRUE(testing::filesBelow(scene.support).empty());
    EXPECT_FALSE(scene.otherPreferences.value("Selvarin.simpleInterface"));
}

// Writes other bytes at a target once the apply has made its staging folder.
class ArrivingTargetFileSystem final : public testing::ForwardingFileSystem {
public:
    ArrivingTargetFileSystem(fs::path target) : ForwardingFileSystem(platform::realFileSystem()), target_(std::move(target)) {}
    int mkdirat(int directory, const char* name, mode_t mode) override {
        // The real call goes first, so the write falls after the staging folder is made: later
        // than the conflict check at the start of the apply and before the record is put in place.
        const int result = inner_.mkdirat(directory, name, mode);
        if (std::string_view(name) == "MigrationStaging") writeFile(target_, "{\"arrived\":true}");
        return result;
    }

private:
    fs::path target_;
};

TEST(StateBackupImport, StopsWhenATargetAppearsWithOtherBytesDuringTheApply) {
    StateImportScene scene;
    const fs::path target = scene.support / "Ostrelle" / "Projects" / (scene.source.saved[1].id() + ".recovery.json");
    ArrivingTargetFileSystem files(target);
    const StateMigration::Services services{files, scene.otherStorage, scene.otherPreferences, scene.services.now};
    // Previewed while the target is still missing, so the preview has no conflict and the apply
    // gets past its first checks.
    const auto preview = StateMigration::preview(services, scene.backup, scene.support);
    EXPECT_EQ(unsafeText([&] { StateMigration::apply(services, preview, scene.support); }),
              StateMigration::kChangedDuringApplyMessage);
    // The file that arrived keeps its bytes; the import stops and does not replace it.
    EXPECT_EQ(readFile(target), "{\"arrived\":true}");
}

struct BackupChange {
    const char* name;
    // Runs on a finished scene with a sound backup. It may change the files in the backup, its
    // manifest or the scene's backup path.
    std::function<void(StateImportScene&)> change;
    std::variant<std::string, AccessFailure::Case> expected;  // a general error's text, or an access failure
};

void PrintTo(const BackupChange& c, std::ostream* out) { *out << c.name; }

class StateBackupPreviewRefusal : public ::testing::TestWithParam<BackupChange> {};

TEST_P(StateBackupPreviewRefusal, WritesNothing) {
    StateImportScene scene;
    GetParam().change(scene);
    const auto run = [&] { scene.preview(); };
    if (const auto* text = std::get_if<std::string>(&GetParam().expected)) {
        EXPECT_EQ(unsafeText(run), *text);
    } else {
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>(run), std::get<AccessFailure::Case>(GetParam().expected));
    }
    // A refused preview leaves no file in the data folder, whichever check refused.
    EXPECT_TRUE(testing::filesBelow(scene.support).empty());
}

// The path as the manifest lists it, so it serves both to pick out an entry and, joined to the
// backup folder, to find the file.
std::string firstRecord(const StateImportScene& s) { return "Projects/" + s.source.saved[0].id() + ".recovery.json"; }

const std::string kMismatch = StateMigration::kDigestMismatchMessage;

INSTANTIATE_TEST_SUITE_P(
    Backups, StateBackupPreviewRefusal,
    ::testing::Values(
        BackupChange{"oneByteChanged",
                     [](StateImportScene& s) {
                         std::string bytes = readFile(s.backup / firstRecord(s));
                         // Flips the lowest bit of the middle byte. The length stays the same, so
                         // the digest alone gives the change away.
                         bytes[bytes.size() / 2] ^= 1;
                         writeFile(s.backup / firstRecord(s), bytes);
                     },
                     kMismatch},
        BackupChange{"longerWithItsOwnDigest",
                     [](StateImportScene& s) {
                         // A trailing space keeps the JSON valid and makes the file one byte
                         // longer. The digest is brought up to date below and the size is not, so
                         // the size is what gives it away.
                         const std::string bytes = readFile(s.backup / firstRecord(s)) + " ";
                         writeFile(s.backup / firstRecord(s), bytes);
                         s.rewriteManifest([&](StateMigration::Manifest& m) {
                             for (auto& e : m.files) {
                                 if (e.path == firstRecord(s)) e.sha256 = platform::sha256Hex(bytes);
                             }
                         });
                     },
                     kMismatch},
        BackupChange{"upperCaseDigest",
                     [](StateImportScene& s) {
                         s.rewriteManifest([](StateMigration::Manifest& m) {
                             // The digest has the same value in upper case and is still refused:
                             // it is compared by its characters, against lower-case hexadecimal.
                             // toupper leaves the decimal digits as they are.
                             for (char& c : m.files.front().sha256) c = static_cast<char>(std::toupper(c));
                         });
                     },
                     kMismatch},
        BackupChange{"schemaTwo", [](StateImportScene& s) { s.rewriteManifest([](StateMigration::Manifest& m) { m.schemaVersion = 2; }); },
                     AccessFailure::Case::invalidPath},
        BackupChange{"repeatedPath",
                     [](StateImportScene& s) {
                         // Puts the first entry at the end once more, with its right size and
                         // digest, so the backup is refused although the file itself matches.
                         s.rewriteManifest([](StateMigration::Manifest& m) { m.files.push_back(m.files.front()); });
                     },
                     AccessFailure::Case::invalidPath},
        BackupChange{"entryOverTheFileLimit",
                     [](StateImportScene& s) {
                         // This is 128 * 1024 * 1024 + 1. The file on disk is far smaller, but the
                         // failure is an invalid path and not a digest mismatch, so the entry is
                         // refused before it is compared with the file.
                         s.rewriteManifest([](StateMigration::Manifest& m) { m.files.front().size = 134217729; });
                     },
                     AccessFailure::Case::invalidPath},
        BackupChange{"negativeSize",
                     [](StateImportScene& s) { s.rewriteManifest([](StateMigration::Manifest& m) { m.files.front().size = -1; }); },
                     AccessFailure::Case::invalidPath},
        BackupChange{"pathLeavingTheFolder",
                     [](StateImportScene& s) {
                         // The path climbs out of the backup folder. It is refused by its text,
                         // which the message quotes; no such file needs to exist.
                         s.rewriteManifest([](StateMigration::Manifest& m) { m.files.front().path = "../Projects/x.json"; });
                     },
                     std::string("案件外を参照するパスを拒否しました: ../Projects/x.json")},
        BackupChange{"preferenceKeyNotCarried",
                     [](StateImportScene& s) {
                         // A well-formed value with a right digest, under a key that exports leave
                         // out: an import does not take it either.
                         s.replaceFile("preferences.json", preferencesFile("Selvarin.welcomeSeen.v2", true));
                     },
                     AccessFailure::Case::invalidPath},
        BackupChange{"folderThroughALink",
                     [](StateImportScene& s) {
                         // The backup behind the link is untouched. Pointing s.backup at the link
                         // makes the preview start there.
                         fs::create_directory_symlink(s.backup, s.source.folders.temp / "linked-backup");
                         s.backup = s.source.folders.temp / "linked-backup";
                     },
                     AccessFailure::Case::invalidPath}),
    [](const ::testing::TestParamInfo<BackupChange>& info) { return std::string(info.param.name); });

TEST(StateBackupImport, RefusesAFolderWithoutAManifestAndAPreferenceThatIsNoBinaryList) {
    StateImportScene scene;
    // The same kind of dictionary that a backup carries, but in the XML form of a property list,
    // which is refused with the property list reader's own error.
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>value</key><true/></dict></plist>";
    scene.replaceFile("preferences.json", "{\"Selvarin.simpleInterface\":\"" + platform::base64Encode(xml) + "\"}");
    EXPECT_THROW(scene.preview(), platform::PropertyListError);
    // Removed last, because replaceFile above reads and rewrites the manifest. With it gone, the
    // preview fails with the system's error.
    fs::remove(scene.backup / "manifest.json");
    EXPECT_THROW(scene.preview(), platform::PosixError);
    EXPECT_TRUE(testing::filesBelow(scene.support).empty());
}

// A carried preference the store would refuse is refused by the preview, as
// the store refuses it, and the import then writes nothing: no record, no
// list, no staged copy (it used to write them all and fail at the setting).
TEST(StateBackupImport, APreferenceTheStoreRefusesIsRefusedBeforeAnythingIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The third row puts the value inside a list, where a check of the outer value alone would
    // miss it.
    const std::vector<std::pair<const char*, platform::PreferenceValue>> values = {
        {"notANumber", platform::PreferenceValue(nan)},
        {"anInfinity", platform::PreferenceValue(std::numeric_limits<double>::infinity())},
        {"notANumberInAList", platform::PreferenceValue(platform::PreferenceValue::Array{platform::PreferenceValue(1.0),
                                                                                         platform::PreferenceValue(nan)})},
    };
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        // A new scene for each value, so that the checks for an untouched data folder start from
        // an empty one.
        StateImportScene scene;
        scene.replaceFile("preferences.json", preferencesFile("Selvarin.simpleInterface", value));
        EXPECT_THROW(scene.preview(), platform::PreferencesError);
        // The preview above threw, so one is filled in by hand with just the backup's path. The
        // apply checks the backup itself: it throws PreferencesError before it compares this
        // nearly empty preview with it, which would have given the conflict message.
        StateMigration::Preview given;
        given.root = scene.backup;
        EXPECT_THROW(StateMigration::apply(scene.services, given, scene.support), platform::PreferencesError);
        EXPECT_TRUE(testing::filesBelow(scene.support).empty());
        EXPECT_FALSE(scene.otherPreferences.value("Selvarin.simpleInterface"));
    }
}

TEST(StateBackupImport, IsRefusedIntoTheExternalDataFolderBeforeAnythingIsWritten) {
    StateImportScene scene;
    scene.otherFolders.writeSelection();
    ExternalStorage external(scene.otherFolders.environment());
    const StateMigration::Services services{platform::realFileSystem(), external, scene.otherPreferences,
                                            scene.services.now};
    const fs::path data = scene.otherFolders.external / "Data";
    // Noted beforehand, because the selection may have put files there, so an empty folder cannot
    // be expected afterwards.
    const auto before = testing::filesBelow(scene.otherFolders.external);
    // Refused already at the preview, so the import does not get as far as an apply.
    EXPECT_EQ(unsafeText([&] { StateMigration::preview(services, scene.backup, data); }),
              StateMigration::kExternalImportMessage);
    EXPECT_EQ(testing::filesBelow(scene.otherFolders.external), before);
}

}  // namespace
}  // namespace selvarin
