// The agent package: the checks of a package folder against its manifest,
// and the export with its staged write, its modes, its read-and-compare
// passes and the clean-up of the staging folder.
#include "agent/CullingAgentPackage.h"
#include "model/OLError.h"
#include "platform/Folders.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/failures/StorageFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace package = CullingAgentPackage;
using platform::Json;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The text of what `call` threw, or "" when it returned.
std::string thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

using testing::modeOf;

fs::path shippedPackage() { return platform::Folders::resourceFolder() / package::kResourceFolder; }

// Writes the digests of the folder's payload files into its manifest again,
// as the manifest script does after a change.
void reseal(const fs::path& folder) {
    Json manifest = platform::parseJson(readFile(folder / package::kManifest));
    for (const std::string& path : package::payload()) {
        if (fs::exists(folder / path)) manifest["files"][path] = platform::sha256Hex(readFile(folder / path));
    }
    writeFile(folder / package::kManifest, manifest.dump(2));
}

// Where anything of the export's may be left in the chosen folder.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class AgentPackage : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(shippedPackage(), source, fs::copy_options::recursive);
        fs::create_directories(link);
        fs::create_directories(chosen);
    }

    fs::path exportNow(const package::CheckpointHook& hook = {}, std::vector<fs::path> protecting = {}) {
        return package::exportPackage(files, source, chosen, link, protecting, hook);
    }

    platform::PosixFileSystem files;
    TempFolder scratch;
    fs::path source = scratch / "ChatGPT-culling-plugin";
    fs::path link = scratch / "link";
    fs::path chosen = scratch / "chosen";
};

TEST_F(AgentPackage, TheShippedPackageMatchesItsManifest) {
    const package::PackageFiles shipped = package::validatedFiles(files, shippedPackage());
    EXPECT_EQ(shipped.size(), 11u);
    const Json manifest = platform::parseJson(shipped.at(package::kManifest));
    EXPECT_EQ(manifest.at("version"), 1);
    EXPECT_EQ(manifest.at("profile"), "culling-only");
    EXPECT_EQ(manifest.at("pluginVersion"), "1.13.2");
    EXPECT_EQ(manifest.at("sourceServerSHA256"), platform::sha256Hex(shipped.at("server/selvarin_mcp.py")));
    for (const std::string& path : package::payload()) EXPECT_TRUE(shipped.contains(path)) << path;
}

TEST_F(AgentPackage, ItsLayoutIsTheElevenFilesAndFiveFolders) {
    EXPECT_EQ(package::payload().size(), 10u);
    EXPECT_EQ(package::expectedFiles().size(), 11u);
    EXPECT_EQ(package::allowedFolders(),
              (std::vector<std::string>{".codex-plugin", "assets", "server", "skills", "skills/selvarin-culling"}));
}

// One way a package folder can be wrong, and the failure it gets.
struct BrokenPackage {
    std::string name;
    std::function<void(const fs::path&)> spoil;
    std::string failure;
};

void PrintTo(const BrokenPackage& broken, std::ostream* out) { *out << broken.name; }

class RefusedPackage : public AgentPackage, public ::testing::WithParamInterface<BrokenPackage> {};

TEST_P(RefusedPackage, IsRefusedWithItsFailure) {
    GetParam().spoil(source);
    EXPECT_EQ(thrown([&] { package::validatedFiles(files, source); }), GetParam().failure);
}

void editManifest(const fs::path& folder, const std::function<void(Json&)>& edit) {
    Json manifest = platform::parseJson(readFile(folder / package::kManifest));
    edit(manifest);
    writeFile(folder / package::kManifest, manifest.dump());
}

const std::string kConflict = StorageFailure::conflict().message();

