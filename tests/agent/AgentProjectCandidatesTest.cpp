// The search of the agent photo libraries for project candidates: one level
// deep and the "静止画" folder, what counts as a photo, the name filter and its
// limits, saved projects through their grants, the candidate ids, and the
// entry limits.
#include "agent/AgentProjectCandidates.h"
#include "agent/AgentWireClient.h"
#include "model/AssetRecord.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
namespace store = AgentPhotoLibraryStore;
using platform::Json;
using platform::Uuid;
using testing::TempFolder;
using testing::writeFile;

// Expected IDs are computed by the test client, apart from the code that makes them.
std::string digestOf(const std::string& text) { return testing::AgentWireClient::digestOf(text); }

// Stands in for the project storage: grants says which folders have projects, and saved holds
// their records by folder path. The members are public because the lambdas of the Disagreement
// cases change them from outside the class.
class ProjectCandidates : public ::testing::Test {
public:
    explicit ProjectCandidates(testing::TempMedium medium = testing::TempMedium::disk) : scratch(medium) {
        // The library folder must exist before library is called, since its identity is read from
        // disk.
        fs::create_directories(root);
    }

    // Takes the identity of the folder as it is now. A test that replaces the folder has to keep
    // an earlier result to see the difference.
    AgentPhotoLibrary library() const {
        return AgentPhotoLibrary{root, ProjectAccessLease::make(root, false), ProjectAccessCoordinator::identity(root)};
    }
    std::vector<Json> search(std::string_view query = "") {
        return store::candidates(files, {library()}, query, grants, lookup());
    }
    AgentSavedProjectLookup lookup() {
        return [this](const std::string& path, const Uuid& id) -> std::optional<ProjectRecord> {
            const auto found = saved.find(path);
            // Path and project ID must both agree; a record of another project at this path counts
            // as not found.
            if (found == saved.end() || found->second.projectID != id) return std::nullopt;
            return found->second;
        };
    }
    std::vector<std::string> relativePaths(const std::vector<Json>& found) {
        std::vector<std::string> out;
        for (const Json& c : found) out.push_back(c.at("relativePath").get<std::string>());
        return out;
    }
    // A saved project of `folder` with `photos` assets, and a grant for it.
    AccessGrant saveProject(const fs::path& folder, std::size_t photos, double updatedAt = 100) {
        // Saving a folder twice overwrites its record but adds a second grant, so a test that
        // wants one project has to give both grants the same project ID.
        ProjectRecord record = ProjectRecord::makeNew(folder.string(), platform::Date::fromSecondsSince1970(updatedAt));
        record.revision = 12;
        // The assets exist in the record alone. No files are written, which lets a test tell a
        // count taken from the record from one taken on disk.
        for (std::size_t i = 0; i < photos; ++i) {
            AssetRecord asset;
            asset.id = Uuid::random();
            asset.shotID = Uuid::random();
            asset.originalName = "P" + std::to_string(i) + ".jpg";
            asset.originalRelativePath = asset.originalName;
            asset.currentRelativePath = asset.originalName;
            asset.ext = "jpg";
            record.assets.push_back(asset);
        }
        saved[folder.string()] = record;
        AccessGrant grant;
        grant.id = Uuid::random();
        grant.projectID = record.projectID;
        grant.path = folder.string();
        grant.fileIdentity = ProjectAccessCoordinator::identity(folder);
        grant.updatedAt = platform::Date::fromSecondsSince1970(updatedAt);
        grants.push_back(grant);
        return grant;
    }

    platform::PosixFileSystem files;
    TempFolder scratch;
    // Built from scratch, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    fs::path root = scratch / "Shoots";
    std::vector<AccessGrant> grants;
    std::map<std::string, ProjectRecord> saved;
};

