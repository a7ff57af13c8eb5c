/*
 * Checks that asking where local projects would lie leaves the disk untouched, while asking for
 * the internal support folder creates it, both below the home named by SELVARIN_HOME.
 */
#include "platform/Folders.h"
#include "storage/locations/AppStorageLocations.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace selvarin {
namespace {

TEST(AppStorageLocations, TheInternalFoldersLieUnderTheTestHome) {
    const std::filesystem::path home = std::getenv("SELVARIN_HOME");
    const platform::Folders folders = platform::Folders::fromEnvironment();
    const std::filesystem::path data = folders.dataPath();
    EXPECT_EQ(data.string().rfind(home.string(), 0), 0u);

    // Showing the storage status creates nothing.
    const std::filesystem::path local = AppStorageLocations::diagnosticLocalProjects(folders);
    EXPECT_EQ(local, data / "Ostrelle/Projects");
    // An earlier test in the same home may have left the data folder behind, so its state is
    // compared before and after instead of being expected absent.
    const bool existed = std::filesystem::exists(data);
    (void)AppStorageLocations::diagnosticLocalProjects(folders);
    EXPECT_EQ(std::filesystem::exists(data), existed);
    EXPECT_FALSE(std::filesystem::exists(local));

    EXPECT_EQ(AppStorageLocations::internalSupport(folders), data);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_FALSE(std::filesystem::exists(local));
}

}  // namespace
}  // namespace selvarin