INSTANTIATE_TEST_SUITE_P(
    AgentPackage, RefusedPackage,
    ::testing::Values(
        BrokenPackage{"AnExtraFile", [](const fs::path& p) { writeFile(p / "notes.txt", "x"); }, kConflict},
        BrokenPackage{"AHiddenFile", [](const fs::path& p) { writeFile(p / "assets/.DS_Store", "x"); }, kConflict},
        BrokenPackage{"AMissingFile", [](const fs::path& p) { fs::remove(p / "README.md"); }, kConflict},
        BrokenPackage{"AnExtraFolder", [](const fs::path& p) { fs::create_directory(p / "extras"); }, kConflict},
        BrokenPackage{"ALinkInPlaceOfAFile",
                      [](const fs::path& p) {
                          fs::rename(p / "README.md", p.parent_path() / "README.md");
                          fs::create_symlink(p.parent_path() / "README.md", p / "README.md");
                      },
                      AccessFailure::invalidPath().message()},
        BrokenPackage{"AFileOneByteOverFiveMebibytes",
                      [](const fs::path& p) {
                          writeFile(p / "README.md", std::string(package::kMaxFileBytes + 1, 'r'));
                          reseal(p);
                      },
                      AccessFailure::invalidPath().message()},
        BrokenPackage{"AFileOfExactlyFiveMebibytesIsAccepted",
                      [](const fs::path& p) {
                          writeFile(p / "README.md", std::string(package::kMaxFileBytes, 'r'));
                          reseal(p);
                      },
                      ""},
        BrokenPackage{"MoreThanTwelveMebibytesInAll",
                      [](const fs::path& p) {
                          writeFile(p / "README.md", std::string(package::kMaxFileBytes, 'r'));
                          writeFile(p / "skills/selvarin-culling/SKILL.md", std::string(package::kMaxFileBytes, 's'));
                          writeFile(p / "assets/icon.png", std::string(2 * 1048576 + 1, 'i'));
                          reseal(p);
                      },
                      StorageFailure::capacity().message()},
        BrokenPackage{"AChangedPayloadFile",
                      [](const fs::path& p) { writeFile(p / "mcp.json", "{}"); }, kConflict},
        BrokenPackage{"ManifestVersionTwo", [](const fs::path& p) { editManifest(p, [](Json& m) { m["version"] = 2; }); },
                      kConflict},
        BrokenPackage{"AnotherProfile",
                      [](const fs::path& p) { editManifest(p, [](Json& m) { m["profile"] = "full"; }); }, kConflict},
        BrokenPackage{"AnotherPluginVersion",
                      [](const fs::path& p) { editManifest(p, [](Json& m) { m["pluginVersion"] = "1.13.3"; }); },
                      kConflict},
        BrokenPackage{"AServerDigestOf63Characters",
                      [](const fs::path& p) {
                          editManifest(p, [](Json& m) { m["sourceServerSHA256"] = std::string(63, 'a'); });
                      },
                      kConflict},
        BrokenPackage{"ANonHexadecimalServerDigest",
                      [](const fs::path& p) {
                          editManifest(p, [](Json& m) { m["sourceServerSHA256"] = std::string(63, 'a') + "g"; });
                      },
                      kConflict},
        BrokenPackage{"AnUpperCaseServerDigestIsAccepted",
                      [](const fs::path& p) {
                          editManifest(p, [](Json& m) { m["sourceServerSHA256"] = std::string(64, 'A'); });
                      },
                      ""},
        BrokenPackage{"AnUpperCaseFileDigest",
                      [](const fs::path& p) {
                          editManifest(p, [](Json& m) {
                              std::string digest = m["files"]["mcp.json"];
                              for (char& c : digest) c = static_cast<char>(std::toupper(c));
                              m["files"]["mcp.json"] = digest;
                          });
                      },
                      kConflict},
        BrokenPackage{"AMissingFileEntry",
                      [](const fs::path& p) { editManifest(p, [](Json& m) { m["files"].erase("README.md"); }); },
                      kConflict},
        BrokenPackage{"AnAdditionalFileEntry",
                      [](const fs::path& p) {
                          editManifest(p, [](Json& m) { m["files"]["extra.txt"] = std::string(64, '0'); });
                      },
                      kConflict},
        BrokenPackage{"AManifestOver16KiB",
                      [](const fs::path& p) {
                          editManifest(p, [](Json& m) { m["padding"] = std::string(package::kMaxManifestBytes, ' '); });
                      },
                      kConflict}),
    [](const ::testing::TestParamInfo<BrokenPackage>& info) { return info.param.name; });

TEST_F(AgentPackage, AManifestWithoutAFieldFailsAsTheDecoderSays) {
    editManifest(source, [](Json& m) { m.erase("profile"); });
    const std::string failure = thrown([&] { package::validatedFiles(files, source); });
    EXPECT_NE(failure, "");
    EXPECT_NE(failure, kConflict);
}