// A folder directly inside the library, and what the search makes of it.
struct Layout {
    std::string name;
    std::vector<std::string> files;  // below the folder "F"
    // Without a value the folder must not be listed, and imageCount is not looked at.
    std::optional<std::string> relativePath;
    std::int64_t imageCount = 0;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class CandidateLayout : public ProjectCandidates, public ::testing::WithParamInterface<Layout> {};

TEST_P(CandidateLayout, IsListedAsItsPhotosSay) {
    // Made separately, because a layout without files would otherwise have no folder at all.
    fs::create_directories(root / "F");
    for (const std::string& file : GetParam().files) {
        // A trailing slash asks for a directory, so "x.jpg/" becomes a folder with a photo's name.
        if (file.back() == '/') {
            fs::create_directories(root / "F" / file);
        } else {
            writeFile(root / "F" / file, "photo");
        }
    }
    const std::vector<Json> found = search();
    if (!GetParam().relativePath) {
        // GoogleTest evaluates the streamed part only on failure, when found has a first element.
        EXPECT_TRUE(found.empty()) << found.front().dump();
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at("name"), "F");
    EXPECT_EQ(found[0].at("relativePath"), *GetParam().relativePath);
    EXPECT_EQ(found[0].at("imageCount"), GetParam().imageCount);
    EXPECT_FALSE(found[0].contains("savedProjectID"));
}

// A stills folder takes precedence as soon as it exists, even when empty: with a.jpg beside an
// empty one, nothing is listed. With a.jpg and b.jpg outside and c.jpg inside, the count is 1 and
// not 3. Case does not matter for the extension, and a file named just "jpg" has none.
INSTANTIATE_TEST_SUITE_P(
    ProjectCandidates, CandidateLayout,
    ::testing::Values(
        Layout{"PhotosInTheFolder", {"a.jpg", "b.arw", "c.tiff", "notes.txt"}, "F", 3},
        Layout{"PhotosInItsStillsFolder", {"静止画/a.jpg", "静止画/b.png"}, "F/静止画", 2},
        Layout{"PhotosInBothUseTheStillsFolder", {"a.jpg", "b.jpg", "静止画/c.jpg"}, "F/静止画", 1},
        Layout{"PhotosBesideAnEmptyStillsFolder", {"a.jpg", "静止画/"}, std::nullopt},
        Layout{"AnEmptyFolder", {}, std::nullopt},
        Layout{"OnlyOtherFiles", {"clip.mov", "readme.txt", "jpg"}, std::nullopt},
        Layout{"UpperCaseAndHiddenPhotosCount", {"A.JPG", ".hidden.jpeg", "B.Tif"}, "F", 3},
        Layout{"PhotosOnlyDeeperDown", {"day1/a.jpg"}, std::nullopt},
        Layout{"AFolderNamedLikeAPhotoIsNotOne", {"x.jpg/", "y.jpg"}, "F", 1}),
    [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

TEST_F(ProjectCandidates, OnlyFoldersDirectlyInsideAreListedInNameOrder) {
    // Needs a file system that tells "a" from "A", or the two would be one folder.
    for (const char* name : {"b", "a", "A", "Ä", ".hidden"}) writeFile(root / name / "p.jpg", "x");
    writeFile(root / "loose.jpg", "x");
    // A link to a folder is passed over silently, unlike a link among the photos, which fails the
    // search.
    fs::create_directory_symlink(root / "a", root / "link-to-a");
    // Names are compared by their character codes: capital A before small a, then b, and the
    // letter outside ASCII last.
    EXPECT_EQ(relativePaths(search()), (std::vector<std::string>{"A", "a", "b", "Ä"}));
}

TEST_F(ProjectCandidates, TheQueryMatchesIgnoringCaseAndIsBounded) {
    for (const char* name : {"Summer Wedding", "winter", "SUMMER-2"}) writeFile(root / name / "p.jpg", "x");
    // Matching ignores case but sorting does not: "SUMMER-2" comes first because U sorts before u.
    EXPECT_EQ(relativePaths(search("summer")), (std::vector<std::string>{"SUMMER-2", "Summer Wedding"}));
    EXPECT_TRUE(search(std::string(120, 'x')).empty());
    // One character over the limit, a path separator and a null character. The length of the last
    // is given explicitly, as the text would otherwise end at the null.
    for (const std::string& refused : {std::string(121, 'x'), std::string("a/b"), std::string("a\0b", 3)}) {
        EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { search(refused); }),
                  SelvarinAgentFailure::Case::invalid);
    }
    // 120 characters as a user counts them, not bytes.
    std::string japanese;
    // Each of these takes three bytes in UTF-8, so the accepted query is 360 bytes long.
    for (int i = 0; i < 120; ++i) japanese += "夏";
    EXPECT_TRUE(search(japanese).empty());
}

TEST_F(ProjectCandidates, ALinkAmongThePhotosFailsTheWholeSearch) {
    writeFile(root / "good" / "a.jpg", "x");
    writeFile(root / "bad" / "a.jpg", "x");
    // The link leads to a good photo in the same library and is still refused. The search fails as
    // a whole, so the good folder is not returned either.
    fs::create_symlink(root / "good" / "a.jpg", root / "bad" / "b.jpg");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { search(); }), AccessFailure::Case::invalidPath);
}

