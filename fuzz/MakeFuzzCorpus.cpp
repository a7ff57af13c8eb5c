// Writes the seed corpus of every fuzz target into the folder given as the
// only argument (one subfolder per target), from our own encoders and the
// photo fixtures the tests use. Each seed starts with the selector byte its
// target reads first, where it reads one.
#include "agent/SelvarinAgentRequest.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"
#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewRecords.h"
#include "faces/FaceReviewReport.h"
#include "model/CullingShortcutConfiguration.h"
#include "model/ExternalCopyJournal.h"
#include "model/FastUndoEntry.h"
#include "model/FocusWorkflowRecord.h"
#include "model/LocalViewResume.h"
#include "model/OrganizationPlan.h"
#include "model/OutputPlan.h"
#include "model/OutputRecord.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectSettings.h"
#include "model/ProjectV12Record.h"
#include "model/RecordCoding.h"
#include "model/RecoverySnapshot.h"
#include "platform/Base64.h"
#include "platform/BinaryPropertyList.h"
#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/FilePreferenceStore.h"
#include "platform/JsonTree.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/persistence/PortableSaveJournal.h"
#include "storage/recovery/CatalogRecoveryPlan.h"
#include "support/HostileImages.h"
#include "support/PhotoFixtures.h"
#include "support/SourceTree.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace selvarin;
namespace fs = std::filesystem;

