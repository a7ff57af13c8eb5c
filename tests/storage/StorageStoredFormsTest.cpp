// The stored bytes of the storage records (grants, selections, recent
// projects, backup and catalog manifests, the portable-save journal and the
// recovery plan), each full and as small as it gets.
#include "platform/JsonTree.h"
#include "storage/access/AccessGrant.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/locations/StorageSelection.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "storage/recovery/CatalogRecoveryPlan.h"

#include "model/StoredForms.h"

namespace selvarin {
namespace {

using namespace test;
using platform::Json;
using platform::JsonCoding;
using platform::JsonWriteOptions;


// Fills every field, including the optional projectID, so the full stored form shows each key. Its
// plain counterpart below sets just the ID and the time.
AccessGrant grant() {
    AccessGrant g;
    // fixedId(n) yields a repeatable ID whose number shows at both ends, as in
    // 00000001-0000-4000-8000-000000000001, which makes it easy to match the IDs in the expected
    // texts with these builders.
    g.id = fixedId(1);
    g.schemaVersion = 1;
    g.projectID = fixedId(2);
    g.path = "/home/u/Shoot";
    // The bytes include a zero and values above 127, so the bookmark cannot pass as plain text.
    // Their base64 form is AAH+/2Jt, which holds both special characters of that alphabet, and the
    // slash is then escaped in the JSON text.
    g.bookmark = {0x00, 0x01, 0xFE, 0xFF, 'b', 'm'};
    g.fileIdentity = "vol-1:12";
    g.updatedAt = kMay1;
    return g;
}

// Leaves projectID unset, and the expected text then has no such key at all. Empty text and an
// empty bookmark are different: they are written as empty strings.
AccessGrant plainGrant() {
    AccessGrant g;
    g.id = fixedId(1);
    g.updatedAt = kMay1;
    return g;
}

StateMigration::Manifest backupManifest() {
    // Version 3 differs from the default of 1, so a writer that put in a constant would be caught.
    // The second file has size 0, which must be written and not dropped. Each digest is 64
    // characters long, the length of a SHA-256 in hex.
    return {3, {{"Projects/a.json", 12, std::string(64, 'a')}, {"RecentProjects.json", 0, std::string(64, 'b')}}};
}

CatalogTransfer::Manifest catalogManifest() {
    CatalogTransfer::Manifest m;
    m.version = 2;
    // A kind other than the default Selvarin.ExternalCatalog shows that the stored value is
    // written and read as it stands. Reading the record does not refuse a foreign kind.
    m.kind = "other-kind";
    m.catalogID = fixedId(3);
    m.sourceCatalogPath = "/media/data/Selvarin";
    m.files = backupManifest().files;
    return m;
}

// The values go by position: after the time comes the grant ID, then the project ID. Both have the
// same type, so swapping them would compile; the different numbers make the expected text fail
// instead.
RecentProjectEntry recentEntry() { return {"/home/u/Shoot", "Shoot", kMay1, fixedId(1), fixedId(2)}; }

StorageSelection selection() {
    StorageSelection s;
    s.version = 2;
    s.catalogID = fixedId(3);
    s.path = "/media/data";
    s.identity = "vol-2:5";
    // Two bytes do not fill a group of three, so the base64 form ends in padding: eH8=.
    s.bookmark = {'x', 0x7F};
    // Set against its default of false, so that a lost or ignored flag shows up.
    s.testOnly = true;
    return s;
}

// A journal in the middle of a save from revision 6 to revision 7. The staging folder's name
// carries the transaction ID, so the two must be changed together to stay in step.
PortableSaveJournal portableJournal() {
    PortableSaveJournal j;
    j.schemaVersion = 2;
    j.transactionID = fixedId(4);
    j.projectID = fixedId(2);
    j.expectedRevision = 6;
    j.targetRevision = 7;
    // Differs from the default phase, staged, which the plain journal covers.
    j.phase = PortableSaveJournal::Phase::projectInstalled;
    j.stagingDirectory = ".selvarin-save-00000004-0000-4000-8000-000000000004";
    // Listed with project.json first, while the expected text has extension.json first: the stored
    // order is by key and does not depend on the order of insertion.
    j.fileSHA256 = {{"project.json", std::string(64, 'c')}, {"extension.json", std::string(64, 'd')}};
    j.updatedAt = kMay1;
    return j;
}

// Sets only the two IDs and the time. The unset expectedRevision is left out of the text, but
// targetRevision is written as 0, and the empty digest map is written as an empty object.
PortableSaveJournal plainPortableJournal() {
    PortableSaveJournal j;
    j.transactionID = fixedId(4);
    j.projectID = fixedId(2);
    j.updatedAt = kMay1;
    return j;
}

// Pairs the journal's own toJson and fromJson with the portable writing options, which give the
// indented text with a space on both sides of each colon. A change of those options alters the
// expected bytes even if the journal itself stays the same.
Coder<PortableSaveJournal> portableJournalCoder() {
    return {[](const PortableSaveJournal& j) { return platform::writeJson(j.toJson(), JsonWriteOptions::portable()); },
            [](std::string_view bytes) { return PortableSaveJournal::fromJson(platform::parseJson(bytes)); }};
}

// The smallest project that the two recovery plans embed. It has no assets or groups, so their
// expected texts mostly show the default settings, and a new or changed default setting changes
// both texts.
ProjectRecord smallProject() {
    ProjectRecord p;
    p.projectID = fixedId(2);
    p.revision = 3;
    p.projectRootPath = "/home/u/Shoot";
    p.createdAt = kMay1;
    p.updatedAt = kMay1;
    return p;
}

CatalogRecoveryPlan recoveryPlan() {
    CatalogRecoveryPlan plan;
    plan.version = 2;
    plan.id = fixedId(5);
    plan.project = smallProject();
    // By position these are the version, the project ID, the photo root identity and the
    // fingerprint. The project ID is the one of smallProject.
    plan.binding = {1, fixedId(2), "vol-1:9", std::string(64, 'e')};
    plan.entries = {{"Projects/a.json", "RecoveryStaging/5/Projects/a.json", std::string(64, 'f')},
                    {"Views/a.json", "RecoveryStaging/5/Views/a.json", std::string(64, '0')}};
    // A value in prior is either a digest or the word missing, and both are stored as plain text
    // under the target's path.
    plan.prior = {{"Projects/a.json", std::string(64, '1')}, {"Views/a.json", "missing"}};
    plan.backup = "Backups/Recovery-5";
    // Only the IDs and the time are set, so the nested journal also shows its own defaults in the
    // text: phase planned, revision 0, no steps and a source binding with an all-zero project ID.
    ExternalCopyJournal journal;
    journal.id = fixedId(6);
    journal.projectID = fixedId(2);
    journal.updatedAt = kMay1;
    plan.outputJournal = journal;
    return plan;
}

// Sets no output journal, and the key is then absent. The binding is not optional in this way: it
// is written with its default values, as are the empty entries, prior and backup.
CatalogRecoveryPlan plainRecoveryPlan() {
    CatalogRecoveryPlan plan;
    plan.id = fixedId(5);
    plan.project = smallProject();
    return plan;
}

// Writes through CatalogRecovery::encode, so the bytes under test come from the recovery code's
// own encoder, and reads through the plan's fromJson after a plain parse.
Coder<CatalogRecoveryPlan> recoveryPlanCoder() {
    return {[](const CatalogRecoveryPlan& plan) { return CatalogRecovery::encode(plan.toJson()); },
            [](std::string_view bytes) { return CatalogRecoveryPlan::fromJson(platform::parseJson(bytes)); }};
}

// The grants file holds an array; each grant is checked on its own here.
Coder<AccessGrant> grantCoder() {
    // Dates are written here as a bare number of seconds, 736248615 for the shared time, while the
    // journal and the recovery plan store that same instant as ISO 8601 text.
    return recordCoder<AccessGrant>(JsonWriteOptions::platformDefault(), JsonCoding::platformDefault());
}

// These sets name the top-level keys that appear in the full and in the small form alike. Keys
// that vanish when unset are left out: projectID for a grant, grantID and projectID for a recent
// project, expectedRevision for the journal and outputJournal for the plan. A field that becomes
// optional, or stops being so, needs its set changed as well.
const std::set<std::string> kGrantKeys{"id", "schemaVersion", "path", "bookmark", "fileIdentity", "updatedAt"};
const std::set<std::string> kEntryKeys{"path", "size", "sha256"};
const std::set<std::string> kCatalogManifestKeys{"version", "kind", "catalogID", "sourceCatalogPath", "files"};
const std::set<std::string> kRecentKeys{"path", "name", "openedAt"};
const std::set<std::string> kSelectionKeys{"version", "catalogID", "path", "identity", "bookmark", "testOnly"};
// The digest keys inside fileSHA256 do not belong here, since they are file names chosen by the
// save and not fields of the journal.
const std::set<std::string> kPortableKeys{"schemaVersion", "transactionID",   "projectID", "targetRevision",
                                          "phase",         "stagingDirectory", "fileSHA256", "updatedAt"};
const std::set<std::string> kPlanKeys{"version", "id", "project", "binding", "entries", "prior", "backup"};

// Each row gives a name, a value, the coder that writes and reads it, the exact expected text and
// its key set. The texts are compared as stored bytes, so key order, escaped slashes and
// indentation count: keys come in alphabetical order and a slash is written with a backslash
// before it. Most records appear twice, full and with defaults, which shows both what each field
// looks like and which keys disappear. Editing an expected text means that files already on disk
// have a different form.
std::vector<StoredFormCase> storageCases() {
    // Shared by the rows whose record has no encoder of its own in this table. The full catalog
    // manifest instead writes through CatalogTransfer::encodeManifest and borrows just the read
    // half of a record coder, so the empty write options given there have no effect.
    const auto platformDefault = JsonWriteOptions::platformDefault();
    return {
        storedForm("AccessGrant", grant(), grantCoder(),
                   R"json({"bookmark":"AAH+\/2Jt","fileIdentity":"vol-1:12","id":"00000001-0000-4000-8000-000000000001","path":"\/home\/u\/Shoot","projectID":"00000002-0000-4000-8000-000000000002","schemaVersion":1,"updatedAt":736248615})json",
                   kGrantKeys),
        storedForm("AccessGrant_Plain", plainGrant(), grantCoder(),
                   R"json({"bookmark":"","fileIdentity":"","id":"00000001-0000-4000-8000-000000000001","path":"","schemaVersion":1,"updatedAt":736248615})json",
                   kGrantKeys),
        storedForm("BackupEntry", StateMigration::Entry{"Projects/a.json", 12, std::string(64, 'a')},
                   plainRecordCoder<StateMigration::Entry>(platformDefault, JsonCoding::platformDefault()),
                   R"json({"path":"Projects\/a.json","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","size":12})json",
                   kEntryKeys),
        storedForm("BackupManifest", backupManifest(),
                   Coder<StateMigration::Manifest>{StateMigration::encodeManifest, StateMigration::decodeManifest},
                   R"json({"files":[{"path":"Projects\/a.json","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","size":12},{"path":"RecentProjects.json","sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","size":0}],"schemaVersion":3})json",
                   {"schemaVersion", "files"}),
        storedForm("BackupManifest_Empty", StateMigration::Manifest{},
                   Coder<StateMigration::Manifest>{StateMigration::encodeManifest, StateMigration::decodeManifest},
                   R"json({"files":[],"schemaVersion":1})json",
                   {"schemaVersion", "files"}),
        storedForm("CatalogManifest", catalogManifest(),
                   Coder<CatalogTransfer::Manifest>{
                       CatalogTransfer::encodeManifest,
                       plainRecordCoder<CatalogTransfer::Manifest>({}, JsonCoding::iso8601()).read},
                   R"json({"catalogID":"00000003-0000-4000-8000-000000000003","files":[{"path":"Projects\/a.json","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","size":12},{"path":"RecentProjects.json","sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","size":0}],"kind":"other-kind","sourceCatalogPath":"\/media\/data\/Selvarin","version":2})json",
                   kCatalogManifestKeys),
        storedForm("CatalogManifest_Empty", CatalogTransfer::Manifest{},
                   plainRecordCoder<CatalogTransfer::Manifest>(platformDefault, JsonCoding::iso8601()),
                   R"json({"catalogID":"00000000-0000-0000-0000-000000000000","files":[],"kind":"Selvarin.ExternalCatalog","sourceCatalogPath":"","version":1})json",
                   kCatalogManifestKeys),
        storedForm("RecentProjectEntry", recentEntry(),
                   recordCoder<RecentProjectEntry>(platformDefault, JsonCoding::platformDefault()),
                   R"json({"grantID":"00000001-0000-4000-8000-000000000001","name":"Shoot","openedAt":736248615,"path":"\/home\/u\/Shoot","projectID":"00000002-0000-4000-8000-000000000002"})json",
                   kRecentKeys),
        storedForm("RecentProjectEntry_Plain", RecentProjectEntry{"/p", "p", kMay1, std::nullopt, std::nullopt},
                   recordCoder<RecentProjectEntry>(platformDefault, JsonCoding::platformDefault()),
                   R"json({"name":"p","openedAt":736248615,"path":"\/p"})json",
                   kRecentKeys),
        storedForm("StorageSelection", selection(),
                   plainRecordCoder<StorageSelection>(platformDefault, JsonCoding::platformDefault()),
                   R"json({"bookmark":"eH8=","catalogID":"00000003-0000-4000-8000-000000000003","identity":"vol-2:5","path":"\/media\/data","testOnly":true,"version":2})json",
                   kSelectionKeys),
        storedForm("StorageSelection_Default", StorageSelection{},
                   plainRecordCoder<StorageSelection>(platformDefault, JsonCoding::platformDefault()),
                   R"json({"bookmark":"","catalogID":"00000000-0000-0000-0000-000000000000","identity":"","path":"","testOnly":false,"version":1})json",
                   kSelectionKeys),
        storedForm("PortableSaveJournal", portableJournal(), portableJournalCoder(),
                   R"json({
  "expectedRevision" : 6,
  "fileSHA256" : {
    "extension.json" : "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",
    "project.json" : "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"
  },
  "phase" : "projectInstalled",
  "projectID" : "00000002-0000-4000-8000-000000000002",
  "schemaVersion" : 2,
  "stagingDirectory" : ".selvarin-save-00000004-0000-4000-8000-000000000004",
  "targetRevision" : 7,
  "transactionID" : "00000004-0000-4000-8000-000000000004",
  "updatedAt" : "2024-05-01T09:30:15Z"
})json",
kPortableKeys),
        storedForm("PortableSaveJournal_Plain", plainPortableJournal(), portableJournalCoder(),
                   R"json({
  "fileSHA256" : {},
  "phase" : "staged",
  "projectID" : "00000002-0000-4000-8000-000000000002",
  "schemaVersion" : 1,
  "stagingDirectory" : "",
  "targetRevision" : 0,
  "transactionID" : "00000004-0000-4000-8000-000000000004",
  "updatedAt" : "2024-05-01T09:30:15Z"
})json",
                   kPortableKeys),
        storedForm("CatalogRecoveryPlan", recoveryPlan(), recoveryPlanCoder(),
                   R"json({"backup":"Backups\/Recovery-5","binding":{"fingerprint":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","photoRootIdentity":"vol-1:9","projectID":"00000002-0000-4000-8000-000000000002","version":1},"entries":[{"sha256":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","stage":"RecoveryStaging\/5\/Projects\/a.json","target":"Projects\/a.json"},{"sha256":"0000000000000000000000000000000000000000000000000000000000000000","stage":"RecoveryStaging\/5\/Views\/a.json","target":"Views\/a.json"}],"id":"00000005-0000-4000-8000-000000000005","outputJournal":{"destinationIdentity":"","destinationPath":"","id":"00000006-0000-4000-8000-000000000006","phase":"planned","projectID":"00000002-0000-4000-8000-000000000002","revision":0,"sourceBinding":{"fingerprint":"","photoRootIdentity":"","projectID":"00000000-0000-0000-0000-000000000000","version":1},"steps":[],"updatedAt":"2024-05-01T09:30:15Z","version":1},"prior":{"Projects\/a.json":"1111111111111111111111111111111111111111111111111111111111111111","Views\/a.json":"missing"},"project":{"all_data_relative_path":"","assets":[],"created_at":"2024-05-01T09:30:15Z","groups":[],"original_project_name":"","project_id":"00000002-0000-4000-8000-000000000002","project_root_path":"\/home\/u\/Shoot","records_relative_path":"","revision":3,"schema_version":1,"selected_relative_path":"","settings":{"applyExposureToAllGroups":true,"comparisonCount":4,"displayExposure":0,"displayRotationSteps":[],"eyeTarget":"both","groupDisplayExposures":[],"loupeEnabled":true,"loupeLocked":false,"loupePlacement":{"x":0.82,"y":0.62},"loupeShape":"circle","loupeSize":220,"magnification":1,"outputMode":"RAW優先","photoInfoOverlayCorner":"topLeft","photoScale":1,"renameEnabled":false,"renameTemplate":"yyyy-MM-dd_HH-mm-ss_連番","separateOrientationGroups":true,"syncMode":"coordinate","timeWindowSeconds":2,"visibleAssetIDs":[],"visualGrouping":true,"zoom":"fit"},"updated_at":"2024-05-01T09:30:15Z"},"version":2})json",
                   kPlanKeys),
        storedForm("CatalogRecoveryPlan_Plain", plainRecoveryPlan(), recoveryPlanCoder(),
                   R"json({"backup":"","binding":{"fingerprint":"","photoRootIdentity":"","projectID":"00000000-0000-0000-0000-000000000000","version":1},"entries":[],"id":"00000005-0000-4000-8000-000000000005","prior":{},"project":{"all_data_relative_path":"","assets":[],"created_at":"2024-05-01T09:30:15Z","groups":[],"original_project_name":"","project_id":"00000002-0000-4000-8000-000000000002","project_root_path":"\/home\/u\/Shoot","records_relative_path":"","revision":3,"schema_version":1,"selected_relative_path":"","settings":{"applyExposureToAllGroups":true,"comparisonCount":4,"displayExposure":0,"displayRotationSteps":[],"eyeTarget":"both","groupDisplayExposures":[],"loupeEnabled":true,"loupeLocked":false,"loupePlacement":{"x":0.82,"y":0.62},"loupeShape":"circle","loupeSize":220,"magnification":1,"outputMode":"RAW優先","photoInfoOverlayCorner":"topLeft","photoScale":1,"renameEnabled":false,"renameTemplate":"yyyy-MM-dd_HH-mm-ss_連番","separateOrientationGroups":true,"syncMode":"coordinate","timeWindowSeconds":2,"visibleAssetIDs":[],"visualGrouping":true,"zoom":"fit"},"updated_at":"2024-05-01T09:30:15Z"},"version":1})json",
                   kPlanKeys),
    };
}

