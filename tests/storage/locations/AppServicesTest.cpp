/*
 * Checks that AppServices hands the same underlying services to each consumer and refuses to be
 * built with a part missing. The first tests compare addresses, then open a folder through the
 * access services and look it up through the persistence services, which works only if both share
 * one resolver. Another follows the data locations, which stay in the home folder until a
 * selection file in the data folder points elsewhere. A parameterised test removes one part at a
 * time and expects the constructor to throw.
 */
#include "storage/locations/AppServices.h"

#include "storage/LocationsFixtures.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

TEST(AppServices, EveryConsumerIsHandedTheSetsOwnServices) {
    testing::TestServices test;
    AppServices& services = test.services();

    // Asked twice on purpose: the later comparisons are of pointers, so they show that the
    // services are shared and not built anew at each call.
    const PersistenceService::Services first = services.persistence();
    const PersistenceService::Services second = services.persistence();
    EXPECT_EQ(first.defaults.get(), &test.preferences());
    EXPECT_EQ(first.defaults, second.defaults);
    EXPECT_EQ(first.locations, second.locations);
    EXPECT_EQ(first.access.get(), &services.resolver());
    EXPECT_EQ(first.access, second.access);

    const ProjectAccessServices access = services.access();
    EXPECT_EQ(access.resolver, &services.resolver());
    EXPECT_EQ(access.storage, &services.storage());
    EXPECT_EQ(access.bookmarks, &services.bookmarks());
    EXPECT_EQ(&services.clock(), &test.clock());
    // now() returns a callable, and the second pair of parentheses calls it to get the time.
    EXPECT_EQ(services.now()(), test.wallClock);
}

TEST(AppServices, AFolderOpenedThroughTheSetServesItsRecordLookupsAndKeepsItsGrantInTheDataFolder) {
    testing::TestServices test(std::make_shared<testing::FakeBookmarks>());
    AppServices& services = test.services();
    const fs::path root = test.home() / "shoot";
    fs::create_directories(root);

    const auto context = ProjectAccessCoordinator::selected(root, std::nullopt, services.access());
    // a.jpg is never created; the lookup goes by the path below the opened root. Getting the
    // identical context back shows that opening and looking up use one resolver.
    EXPECT_EQ(services.persistence().access->context(root / "a.jpg", false), context);

    const fs::path grants = test.home() / "data" / AccessGrantStore::kFile;
    // A separate store object reads the file again, so the grant is known to be on disk and not
    // merely held in memory by the services.
    const std::vector<AccessGrant> stored = AccessGrantStore(grants, platform::realFileSystem()).readAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, root.string());
    EXPECT_EQ(services.access().grantStore().url(), grants);
}

TEST(AppServices, TheDataLocationsFollowTheSelectionSavedInTheSetsDataFolder) {
    {
        testing::TestServices local;
        const auto locations = local.services().persistence().locations;
        EXPECT_FALSE(locations->externalConfigured());
        EXPECT_EQ(locations->projects(), local.home() / "data" / "Ostrelle" / "Projects");
    }

    testing::ExternalFolderSetup setup;
    testing::TestServices external(std::make_shared<testing::FakeBookmarks>());
    // The selection is written after external has been constructed, and the locations requested
    // after that must follow it.
    testing::writeFile(external.home() / "data" / ExternalStorage::kSelectionFile,
                       ExternalStorage::encodeSelection(setup.selection()));
    const auto locations = external.services().persistence().locations;
    EXPECT_TRUE(locations->externalConfigured());
    EXPECT_EQ(locations->projects(), setup.external / "Data" / "Projects");
    // Only the data moves to the external folder. The internal support folder stays in the home
    // folder, where the selection file itself is kept.
    EXPECT_EQ(locations->internalSupport(), external.home() / "data");
}

struct MissingPart {
    std::string name;
    // GoogleTest finds this by argument lookup and prints the part's name in messages instead of
    // the raw bytes of the struct.
    friend void PrintTo(const MissingPart& c, std::ostream* os) { *os << c.name; }
    std::function<void(AppServices::Parts&)> remove;
};

class AppServicesMissingPart : public ::testing::TestWithParam<MissingPart> {};

TEST_P(AppServicesMissingPart, IsRefused) {
    const testing::TempFolder home;
    // Starts from a complete set, so the one part removed next is the only possible cause of the
    // exception.
    AppServices::Parts parts = AppServices::systemParts(platform::Folders::under(home.path()), std::make_shared<platform::PosixFileSystem>(),
                                                        std::make_shared<platform::InMemoryPreferenceStore>());
    GetParam().remove(parts);
    EXPECT_THROW(AppServices{std::move(parts)}, std::invalid_argument);
}

// Each entry clears one part, by reset or by assigning nullptr. The last argument uses the entry's
// name as the test's suffix, giving for example IsRefused/clock, so names must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachPart, AppServicesMissingPart,
    ::testing::Values(MissingPart{"bookmarks", [](AppServices::Parts& p) { p.bookmarks.reset(); }},
                      MissingPart{"preferences", [](AppServices::Parts& p) { p.preferences.reset(); }},
                      MissingPart{"clock", [](AppServices::Parts& p) { p.clock.reset(); }},
                      MissingPart{"wallClock", [](AppServices::Parts& p) { p.now = nullptr; }},
                      MissingPart{"freeSpace", [](AppServices::Parts& p) { p.freeSpace = nullptr; }},
                      MissingPart{"files", [](AppServices::Parts& p) { p.files.reset(); }}),
    [](const ::testing::TestParamInfo<MissingPart>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