TEST_F(ProjectCandidates, ACandidateIdNamesTheLibraryTheFolderAndItsIdentity) {
    writeFile(root / "F" / "a.jpg", "x");
    const AgentPhotoLibrary shoots = library();
    const Json found = search().at(0);
    const std::string libraryID = digestOf(root.string() + "\n" + shoots.identity);
    EXPECT_EQ(found.at("libraryID"), libraryID);
    // Each level builds on the one above: the library's ID, the folder's full path and the
    // folder's identity, separated by line breaks.
    EXPECT_EQ(found.at("candidateID"),
              digestOf(libraryID + "\n" + (root / "F").string() + "\n" + ProjectAccessCoordinator::identity(root / "F")));
    EXPECT_EQ(search().at(0).at("candidateID"), found.at("candidateID"));  // stable

    // Moving the photos into the stills folder, or replacing the folder, gives another id.
    writeFile(root / "F" / "静止画" / "a.jpg", "x");
    const Json moved = search().at(0);
    EXPECT_NE(moved.at("candidateID"), found.at("candidateID"));
    // The old folder is moved aside and not deleted. Both then exist at once, so the copy cannot
    // take over the old identity, although path and contents are the same.
    fs::rename(root / "F", scratch / "old-F");
    fs::copy(scratch / "old-F", root / "F", fs::copy_options::recursive);
    EXPECT_NE(search().at(0).at("candidateID"), moved.at("candidateID"));
}

TEST_F(ProjectCandidates, ASavedProjectIsCountedFromItsRecordAndNamesItsGrant) {
    writeFile(root / "F" / "a.jpg", "x");
    const std::string before = search().at(0).at("candidateID");
    saveProject(root / "F", 5, 100);
    const AccessGrant newest = saveProject(root / "F", 5, 200);  // the same project, renewed
    // Gives both grants the same project, or the search would fail as it does for grants of two
    // projects. What remains is an older and a newer grant, and the newer must be named.
    grants.front().projectID = newest.projectID;
    const Json found = search().at(0);
    // One photo lies on disk and five assets are in the record, so 5 shows that the record was
    // counted.
    EXPECT_EQ(found.at("imageCount"), 5);
    EXPECT_EQ(found.at("savedProjectID"), saved.at((root / "F").string()).projectID.text());
    EXPECT_EQ(found.at("savedRevision"), 12);
    EXPECT_EQ(found.at("grantID"), newest.id.text());
    EXPECT_NE(found.at("candidateID"), before);
    // For a saved project the ID gains a fourth part, the project ID, so a candidate changes its
    // ID once it is saved.
    EXPECT_EQ(found.at("candidateID"),
              digestOf(found.at("libraryID").get<std::string>() + "\n" + (root / "F").string() + "\n" +
                       ProjectAccessCoordinator::identity(root / "F") + "\n" + newest.projectID->text()));
}

TEST_F(ProjectCandidates, ASavedProjectInTheStillsFolderIsFoundThroughItsGrant) {
    // The folder stays empty on disk. Without the grant it would not be listed, as the layout with
    // an empty stills folder shows.
    fs::create_directories(root / "F" / "静止画");
    saveProject(root / "F" / "静止画", 3);
    const Json found = search().at(0);
    EXPECT_EQ(found.at("name"), "F");
    EXPECT_EQ(found.at("relativePath"), "F/静止画");
    EXPECT_EQ(found.at("imageCount"), 3);
}

// A disagreement between grants, saved records and folders.
struct Disagreement {
    std::string name;
    // Called once the folder F exists and before the search, with the fixture to change and the
    // path of F.
    std::function<void(ProjectCandidates&, const fs::path&)> make;
};

void PrintTo(const Disagreement& d, std::ostream* out) { *out << d.name; }

class SavedProjectDisagreement : public ProjectCandidates, public ::testing::WithParamInterface<Disagreement> {};

TEST_P(SavedProjectDisagreement, FailsTheSearchAsAnotherFolder) {
    fs::create_directories(root / "F");
    GetParam().make(*this, root / "F");
    // The search must not fall back to treating the folder as unsaved when its records contradict
    // each other.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { search(); }), AccessFailure::Case::identity);
}