INSTANTIATE_TEST_SUITE_P(Storage, StoredForm, ::testing::ValuesIn(storageCases()), storedFormName);

// Reads texts that differ from a valid record in one value and checks where reading fails. A row
// names the path of the expected failure, and an empty path means that the text must be read
// without error.
TEST(StorageStoredValues, PhasesDigestsEntriesAndBookmarksReadAsBefore) {
    const std::string journal = portableJournalCoder().write(portableJournal());
    // Starts from the same full journal each time, so the edits do not add up and the replaced key
    // is the single difference.
    const auto journalWith = [&](const char* key, Json value) {
        // The value is moved into the tree, so this edit is good for one run; each row makes its
        // own call and passes a new value.
        return edited(journal, [&](Json& j) { j[key] = std::move(value); });
    };
    const std::string plan = recoveryPlanCoder().write(recoveryPlan());
    const auto planWith = [&](const char* key, Json value) {
        return edited(plan, [&](Json& j) { j[key] = std::move(value); });
    };
    const std::string grantText = grantCoder().write(grant());
    const Coder<StorageSelection> selectionCoder =
        plainRecordCoder<StorageSelection>(JsonWriteOptions::platformDefault(), JsonCoding::platformDefault());
    const std::string selectionText = selectionCoder.write(selection());
    // An entry with all three keys that the plan's reader asks for. The rows remove one at a time,
    // so the reported path names the removed key.
    const Json entry = {{"target", "a"}, {"stage", "b"}, {"sha256", "c"}};
    // Takes the object by value, so erasing a key leaves the shared entry whole for the next row.
    const auto without = [](Json object, const char* key) {
        object.erase(key);
        return object;
    };

    // Copies the read function out of a temporary coder, which is gone at the end of the line; the
    // rows below can then keep their own copies.
    const auto readJournal = portableJournalCoder().read;
    const auto readPlan = recoveryPlanCoder().read;
    const auto readGrant = grantCoder().read;
    // Phases must match exactly: completed is read, Completed and an empty phase are refused. A
    // null digest is refused like a number, not skipped. Braces build different trees: {{"a", 7}}
    // is an object with one key, so the failure is at prior.a, while {7} is an array and fails at
    // entries[0]. In the second entry row a good entry comes first, so the path must count to
    // entries[1]. An empty bookmark is valid, but %% lies outside the base64 alphabet and a lone a
    // is too short to hold one byte.
    const std::vector<std::pair<std::function<void(std::string_view)>, NestedValueCase>> cases = {
        {readJournal, {"Staged", journalWith("phase", "staged"), ""}},
        {readJournal, {"Installing", journalWith("phase", "installing"), ""}},
        {readJournal, {"ProjectInstalled", journalWith("phase", "projectInstalled"), ""}},
        {readJournal, {"Completed", journalWith("phase", "completed"), ""}},
        {readJournal, {"PhaseInCapitals", journalWith("phase", "Completed"), "phase"}},
        {readJournal, {"PhaseEmpty", journalWith("phase", ""), "phase"}},
        {readJournal, {"DigestNotText", journalWith("fileSHA256", {{"project.json", 7}}), "fileSHA256.project.json"}},
        {readJournal, {"DigestNull", journalWith("fileSHA256", {{"a", nullptr}}), "fileSHA256.a"}},
        {readJournal, {"NoDigests", journalWith("fileSHA256", Json::object()), ""}},
        {readPlan, {"EntryWithoutDigest", planWith("entries", {without(entry, "sha256")}), "entries[0].sha256"}},
        {readPlan, {"EntryWithoutTarget", planWith("entries", {entry, without(entry, "target")}), "entries[1].target"}},
        {readPlan, {"EntryNotAnObject", planWith("entries", {7}), "entries[0]"}},
        {readPlan, {"PriorDigestNotText", planWith("prior", {{"a", 7}}), "prior.a"}},
        {readPlan, {"PriorDigestNull", planWith("prior", {{"a", nullptr}}), "prior.a"}},
        {readGrant, {"GrantBookmarkNotBase64", edited(grantText, [](Json& j) { j["bookmark"] = "%%"; }), "bookmark"}},
        {readGrant, {"GrantBookmarkEmpty", edited(grantText, [](Json& j) { j["bookmark"] = ""; }), ""}},
        {selectionCoder.read,
         {"SelectionBookmarkNotBase64", edited(selectionText, [](Json& j) { j["bookmark"] = "a"; }), "bookmark"}},
    };
    for (const auto& [read, c] : cases) {
        // Success gives no failure path, and value_or turns that into the empty text the rows use
        // for a text that must be read. One comparison thus covers a wrong path, an unexpected
        // failure and a damaged text that was accepted.
        const auto failure = readFailure(read, c.bytes);
        EXPECT_EQ(failure.value_or(""), c.failsAt) << c.name;
    }
}

}  // namespace
}  // namespace selvarin
