/*
 * Checks two steps of a storage check: turning the application's state into requests, and turning
 * one request into a row for display. The first tests change one input at a time in a fixture that
 * starts with local mode, an open project and a confirmed photo folder, and compare the requests
 * that result. The later ones hand requests to the probe, first on real folders in a temporary
 * place, then with made-up file system statistics for media that cannot be mounted here. Notices
 * written in the first step matter in the second, where a notice becomes the row's detail and
 * stops the folder from being measured.
 */
#include "help/StorageDiagnostics.h"

#include "platform/Folders.h"
#include "storage/LocationsFixtures.h"
#include "storage/access/ProjectResourceResolver.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using Mode = DiagnosticStorageConfiguration::Mode;
using testing::TempFolder;

// A request's parts a table compares: id, title, folder and notice.
struct RequestView {
    std::string id;
    std::string title;
    std::optional<std::string> directory;
    std::optional<std::string> notice;
    // Tells whether a lease came with the request, not which one; tests that care about its
    // identity compare the pointers themselves.
    bool leased = false;
    // Compares all five fields, the lease flag included, so a table must state for each row
    // whether access is held.
    friend bool operator==(const RequestView&, const RequestView&) = default;
    // Found by googletest when a comparison fails. The title is left out, so two views that differ
    // only there print alike.
    friend void PrintTo(const RequestView& r, std::ostream* os) {
        *os << r.id << " " << r.directory.value_or("-") << " " << r.notice.value_or("-") << (r.leased ? " leased" : "");
    }
};

// The folder that a first save would use is not carried over, so the test about it reads the
// requests directly.
std::vector<RequestView> viewsOf(const std::vector<StorageDiagnosticRequest>& requests) {
    std::vector<RequestView> out;
    for (const auto& r : requests) {
        out.push_back({r.id, r.title, r.directory ? std::optional(r.directory->string()) : std::nullopt, r.notice,
                       r.lease != nullptr});
    }
    return out;
}

// A photo folder with an open, accepting context and a local projects folder.
class DiagnosticRequests : public ::testing::Test {
protected:
    DiagnosticRequests() : storage(setup.environment()) {
        services.resolver = &resolver;
        services.storage = &storage;
        services.bookmarks = &setup.bookmarks;
        services.files = &platform::realFileSystem();
        services.grantsFile = setup.support / "grants.json";
        project = testing::projectWithPhotos(photos, {"a.jpg"});
        inputs.configuration.mode = Mode::local;
        inputs.project = &project;
        // Comes after the services are filled, because contextFor hands them to the context it
        // makes.
        inputs.activeContext = contextFor(photos);
        inputs.localProjects = setup.support / "Ostrelle" / "Projects";
    }

    std::shared_ptr<ActiveProjectContext> contextFor(const std::filesystem::path& root) {
        // Makes the folder too, so a test can name one that does not exist yet, as the case with
        // another root does.
        std::filesystem::create_directories(root);
        return std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(root, false), std::nullopt,
                                                      ActiveProjectContext::Role::external, std::nullopt, std::nullopt,
                                                      services);
    }

    std::string local() const { return (setup.support / "Ostrelle" / "Projects").string(); }
    // Built from the project's current relative path at each call, so it follows a test that
    // changes the record.
    std::string records() const { return (photos / project.recordsRelativePath).string(); }

    // Declared before storage and photos, which are initialised from it: members are built in the
    // order of their declaration, whatever the constructor lists.
    testing::ExternalFolderSetup setup;
    ExternalStorage storage;
    ProjectResourceResolver resolver;
    ProjectAccessServices services;
    std::filesystem::path photos = setup.temp / "shoot";
    ProjectRecord project;
    StorageDiagnosticInputs inputs;
};

const char* kLocalTitle = "このコンピュータの回復記録";
const char* kPortableTitle = "写真フォルダの案件記録";

TEST_F(DiagnosticRequests, BeforeTheStorageSettingsAreLoadedThereIsOneNoticeRow) {
    // A configuration as default-made stands for settings not loaded yet. The project and its
    // context are still set, so the single row shows that this state outranks them.
    inputs.configuration = DiagnosticStorageConfiguration{};
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(inputs)),
              (std::vector<RequestView>{{"unloaded", "保存先の設定", std::nullopt,
                                         "保存先の設定はまだ読み込まれていません。案件を開くと通常の設定が読み込まれます。"}}));
}

