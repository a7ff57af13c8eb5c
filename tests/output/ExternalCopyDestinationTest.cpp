/*
 * Checks which folders can be opened as the destination of an external copy, and how an opened
 * destination holds up when it is validated later. Each destination test builds its own
 * ExternalCopyRig, brings the file system or the rig's settings into a certain state, and then
 * opens or validates through it. verdictOf turns the two expected failure types into values, so a
 * table row or an assertion can name the exact case. The last suite needs no rig: it tries the
 * overlap rule on plain paths in a temporary folder.
 */
#include "output/ExternalCopyDestination.h"

#include "output/ExternalCopyRig.h"
#include "platform/Bookmark.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;

// What opening a destination gives: accepted, or the case of the failure it throws.
using Verdict = std::variant<std::monostate, AccessFailure::Case, StorageFailure::Case>;

// Only these two failure types become a verdict. Another exception passes through and fails the
// test instead of being compared.
Verdict verdictOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AccessFailure& failure) {
        return failure.which();
    } catch (const StorageFailure& failure) {
        return failure.which();
    }
    return std::monostate{};
}

struct DestinationCase {
    const char* name;
    // Makes the folder to choose (and whatever else the case needs) and gives it.
    std::function<fs::path(ExternalCopyRig&)> chosen;
    // std::monostate means accepted. Comparing variants compares the held type first, so an
    // AccessFailure case never equals a StorageFailure case, even if both enums use the same
    // number.
    Verdict expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure message instead of the raw bytes of the struct.
void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.name; }

class DestinationChecks : public ::testing::TestWithParam<DestinationCase> {};

// Gives the folder back so that a row can make and choose it in one expression. A folder that
// already exists is left as it is.
fs::path made(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
}

// The rows hold functions and not paths, because the folders exist only once a test has built its
// rig. Each name also becomes part of a test name, so it must be unique and made of letters,
// digits or underscores.
const DestinationCase kDestinationCases[] = {
    {"aFolderOnAnotherDisk", [](ExternalCopyRig& rig) { return rig.destinationFolder; }, std::monostate{}},
    {"aSiblingWhoseNameOnlyBeginsLikeThePhotoFolder",
     [](ExternalCopyRig& rig) { return made(rig.shoot.root.parent_path() / (rig.shoot.root.filename().string() + "1")); },
     std::monostate{}},
    {"thePhotoFolderItself", [](ExternalCopyRig& rig) { return rig.shoot.root; }, AccessFailure::Case::invalidPath},
    {"aFolderInsideThePhotoFolder", [](ExternalCopyRig& rig) { return made(rig.shoot.root / "採用"); },
     AccessFailure::Case::invalidPath},
    {"aFolderHoldingThePhotoFolder", [](ExternalCopyRig& rig) { return rig.shoot.root.parent_path(); },
     AccessFailure::Case::invalidPath},
    {"theExternalDataFolder", [](ExternalCopyRig& rig) { return rig.setup.external; },
     AccessFailure::Case::invalidPath},
    {"itsDataFolder", [](ExternalCopyRig& rig) { return rig.setup.external / "Data"; },
     AccessFailure::Case::invalidPath},
    {"itsPreviewCache", [](ExternalCopyRig& rig) { return rig.setup.external / "PreviewCache"; },
     AccessFailure::Case::invalidPath},
    {"aFolderHoldingTheDataFolder", [](ExternalCopyRig& rig) { return rig.setup.temp.path(); },
     AccessFailure::Case::invalidPath},
    {"aLinkToThePhotoFolder",
     [](ExternalCopyRig& rig) {
         // The link stands under another folder than the photo folder, so comparing the spelled
         // paths would find nothing wrong. The refusal depends on resolving the link first.
         fs::create_directory_symlink(rig.shoot.root, rig.second.path() / "写真へのリンク");
         return rig.second.path() / "写真へのリンク";
     },
     AccessFailure::Case::invalidPath},
    {"aFolderWithoutWriteBits",
     [](ExternalCopyRig& rig) {
         // Read and execute stay set, so the folder can still be entered and listed and only
         // writing is ruled out.
         fs::permissions(rig.destinationFolder, fs::perms::owner_read | fs::perms::owner_exec);
         return rig.destinationFolder;
     },
     StorageFailure::Case::readOnly},
    {"aDiskWithLessThanTheLeastRoom",
     [](ExternalCopyRig& rig) {
         // One byte short. Together with the next row this fixes the limit as inclusive: 4095 free
         // bytes are refused, 4096 are accepted.
         rig.destinationFree = 4095;
         return rig.destinationFolder;
     },
     StorageFailure::Case::capacity},
    {"aDiskWithJustTheLeastRoom",
     [](ExternalCopyRig& rig) {
         rig.destinationFree = 4096;
         return rig.destinationFolder;
     },
     std::monostate{}},
    // Access to what is not a reachable folder is refused before anything else.
    {"aFolderThatIsNotThere", [](ExternalCopyRig& rig) { return rig.second.path() / "ない"; },
     AccessFailure::Case::authorization},
    {"aFileInsteadOfAFolder",
     [](ExternalCopyRig& rig) {
         // Something does exist at this path, so the row shows that existing is not enough: it has
         // to be a folder.
         testing::writeFile(rig.second.path() / "file", "x");
         return rig.second.path() / "file";
     },
     AccessFailure::Case::authorization},
    {"aFolderTheSystemRefusesAccessTo",
     [](ExternalCopyRig& rig) {
         // The folder is the same one the first row accepts; only the refused access makes the
         // difference.
         rig.setup.bookmarks.refuseAccess = true;
         return rig.destinationFolder;
     },
     AccessFailure::Case::authorization},
};

