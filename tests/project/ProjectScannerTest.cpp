/*
 * Covers the scanner from the walk through a folder to the finished project record. summary()
 * lists files, photos, links and unreadable items; newProject() takes that summary, reads the
 * metadata, checks that the photos can be decoded and groups them. relative() and
 * imageReadability() are also tested alone. Scans run through offMainThread(), as the scanner ends
 * the process when it is called on the main thread. Trouble with a single item is reported in the
 * result, while a root outside the open folders and a cancellation are thrown.
 */
#include "project/ProjectScanner.h"

#include "model/MetadataReader.h"
#include "platform/CancellationError.h"
#include "project/ScanTestSupport.h"
#include "storage/failures/AccessFailure.h"
#include "support/PhotoFixtures.h"
#include "support/ShootPhotos.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::offMainThread;
using testing::ScanRig;

// A small photo of the tests' shoot camera.
fixtures::PhotoFixtureOptions photo(const std::string& time, const std::string& subsec = "120") {
    fixtures::PhotoFixtureOptions p = testing::shootPhoto(time, subsec);
    p.width = 48;
    p.height = 32;
    return p;
}

void writeBytes(const fs::path& path, const std::string& bytes) { testing::writeFile(path, bytes); }

// Keeps the order of the input, so the comparisons below check the listing order as well as the
// content.
std::vector<std::string> relativeAll(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(ProjectScanner::relative(p, root));
    return out;
}

TEST(ProjectScannerWalk, SkipsHiddenItemsLinksDevicesAndTheProjectsOwnFoldersOnly) {
    ScanRig rig;
    const fs::path& root = rig.root;
    // The project's own folders directly under the root: never entered.
    writeBytes(root / "00_全データ_Wedding/own-a.jpg", "x");
    writeBytes(root / "01_採用データ_Wedding/own-b.jpg", "x");
    writeBytes(root / "99_選別記録_Wedding/project.json", "{}");
    // The same prefixes with another name, or deeper down: walked.
    writeBytes(root / "00_全データ_wedding/c.JPG", "ccc");
    writeBytes(root / "archive/99_選別記録_Wedding/d.tif", "dddd");
    // Hidden items, with everything inside hidden folders.
    writeBytes(root / ".hidden.jpg", "x");
    writeBytes(root / ".cache/e.jpg", "x");
    writeBytes(root / "sub/.f.arw", "x");
    // Links: listed, never followed.
    writeBytes(rig.temp.path() / "outside/o1.jpg", "x");
    writeBytes(rig.temp.path() / "outside/o2.jpg", "x");
    fs::create_directory_symlink(rig.temp.path() / "outside", root / "linked-folder");
    fs::create_symlink(rig.temp.path() / "outside/o1.jpg", root / "linked.jpg");
    // A FIFO named like a photo: neither listed nor opened (opening it would block the walk).
    ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0600), 0);
    writeBytes(root / "notes.txt", "12345");
    writeBytes(root / "sub/g.Jpeg", "gg");
    writeBytes(root / "a.PNG", "p");

    const ScanSummary s = offMainThread([&] { return ProjectScanner::summary(root, rig.services, nullptr); });

    // The lists come in path order, not in the order of writing. Files that are no photos are
    // listed here too; imageFiles below leaves notes.txt out and accepts extensions in upper,
    // lower and mixed case.
    EXPECT_EQ(relativeAll(s.files, root), (std::vector<std::string>{"00_全データ_wedding/c.JPG", "a.PNG",
                                                                   "archive/99_選別記録_Wedding/d.tif", "notes.txt",
                                                                   "sub/g.Jpeg"}));
    EXPECT_EQ(relativeAll(s.imageFiles, root), (std::vector<std::string>{"00_全データ_wedding/c.JPG", "a.PNG",
                                                                        "archive/99_選別記録_Wedding/d.tif",
                                                                        "sub/g.Jpeg"}));
    // A link is listed whether it points to a folder or a file. Neither linked.jpg nor the
    // contents of the outside folder show up among the files.
    EXPECT_EQ(relativeAll(s.symlinks, root), (std::vector<std::string>{"linked-folder", "linked.jpg"}));
    EXPECT_TRUE(s.unreadable.empty());
    // In list order ccc, p, dddd, 12345 and gg, so 15 bytes. Files that are no photos count, while
    // the project's own folders, hidden items and links add nothing.
    EXPECT_EQ(s.totalBytes, 3 + 1 + 4 + 5 + 2);
}