TEST_F(DiagnosticRequests, LocalModeWithAnOpenProjectLooksAtBothRecordFolders) {
    // The local row comes first and carries no lease; the project's own folder is reached through
    // the context's lease. Two rows also fit the reader, which probes no more than the first two
    // requests.
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(inputs)),
              (std::vector<RequestView>{{"local", kLocalTitle, local(), std::nullopt, false},
                                        {"portable", kPortableTitle, records(), std::nullopt, true}}));
}

// Until the project is first saved to its folder, its records folder is made
// by that save, in the photo folder; once saved, it is simply looked at.
TEST_F(DiagnosticRequests, AProjectNotYetSavedToItsFolderNamesWhereTheFirstSaveMakesTheRecordsFolder) {
    inputs.awaitsFirstPortableSave = true;
    const auto waiting = StorageDiagnostics::requests(inputs);
    // Stops the test here if a row is missing, since the next lines index into the list.
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[1].madeByFirstSaveIn, photos);
    EXPECT_EQ(waiting[0].madeByFirstSaveIn, std::nullopt) << "this computer's folder is not the project's";
    inputs.awaitsFirstPortableSave = false;
    EXPECT_EQ(StorageDiagnostics::requests(inputs)[1].madeByFirstSaveIn, std::nullopt);
}

TEST_F(DiagnosticRequests, LocalModeWithoutAProjectOrWithTheSampleHasOnlyTheLocalRow) {
    StorageDiagnosticInputs none = inputs;
    none.project = nullptr;
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(none)),
              (std::vector<RequestView>{{"local", kLocalTitle, local(), std::nullopt, false}}));
    StorageDiagnosticInputs sample = inputs;
    sample.isBundledSample = true;
    // The bundled sample counts as no project at all, although the project pointer is still set.
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(sample)), viewsOf(StorageDiagnostics::requests(none)));
    StorageDiagnosticInputs unlocated = none;
    // With no known folder the row is kept, without folder or notice. The probe then answers such
    // a request with its own text about a place that cannot be determined.
    unlocated.localProjects.reset();
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(unlocated)),
              (std::vector<RequestView>{{"local", kLocalTitle, std::nullopt, std::nullopt, false}}));
}

TEST_F(DiagnosticRequests, ExternalModeNeverAddsThePhotoFoldersRow) {
    // The fixture's project and confirmed context stay in place, so the missing second row is due
    // to the mode alone.
    inputs.configuration.mode = Mode::external;
    inputs.configuration.root = setup.external;
    inputs.configuration.canProbe = true;
    inputs.configuration.lease = ProjectAccessLease::make(setup.external, false);
    const std::string projects = (setup.external / "Data" / "Projects").string();
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(inputs)),
              (std::vector<RequestView>{{"external", "外部データ保存先の選別記録", projects, std::nullopt, true}}));
    // Folder and lease stay in the request when probing is not possible; the notice is what keeps
    // the probe from measuring the folder.
    inputs.configuration.canProbe = false;
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(inputs)),
              (std::vector<RequestView>{{"external", "外部データ保存先の選別記録", projects,
                                         "保存先の接続・許可を確認できません。設定画面で同じ保存先を確認してください。",
                                         true}}));
    // Without a root there is no path to show either, but the row and its notice remain.
    inputs.configuration.root.reset();
    inputs.configuration.lease.reset();
    EXPECT_EQ(viewsOf(StorageDiagnostics::requests(inputs)),
              (std::vector<RequestView>{{"external", "外部データ保存先の選別記録", std::nullopt,
                                         "保存先の接続・許可を確認できません。設定画面で同じ保存先を確認してください。",
                                         false}}));
}

// One relative records path and whether it may be looked at. The path is judged as written, before
// any folder is opened.
struct RecordsPathCase {
    // Also becomes the end of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    friend void PrintTo(const RecordsPathCase& c, std::ostream* os) { *os << c.name; }
    std::string relative;
    bool safe;
};

// Takes the parameter interface alone, because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class RecordsPath : public DiagnosticRequests, public ::testing::WithParamInterface<RecordsPathCase> {};

