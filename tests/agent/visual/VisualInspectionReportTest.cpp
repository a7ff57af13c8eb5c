/*
 * Checks the report of inspection entries at three levels: the rules for a single entry, the rules
 * for the report as a whole, and the filter that picks entries still matching the photos on disk.
 * A broken entry gives invalid, while a report that belongs elsewhere or repeats itself gives
 * stale. The storage tests then save and load reports in a temporary support folder, covering the
 * previous copy, the size cap and a linked folder. VisualShoot provides the project and
 * well-formed entries, which each test changes in one respect.
 */
#include "agent/visual/VisualInspectionReport.h"

#include "agent/visual/VisualOutcome.h"
#include "agent/visual/VisualShoot.h"
#include "faces/FaceReviewDigest.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/AccessFailure.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::outcomeOf;
using testing::VisualShoot;

// Repeats whole strings, so a multi-byte character is never split and the count is in characters,
// not bytes.
std::string repeated(const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

// One change to a well-formed entry of the given level, and the outcome of validating a report
// that holds only that entry.
struct EntryCase {
    std::string name;
    // Makes GoogleTest print the case name in place of the raw bytes of the struct.
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
    std::string level;
    std::function<void(VisualInspectionEntry&)> change;
    std::string expected;
};

class EntryRules : public ::testing::TestWithParam<EntryCase> {};

// The change is made before the entry joins the report, because push_back stores a copy. The
// project is the one the report was made for, so the whole-report checks pass and the entry's own
// rules decide.
TEST_P(EntryRules, EachEntryIsCheckedRuleByRule) {
    VisualShoot shoot({1});
    VisualInspectionReport report = VisualInspectionReport::empty(shoot.project);
    VisualInspectionEntry entry = shoot.entry(shoot.shots()[0], GetParam().level, "keep_candidate");
    GetParam().change(entry);
    report.entries.push_back(entry);
    EXPECT_EQ(outcomeOf([&] { report.validated(shoot.project); }), GetParam().expected);
}

// Sizes are tried at their limits: a region 1024 wide passes and 1024.5 does not, and a note may
// have 2000 characters but not 2001. A region from 100 with extent -64 covers 36 to 100, lies
// inside the image and is accepted. A digest needs 64 hexadecimal characters, where upper case and
// full-width digits count too; 64 full-width zeros are 192 bytes, so the length is measured in
// characters. Photos and stamps must match one to one, and there has to be at least one.
INSTANTIATE_TEST_SUITE_P(
    , EntryRules,
    ::testing::Values(
        EntryCase{"DetailAsMade", "detail", [](VisualInspectionEntry&) {}, "ok"},
        EntryCase{"RegionOf1024", "detail", [](VisualInspectionEntry& e) { e.region->width = 1024; }, "ok"},
        EntryCase{"RegionOf1024AndAHalf", "detail", [](VisualInspectionEntry& e) { e.region->width = 1024.5; }, "invalid"},
        EntryCase{"RegionOfNoWidth", "detail", [](VisualInspectionEntry& e) { e.region->width = 0; }, "invalid"},
        EntryCase{"RegionLeftOfTheImage", "detail", [](VisualInspectionEntry& e) { e.region->x = -1; }, "invalid"},
        EntryCase{"NegativeExtentWithinTheImage", "detail",
                  [](VisualInspectionEntry& e) { *e.region = {100, 100, -64, -64}; }, "ok"},
        EntryCase{"DetailWithoutItsPhoto", "detail", [](VisualInspectionEntry& e) { e.detailAssetID.reset(); }, "invalid"},
        EntryCase{"DetailOfAnotherPhoto", "detail", [](VisualInspectionEntry& e) { e.detailAssetID = Uuid::random(); },
                  "invalid"},
        EntryCase{"DetailFromAnEmbeddedPreview", "detail",
                  [](VisualInspectionEntry& e) { e.sourceQuality = "埋め込みプレビュー"; }, "invalid"},
        EntryCase{"ContactWithARegion", "contact", [](VisualInspectionEntry& e) { e.region = VisualRegion{0, 0, 64, 64}; },
                  "invalid"},
        EntryCase{"IndividualWithOnlyAQuality", "individual",
                  [](VisualInspectionEntry& e) {
                      // Quality and photo may be set outside a detail look; it is a region that a
                      // contact look may not have.
                      e.sourceQuality = "JPEG原寸";
                      e.detailAssetID = e.assetIDs[0];
                  },
                  "ok"},
        EntryCase{"UnknownLevel", "contact", [](VisualInspectionEntry& e) { e.level = "glance"; }, "invalid"},
        EntryCase{"UnknownJudgment", "contact", [](VisualInspectionEntry& e) { e.judgment = "keep"; }, "invalid"},
        EntryCase{"NegativeRevision", "contact", [](VisualInspectionEntry& e) { e.revision = -1; }, "invalid"},
        EntryCase{"BlankNote", "contact", [](VisualInspectionEntry& e) { e.note = "  \n\t "; }, "invalid"},
        EntryCase{"NoteOf2000Characters", "contact", [](VisualInspectionEntry& e) { e.note = repeated("瞳", 2000); }, "ok"},
        EntryCase{"NoteOf2001Characters", "contact", [](VisualInspectionEntry& e) { e.note = repeated("瞳", 2001); },
                  "invalid"},
        EntryCase{"UpperCaseDigest", "contact", [](VisualInspectionEntry& e) { e.imageSHA256 = std::string(64, 'F'); },
                  "ok"},
        EntryCase{"FullWidthDigest", "contact", [](VisualInspectionEntry& e) { e.imageSHA256 = repeated("０", 64); }, "ok"},
        EntryCase{"ShortDigest", "contact", [](VisualInspectionEntry& e) { e.imageSHA256 = std::string(63, 'a'); },
                  "invalid"},
        EntryCase{"LongDigest", "contact", [](VisualInspectionEntry& e) { e.imageSHA256 = std::string(65, 'a'); },
                  "invalid"},
        EntryCase{"NotHexDigest", "contact", [](VisualInspectionEntry& e) { e.imageSHA256[10] = 'g'; }, "invalid"},
        EntryCase{"NoPhotos", "contact",
                  [](VisualInspectionEntry& e) {
                      // Both are emptied so that they still agree with each other, leaving the
                      // lack of photos as the fault.
                      e.assetIDs.clear();
                      e.sources.clear();
                  },
                  "invalid"},
        EntryCase{"StampOfAnExtraPhoto", "contact",
                  [](VisualInspectionEntry& e) { e.sources.emplace(Uuid::random(), e.sources.begin()->second); },
                  "invalid"},
        EntryCase{"StampMissing", "contact", [](VisualInspectionEntry& e) { e.assetIDs.push_back(Uuid::random()); },
                  "invalid"},
        EntryCase{"ShortStampKey", "contact", [](VisualInspectionEntry& e) { e.sources.begin()->second.key = "abc"; },
                  "invalid"}),
    [](const auto& info) { return info.param.name; });

TEST(VisualInspectionReportRules, TheReportAsAWholeIsStaleForAnotherProjectOrRepeatedEntries) {
    VisualShoot shoot({2});
    const VisualInspectionEntry entry = shoot.entry(shoot.shots()[0], "contact", "uncertain");
    // Each change starts from a new report with one valid entry, and all must end as stale, the
    // answer for a report that cannot be used as a whole.
    const std::vector<std::pair<std::string, std::function<void(VisualInspectionReport&)>>> cases{
        {"schema", [](VisualInspectionReport& r) { r.schemaVersion = 2; }},
        {"project", [](VisualInspectionReport& r) { r.projectID = Uuid::random(); }},
        {"folder", [](VisualInspectionReport& r) { r.rootKey = digest("/elsewhere"); }},
        {"repeated id", [&](VisualInspectionReport& r) {
             // A look at a different shot with its own evidence, so the shared entry ID is the
             // only repetition.
             VisualInspectionEntry again = shoot.entry(shoot.shots()[1], "contact", "uncertain");
             again.id = entry.id;
             r.entries.push_back(again);
         }},
        {"repeated evidence and shot", [&](VisualInspectionReport& r) {
             // Here the entry ID, level and note differ. The same evidence recorded twice for the
             // same shot is enough to refuse the report.
             VisualInspectionEntry again = shoot.entry(shoot.shots()[0], "individual", "keep_candidate", entry.evidenceID);
             again.note = "別の記録";
             r.entries.push_back(again);
         }},
        {"too many entries, the broken one first", [&](VisualInspectionReport& r) {
             // By itself this level would give invalid. Getting stale shows that the whole-report
             // checks come before the rules for single entries.
             r.entries.front().level = "glance";
             r.entries.resize(VisualInspectionReport::kMaximumEntries + 1, entry);
             for (VisualInspectionEntry& e : r.entries) e.id = Uuid::random();
         }},
    };
    for (const auto& [name, change] : cases) {
        VisualInspectionReport report = VisualInspectionReport::empty(shoot.project);
        report.entries.push_back(entry);
        change(report);
        EXPECT_EQ(outcomeOf([&] { report.validated(shoot.project); }), "stale") << name;
    }
    VisualInspectionReport sameImage = VisualInspectionReport::empty(shoot.project);
    // One piece of evidence may serve two shots, as a contact sheet shows several at once. Only
    // the pair of evidence and shot has to be unique.
    sameImage.entries = {entry, shoot.entry(shoot.shots()[1], "contact", "uncertain", entry.evidenceID)};
    EXPECT_EQ(outcomeOf([&] { sameImage.validated(shoot.project); }), "ok");
}

TEST(VisualInspectionReportCurrent, EntriesStayCurrentAcrossRevisionsUntilTheShotOrAFileChanges) {
    VisualShoot shoot({3});
    const std::vector<VisualSelection::Shot> shots = shoot.shots();
    VisualInspectionReport report = VisualInspectionReport::empty(shoot.project);
    for (const auto& shot : shots) report.entries.push_back(shoot.entry(shot, "contact", "uncertain"));
    // Moves the project on without touching any photo. Entries are not dropped for their revision
    // alone.
    shoot.project.revision = 9;
    EXPECT_EQ(report.currentEntries(shoot.project, shoot.root()).size(), 3u);

    shoot.touch(shoot.project.assets[0]);
    // A missing file drops the entry that needs it and does not fail the call, so one of three
    // entries remains after this and the touch above.
    std::filesystem::remove(shoot.file(shoot.project.assets[1]));
    const auto current = report.currentEntries(shoot.project, shoot.root());
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].shotID, shots[2].shotID);

    // Adds a second photo to the remaining shot. Its entry was made for one photo, so it no longer
    // covers the shot, although that photo is unchanged.
    AssetRecord twin = shoot.write("IMG_1002.ARW", 96, 64, 2);
    twin.ext = "ARW";
    twin.shotID = shots[2].shotID;
    twin.groupID = shoot.project.groups[0].id;
    shoot.project.assets.push_back(twin);
    EXPECT_TRUE(report.currentEntries(shoot.project, shoot.root()).empty());
    // The filter returns a selection and leaves the report whole, so outdated entries stay on
    // record.
    EXPECT_EQ(report.entries.size(), 3u);
}