TEST(ProjectScannerWalk, ListsUnreadableFilesAndFoldersAndGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ScanRig rig;
    writeBytes(rig.root / "locked.jpg", "abc");
    writeBytes(rig.root / "closed/inside.jpg", "x");
    writeBytes(rig.root / "open.jpg", "x");
    ::chmod((rig.root / "locked.jpg").c_str(), 0);
    ::chmod((rig.root / "closed").c_str(), 0);
    // The closed folder gets its rights back right after the walk, because a folder without rights
    // cannot be emptied and deleted with its contents.
    const ScanSummary s = offMainThread([&] { return ProjectScanner::summary(rig.root, rig.services, nullptr); });
    ::chmod((rig.root / "closed").c_str(), 0700);

    EXPECT_EQ(relativeAll(s.files, rig.root), (std::vector<std::string>{"locked.jpg", "open.jpg"}));
    EXPECT_EQ(relativeAll(s.imageFiles, rig.root), (std::vector<std::string>{"locked.jpg", "open.jpg"}));
    // A file that cannot be read stays in files and imageFiles and is listed here in addition. Its
    // 3 bytes count too, as a size can be had without opening the file. Of a closed folder just
    // the folder is listed, since its contents cannot be seen.
    EXPECT_EQ(relativeAll(s.unreadable, rig.root), (std::vector<std::string>{"closed", "locked.jpg"}));
    EXPECT_EQ(s.totalBytes, 4);
}

// Names from an old card or another system that are not UTF-8: the record
// cannot hold them, so the item is listed as unreadable, its folder is not
// entered, and the rest of the shoot is walked as usual.
struct ForeignNameCase {
    const char* name;
    std::string item;  // relative to the root; a trailing "/" makes a folder with a photo inside
};

void PrintTo(const ForeignNameCase& c, std::ostream* out) { *out << c.name; }

class ScannerForeignName : public ::testing::TestWithParam<ForeignNameCase> {};

TEST_P(ScannerForeignName, IsListedAsUnreadableAndTheRestIsWalked) {
    ScanRig rig;
    const std::string& item = GetParam().item;
    // The slash is only a marker and is cut off. The folder gets a photo called inside.jpg, which
    // must not be reported by itself.
    const bool folder = item.back() == '/';
    const std::string name = folder ? item.substr(0, item.size() - 1) : item;
    writeBytes(rig.root / (folder ? name + "/inside.jpg" : name), "bad");
    writeBytes(rig.root / "DSC0001.JPG", "good");
    writeBytes(rig.root / "card/DSC0002.JPG", "good");

    const ScanSummary s = offMainThread([&] { return ProjectScanner::summary(rig.root, rig.services, nullptr); });
    EXPECT_EQ(s.unreadable, std::vector<fs::path>{rig.root / name});
    EXPECT_EQ(relativeAll(s.files, rig.root), (std::vector<std::string>{"DSC0001.JPG", "card/DSC0002.JPG"}));
    EXPECT_EQ(s.imageFiles, s.files);
    // Two files of 4 bytes. The 3 bytes of the refused item are left out, unlike those of a file
    // that merely lacks read permission.
    EXPECT_EQ(s.totalBytes, 8);
}