TEST_P(DestinationChecks, AChosenFolderIsOpenedOnlyWhereACopyCanSafelyGo) {
    ExternalCopyRig rig;
    // Must run before the destination is opened, since a row may also change permissions, free
    // space or access in the rig.
    const fs::path chosen = GetParam().chosen(rig);
    EXPECT_EQ(verdictOf([&] { rig.destination(chosen); }), GetParam().expected);
    // Gives back the write bits one row takes away, before the rig goes out of scope. For the
    // other rows this changes nothing that is checked.
    fs::permissions(rig.destinationFolder, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Folders, DestinationChecks, ::testing::ValuesIn(kDestinationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalCopyDestination, OpensTheFolderALinkNamesAndLetsTheHashingReachItsFiles) {
    ExternalCopyRig rig;
    fs::create_directory_symlink(rig.destinationFolder, rig.second.path() / "リンク");
    const auto destination = rig.destination(rig.second.path() / "リンク");
    // The root is the real folder and not the link's path, so later paths are formed from the
    // resolved location.
    EXPECT_EQ(destination->root(), rig.destinationFolder);
    EXPECT_EQ(destination->identity(), ExternalStorage::identity(rig.destinationFolder));
    EXPECT_EQ(destination->readContext()->role(), ActiveProjectContext::Role::external);
    EXPECT_FALSE(destination->readContext()->projectID());
    // a.jpg is written only further down, so the resolver finds the context from the path alone.
    EXPECT_EQ(rig.resolver.activeContext(rig.destinationFolder / "a.jpg", false), destination->readContext());

    testing::writeFile(rig.destinationFolder / "a.jpg", "copied bytes");
    EXPECT_EQ(destination->sha256(rig.destinationFolder / "a.jpg"), testing::sha256Hex("copied bytes"));
    // Following the link would give the digest of a.jpg. The exception shows that a link is
    // refused even when it leads to a file inside the destination.
    fs::create_symlink(rig.destinationFolder / "a.jpg", rig.destinationFolder / "b.jpg");
    EXPECT_THROW(destination->sha256(rig.destinationFolder / "b.jpg"), std::exception);
}

TEST(ExternalCopyDestination, ATestOnlyChoiceIsNeverOpened) {
    ExternalCopyRig rig;
    // Counted beforehand, because the rig may have made bookmarks of its own; only the difference
    // belongs to the call under test.
    const int bookmarks = rig.setup.bookmarks.created;
    EXPECT_EQ(verdictOf([&] { ExternalCopyDestination::open(rig.destinationFolder, rig.project(), true, rig.services()); }),
              Verdict(StorageFailure::Case::bookmark));
    EXPECT_EQ(rig.setup.bookmarks.created, bookmarks);
}

// The steps build on one another: the folder is moved, replaced, linked, removed and put back,
// while the same destination object is asked each time.
TEST(ExternalCopyDestination, LaterChecksCatchAReplacedRemovedOrLinkedFolderAndTheReserve) {
    ExternalCopyRig rig;
    const auto destination = rig.destination();
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 100); }), Verdict(std::monostate{}));
    rig.destinationFree = 1000000;
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 1000001); }),
              Verdict(StorageFailure::Case::capacity));
    // The request may use up all the free space: with 1000000 bytes free, 1000001 is refused and
    // 1000000 passes.
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 1000000); }), Verdict(std::monostate{}));

    // Another folder under the same path.
    fs::rename(rig.destinationFolder, rig.second.path() / "元の出力先");
    // The original still exists under its new name, so the new folder cannot share its inode
    // number and the identities must differ.
    fs::create_directories(rig.destinationFolder);
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 0); }), Verdict(StorageFailure::Case::identity));

    // A link to the original folder in its place.
    fs::remove(rig.destinationFolder);
    // The link leads to the very folder that was opened, yet it is refused: a link in the folder's
    // place does not count as the folder.
    fs::create_directory_symlink(rig.second.path() / "元の出力先", rig.destinationFolder);
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 0); }), Verdict(StorageFailure::Case::identity));

    // Removes the link and not the folder it leads to. With nothing left at the path, the failure
    // changes from identity to disconnected.
    fs::remove(rig.destinationFolder);
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 0); }),
              Verdict(StorageFailure::Case::disconnected));

    // Back where it was: the same folder again.
    fs::rename(rig.second.path() / "元の出力先", rig.destinationFolder);
    // The earlier failures leave no mark on the destination: a rename keeps the folder's identity,
    // so the same object is valid again.
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 0); }), Verdict(std::monostate{}));
}

