// The agent photo libraries: the stored list of bookmarks, its limit, its
// removal, and the live libraries that `load` makes of it, with the build's
// default library below the Lightroom link folder.
#include "agent/AgentPhotoLibrary.h"
#include "agent/AgentWireClient.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace store = AgentPhotoLibraryStore;
using testing::TempFolder;

// The store is a set of functions, and what lasts between calls lies in the preferences of test.
// Each call to services therefore makes a fresh bundle that sees the same list.
class AgentPhotoLibraries : public ::testing::Test {
protected:
    // Hands out pointers into the fixture, valid while test lives. Without a path there is no
    // default library to look for.
    AgentPhotoLibraryServices services(std::optional<std::string> defaultPath = std::nullopt) {
        return AgentPhotoLibraryServices{&test.preferences(), &test.services().bookmarks(), std::move(defaultPath)};
    }
    // Existing folders are accepted, and the name may have several parts, as in
    // "lightroom/Library".
    fs::path folder(const std::string& name) {
        const fs::path out = scratch / name;
        fs::create_directories(out);
        return out;
    }
    // Gives the entries in stored order, including those whose folder is gone; loadedRoots gives
    // just the ones that could be loaded.
    std::vector<std::string> storedPaths() {
        std::vector<std::string> out;
        for (const auto& entry : store::stored(services())) out.push_back(entry.path);
        return out;
    }
    std::vector<fs::path> loadedRoots(const AgentPhotoLibraryServices& with) {
        std::vector<fs::path> out;
        for (const auto& library : store::load(with).libraries) out.push_back(library.root);
        return out;
    }

    testing::TestServices test;
    TempFolder scratch;
};

TEST_F(AgentPhotoLibraries, AddingAStoredFolderAgainMovesItToTheEnd) {
    const fs::path a = folder("a"), b = folder("b");
    store::add(a, services());
    store::add(b, services());
    // The list goes from a to a, b and then to b, a: the old entry is replaced by one at the end,
    // not kept beside it.
    store::add(a, services());
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{b.string(), a.string()}));
    EXPECT_EQ(loadedRoots(services()), (std::vector<fs::path>{b, a}));
}

TEST_F(AgentPhotoLibraries, AtMostSixteenAreStored) {
    for (int i = 0; i < 16; ++i) store::add(folder("library-" + std::to_string(i)), services());
    const std::vector<std::string> full = storedPaths();
    // The seventeenth folder is refused and the list stays as it was; no older entry is pushed out
    // to make room.
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { store::add(folder("seventeenth"), services()); }),
              SelvarinAgentFailure::Case::invalid);
    EXPECT_EQ(storedPaths(), full);
    // With the list full, a folder already in it can still be added. Its old entry must go before
    // the limit is checked: 15 others and the renewed one make 16.
    store::add(scratch / "library-3", services());
    EXPECT_EQ(storedPaths().back(), (scratch / "library-3").string());
    EXPECT_EQ(storedPaths().size(), 16u);
}

TEST_F(AgentPhotoLibraries, AStoredValueThatIsNotAListOfBookmarksReadsAsEmpty) {
    // A list of the right outer shape whose element is text instead of a bookmark.
    test.preferences().setValue(store::kLibrariesKey,
                                platform::PreferenceValue::Array{platform::PreferenceValue("not a bookmark")});
    EXPECT_TRUE(store::stored(services()).empty());
    EXPECT_TRUE(store::load(services()).libraries.empty());
    // The next addition replaces the unreadable value, so a damaged preference does not block the
    // feature.
    store::add(folder("new"), services());
    EXPECT_EQ(storedPaths(), std::vector<std::string>{(scratch / "new").string()});
}

TEST_F(AgentPhotoLibraries, AFolderReachedThroughALinkIsNotAdded) {
    // The target is a good folder, so being reached through a link is the one reason for the
    // refusal.
    fs::create_directory_symlink(folder("real"), scratch / "alias");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { store::add(scratch / "alias", services()); }),
              SelvarinAgentFailure::Case::invalid);
    EXPECT_TRUE(storedPaths().empty());
}

TEST_F(AgentPhotoLibraries, ALibraryThatNoLongerResolvesIsSkippedAndReportedAndCanBeRemoved) {
    const fs::path kept = folder("kept"), gone = folder("gone");
    // Added first, so the missing folder is entry 0 in the check of reachable below.
    store::add(gone, services());
    store::add(kept, services());
    fs::remove(gone);

    const AgentPhotoLibraryLoad loaded = store::load(services());
    // Asserted and not merely expected, because the next line reads the first element.
    ASSERT_EQ(loaded.libraries.size(), 1u);
    EXPECT_EQ(loaded.libraries[0].root, kept);
    ASSERT_EQ(loaded.unavailable.size(), 1u);
    EXPECT_EQ(loaded.unavailable[0].path, gone.string());
    EXPECT_FALSE(loaded.unavailable[0].reason.empty());
    EXPECT_FALSE(store::stored(services())[0].reachable);

    // Adding another folder keeps the unresolvable entry; removing it by its
    // last path takes it away.
    store::add(folder("third"), services());
    EXPECT_EQ(storedPaths().size(), 3u);
    // The folder no longer exists to be resolved, so the entry is matched by its stored path. The
    // result is the number of entries removed: 1 now and 0 when repeated.
    EXPECT_EQ(store::remove(gone, services()), 1u);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{kept.string(), (scratch / "third").string()}));
    EXPECT_TRUE(store::load(services()).unavailable.empty());
    EXPECT_EQ(store::remove(gone, services()), 0u);
}