// Some of these have a plausible pattern of lead and continuation bytes but stand for something
// UTF-8 forbids, such as a surrogate or an overlong form, so checking the byte pattern alone would
// let them pass. In the last case the bad name lies inside card, whose other photo must still be
// found.
INSTANTIATE_TEST_SUITE_P(
    ProjectScanner, ScannerForeignName,
    ::testing::Values(ForeignNameCase{"latin1Bytes", "DSC\xff\xfe.JPG"},
                      ForeignNameCase{"shiftJisName", "\x8e\xca\x90\x5e.jpg"},
                      ForeignNameCase{"loneSurrogate", "a\xed\xa0\x80.jpg"},
                      ForeignNameCase{"overlongSlash", "x\xc0\xaf.jpg"},
                      ForeignNameCase{"beyondUnicode", "\xf4\x90\x80\x80.arw"},
                      ForeignNameCase{"cutShortSequence", "photo\xe3\x81.png"},
                      ForeignNameCase{"folderName", "DCIM\xff/"},
                      ForeignNameCase{"nestedFolderName", "card/\xc3(/"}),
    [](const ::testing::TestParamInfo<ForeignNameCase>& info) { return std::string(info.param.name); });

TEST(ProjectScannerWalk, ARootThatCannotBeOpenedIsTheOnlyUnreadableEntry) {
    ScanRig rig;
    // Works because the rig's root is still empty: fs::remove does not delete a folder with
    // contents. The missing root is then reported in the summary and not thrown.
    fs::remove(rig.root);
    const ScanSummary s = offMainThread([&] { return ProjectScanner::summary(rig.root, rig.services, nullptr); });
    EXPECT_EQ(s.unreadable, std::vector<fs::path>{rig.root});
    EXPECT_TRUE(s.files.empty());
    EXPECT_TRUE(s.imageFiles.empty());
    EXPECT_TRUE(s.symlinks.empty());
    EXPECT_EQ(s.totalBytes, 0);
}

TEST(ProjectScannerWalk, ARootThatIsALinkIsNotWalked) {
    ScanRig rig;
    writeBytes(rig.temp.path() / "real/x.jpg", "x");
    fs::remove(rig.root);
    // The real folder holds a photo, so an empty file list shows that the link was not followed.
    // The rule for links met on the way thus holds for the root itself.
    fs::create_directory_symlink(rig.temp.path() / "real", rig.root);
    const ScanSummary s = offMainThread([&] { return ProjectScanner::summary(rig.root, rig.services, nullptr); });
    EXPECT_EQ(s.unreadable, std::vector<fs::path>{rig.root});
    EXPECT_TRUE(s.files.empty());
}

TEST(ProjectScannerWalk, RefusesARootNoOpenFolderCoversAndACancelledScan) {
    ScanRig rig;
    testing::FolderAccess elsewhere(rig.temp.path() / "other");
    // A copy of the rig's services whose access covers another folder. The root exists and could
    // be read, but no open folder covers it, which is an error and not an unreadable entry.
    ScanServices services = rig.services;
    services.access = &elsewhere;
    EXPECT_THROW(offMainThread([&] { return ProjectScanner::summary(rig.root, services, nullptr); }), AccessFailure);

    ProjectScanCancellation cancelled;
    cancelled.cancel();
    EXPECT_THROW(offMainThread([&] { return ProjectScanner::summary(rig.root, rig.services, &cancelled); }),
                 platform::CancellationError);
}

struct RelativeCase {
    const char* name;
    friend void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.name; }
    const char* file;
    const char* root;
    // An empty string is a valid answer, standing for the root itself, and differs from no value.
    std::optional<std::string> expected;  // none: refused
};


class ScannerRelativePath : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(ScannerRelativePath, IsThePathBelowTheRootOrARefusal) {
    const RelativeCase& c = GetParam();
    if (c.expected) {
        EXPECT_EQ(ProjectScanner::relative(c.file, c.root), *c.expected);
    } else {
        EXPECT_THROW(ProjectScanner::relative(c.file, c.root), AccessFailure);
    }
}