namespace {

// Set once by main, before the first seed is written; every seed lands below it, so nothing here
// may call seed earlier.
fs::path root;

// Writes one corpus file, target/name under root, making the folder if needed. A second call with
// the same target and name replaces the first file, while files left from an earlier run under
// other names stay. Without a selector the file holds the bytes alone, for targets that read their
// input from the first byte.
void seed(const std::string& target, const std::string& name, const std::string& bytes,
          std::optional<std::uint8_t> selector = std::nullopt) {
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    // One raw byte, not a digit: selector 10 is written as 0x0A. The stream is binary so that such
    // a byte is kept as it is.
    if (selector) out.put(static_cast<char>(*selector));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies by length, so zero bytes inside a picture or a bookmark are kept.
std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One encoding feeds two targets. The records target needs the selector to choose a record type;
// the JSON target parses its whole input, so a selector in front would only spoil the text there.
template <class T>
void recordSeed(const char* name, std::uint8_t selector, const T& record) {
    const std::string bytes = encodeRecord(record, platform::JsonWriteOptions::portable());
    seed("records", name, bytes, selector);
    seed("json", name, bytes);
}

// The fixture writers take a path, so each picture is written to the temporary folder and read
// back as bytes. All four share the same options and differ only in their format.
void photoSeeds() {
    fixtures::TempFolder folder;
    fixtures::PhotoFixtureOptions photo;
    photo.width = 64;
    photo.height = 40;
    // EXIF orientation 6 is a quarter turn, so the stored 64 by 40 picture is shown 40 wide and 64
    // high: code that forgets to swap the sides gives a visibly different size.
    photo.orientation = 6;
    photo.dateTimeOriginal = "2024:05:01 09:30:15";
    // The digits are a fraction of a second, so the leading zero counts: "045" is 0.045 s, whereas
    // "45" would be 0.45 s.
    photo.subSecTimeOriginal = "045";
    photo.offsetTimeOriginal = "+09:00";
    photo.model = "ILCE-7M3";
    photo.bodySerialNumber = "4012345";
    struct Writer {
        const char* name;
        void (*write)(const fs::path&, const fixtures::PhotoFixtureOptions&);
        std::uint8_t imageSelector;     // 0: a JPEG-like name, 1: a RAW name
        std::uint8_t metadataSelector;  // jpg, arw, tif, png
    } writers[] = {
        {"photo.jpg", fixtures::writeJpegFixture, 0, 0},
        {"photo.png", fixtures::writePngFixture, 0, 3},
        {"photo.tif", fixtures::writeTiffFixture, 0, 2},
        {"photo.arw", fixtures::writeArwFixture, 1, 1},
    };
    // The two selectors count differently. The PNG gets 0 for the image target, which knows only a
    // JPEG-like and a RAW name, but 3 for the metadata target. The TIFF gets image selector 0 so
    // that it is not read as RAW; the ARW gets 1 so that it is.
    for (const auto& w : writers) {
        w.write(folder / w.name, photo);
        const std::string bytes = asText(fixtures::readFileBytes(folder / w.name));
        seed("image", w.name, bytes, w.imageSelector);
        seed("metadata", w.name, bytes, w.metadataSelector);
    }
}

// The shapes of hostile files the decoders must refuse cheaply: pages of
// 200 million one-bit pixels in a few kilobytes, a PNG chunk longer than the
// file, a JPEG that ends after its headers.
void hostileSeeds() {
    for (const auto& image : fixtures::hostileImages()) {
        const std::string bytes = asText(image.bytes());
        // Takes what follows the last dot. A name without a dot gives the whole name, as npos + 1
        // wraps to 0, and then falls to the JPEG selector below.
        const std::string extension = image.fileName.substr(image.fileName.rfind('.') + 1);
        const std::uint8_t metadataSelector = extension == "tif" ? 2 : extension == "png" ? 3 : 0;
        // Selector 0 for each hostile file, TIFFs included: the image target then stores them as
        // photo.jpg, not under the RAW name.
        seed("image", image.name, bytes, 0);
        seed("metadata", image.name, bytes, metadataSelector);
    }
}

// The readers added since: requests, records, receipts, lists, backups and guides.
void newerReaderSeeds(const ProjectRecord& project, const platform::Date& now) {
    // The identifiers are random, so the bytes of this seed differ from run to run. The request
    // lasts 60 seconds, and the time main passes around as now falls 15 seconds after its
    // creation.
    SelvarinAgentRequest request;
    request.id = platform::Uuid::random();
    request.session = platform::Uuid::random();
    request.projectID = project.projectID;
    request.revision = 3;
    request.method = "analysis";
    request.createdAt = 1714555800;
    request.expiresAt = 1714555860;
    request.arguments.query = "保留";
    request.arguments.visualEvidence.push_back(platform::Uuid::random());
    seed("agent_requests", "request", request.encoded(), 0);
    // The byte 0xFF cannot occur in UTF-8, so this is well-formed JSON except for the text of its
    // key.
    seed("agent_requests", "not-utf8-key", "{\"\xff\":1}", 0);
    seed("agent_requests", "proposal", encodeRecord(FaceCullProposal{}, platform::JsonWriteOptions::compactRecord(),
                                                    platform::JsonCoding::platformDefault()), 1);
    seed("agent_requests", "cull-group", encodeRecord(VisualCullGroup{}, platform::JsonWriteOptions::compactRecord()), 4);
    // Two requests named as requests are, one with an answer: kind, name length, name, content length, content.
    const std::string body = request.encoded().substr(0, 200);
    // The first request is 0xC0, name length 1, "x", the length of body, then body. The second is
    // 0xE0, name length 1, "y", length 2 and the two bytes "{}".
    seed("agent_link", "two-requests",
         std::string("\xc0\x01x") + static_cast<char>(body.size()) + body + std::string("\xe0\x01y\x02{}"));

    seed("agent_records", "cull-session", encodeRecord(VisualCullSession{}, platform::JsonWriteOptions::compactRecord()), 0);
    seed("agent_records", "inspection", encodeRecord(VisualInspectionReport{}, platform::JsonWriteOptions::compactRecord(),
                                                     platform::JsonCoding::platformDefault()), 1);
    seed("agent_records", "grouping-plan", encodeRecord(GroupingRepairPlan{}, platform::JsonWriteOptions::compactRecord()), 2);
    // The face target decodes with the platform's default date coding, so its seeds must be
    // written with the same one. Selectors 0 and 1 are its cases for the report and for one
    // photo's review.
    seed("face_records", "report", encodeRecord(FaceReviewReport::empty(project, now), platform::JsonWriteOptions::compactRecord(),
                                                platform::JsonCoding::platformDefault()), 0);
    seed("face_records", "photo", encodeRecord(FaceAssetReview{}, platform::JsonWriteOptions::compactRecord(),
                                               platform::JsonCoding::platformDefault()), 1);

    // A delivery line and a progress line with the marks that stand for the project's own values.
    std::string delivery = "SELVARIN_DELIVERY_ACK\t1\t\x01P\t\x01R\t\x01S\t\x01T\t\x01N\t\x01C";
    // These must keep step with the project the receipt target builds in Fixture: four photos, of
    // which two are kept, one is rejected and one is unreviewed.
    for (const char* count : {"4", "4", "2", "1", "1", "0", "4", "0", "0", "0", "0", "0", "0"}) delivery += std::string("\t") + count;
    delivery += "\t" + std::string(64, 'a') + "\t0\t\x01N\n";
    // The target cuts its input at 0x1E and gives part i to file i if bit i of the selector is
    // set. Six separators leave parts 0 to 5 empty and put the line in part 6, whose bit is 0x40.
    seed("lightroom_receipts", "delivery", std::string(6, '\x1e') + delivery, 0x40);
    // Five separators put this line in part 5, whose bit is 0x20. The target's project, session
    // and token get random IDs at each start, so the line can only carry marks, which
    // Fixture::expand replaces. The counts 1 and 4 stay within the four photos.
    seed("lightroom_receipts", "progress",
         std::string(5, '\x1e') + "SELVARIN_SYNC_PROGRESS\t1\t\x01P\t\x01R\t\x01S\t\x01T\timporting\t1\t4\t\x01N\t\x01N\t0\t0\t\x01N\n",
         0x20);

    const platform::PreferenceValue carried(platform::PreferenceValue::Dictionary{{"value", platform::PreferenceValue(true)}});
    seed("property_lists", "carried", platform::encodeBinaryPropertyList(carried));
    // A binary property list stores text outside ASCII as UTF-16, apart from ASCII text, so the
    // Japanese string reaches a form that a plain one would not.
    seed("property_lists", "list", platform::encodeBinaryPropertyList(platform::PreferenceValue(
        platform::PreferenceValue::Array{platform::PreferenceValue(std::int64_t{1}), platform::PreferenceValue(std::string("写真"))})));

    StateMigration::Manifest manifest;
    manifest.files.push_back({"preferences.json", 2, std::string(64, 'c')});
    seed("backups", "state-manifest", StateMigration::encodeManifest(manifest), 0);
    // JSON cannot hold raw binary, so the property list travels as Base64 inside a string.
    seed("backups", "preferences", "{\"Selvarin.simpleInterface\":\"" +
                                       platform::base64Encode(platform::encodeBinaryPropertyList(carried)) + "\"}", 1);
    CatalogTransfer::Manifest package;
    package.catalogID = platform::Uuid::random();
    package.sourceCatalogPath = "/media/disk/Selvarin";
    seed("backups", "catalog-manifest", CatalogTransfer::encodeManifest(package), 2);
    seed("backups", "catalog-path", "Data/Projects/0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B.recovery.json", 3);

    const fs::path guides = testing::sourceTree() / "resources" / "Guides";
    std::error_code ignored;
    // With the error code, a guides folder that cannot be opened gives an empty loop instead of an
    // exception, and the remaining seeds are still written.
    for (const auto& entry : fs::directory_iterator(guides, ignored)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seed("help_guides", entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Labels that themselves hold links: c inside d, then b inside c inside PRIVACY.md. They try
    // the target's rule that rewriting, once or twice, leaves no link out of the help.
    seed("help_guides", "nested-links", "# 題\n- [x[b](c)](d) と [[[a](b)](c)](PRIVACY.md)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    const platform::Date now = platform::Date::fromSecondsSince1970(1714555815);

    const ProjectRecord project = ProjectRecord::makeNew("/home/photographer/2024-05-01 shoot", now);
    // The numbers 0 to 11 are the selector bytes of the records target and have to follow its
    // cases; a record added or moved there needs the same change here.
    recordSeed("project", 0, project);
    recordSeed("settings", 1, ProjectSettings{});
    recordSeed("v12", 2, ProjectV12Record{});
    recordSeed("extension", 3, ProjectExtensionRecord{});
    recordSeed("focus", 4, FocusWorkflowRecord{});
    recordSeed("resume", 5, LocalViewResume{});
    recordSeed("undo", 6, FastUndoEntry{});
    recordSeed("snapshot", 7, RecoverySnapshot{});
    recordSeed("output-plan", 8, OutputPlan{});
    recordSeed("organization-plan", 9, OrganizationPlan{});
    recordSeed("output-record", 10, OutputRecord{});
    recordSeed("shortcuts", 11, CullingShortcutConfiguration{});
    // Holds the largest signed and unsigned 64-bit integers and a double far beyond both. The raw
    // string keeps the backslashes, so the parser itself meets the escapes.
    seed("json", "numbers", R"({"a":[0,-1,1.5,-0.25,1e300,9223372036854775807,18446744073709551615],"b":"\/\u00e9"})");

    PortableSaveJournal portable;
    portable.transactionID = platform::Uuid::random();
    portable.projectID = project.projectID;
    portable.expectedRevision = 3;
    portable.targetRevision = 4;
    portable.stagingDirectory = PortableSaveJournal::kStagingPrefix + portable.transactionID.text();
    // A SHA-256 in hex has 64 digits, 256 bits at 4 bits each; no file is hashed for it.
    portable.fileSHA256["project.json"] = std::string(64, 'a');
    portable.updatedAt = now;
    seed("journals", "portable", platform::writeJson(portable.toJson(), platform::JsonWriteOptions::compactRecord()), 0);
    CatalogRecoveryPlan plan;
    plan.id = platform::Uuid::random();
    plan.project = project;
    // The entry and the prior state below use the same path as their key, so the plan describes
    // one file consistently.
    plan.entries.push_back({"Projects/p.json", "RecoveryStaging/x/Projects/p.json", std::string(64, 'b')});
    plan.prior["Projects/p.json"] = "missing";
    plan.backup = "Backups/Recovery-" + plan.id.text();
    plan.outputJournal = ExternalCopyJournal{};
    seed("journals", "recovery-plan", CatalogRecovery::encode(plan.toJson()), 1);
    seed("journals", "copy", encodeExternalCopyJournal(ExternalCopyJournal{}), 2);

    std::map<std::string, platform::PreferenceValue, std::less<>> values;
    values.emplace("flag", platform::PreferenceValue(true));
    values.emplace("count", platform::PreferenceValue(std::int64_t{3}));
    values.emplace("scale", platform::PreferenceValue(1.0));
    values.emplace("name", platform::PreferenceValue(std::string("写真")));
    seed("preferences", "values", platform::encodePreferencesFile(values));

    // The texts agree with one another: /DCIM below the mount /media/card gives the full path, and
    // the identity begins with the volume's ID.
    platform::BookmarkContent bookmark{"/media/card/DCIM", "0A1B-2C3D", "/DCIM", "0A1B-2C3D:1234"};
    seed("bookmark", "card", asText(bookmark.encoded()));

    seed("dates", "iso", "2024-05-01T09:30:15Z");
    // The length bytes are 19 for the date text and 2 for the sub-second text "25"; the rest,
    // "+09:00", is the offset. They stand in a literal of their own because a hex escape would
    // swallow the digits that follow it.
    seed("dates", "capture", std::string("\x13\x02") + "2024:05:01 09:30:1525+09:00");
    // Length 255 leaves the sub-second text out. Nothing remains for the offset, and as the 21
    // bytes are an odd number the target passes it as empty text rather than as absent.
    seed("dates", "capture-local", std::string("\x13\xff") + "2024:05:01 09:30:15");

    newerReaderSeeds(project, now);
    photoSeeds();
    // Shares the image and metadata folders with the photo seeds, so a name used by both would
    // keep only the file written here.
    hostileSeeds();
    return 0;
}