// The storage is built from the address of files and the path of support, so both have to be
// declared before it.
class InspectionStorage : public ::testing::Test {
protected:
    VisualShoot shoot{{2}};
    testing::TempFolder support;
    platform::PosixFileSystem files;
    VisualInspectionStorage storage{{&files, support.path()}};

    // Puts the expected path together from the folder constant and the project ID, so the tests
    // also fix where a report is kept.
    std::filesystem::path file() const {
        return support.path() / VisualInspectionStorage::kFolder / (shoot.project.projectID.text() + ".json");
    }
};

TEST_F(InspectionStorage, AProjectWithoutAReportGetsAnEmptyOneAndNothingIsCreated) {
    const VisualInspectionReport report = storage.load(shoot.project);
    EXPECT_EQ(report.schemaVersion, 1);
    EXPECT_EQ(report.projectID, shoot.project.projectID);
    // The key is a digest of the project's root path, which is how a report for another folder is
    // recognised later.
    EXPECT_EQ(report.rootKey, digest(shoot.project.projectRootPath));
    EXPECT_TRUE(report.entries.empty());
    // Loading must not leave a folder behind for a project that has never saved a report.
    EXPECT_FALSE(std::filesystem::exists(support.path() / "Selvarin"));
}

TEST_F(InspectionStorage, ASavedReportReadsBackAndKeepsItsPreviousCopy) {
    VisualInspectionReport report = VisualInspectionReport::empty(shoot.project);
    report.entries.push_back(shoot.entry(shoot.shots()[0], "detail", "keep_candidate"));
    storage.save(report, shoot.project);
    EXPECT_EQ(storage.load(shoot.project), report);
    // A second, longer report makes the next save replace an existing file, which is when the
    // previous copy appears.
    report.entries.push_back(shoot.entry(shoot.shots()[1], "individual", "reject_candidate"));
    storage.save(report, shoot.project);
    EXPECT_EQ(storage.load(shoot.project), report);
    EXPECT_TRUE(std::filesystem::exists(file().parent_path() / (shoot.project.projectID.text() + ".previous.json")));
    const std::vector<std::uint8_t> bytes = fixtures::readFileBytes(file());
    // Looks at the raw text, since a round trip alone would not notice if the stored field were
    // renamed in both directions.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\"acknowledgedAt\":"), std::string::npos);
}