// The comparison goes by whole path parts, not by text: /a/bc/d.jpg begins with /a/b as a string
// but is refused. Dot parts are resolved first, so /a/b/./x/../c.jpg gives c.jpg, while
// /a/b/../c/d.jpg turns out to be /a/c/d.jpg and is refused.
INSTANTIATE_TEST_SUITE_P(
    ProjectScanner, ScannerRelativePath,
    ::testing::Values(RelativeCase{"directChild", "/a/b/c.jpg", "/a/b", "c.jpg"},
                      RelativeCase{"nested", "/a/b/x/y/c.jpg", "/a/b/", "x/y/c.jpg"},
                      RelativeCase{"dotParts", "/a/b/./x/../c.jpg", "/a/./b", "c.jpg"},
                      RelativeCase{"trailingSlash", "/a/b/sub/", "/a/b", "sub"},
                      RelativeCase{"underTheFilesystemRoot", "/c.jpg", "/", "c.jpg"},
                      RelativeCase{"siblingSharingAPrefix", "/a/bc/d.jpg", "/a/b", std::nullopt},
                      RelativeCase{"theRootItself", "/a/b", "/a/b", ""},
                      RelativeCase{"theRootWithATrailingSlash", "/a/b/", "/a/b", ""},
                      RelativeCase{"theFilesystemRootItself", "/", "/", ""},
                      RelativeCase{"climbingOut", "/a/b/../c/d.jpg", "/a/b", std::nullopt},
                      RelativeCase{"elsewhere", "/x/y.jpg", "/a/b", std::nullopt}),
    [](const ::testing::TestParamInfo<RelativeCase>& info) { return std::string(info.param.name); });

