/*
 * Checks where the data, cache, configuration and resource folders fall for given environment
 * variables, a given root or a given executable path. Environment cases pass Folders a lookup over
 * a fixed map, so the machine's own variables do not reach them; one case reads the real
 * environment instead and needs SELVARIN_HOME set before the test binary starts. Cases that create
 * folders do so under a temporary folder which each test gets anew.
 */
#include "platform/Folders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using selvarin::platform::FolderError;
using selvarin::platform::Folders;

namespace {

class FoldersTest : public ::testing::Test {
protected:
    // The lambda holds its own copy of the map, so the lookup outlives the argument. A name
    // missing from the map gives nullopt and one mapped to "" gives an empty string, which keeps
    // unset and set but empty apart.
    Folders::Environment environment(std::map<std::string, std::string> variables) {
        return [variables](const char* name) -> std::optional<std::string> {
            auto it = variables.find(name);
            if (it == variables.end()) return std::nullopt;
            return it->second;
        };
    }

    // The mask drops the file type bits, so a folder shown as drwx------ compares equal to 0700.
    // After a failed stat the check is reported and the result is 0, as info starts zeroed.
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    selvarin::testing::TempFolder temp_;
    // Initialised from temp_, so temp_ must stay declared before it.
    const fs::path root_ = temp_.path();
};

}  // namespace

TEST_F(FoldersTest, SelvarinHomePutsAllThreeUnderOneFolderAndWinsOverXdg) {
    // HOME and XDG_DATA_HOME are decoys: if either won, dataPath() would lie outside root_.
    const Folders folders = Folders::fromEnvironment(environment({
        {"SELVARIN_HOME", root_.string()},
        {"HOME", "/home/nobody"},
        {"XDG_DATA_HOME", "/elsewhere/data"},
    }));
    EXPECT_EQ(folders.dataPath(), root_ / "data");
    EXPECT_EQ(folders.cachePath(), root_ / "cache");
    EXPECT_EQ(folders.configPath(), root_ / "config");
}

TEST_F(FoldersTest, FoldersAreCreatedPrivateOnlyWhenAskedFor) {
    const Folders folders = Folders::under(root_ / "home");
    EXPECT_FALSE(fs::exists(folders.dataPath()));
    EXPECT_EQ(folders.dataFolder(), root_ / "home" / "data");
    EXPECT_EQ(mode(root_ / "home" / "data"), 0700u);
    EXPECT_EQ(mode(root_ / "home"), 0700u);  // missing parents too
    EXPECT_FALSE(fs::exists(folders.cachePath()));
    // Asking for the file is what creates its folder, so the mode check below depends on this call
    // coming first.
    EXPECT_EQ(folders.preferencesFile(), root_ / "home" / "config" / "preferences.json");
    EXPECT_EQ(mode(folders.configPath()), 0700u);
    EXPECT_EQ(mode(folders.cacheFolder()), 0700u);
    EXPECT_EQ(folders.dataFolder(), root_ / "home" / "data");  // existing: left as it is
}

TEST_F(FoldersTest, XdgFoldersAndTheirHomeDefaults) {
    const Folders xdg = Folders::fromEnvironment(environment({
        {"HOME", "/home/aiko"},
        {"XDG_DATA_HOME", "/srv/data"},
        {"XDG_CACHE_HOME", "/srv/cache/"},
        {"XDG_CONFIG_HOME", "relative/config"},  // not absolute: ignored
    }));
    EXPECT_EQ(xdg.dataPath(), fs::path("/srv/data/selvarin"));
    EXPECT_EQ(xdg.cachePath(), fs::path("/srv/cache/selvarin"));
    EXPECT_EQ(xdg.configPath(), fs::path("/home/aiko/.config/selvarin"));

    // An empty XDG_DATA_HOME counts as unset and gives the default under HOME, not a path starting
    // at "/selvarin".
    const Folders defaults = Folders::fromEnvironment(environment({{"HOME", "/home/aiko"}, {"XDG_DATA_HOME", ""}}));
    EXPECT_EQ(defaults.dataPath(), fs::path("/home/aiko/.local/share/selvarin"));
    EXPECT_EQ(defaults.cachePath(), fs::path("/home/aiko/.cache/selvarin"));
    EXPECT_EQ(defaults.configPath(), fs::path("/home/aiko/.config/selvarin"));
}

TEST_F(FoldersTest, TheTestProcessUsesItsOwnSelvarinHome) {
    const char* home = std::getenv("SELVARIN_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(Folders::fromEnvironment().dataPath(), fs::path(home) / "data");
}

TEST_F(FoldersTest, AFileWhereAFolderBelongsIsAnError) {
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // Folders looks at it.
    std::ofstream(root_ / "data") << "not a folder";
    const Folders folders = Folders::under(root_);
    EXPECT_THROW(folders.dataFolder(), FolderError);
    // EXPECT_THROW does not hand over the exception, so the call is made again to read its
    // message.
    try {
        folders.dataFolder();
    } catch (const FolderError& error) {
        EXPECT_NE(error.message().find("同じ名前のファイル"), std::string::npos) << error.message();
    }
}

TEST_F(FoldersTest, ResourcesAreBesideTheExecutable) {
    // The folder holding the executable is replaced by share: /usr/bin/selvarin has the prefix
    // /usr, which gives /usr/share.
    EXPECT_EQ(Folders::resourceFolderForExecutable("/opt/build/dev/bin/selvarin"),
              fs::path("/opt/build/dev/share/app.selvarin.Selvarin"));
    EXPECT_EQ(Folders::resourceFolderForExecutable("/usr/bin/selvarin"), fs::path("/usr/share/app.selvarin.Selvarin"));
    // The build lays resources out beside the test binary as it does for the application.
    const fs::path resources = Folders::resourceFolder();
    EXPECT_TRUE(fs::is_directory(resources));
    EXPECT_EQ(resources.filename(), "app.selvarin.Selvarin");
}

// An install into the home folder's own prefix (~/.local, as the README shows)
// keeps the program's files and the user's records apart: neither folder lies
// inside the other, so the program never writes into what was installed.
TEST_F(FoldersTest, AnInstallIntoTheHomePrefixKeepsItsFilesApartFromTheRecords) {
    const Folders home = Folders::fromEnvironment(environment({{"HOME", "/home/aiko"}}));
    const fs::path resources = Folders::resourceFolderForExecutable("/home/aiko/.local/bin/selvarin");
    for (const fs::path& own : {home.dataPath(), home.cachePath(), home.configPath()}) {
        // The paths are compared component by component. Reaching the end of one means it is a
        // prefix of the other, so that one contains the other. Here
        // .local/share/app.selvarin.Selvarin and .local/share/selvarin part at their last
        // component, and neither end is reached.
        const auto [inResources, _] = std::mismatch(resources.begin(), resources.end(), own.begin(), own.end());
        EXPECT_NE(inResources, resources.end()) << own << " lies inside the installed " << resources;
        const auto [inOwn, __] = std::mismatch(own.begin(), own.end(), resources.begin(), resources.end());
        EXPECT_NE(inOwn, own.end()) << "the installed " << resources << " lies inside " << own;
    }
}