TEST_F(InspectionStorage, AFullReportHasItsOwnRefusalAndLeavesTheFileAlone) {
    VisualInspectionReport report = VisualInspectionReport::empty(shoot.project);
    report.entries.push_back(shoot.entry(shoot.shots()[0], "contact", "uncertain"));
    storage.save(report, shoot.project);
    const std::vector<std::uint8_t> before = fixtures::readFileBytes(file());
    // Notes long enough that the file would pass its cap well before 20,000 entries.
    VisualInspectionEntry longNote = shoot.entry(shoot.shots()[1], "contact", "uncertain");
    // Four characters 500 times is exactly the 2000 a note may have, so each entry is still valid.
    // In UTF-8 that is 6000 bytes, and 6000 such notes come to 36 million.
    longNote.note = repeated("長い所見", 500);
    for (int i = 0; i < 6000; ++i) {
        // New IDs for entry and evidence keep the copies from being refused as repeated entries,
        // which would hide the refusal for size.
        longNote.id = Uuid::random();
        longNote.evidenceID = Uuid::random();
        report.entries.push_back(longNote);
    }
    const std::string outcome = outcomeOf([&] { storage.save(report, shoot.project); });
    EXPECT_EQ(outcome, std::string("incomplete: ") + visualInspectionReportFull().what());
    // The refused save must leave the stored report byte for byte as it was.
    EXPECT_EQ(fixtures::readFileBytes(file()), before);
}

TEST_F(InspectionStorage, AnOversizedFileIsRefusedUnread) {
    storage.save(VisualInspectionReport::empty(shoot.project), shoot.project);
    // Starts from a valid saved report and passes the cap by one byte, so the size is the reason
    // for the refusal.
    std::filesystem::resize_file(file(), VisualInspectionStorage::kMaximumBytes + 1);
    EXPECT_EQ(outcomeOf([&] { storage.load(shoot.project); }), "invalid");
}

TEST_F(InspectionStorage, TheFolderIsRefusedThroughALink) {
    testing::TempFolder elsewhere;
    // The link leads to a folder that exists. The failure therefore comes from the link itself and
    // not from a missing target.
    std::filesystem::create_directory_symlink(elsewhere.path(), support.path() / "Selvarin");
    EXPECT_THROW(storage.directory(), AccessFailure);
}

}  // namespace
}  // namespace selvarin