TEST_F(AgentPackage, AnExportPublishesTheLinkFolderAndKeepsEveryOtherDigest) {
    writeFile(chosen / "unrelated.txt", "the chosen folder need not be empty");
    fs::create_directory_symlink(link, scratch / "link-alias");
    const fs::path published = package::exportPackage(files, source, chosen, link, {});
    EXPECT_EQ(published, chosen / "selvarin-local");
    EXPECT_EQ(namesIn(chosen), (std::vector<std::string>{"selvarin-local", "unrelated.txt"}));

    const std::string connection = readFile(published / "connection.json");
    EXPECT_EQ(connection, R"({"folder":")" + fs::canonical(link).string() + R"("})");
    const Json manifest = platform::parseJson(readFile(published / package::kManifest));
    const Json original = platform::parseJson(readFile(source / package::kManifest));
    EXPECT_EQ(manifest.at("files").at("connection.json"), platform::sha256Hex(connection));
    for (const std::string& path : package::payload()) {
        if (path == "connection.json") continue;
        EXPECT_EQ(manifest.at("files").at(path), original.at("files").at(path)) << path;
        EXPECT_EQ(readFile(published / path), readFile(source / path)) << path;
    }
    // Compact, sorted, with escaped slashes.
    EXPECT_NE(readFile(published / package::kManifest).find(R"(".codex-plugin\/plugin.json")"), std::string::npos);
    EXPECT_EQ(readFile(published / package::kManifest).find('\n'), std::string::npos);
    // The published folder passes the same checks again.
    EXPECT_EQ(package::validatedFiles(files, published).size(), 11u);
}

TEST_F(AgentPackage, ThePublishedPackageHasOwnerOnlyModesAndAnExecutableLauncher) {
    const fs::path published = exportNow();
    EXPECT_EQ(modeOf(published), 0700u);
    for (const std::string& folder : package::allowedFolders()) EXPECT_EQ(modeOf(published / folder), 0700u) << folder;
    for (const std::string& path : package::expectedFiles()) {
        EXPECT_EQ(modeOf(published / path), path == "server/launch" ? 0700u : 0600u) << path;
    }
}

// What is already in the chosen folder under the published name.
struct Occupant {
    std::string name;
    std::function<void(const fs::path&)> place;
};

void PrintTo(const Occupant& occupant, std::ostream* out) { *out << occupant.name; }

class OccupiedTarget : public AgentPackage, public ::testing::WithParamInterface<Occupant> {};

TEST_P(OccupiedTarget, RefusesBeforeWritingAnything) {
    GetParam().place(chosen / "selvarin-local");
    EXPECT_EQ(thrown([&] { exportNow(); }), kConflict);
    EXPECT_EQ(namesIn(chosen), std::vector<std::string>{"selvarin-local"});
}

INSTANTIATE_TEST_SUITE_P(
    AgentPackage, OccupiedTarget,
    ::testing::Values(Occupant{"AFolder", [](const fs::path& p) { fs::create_directory(p); }},
                      Occupant{"AFile", [](const fs::path& p) { writeFile(p, "x"); }},
                      Occupant{"ADanglingLink", [](const fs::path& p) { fs::create_symlink("/nowhere", p); }}),
    [](const ::testing::TestParamInfo<Occupant>& info) { return info.param.name; });

TEST_F(AgentPackage, AChosenFolderThatIsOrLiesInAProtectedFolderIsRefused) {
    const fs::path project = scratch / "photos";
    fs::create_directories(project / "day1");
    const std::string invalidPath = AccessFailure::invalidPath().message();
    chosen = link;
    EXPECT_EQ(thrown([&] { exportNow(); }), invalidPath) << "the link folder";
    chosen = link / "inside";
    fs::create_directories(chosen);
    EXPECT_EQ(thrown([&] { exportNow(); }), invalidPath) << "inside the link folder";
    chosen = project;
    EXPECT_EQ(thrown([&] { exportNow({}, {project}); }), invalidPath) << "the open project's folder";
    chosen = project / "day1";
    EXPECT_EQ(thrown([&] { exportNow({}, {project}); }), invalidPath) << "inside it";
    chosen = scratch / "chosen";
    EXPECT_EQ(thrown([&] { exportNow({}, {chosen / "selvarin-local"}); }), invalidPath)
        << "the published folder would be a protected one";
    chosen = source / "assets";
    EXPECT_EQ(thrown([&] { exportNow(); }), invalidPath) << "inside the package itself";
    EXPECT_FALSE(fs::exists(scratch / "chosen" / "selvarin-local"));
}

TEST_F(AgentPackage, AChosenFolderReachedThroughALinkOrInTheApplicationsOwnDataIsRefused) {
    fs::create_directory_symlink(chosen, scratch / "alias");
    const fs::path real = chosen;
    chosen = scratch / "alias";
    EXPECT_EQ(thrown([&] { exportNow(); }), SelvarinAgentFailure::invalid().message());
    chosen = platform::Folders::fromEnvironment().dataFolder() / "export";
    fs::create_directories(chosen);
    EXPECT_EQ(thrown([&] { exportNow(); }), LightroomLinkFailure::unsafeDestination().message());
    EXPECT_TRUE(fs::is_empty(real));
}

