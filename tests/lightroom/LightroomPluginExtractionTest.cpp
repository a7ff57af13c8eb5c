// Saving the bundled plug-in into a chosen folder: a whole, private copy
// under its own name, never over anything of that name (also one that
// appears during the copy), refused in synced places and for a damaged
// bundle, and nothing left behind by a copy that fails at any file call.
#include "lightroom/LightroomPluginExtraction.h"

#include "lightroom/LuaPlugin.h"
#include "platform/Error.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::readFile;
using selvarin::testing::TempFolder;
using selvarin::testing::writeFile;

// Every file below `folder` by its relative path, with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    // The map sorts by path, so two folders compare equal whatever order the directory is listed
    // in. Folders appear just through the files in them: an empty one leaves no entry.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) out[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    }
    return out;
}

// A small plug-in of two files, one of them in a folder of its own.
fs::path smallPlugin(const fs::path& resources) {
    const fs::path plugin = resources / "Selvarin.lrplugin";
    writeFile(plugin / "Info.lua", "return {}\n");
    // Two folders deep, so a copy has to create nested folders and not just place files side by
    // side.
    writeFile(plugin / "Strings" / "ja" / "TranslatedStrings.txt", "\"$$$/Selvarin=Selvarin\"\n");
    return plugin;
}

TEST(LightroomPluginExtraction, theBundledPluginIsCopiedWholeAndPrivately) {
    TempFolder folder;
    const fs::path chosen = folder / "Downloads";
    fs::create_directories(chosen);
    const fs::path plugin = LightroomPluginExtraction::bundledPlugin(testing::bundledPlugin().parent_path());

    const fs::path saved = LightroomPluginExtraction::save(platform::realFileSystem(), plugin, chosen);
    EXPECT_EQ(saved, chosen / "Selvarin.lrplugin");
    EXPECT_EQ(contentsOf(saved), contentsOf(plugin));
    // Two empty folders would pass the comparison above as well; this shows that there was
    // something to copy.
    EXPECT_TRUE(contentsOf(saved).count("Info.lua"));
    // The modes are fixed, 0700 for folders and 0600 for files, whatever the bundle itself has.
    for (const auto& entry : fs::recursive_directory_iterator(saved)) {
        EXPECT_EQ(selvarin::testing::modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    }
    // The iteration above visits what is inside the saved folder but not the folder itself.
    EXPECT_EQ(selvarin::testing::modeOf(saved), 0700u);
    // Only the plug-in is left in the chosen folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(chosen), fs::directory_iterator()), 1);
}

TEST(LightroomPluginExtraction, aChosenFolderReachedThroughALinkGetsThePluginInItsRealPlace) {
    TempFolder folder;
    const fs::path real = folder / "Real";
    fs::create_directories(real);
    fs::create_directory_symlink(real, folder / "Shortcut");
    const fs::path plugin = smallPlugin(folder / "Resources");
    const fs::path saved = LightroomPluginExtraction::save(platform::realFileSystem(), plugin, folder / "Shortcut");
    // The returned path names the real folder and not the link, so a message built from it shows
    // where the plug-in is.
    EXPECT_EQ(saved, real / "Selvarin.lrplugin");
    EXPECT_EQ(contentsOf(saved), contentsOf(plugin));
}

// A destination or a bundle that is refused, and with what.
struct PluginExtractionRefusalCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Prepares the scene in `folder`; returns the chosen folder.
    std::function<fs::path(const fs::path& folder, const fs::path& plugin)> prepare;
    const char* message;  // the refusal's text; none: a system error
};

void PrintTo(const PluginExtractionRefusalCase& c, std::ostream* out) { *out << c.name; }

class LightroomPluginExtractionRefusals : public ::testing::TestWithParam<PluginExtractionRefusalCase> {};

TEST_P(LightroomPluginExtractionRefusals, NothingIsWrittenOrReplaced) {
    TempFolder folder;
    const fs::path plugin = smallPlugin(folder / "Resources");
    const fs::path chosen = GetParam().prepare(folder.path(), plugin);
    // Two cases choose a folder that does not exist, and listing it would throw.
    const auto before = fs::exists(chosen) ? contentsOf(chosen) : std::map<std::string, std::string>{};
    try {
        LightroomPluginExtraction::save(platform::realFileSystem(), plugin, chosen);
        FAIL() << "saved";
    } catch (const Error& refusal) {
        // Without a text the type is all that is checked: the failure has to arrive as an Error.
        // Another exception type is not caught here and fails the test.
        if (GetParam().message) EXPECT_EQ(refusal.message(), GetParam().message);
    }
    if (fs::exists(chosen)) {
        EXPECT_EQ(contentsOf(chosen), before);
        // The comparison of contents would miss an empty temporary folder, so its name is looked
        // for separately.
        EXPECT_EQ(selvarin::testing::countEntries(chosen, ".selvarin-plugin-"), 0);
    }
}