TEST_F(AgentPhotoLibraries, TheLibraryIdIsTheDigestOfTheRootAndItsIdentity) {
    const fs::path root = folder("shoots");
    store::add(root, services());
    const AgentPhotoLibrary library = store::load(services()).libraries.at(0);
    const std::string identity = ProjectAccessCoordinator::identity(root);
    EXPECT_EQ(library.identity, identity);
    // The ID covers the path and the identity, joined by a line break, so another folder put at
    // the same path gets another ID.
    EXPECT_EQ(library.libraryID(), testing::AgentWireClient::digestOf(root.string() + "\n" + identity));
    // A literal value pins the digest itself; comparing two implementations would not notice both
    // changing together.
    EXPECT_EQ(AgentPhotoLibrary::digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A default library setting and whether it yields a library.
struct DefaultLibraryCase {
    std::string name;
    // The path below the Lightroom folder; without a value the build has no default library.
    std::optional<std::string> relative;
    bool lightroomFolderChosen;
    bool listed;
};

void PrintTo(const DefaultLibraryCase& c, std::ostream* out) { *out << c.name; }

class DefaultLibrary : public AgentPhotoLibraries, public ::testing::WithParamInterface<DefaultLibraryCase> {};

TEST_P(DefaultLibrary, IsListedOnlyWhenItsPathAndTheLightroomFolderAllowIt) {
    const DefaultLibraryCase& c = GetParam();
    const fs::path lightroom = folder("lightroom");
    // The library folder exists in all cases, so a case that lists nothing does so because of the
    // setting or the missing choice.
    fs::create_directories(lightroom / "Photos" / "Library");
    if (c.lightroomFolderChosen) {
        test.preferences().setValue(store::kLightroomFolderKey, test.services().bookmarks().create(lightroom));
    }
    const AgentPhotoLibraryLoad loaded = store::load(services(c.relative));
    // A setting that is ignored is not reported as unavailable; that is kept for a well-formed
    // path whose folder is missing.
    EXPECT_TRUE(loaded.unavailable.empty());
    if (c.listed) {
        ASSERT_EQ(loaded.libraries.size(), 1u);
        EXPECT_EQ(loaded.libraries[0].root, lightroom / "Photos" / "Library");
        // Access comes from the bookmark of the Lightroom folder, so the lease holds that folder
        // and not the library below it.
        EXPECT_EQ(loaded.libraries[0].lease->root(), lightroom);
    } else {
        EXPECT_TRUE(loaded.libraries.empty());
    }
}

// Empty parts are dropped, so "Photos//Library/" leads to Photos/Library and is listed.
// "Photos/../Photos/Library" would lead to the same place, but a parent part is refused without
// being resolved.
INSTANTIATE_TEST_SUITE_P(
    AgentPhotoLibraries, DefaultLibrary,
    ::testing::Values(DefaultLibraryCase{"NoSetting", std::nullopt, true, false},
                      DefaultLibraryCase{"AnEmptyPath", "", true, false},
                      DefaultLibraryCase{"AnAbsolutePath", "/Photos/Library", true, false},
                      DefaultLibraryCase{"APathWithAParentPart", "Photos/../Photos/Library", true, false},
                      DefaultLibraryCase{"NoLightroomFolderChosen", "Photos/Library", false, false},
                      DefaultLibraryCase{"AValidPath", "Photos/Library", true, true},
                      DefaultLibraryCase{"AValidPathWithEmptyParts", "Photos//Library/", true, true}),
    [](const ::testing::TestParamInfo<DefaultLibraryCase>& info) { return info.param.name; });

TEST_F(AgentPhotoLibraries, TheDefaultLibraryIsNotListedTwice) {
    const fs::path lightroom = folder("lightroom");
    const fs::path library = folder("lightroom/Library");
    test.preferences().setValue(store::kLightroomFolderKey, test.services().bookmarks().create(lightroom));
    store::add(library, services());
    // The setting leads to the folder that is already stored, and the two become one library.
    EXPECT_EQ(loadedRoots(services("Library")), std::vector<fs::path>{library});
    EXPECT_EQ(loadedRoots(services("Missing")), std::vector<fs::path>{library});
    // The path is well formed but no such folder exists, so it is reported while the stored
    // library still loads.
    EXPECT_EQ(store::load(services("Missing")).unavailable.size(), 1u);
}

}  // namespace
}  // namespace selvarin