TEST(ProjectScannerNewProject, PairsGroupsAndChecksEveryPhotoWithoutWritingAnything) {
    ScanRig rig;
    const fs::path& root = rig.root;
    fixtures::writeArwFixture(root / "IMG_0001.ARW", photo("2024:06:15 10:00:00"));
    // The twin's name differs from the RAW's in the case of its letters and must still be paired
    // with it.
    fixtures::writeJpegFixture(root / "img_0001.jpg", photo("2024:06:15 10:00:00"));
    // Taken 0.5 seconds after IMG_0001 and so within the window, which puts both pairs into the
    // first group.
    fixtures::writeArwFixture(root / "IMG_0002.ARW", photo("2024:06:15 10:00:00", "620"));
    fixtures::writeJpegFixture(root / "IMG_0002.JPG", photo("2024:06:15 10:00:00", "620"));
    auto portrait = photo("2024:06:15 10:00:01");
    // Orientation 6 turns the 48x32 frame to 32x48. Taken 0.5 seconds after IMG_0002, the photo
    // would stay in the burst by time and is split off as a portrait.
    portrait.orientation = 6;
    fixtures::writeJpegFixture(root / "IMG_0003.jpg", portrait);
    fs::create_directories(root / "later");
    fixtures::writeJpegFixture(root / "later/IMG_0100.jpg", photo("2024:06:15 11:00:00"));
    writeBytes(root / "empty.jpg", "");
    fixtures::writePngFixture(root / "undated.png", fixtures::PhotoFixtureOptions{});
    // The snapshot covers the temporary folder around the root too, so a file written beside the
    // project would show as well.
    const auto before = testing::treeSnapshot(rig.temp.path());

    ProjectScanCancellation cancellation;
    const ProjectRecord project = offMainThread([&] {
        const ScanSummary summary = ProjectScanner::summary(root, rig.services, &cancellation);
        return ProjectScanner::newProject(root, summary, rig.services, cancellation);
    });
    EXPECT_EQ(testing::treeSnapshot(rig.temp.path()), before);

    EXPECT_EQ(project.originalProjectName, "Wedding");
    EXPECT_EQ(project.projectRootPath, root.string());
    // These folders are just named in the record, after the root folder; the unchanged snapshot
    // above shows that the scan does not create them.
    EXPECT_EQ(project.allDataRelativePath, "00_全データ_Wedding");
    EXPECT_EQ(project.selectedRelativePath, "01_採用データ_Wedding");
    EXPECT_EQ(project.recordsRelativePath, "99_選別記録_Wedding");
    EXPECT_EQ(project.revision, 0);
    EXPECT_EQ(project.settings, ProjectSettings{});

    std::map<std::string, const AssetRecord*> byPath;
    for (const AssetRecord& a : project.assets) byPath[a.currentRelativePath] = &a;
    ASSERT_EQ(byPath.size(), 8u);
    const auto& raw1 = *byPath.at("IMG_0001.ARW");
    const auto& jpg1 = *byPath.at("img_0001.jpg");
    EXPECT_EQ(raw1.shotID, jpg1.shotID);
    // An optional flag: false for a RAW and JPEG that were matched, and no value for a photo
    // without a twin, as for IMG_0003 below.
    EXPECT_EQ(raw1.pairingUnresolved, false);
    EXPECT_EQ(raw1.ext, "ARW");
    EXPECT_EQ(raw1.captureTime.raw, "2024:06:15 10:00:00.120");
    EXPECT_EQ(raw1.cameraSerial, "4012345");
    EXPECT_EQ(byPath.at("IMG_0002.ARW")->shotID, byPath.at("IMG_0002.JPG")->shotID);
    EXPECT_FALSE(byPath.at("IMG_0003.jpg")->pairingUnresolved.has_value());

    // A file that cannot be decoded stays in the project as an asset; it is marked as unreadable
    // and not dropped.
    const auto& empty = *byPath.at("empty.jpg");
    EXPECT_EQ(empty.byteSize, 0);
    EXPECT_EQ(empty.readableImage, false);
    for (const AssetRecord& a : project.assets) {
        SCOPED_TRACE(a.currentRelativePath);
        EXPECT_EQ(a.decisionOrigin, DecisionOrigin::fresh);
        EXPECT_EQ(a.review, ReviewState::unreviewed);
        EXPECT_EQ(a.originalRelativePath, a.currentRelativePath);
        if (a.currentRelativePath != "empty.jpg") {
            EXPECT_EQ(a.readableImage, true);
            EXPECT_GT(a.byteSize, 0);
        }
    }

    // Every asset in exactly one group; the burst splits at the portrait frame
    // and the hour-later frame, and the undated ones come last, one each.
    std::map<platform::Uuid, int> seen;
    for (const GroupRecord& g : project.groups) {
        EXPECT_FALSE(g.assetIDs.empty());
        for (const auto& id : g.assetIDs) ++seen[id];
    }
    ASSERT_EQ(seen.size(), project.assets.size());
    for (const AssetRecord& a : project.assets) {
        EXPECT_EQ(seen[a.id], 1);
        // Checks the tie from the other side: the group that the asset names must exist and must
        // list the asset.
        const auto group = std::find_if(project.groups.begin(), project.groups.end(),
                                        [&](const GroupRecord& g) { return g.id == a.groupID; });
        ASSERT_NE(group, project.groups.end());
        EXPECT_NE(std::find(group->assetIDs.begin(), group->assetIDs.end(), a.id), group->assetIDs.end());
    }
    std::vector<std::string> titles;
    for (const GroupRecord& g : project.groups) titles.push_back(g.title);
    // In order: the two pairs, the portrait, the photo an hour later, then one group each for
    // empty.jpg and undated.png, which have no time.
    EXPECT_EQ(titles, (std::vector<std::string>{"候補 1", "候補 2", "候補 3", "撮影日時不明 1", "撮影日時不明 2"}));
    // Two shots but four files, as assetIDs holds the RAW and the JPEG separately.
    EXPECT_EQ(project.groups[0].assetIDs.size(), 4u);
}

TEST(ProjectScannerNewProject, AFolderWithoutPhotosGivesAnEmptyProject) {
    ScanRig rig;
    writeBytes(rig.root / "readme.txt", "hello");
    ProjectScanCancellation cancellation;
    const ProjectRecord project = offMainThread([&] {
        return ProjectScanner::newProject(rig.root, ProjectScanner::summary(rig.root, rig.services, &cancellation),
                                          rig.services, cancellation);
    });
    EXPECT_TRUE(project.assets.empty());
    EXPECT_TRUE(project.groups.empty());
}