TEST(ExternalCopyDestination, ADataFolderThatCannotBeReachedStopsEveryCheck) {
    ExternalCopyRig rig;
    const auto destination = rig.destination();
    // The destination itself is untouched and no bytes are asked for, so the handoff is the only
    // reason left for a refusal.
    rig.storage.setHandoffInProgress(true);
    EXPECT_EQ(verdictOf([&] { destination->validate(rig.project(), 0); }),
              Verdict(StorageFailure::Case::interrupted));
    rig.storage.setHandoffInProgress(false);
}

// Both paths are relative to the test's temporary folder, and a path need not exist there.
struct OverlapCase {
    const char* name;
    const char* a;
    const char* b;
    bool overlap;
};

void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }

class Overlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlap, FoldersOverlapWhenOneHoldsTheOtherWithLinksResolved) {
    testing::TempFolder temp;
    // "ab" stands beside "a" so that a plain text prefix would wrongly count as holding the other
    // folder.
    for (const char* folder : {"a/b/c", "ab", "x"}) fs::create_directories(temp / folder);
    fs::create_directory_symlink(temp / "a/b", temp / "x/link");
    EXPECT_EQ(ExternalCopyDestination::overlap(temp / GetParam().a, temp / GetParam().b), GetParam().overlap);
    // Asked again with the sides exchanged, since the answer must not depend on which folder is
    // named first.
    EXPECT_EQ(ExternalCopyDestination::overlap(temp / GetParam().b, temp / GetParam().a), GetParam().overlap);
}

// Resolving decides several rows: "a/b/.." becomes "a", and "x/link" becomes "a/b", which lies in
// "a". "a/b/new" does not exist, so its existing part has to be resolved and the rest kept.
INSTANTIATE_TEST_SUITE_P(Paths, Overlap,
                         ::testing::Values(OverlapCase{"theSameFolder", "a", "a", true},
                                           OverlapCase{"theSameFolderSpelledWithDots", "a/b/..", "a", true},
                                           OverlapCase{"aFolderInside", "a", "a/b/c", true},
                                           OverlapCase{"aSiblingWithTheNameAsPrefix", "a", "ab", false},
                                           OverlapCase{"twoSiblings", "ab", "x", false},
                                           OverlapCase{"aLinkIntoTheOther", "x/link", "a", true},
                                           OverlapCase{"aFolderNotYetMadeInside", "a/b/new", "a", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