// A stage at which the export stops, and what it leaves.
struct Interruption {
    std::string name;
    package::Checkpoint point;
    bool published;  // the package stays published and the failure is the unconfirmed one
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

class InterruptedExport : public AgentPackage, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedExport, LeavesNothingOrTheWholePublishedPackage) {
    const Interruption& stop = GetParam();
    const std::string failure = thrown([&] {
        exportNow([&](package::Checkpoint point) {
            if (point == stop.point) throw StorageFailure::interrupted();
        });
    });
    if (stop.published) {
        EXPECT_EQ(failure, package::unconfirmedMessage(chosen / "selvarin-local"));
        EXPECT_EQ(namesIn(chosen), std::vector<std::string>{"selvarin-local"});
        EXPECT_EQ(package::validatedFiles(files, chosen / "selvarin-local").size(), 11u);
    } else {
        EXPECT_EQ(failure, StorageFailure::interrupted().message());
        EXPECT_TRUE(fs::is_empty(chosen)) << namesIn(chosen).front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    AgentPackage, InterruptedExport,
    ::testing::Values(Interruption{"OnceTheStagingFolderExists", package::Checkpoint::stagingCreated, false},
                      Interruption{"OnceTheFilesAreWritten", package::Checkpoint::filesWritten, false},
                      Interruption{"JustBeforeTheRename", package::Checkpoint::staged, false},
                      Interruption{"AfterTheRename", package::Checkpoint::published, true}),
    [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

// The staging folder, found by its prefix.
fs::path stagingIn(const fs::path& chosen) {
    for (const auto& entry : fs::directory_iterator(chosen)) {
        if (entry.path().filename().string().starts_with(package::kStagingPrefix)) return entry.path();
    }
    return {};
}

TEST_F(AgentPackage, TheCleanUpLeavesAFolderThatReplacedTheStagingFolder) {
    fs::path replaced;
    const std::string failure = thrown([&] {
        exportNow([&](package::Checkpoint point) {
            if (point != package::Checkpoint::filesWritten) return;
            // The same content in another folder under the staging name.
            replaced = stagingIn(chosen);
            fs::rename(replaced, scratch / "moved-away");
            fs::copy(scratch / "moved-away", replaced, fs::copy_options::recursive);
        });
    });
    EXPECT_EQ(failure, StorageFailure::identity().message());
    EXPECT_EQ(package::validatedFiles(files, replaced).size(), 11u);
    EXPECT_FALSE(fs::exists(chosen / "selvarin-local"));
}

TEST_F(AgentPackage, ASourceOrLinkFolderChangedDuringTheExportStopsIt) {
    EXPECT_EQ(thrown([&] {
                  exportNow([&](package::Checkpoint point) {
                      if (point == package::Checkpoint::filesWritten) writeFile(source / "README.md", "changed");
                  });
              }),
              kConflict);
    EXPECT_TRUE(fs::is_empty(chosen));

    fs::remove_all(source);
    fs::copy(shippedPackage(), source, fs::copy_options::recursive);
    EXPECT_EQ(thrown([&] {
                  exportNow([&](package::Checkpoint point) {
                      if (point != package::Checkpoint::filesWritten) return;
                      fs::rename(link, scratch / "old-link");
                      fs::create_directory(link);
                  });
              }),
              kConflict);
    EXPECT_TRUE(fs::is_empty(chosen));
}

TEST_F(AgentPackage, OfTwoExportsIntoOneFolderOnlyOnePublishes) {
    std::string second;
    const std::string first = thrown([&] {
        exportNow([&](package::Checkpoint point) {
            if (point == package::Checkpoint::staged) second = thrown([&] { exportNow(); });
        });
    });
    EXPECT_EQ(second, "");
    EXPECT_EQ(first, kConflict);
    EXPECT_EQ(namesIn(chosen), std::vector<std::string>{"selvarin-local"});
}

TEST_F(AgentPackage, AMissingLinkFolderStopsTheExportBeforeAnythingIsWritten) {
    link = scratch / "never-made";
    EXPECT_EQ(thrown([&] { exportNow(); }), StorageFailure::disconnected().message());
    EXPECT_TRUE(fs::is_empty(chosen));
}

TEST(AgentPackageTexts, TheStatusAfterAnExportNamesThePublishedFolder) {
    EXPECT_EQ(package::exportedStatus("/home/u/export/selvarin-local"),
              "選別・保存用を保存しました：/home/u/export/selvarin-local。同梱の案内に沿って、ホスト側で導入・有効化を確認してください。");
    EXPECT_EQ(package::unconfirmedMessage("/x/selvarin-local"),
              "連携パッケージは保持していますが、最終確認を完了できませんでした：/x/selvarin-local。元の設定を残して確認してください。");
}

}  // namespace
}  // namespace selvarin