// Stages of newProject() that can be told apart from outside: metadata goes through file reads,
// readability asks for previews and grouping asks for sizes, so each has its own hook.
enum class CancelPoint { metadata, readability, grouping };

struct CancelCase {
    const char* name;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
    CancelPoint point;
};

class ScanCancelledHalfWay : public ::testing::TestWithParam<CancelCase> {};

TEST_P(ScanCancelledHalfWay, ThrowsTheCancellationAndLeavesTheFolderAsItWas) {
    ScanRig rig(true);
    for (int i = 0; i < 40; ++i) {
        const std::string name = "DSC" + std::to_string(1000 + i);
        fixtures::writeJpegFixture(rig.root / (name + ".JPG"), photo("2024:06:15 10:00:" + std::to_string(10 + i)));
        rig.fake.setPreview(name + ".JPG", testing::solidImage(12, 8, 200, 100, 50));
        rig.fake.setSize(name + ".JPG", 60, 40);
    }
    const auto before = testing::treeSnapshot(rig.temp.path());
    ProjectScanCancellation cancellation;
    // Atomic because the hook may be called on several workers at once; a single call sees 20.
    // With 40 photos that falls about half way through a stage that asks once per photo.
    std::atomic<int> calls{0};
    const auto cancelAtTwentieth = [&](const fs::path&) {
        if (++calls == 20) cancellation.cancel();
    };
    switch (GetParam().point) {
    case CancelPoint::metadata: rig.access.onRead = cancelAtTwentieth; break;
    case CancelPoint::readability: rig.fake.onPreview = cancelAtTwentieth; break;
    case CancelPoint::grouping: rig.fake.onSize = cancelAtTwentieth; break;
    }
    // The hook is already set here, but this call stands outside EXPECT_THROW and must finish: the
    // walk may not use up the twenty calls, or the cancellation would hit the wrong stage.
    const ScanSummary summary = offMainThread([&] { return ProjectScanner::summary(rig.root, rig.services, &cancellation); });
    EXPECT_THROW(offMainThread([&] { return ProjectScanner::newProject(rig.root, summary, rig.services, cancellation); }),
                 platform::CancellationError);
    // Shows that the chosen stage was reached at all. More than 20 is allowed, as other workers
    // may have calls under way when the cancellation comes.
    EXPECT_GE(calls.load(), 20);
    EXPECT_EQ(testing::treeSnapshot(rig.temp.path()), before);
}