TEST_P(RecordsPath, IsLookedAtOnlyWhenItStaysInThePhotoFolder) {
    // The inputs point to this record, so a change after the fixture's constructor still reaches
    // the requests.
    project.recordsRelativePath = GetParam().relative;
    const auto requests = StorageDiagnostics::requests(inputs);
    ASSERT_EQ(requests.size(), 2u);
    if (GetParam().safe) {
        EXPECT_EQ(requests[1].directory, photos / GetParam().relative);
        EXPECT_EQ(requests[1].notice, std::nullopt);
    } else {
        EXPECT_EQ(requests[1].directory, std::nullopt);
        EXPECT_EQ(requests[1].notice, "案件記録の場所を安全に確認できません。保存と復旧の案内を確認してください。");
    }
    // A refused path does not cost the row its lease: the photo folder is confirmed, and only the
    // place inside it is in doubt.
    EXPECT_NE(requests[1].lease, nullptr);
}

// The pieces are judged as written, not by where they lead: a/../b would end inside the photo
// folder and is refused all the same. A doubled or trailing slash is refused too. The last case
// gives its length of 8 because a plain literal would end at the zero byte and become the
// acceptable path rec.
INSTANTIATE_TEST_SUITE_P(Cases, RecordsPath,
                         ::testing::Values(RecordsPathCase{"plain", "99_選別記録_shoot", true},
                                           RecordsPathCase{"nested", "records/99_選別記録", true},
                                           RecordsPathCase{"empty", "", false},
                                           RecordsPathCase{"absolute", "/tmp/records", false},
                                           RecordsPathCase{"parent", "../records", false},
                                           RecordsPathCase{"innerParent", "a/../b", false},
                                           RecordsPathCase{"dotPiece", "./records", false},
                                           RecordsPathCase{"doubleSlash", "a//b", false},
                                           RecordsPathCase{"trailingSlash", "records/", false},
                                           RecordsPathCase{"nul", std::string("rec\0ords", 8), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticRequests, APhotoFolderWhoseAccessIsNotConfirmedShowsItsPathWithTheNotice) {
    const char* notice = "現在の写真フォルダへの許可を確認できません。案件を開くときにフォルダを確認してください。";
    StorageDiagnosticInputs noContext = inputs;
    // The copy drops its own reference only; the fixture's inputs keep the context for the later
    // parts of the test.
    noContext.activeContext.reset();
    const auto withoutContext = StorageDiagnostics::requests(noContext);
    EXPECT_EQ(withoutContext[1].directory, photos / project.recordsRelativePath);
    EXPECT_EQ(withoutContext[1].notice, notice);
    EXPECT_EQ(withoutContext[1].lease, nullptr);

    StorageDiagnosticInputs elsewhere = inputs;
    elsewhere.activeContext = contextFor(setup.temp / "other");
    const auto otherRoot = StorageDiagnostics::requests(elsewhere);
    EXPECT_EQ(otherRoot[1].notice, notice);
    // The context's lease is passed on even though it belongs to another folder; the notice, not a
    // missing lease, marks the access as unconfirmed.
    EXPECT_EQ(otherRoot[1].lease, elsewhere.activeContext->lease());

    // Done last because the context is shared: copies of the inputs made from the fixture point to
    // the same object and would stop accepting too.
    inputs.activeContext->stopAccepting();
    EXPECT_EQ(StorageDiagnostics::requests(inputs)[1].notice, notice);
}

TEST_F(DiagnosticRequests, ARootWrittenWithDotsIsTheSameFolder) {
    // Normalised, temp/x/../shoot/. is temp/shoot, the root of the open context. Comparing the
    // text as written would find two folders and bring up the notice about unconfirmed access.
    project.projectRootPath = (setup.temp / "x" / ".." / "shoot" / ".").string();
    EXPECT_EQ(StorageDiagnostics::requests(inputs)[1].notice, std::nullopt);
}

TEST(DiagnosticLocalProjects, IsTheProjectsFolderOfTheDataFolderAndIsNotCreated) {
    TempFolder temp;
    const platform::Folders folders = platform::Folders::under(temp.path());
    EXPECT_EQ(StorageDiagnostics::localProjectsFolder(folders), temp.path() / "data" / "Ostrelle" / "Projects");
    // Not even the data folder above it appears, so asking for the path leaves the disk as it was.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "data"));
}

// The probe on real folders of this machine's disk.
class ProbeOnDisk : public ::testing::Test {
protected:
    StorageDiagnosticRow probe(const std::filesystem::path& directory) {
        // Uses the default services, so the statistics and the permission to write are those of
        // the real folder.
        return StorageDiagnosticProbe::read({"local", "題", directory, std::nullopt, nullptr});
    }
    TempFolder temp;
};

TEST_F(ProbeOnDisk, AnOrdinaryFolderGivesItsFreeSpace) {
    std::filesystem::create_directories(temp / "records");
    const StorageDiagnosticRow row = probe(temp / "records");
    EXPECT_EQ(row.id, "local");
    EXPECT_EQ(row.title, "題");
    EXPECT_EQ(row.path, (temp / "records").string());
    ASSERT_TRUE(row.freeBytes.has_value());
    EXPECT_GE(*row.freeBytes, 0);
    EXPECT_FALSE(row.readOnly);
    // The free space of the test machine is not known in advance, so the expected text follows
    // from the measured number. The limit itself counts as enough: the comparison is strictly
    // less.
    EXPECT_EQ(row.detail, *row.freeBytes < StorageDiagnostics::kLowSpaceBytes ? StorageDiagnostics::kLowSpace
                                                                               : StorageDiagnostics::kFreeSpace);
    EXPECT_EQ(testing::countEntries(temp / "records", ""), 0) << "the probe creates nothing";
}

TEST_F(ProbeOnDisk, AMissingFolderCannotBeAccessed) {
    const StorageDiagnosticRow row = probe(temp / "missing");
    EXPECT_EQ(row.path, (temp / "missing").string());
    // No number is given instead of zero, which would read as a full disk.
    EXPECT_EQ(row.freeBytes, std::nullopt);
    EXPECT_EQ(row.detail, "保存先へアクセスできません。接続・許可・フォルダの存在を確認してください。");
    EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

// A records folder that the first save has not made yet waits for it: the
// photo folder it will be made in is looked at instead, and what keeps that
// folder from taking the save is told as for any folder.
TEST_F(ProbeOnDisk, ARecordsFolderNotMadeYetWaitsForTheFirstSaveAndShowsThePhotoFoldersSpace) {
    const std::filesystem::path photos = temp / "shoot";
    std::filesystem::create_directories(photos);
    // The last field names the photo folder, the place where the missing records folder will be
    // made.
    StorageDiagnosticRequest request{"portable", "題", photos / ".selvarin", std::nullopt, nullptr, photos};
    const StorageDiagnosticRow row = StorageDiagnosticProbe::read(request);
    // The row shows the records folder although the free space was measured on the photo folder.
    EXPECT_EQ(row.path, (photos / ".selvarin").string());
    ASSERT_TRUE(row.freeBytes.has_value());
    EXPECT_FALSE(row.readOnly);
    // Low space outranks the text about waiting, since it could keep the first save from
    // succeeding.
    EXPECT_EQ(row.detail, *row.freeBytes < StorageDiagnostics::kLowSpaceBytes ? StorageDiagnostics::kLowSpace
                                                                               : StorageDiagnostics::kAwaitingFirstSave);
    EXPECT_FALSE(std::filesystem::exists(photos / ".selvarin")) << "the probe creates nothing";

    // A photo folder the save could not write into says so.
    ASSERT_EQ(::chmod(photos.c_str(), 0555), 0);
    // Read while locked; the permissions go back before the results are checked, because the rest
    // of the test writes into this folder and the temporary folder must be removable at the end.
    const StorageDiagnosticRow locked = StorageDiagnosticProbe::read(request);
    ::chmod(photos.c_str(), 0700);
    EXPECT_TRUE(locked.readOnly);
    EXPECT_EQ(locked.detail, StorageDiagnostics::kReadOnlyFolder);

    // Something else in the records folder's place is not a folder waiting to be made.
    testing::writeFile(photos / ".selvarin", "x");
    EXPECT_EQ(StorageDiagnosticProbe::read(request).detail, StorageDiagnostics::kNoAccess);
}

TEST_F(ProbeOnDisk, ALinkIsNotFollowedEvenToALocalFolder) {
    std::filesystem::create_directories(temp / "real");
    std::filesystem::create_directory_symlink(temp / "real", temp / "link");
    // The second path goes through the link to something that does not exist, and still gets the
    // answer about links instead of the one about missing folders: a link counts wherever it
    // stands in the path.
    for (const auto& path : {temp / "link", temp / "link" / "inner"}) {
        const StorageDiagnosticRow row = probe(path);
        EXPECT_EQ(row.freeBytes, std::nullopt);
        EXPECT_EQ(row.detail, "リンク先への確認は行っていません。設定画面で実際の保存先を確認してください。");
    }
}

TEST_F(ProbeOnDisk, AReadOnlyFolderSaysItCannotBeWritten) {
    std::filesystem::create_directories(temp / "locked");
    ASSERT_EQ(::chmod((temp / "locked").c_str(), 0555), 0);
    const StorageDiagnosticRow row = probe(temp / "locked");
    ::chmod((temp / "locked").c_str(), 0700);
    EXPECT_TRUE(row.readOnly);
    // Not being writable does not hide the measured space; the detail merely gives the more urgent
    // of the two facts.
    EXPECT_TRUE(row.freeBytes.has_value());
    EXPECT_EQ(row.detail, "フォルダは読み取り専用です。保存するには書き込める状態が必要です。");
}

TEST_F(ProbeOnDisk, AFileInPlaceOfTheFolderCannotBeAccessed) {
    testing::writeFile(temp / "file", "x");
    EXPECT_EQ(probe(temp / "file").detail, StorageDiagnostics::kNoAccess);
}

TEST_F(ProbeOnDisk, ASyncedFolderIsNotLookedAt) {
    // The marker lies beside the probed folder, in its parent, so the probe has to look upwards
    // for it and not just inside the folder it was given.
    std::filesystem::create_directories(temp / "synced" / ".stfolder");
    std::filesystem::create_directories(temp / "synced" / "records");
    const StorageDiagnosticRow row = probe(temp / "synced" / "records");
    EXPECT_EQ(row.freeBytes, std::nullopt);
    EXPECT_EQ(row.detail, "同期対象の場所はこの確認の対象外です。このコンピュータ内の保存先を確認してください。");
}

TEST(Probe, ANoticeIsTheDetailAndNoFolderIsOpened) {
    TempFolder temp;
    const StorageDiagnosticRow row =
        StorageDiagnosticProbe::read({"portable", "題", temp.path(), std::string("お知らせ"), nullptr});
    EXPECT_EQ(row.path, temp.path().string());
    EXPECT_EQ(row.detail, "お知らせ");
    // The folder exists and could have been measured, so the missing number shows that the notice
    // ended the probe early.
    EXPECT_EQ(row.freeBytes, std::nullopt);
}

TEST(Probe, AFolderThatCannotBeNamedIsNotLookedFor) {
    // No folder, a relative path and a path holding a zero byte. The last one gives its length of
    // 8, or it would end at the zero byte as the ordinary path /tmp/a.
    for (const std::optional<std::filesystem::path>& directory :
         {std::optional<std::filesystem::path>(), std::optional<std::filesystem::path>("relative/records"),
          std::optional<std::filesystem::path>(std::string("/tmp/a\0b", 8))}) {
        EXPECT_EQ(StorageDiagnosticProbe::read({"local", "題", directory, std::nullopt, nullptr}).detail,
                  "保存先の場所を確認できません。設定画面で保存先を確認してください。");
    }
}

// Media this machine cannot mount for a test, given through their statistics.
struct MediumCase {
    const char* name;
    friend void PrintTo(const MediumCase& c, std::ostream* os) { *os << c.name; }
    // Stands in for the system call: fills the structure and returns 0, or returns -1 for a
    // failure.
    std::function<int(struct statfs&)> statistics;
    // What the permission check answers; the three fields after it are the expected row.
    bool writable;
    std::optional<std::int64_t> freeBytes;
    bool readOnly;
    std::string detail;
};

// Builds statistics in which the free bytes are available times blockSize. The default type is one
// that the probe measures; the network, smb2 and fuse cases pass another and get no number,
// however much space they claim.
std::function<int(struct statfs&)> medium(std::uint64_t available, std::uint64_t blockSize, bool readOnly = false,
                                          std::int64_t type = 0xEF53) {
    // Captures by copy, because the returned function runs long after these parameters are gone.
    return [=](struct statfs& s) {
        // The casts follow the field types, which differ in width and sign between architectures.
        s.f_type = static_cast<decltype(s.f_type)>(type);
        s.f_bavail = static_cast<decltype(s.f_bavail)>(available);
        s.f_frsize = static_cast<decltype(s.f_frsize)>(blockSize);
        s.f_flags = readOnly ? ST_RDONLY : 0;
        return 0;
    };
}

class ProbedMedium : public ::testing::TestWithParam<MediumCase> {};

TEST_P(ProbedMedium, IsToldByItsStatistics) {
    TempFolder temp;
    StorageProbeServices services;
    // A real temporary folder is opened, so the path passes its checks and only the numbers come
    // from the table.
    services.fileSystemStatistics = [&](int, struct statfs& s) { return GetParam().statistics(s); };
    services.writable = [&](int, const struct stat&) { return GetParam().writable; };
    const StorageDiagnosticRow row =
        StorageDiagnosticProbe::read({"external", "題", temp.path(), std::nullopt, nullptr}, services);
    EXPECT_EQ(row.freeBytes, GetParam().freeBytes);
    // Set by either cause, a read-only medium or a folder that cannot be written; where both hold,
    // the detail names the medium.
    EXPECT_EQ(row.readOnly, GetParam().readOnly);
    EXPECT_EQ(row.detail, GetParam().detail);
}

// 64 bits wide, so that four times this value in the table does not overflow.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// 262,144 blocks of 4,096 bytes make exactly 1 GiB, which is enough; one byte less is low space.
// Ten blocks of 512 give 5,120 bytes, yet a read-only medium is reported first. At the upper end,
// (2^63 - 1) times 4 overflows even 64 unsigned bits, and 2^62 times 2 is 2^63, one more than the
// signed result can hold, so both give no number. 2^63 - 1 itself is still accepted. A block size
// of zero counts as missing statistics, not as a full disk.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbedMedium,
    ::testing::Values(
        MediumCase{"exactlyOneGiB", medium(kGiB / 4096, 4096), true, kGiB, false, StorageDiagnostics::kFreeSpace},
        MediumCase{"oneByteLess", medium(kGiB - 1, 1), true, kGiB - 1, false, StorageDiagnostics::kLowSpace},
        MediumCase{"readOnlyMediumWinsOverLowSpace", medium(10, 512, true), true, 5120, true,
                   StorageDiagnostics::kReadOnlyMedium},
        MediumCase{"readOnlyMediumWinsOverAReadOnlyFolder", medium(kGiB, 4, true), false, 4 * kGiB, true,
                   StorageDiagnostics::kReadOnlyMedium},
        MediumCase{"readOnlyFolder", medium(kGiB, 4), false, 4 * kGiB, true, StorageDiagnostics::kReadOnlyFolder},
        MediumCase{"networkMedium", medium(kGiB, 4, false, 0x6969), true, std::nullopt, false,
                   StorageDiagnostics::kNoStatistics},
        MediumCase{"smb2Medium", medium(kGiB, 4, false, 0xFE534D42), true, std::nullopt, false,
                   StorageDiagnostics::kNoStatistics},
        MediumCase{"fuseMedium", medium(kGiB, 4, false, 0x65735546), true, std::nullopt, false,
                   StorageDiagnostics::kNoStatistics},
        MediumCase{"noBlockSize", medium(kGiB, 0), true, std::nullopt, false, StorageDiagnostics::kNoStatistics},
        MediumCase{"statisticsFail", [](struct statfs&) { return -1; }, true, std::nullopt, false,
                   StorageDiagnostics::kNoStatistics},
        MediumCase{"productOverflows", medium(std::numeric_limits<std::uint64_t>::max() / 2, 4), true, std::nullopt,
                   false, StorageDiagnostics::kNoFreeSpace},
        MediumCase{"productAboveTheSignedRange", medium(std::uint64_t{1} << 62, 2), true, std::nullopt, false,
                   StorageDiagnostics::kNoFreeSpace},
        MediumCase{"largestSignedValue", medium(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), 1),
                   true, std::numeric_limits<std::int64_t>::max(), false, StorageDiagnostics::kFreeSpace}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
