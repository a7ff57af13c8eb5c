#include "platform/Folders.h"
#include "platform/PreferenceStore.h"
#include "storage/locations/AppStorageLocations.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace selvarin {
namespace {

TEST(AppStorageLocations, TheInternalFoldersLieUnderTheTestHome) {
    const std::filesystem::path home = std::getenv("SELVARIN_HOME");
    const std::filesystem::path data = platform::Folders::fromEnvironment().dataPath();
    EXPECT_EQ(data.string().rfind(home.string(), 0), 0u);

    // Showing the storage status creates nothing.
    const std::filesystem::path local = AppStorageLocations::diagnosticLocalProjects();
    EXPECT_EQ(local, data / "Ostrelle/Projects");
    const bool existed = std::filesystem::exists(data);
    (void)AppStorageLocations::diagnosticLocalProjects();
    EXPECT_EQ(std::filesystem::exists(data), existed);
    EXPECT_FALSE(std::filesystem::exists(local));

    EXPECT_EQ(AppStorageLocations::internalSupport(), data);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_FALSE(std::filesystem::exists(local));
}

TEST(AppStorageLocations, DefaultsIsOneStoreForTheProcess) {
    platform::PreferenceStore& first = AppStorageLocations::defaults();
    EXPECT_EQ(&first, &AppStorageLocations::defaults());
}

}  // namespace
}  // namespace selvarin