const char* const kExists = "この場所にはSelvarin.lrpluginが既にあります。別の保存先を選んでください。";
const char* const kUnsafeExtraction =
    "クラウド・同期対象の可能性がある場所や写真原本には保存できません。ホームフォルダ配下など、このコンピュータ内の保存先を選んでください。";
// Also expected for a bundle that is present but holds a link: it is treated like one that is
// missing.
const char* const kMissing = "同梱Lightroomプラグインが見つかりません。候補アプリの同梱内容を確認してください。";

INSTANTIATE_TEST_SUITE_P(
    Refusals, LightroomPluginExtractionRefusals,
    ::testing::Values(
        PluginExtractionRefusalCase{"aPluginAlreadyThere",
                    [](const fs::path& f, const fs::path&) {
                        // The content differs from the bundle's own Info.lua, so replacing it
                        // would show in the comparison of contents.
                        writeFile(f / "Chosen" / "Selvarin.lrplugin" / "Info.lua", "mine\n");
                        return f / "Chosen";
                    },
                    kExists},
        PluginExtractionRefusalCase{"aFileOfThatName",
                    [](const fs::path& f, const fs::path&) {
                        writeFile(f / "Chosen" / "Selvarin.lrplugin", "x");
                        return f / "Chosen";
                    },
                    kExists},
        PluginExtractionRefusalCase{"aLinkOfThatName",
                    [](const fs::path& f, const fs::path&) {
                        fs::create_directories(f / "Chosen");
                        fs::create_directories(f / "Elsewhere");
                        // The link leads to an existing empty folder. The name counts as taken all
                        // the same, and the link is not followed as a place to save into.
                        fs::create_directory_symlink(f / "Elsewhere", f / "Chosen" / "Selvarin.lrplugin");
                        return f / "Chosen";
                    },
                    kExists},
        PluginExtractionRefusalCase{"aSyncedFolder",
                    [](const fs::path& f, const fs::path&) {
                        // The marker lies in the parent of the chosen folder, so the check has to
                        // look at the folders above the destination as well.
                        writeFile(f / "Synced" / ".stfolder" / "marker", "");
                        fs::create_directories(f / "Synced" / "Inside");
                        return f / "Synced" / "Inside";
                    },
                    kUnsafeExtraction},
        PluginExtractionRefusalCase{"aRelativePath", [](const fs::path&, const fs::path&) { return fs::path("Downloads"); }, kUnsafeExtraction},
        PluginExtractionRefusalCase{"aMissingFolder", [](const fs::path& f, const fs::path&) { return f / "Gone"; }, nullptr},
        PluginExtractionRefusalCase{"aBundleHoldingALink",
                    [](const fs::path& f, const fs::path& plugin) {
                        // Copying through the link would put a file from outside the bundle into
                        // the saved plug-in.
                        fs::create_symlink("/etc/passwd", plugin / "Strings" / "passwd");
                        fs::create_directories(f / "Chosen");
                        return f / "Chosen";
                    },
                    kMissing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightroomPluginExtraction, resourcesWithoutThePluginAreRefusedBeforeAnything) {
    TempFolder folder;
    // True for the one expected failure. A call that returns normally gives false, and an
    // exception of another type escapes and fails the test.
    const auto missing = [](const std::optional<fs::path>& resources) {
        try {
            LightroomPluginExtraction::bundledPlugin(resources);
        } catch (const LightroomLinkFailure& failure) {
            return failure.which() == LightroomLinkFailure::Case::missingPlugin;
        }
        return false;
    };
    EXPECT_TRUE(missing(std::nullopt));
    EXPECT_TRUE(missing(folder.path()));
    // The right name is not enough: it has to be a folder.
    writeFile(folder / "Selvarin.lrplugin", "not a folder");
    EXPECT_TRUE(missing(folder.path()));
    // The name must be free again before the link below can be created under it.
    fs::remove(folder / "Selvarin.lrplugin");
    fs::create_directories(folder / "Real.lrplugin");
    // The target is a real folder, so a check that follows links would accept it.
    fs::create_directory_symlink(folder / "Real.lrplugin", folder / "Selvarin.lrplugin");
    EXPECT_TRUE(missing(folder.path()));
}

// Puts a folder of the plug-in's name in place just before the copy is given
// that name, as another program could.
class RacingFileSystem final : public selvarin::testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int renameat2(int from, const char* fromName, int to, const char* toName, unsigned int flags) override {
        // The destination's name picks out the final step; other renames pass unchanged. The new
        // folder is left empty because that is the hard case: an ordinary rename may replace an
        // empty folder without an error, so the refusal depends on the flags passed on below.
        if (std::string(toName) == "Selvarin.lrplugin") inner_.mkdirat(to, toName, 0700);
        return inner_.renameat2(from, fromName, to, toName, flags);
    }
};

TEST(LightroomPluginExtraction, aFolderOfItsNameAppearingDuringTheCopyIsNeitherReplacedNorMerged) {
    TempFolder folder;
    const fs::path plugin = smallPlugin(folder / "Resources");
    fs::create_directories(folder / "Chosen");
    RacingFileSystem files(platform::realFileSystem());
    try {
        LightroomPluginExtraction::save(files, plugin, folder / "Chosen");
        FAIL() << "saved";
    } catch (const LightroomPluginExists&) {
    }
    // Still empty, so the plug-in's files were not moved into the other program's folder, and it
    // was not exchanged for the copy.
    EXPECT_TRUE(fs::is_empty(folder / "Chosen" / "Selvarin.lrplugin"));
    // The finished copy was waiting under its temporary name when the rename was refused, and has
    // to be cleared away.
    EXPECT_EQ(selvarin::testing::countEntries(folder / "Chosen", ".selvarin-plugin-"), 0);
}

TEST(LightroomPluginExtraction, aCopyFailingAtAnyFileCallLeavesNothingOrTheWholePlugin) {
    selvarin::testing::FaultInjectingFileSystem files{platform::realFileSystem()};
    // Kept in memory because the copy is repeated once for each fault.
    TempFolder folder(selvarin::testing::TempMedium::memory);
    const fs::path plugin = smallPlugin(folder / "Resources");
    const auto expected = contentsOf(plugin);
    std::vector<selvarin::testing::FileCall> calls;
    {
        fs::create_directories(folder / "Counting");
        files.reset();
        // A run without a fault records the file calls of one copy, from which the faults below
        // are derived. More files in the small plug-in would mean more calls and more rounds.
        LightroomPluginExtraction::save(files, plugin, folder / "Counting");
        calls = files.calls();
    }
    // With no recorded calls the loop below could pass without trying anything.
    ASSERT_GT(calls.size(), 0u);

    int run = 0;
    for (const auto& fault : selvarin::testing::everyFault(calls)) {
        SCOPED_TRACE(fault.describe());
        // Numbered from Chosen1 upwards, so no round meets a plug-in saved by an earlier one and
        // gets refused for that reason.
        const fs::path chosen = folder / ("Chosen" + std::to_string(++run));
        fs::create_directories(chosen);
        // The record is reset before the fault is armed, so that each round starts afresh.
        files.reset();
        fault.arm(files);
        // Stays true unless the copy throws. A fault need not end in an error, so both outcomes
        // are allowed, each with its own check.
        bool saved = true;
        try {
            LightroomPluginExtraction::save(files, plugin, chosen);
        } catch (const Error&) {
            saved = false;
        }
        // Required after success and failure alike: the temporary copy must be gone either way.
        EXPECT_EQ(selvarin::testing::countEntries(chosen, ".selvarin-plugin-"), 0);
        if (saved) {
            // A copy that reports success despite the fault has to be complete; a missing or
            // shortened file would differ here.
            EXPECT_EQ(contentsOf(chosen / "Selvarin.lrplugin"), expected);
        } else {
            EXPECT_FALSE(fs::exists(chosen / "Selvarin.lrplugin")) << "a failed copy left a plug-in behind";
        }
        fs::remove_all(chosen);
    }
}

}  // namespace
}  // namespace selvarin::lightroom