// Each case starts from a consistent saved project and breaks one agreement, except the one saved
// with no assets, which is wrong from the start.
INSTANTIATE_TEST_SUITE_P(
    ProjectCandidates, SavedProjectDisagreement,
    ::testing::Values(
        Disagreement{"GrantsOfTwoProjects",
                     [](ProjectCandidates& t, const fs::path& f) {
                         t.saveProject(f, 2);
                         // A second grant for the same folder that names another project, so the
                         // folder's project is ambiguous.
                         t.grants.push_back(t.grants.front());
                         t.grants.back().projectID = Uuid::random();
                     }},
        Disagreement{"AGrantWithoutSavedRecord",
                     [](ProjectCandidates& t, const fs::path& f) {
                         t.saveProject(f, 2);
                         // The grant still names the project, but the lookup now returns nothing
                         // for it.
                         t.saved.clear();
                     }},
        Disagreement{"ASavedRecordWithoutPhotos", [](ProjectCandidates& t, const fs::path& f) { t.saveProject(f, 0); }},
        Disagreement{"AGrantOfAReplacedFolder",
                     [](ProjectCandidates& t, const fs::path& f) {
                         t.saveProject(f, 2);
                         // Path and project still agree; just the identity in the grant is no
                         // longer that of the folder.
                         t.grants.front().fileIdentity = "fsid-0:1";
                     }},
        Disagreement{"ARecordOfAnotherFolder",
                     [](ProjectCandidates& t, const fs::path& f) {
                         t.saveProject(f, 2);
                         // The record is still found under the path of F, but names another root
                         // for itself.
                         t.saved.begin()->second.projectRootPath = "/elsewhere";
                     }}),
    [](const ::testing::TestParamInfo<Disagreement>& info) { return info.param.name; });

TEST_F(ProjectCandidates, ALibraryReplacedAtItsPathFailsTheSearch) {
    writeFile(root / "F" / "a.jpg", "x");
    // Taken before the replacement, so it carries the old identity. The search helper would build
    // a new library and see no difference.
    const AgentPhotoLibrary loaded = library();
    fs::rename(root, scratch / "old");
    fs::copy(scratch / "old", root, fs::copy_options::recursive);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>(
                  [&] { store::candidates(files, {loaded}, "", grants, lookup()); }),
              AccessFailure::Case::identity);
}

TEST_F(ProjectCandidates, AFolderWithALongNameIsFoundByItsExactNameButNotByAQuery) {
    const std::string longName(130, 'n');
    writeFile(root / longName / "a.jpg", "x");
    // Begins with the same 130 characters, so a lookup by prefix or by part of the name would
    // return both folders.
    writeFile(root / (longName + "-more") / "a.jpg", "x");
    EXPECT_EQ(search().size(), 2u);
    // Compares the whole name and is not bound by the 120-character limit of a query, which
    // refuses the same text below.
    const std::vector<Json> named = store::candidatesNamed(files, {library()}, longName, grants, lookup());
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].at("relativePath"), longName);
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { search(longName); }),
              SelvarinAgentFailure::Case::invalid);
}

// The entry limits need many files: a memory-backed folder.
class ProjectCandidateLimits : public ProjectCandidates {
protected:
    ProjectCandidateLimits() : ProjectCandidates(testing::TempMedium::memory) {}
    // Makes files without content, which is enough because photos are recognised by name. A count
    // of 0 makes just the folder.
    static void makeEmptyFiles(const fs::path& folder, std::size_t count, const std::string& extension) {
        fs::create_directories(folder);
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path file = folder / ("f" + std::to_string(i) + extension);
            ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        }
    }
};

TEST_F(ProjectCandidateLimits, ALibraryOfMoreThanTwentyThousandEntriesIsRefused) {
    // Exactly at the limit the search still succeeds; the files are no folders, so it finds no
    // candidates.
    makeEmptyFiles(root, store::kMaxLibraryEntries, ".txt");
    EXPECT_TRUE(search().empty());
    // The new folder is the one entry too many in the library; the photo inside it does not add to
    // that level.
    makeEmptyFiles(root / "one-more", 1, ".jpg");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { search(); }), SelvarinAgentFailure::Case::invalid);
}

TEST_F(ProjectCandidateLimits, AFolderOfMoreThanFiftyThousandEntriesIsRefused) {
    makeEmptyFiles(root / "F", store::kMaxCandidateEntries, ".jpg");
    // A folder exactly at the limit is counted in full.
    EXPECT_EQ(search().at(0).at("imageCount"), static_cast<std::int64_t>(store::kMaxCandidateEntries));
    // An empty subfolder is no photo but still an entry, so it takes the folder over the limit:
    // entries are limited, not photos.
    makeEmptyFiles(root / "F" / "sub", 0, "");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { search(); }), SelvarinAgentFailure::Case::invalid);
}

}  // namespace
}  // namespace selvarin