INSTANTIATE_TEST_SUITE_P(ProjectScanner, ScanCancelledHalfWay,
                         ::testing::Values(CancelCase{"duringMetadata", CancelPoint::metadata},
                                           CancelCase{"duringReadability", CancelPoint::readability},
                                           CancelCase{"duringGrouping", CancelPoint::grouping}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

TEST(ProjectScannerReadability, GivesOnePreviewPerFileInOrderWhateverFails) {
    ScanRig rig;
    const fs::path& root = rig.root;
    fixtures::writeJpegFixture(root / "good.jpg", photo("2024:06:15 10:00:00"));
    writeBytes(root / "zero.jpg", "");
    auto bytes = fixtures::jpegFixtureBytes(photo("2024:06:15 10:00:00"));
    // A third of the bytes keeps the start of the JPEG but not its full picture data.
    bytes.resize(bytes.size() / 3);
    fixtures::writeFileBytes(root / "truncated.jpg", bytes);
    fixtures::PhotoFixtureOptions black;
    black.pattern = fixtures::FixturePattern::solid;
    black.colour = {0, 0, 0};
    fixtures::writeJpegFixture(root / "black.jpg", black);
    fixtures::writeArwFixture(root / "good.arw", photo("2024:06:15 10:00:00"));
    ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0600), 0);
    // The list named readable below follows this order. missing.jpg is not created, and
    // outside.jpg is a good photo that lies beyond the rig's root.
    const std::vector<fs::path> files = {root / "good.jpg", root / "zero.jpg", root / "truncated.jpg", root / "black.jpg",
                                         root / "pipe.jpg", root / "good.arw", root / "missing.jpg",
                                         rig.temp.path() / "outside.jpg"};
    fixtures::writeJpegFixture(rig.temp.path() / "outside.jpg", photo("2024:06:15 10:00:00"));

    const auto previews = offMainThread(
        [&] { return ProjectScanner::imageReadability(files, *rig.services.images, rig.workers, nullptr); });
    ASSERT_EQ(previews.size(), files.size());
    const std::vector<bool> readable = {true, false, false, true, false, true, false, false};
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EXPECT_EQ(previews[i].readable, readable[i]);
        // A black photo decodes and counts as readable but gives no scene signature, so code that
        // uses scene has to check it even for a readable file.
        const bool signed_ = readable[i] && files[i].filename() != "black.jpg";
        EXPECT_EQ(previews[i].scene.has_value(), signed_);
    }
    EXPECT_TRUE(offMainThread([&] {
                    return ProjectScanner::imageReadability({}, *rig.services.images, rig.workers, nullptr);
                }).empty());
    // A list of one must give the same answer as the same file within a longer list.
    const auto single = offMainThread(
        [&] { return ProjectScanner::imageReadability({root / "good.jpg"}, *rig.services.images, rig.workers, nullptr); });
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], previews[0]);
}

TEST(ProjectScannerReadability, NeitherReaderOpensAFifo) {
    ScanRig rig;
    ASSERT_EQ(::mkfifo((rig.root / "pipe.jpg").c_str(), 0600), 0);
    // Opening the FIFO for reading would wait for a writer for ever.
    const PhotoMetadata metadata = MetadataReader::read(rig.root / "pipe.jpg", rig.access);
    EXPECT_EQ(metadata.captureTime.precision, CaptureTime::kUnknownPrecision);
    EXPECT_FALSE(rig.decoder.preview(rig.root / "pipe.jpg", 96, {}).has_value());
    // 1x1 is the answer for a size that cannot be read. Being square, it cannot cause an
    // orientation split when photos are grouped.
    EXPECT_EQ(rig.decoder.pixelSize(rig.root / "pipe.jpg"), (imaging::PixelSize{1, 1}));
}

TEST(ProjectScannerReadability, DecodesNothingOutsideAnOpenFolder) {
    ScanRig rig;
    fixtures::writeJpegFixture(rig.temp.path() / "outside.jpg", photo("2024:06:15 10:00:00"));
    EXPECT_FALSE(rig.decoder.preview(rig.temp.path() / "outside.jpg", 96, {}).has_value());
    EXPECT_EQ(rig.decoder.pixelSize(rig.temp.path() / "outside.jpg"), (imaging::PixelSize{1, 1}));
    fixtures::writeJpegFixture(rig.root / "inside.jpg", photo("2024:06:15 10:00:00"));
    // The same kind of photo inside the root is decoded, which shows that the refusals above come
    // from the place and not from the file.
    EXPECT_EQ(rig.decoder.pixelSize(rig.root / "inside.jpg"), (imaging::PixelSize{48, 32}));
}

TEST(ProjectScannerDeathTest, RefusesToScanOrGroupOnTheMainThread) {
    // The threadsafe style starts the test program afresh for the child instead of just forking,
    // which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScanRig rig;
    EXPECT_DEATH(ProjectScanner::summary(rig.root, rig.services, nullptr), "must not run on the main thread");
    std::vector<AssetRecord> assets;
    // The refusal holds even for an empty asset list, where there is nothing to group.
    EXPECT_DEATH(ProjectScanner::groupWork(assets, rig.root, {}, rig.fake, rig.workers, nullptr, nullptr),
                 "must not run on the main thread");
}

}  // namespace
}  // namespace selvarin
