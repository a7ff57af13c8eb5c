// The stored bytes of the model's records, each full and as small as it gets.
#include "model/CaptureTime.h"
#include "model/CullingShortcutConfiguration.h"
#include "model/ExternalCopyJournal.h"
#include "model/FocusWorkflowRecord.h"
#include "model/GroupRecord.h"
#include "model/IndependentLoupePosition.h"
#include "model/NormalizedPoint.h"
#include "model/OutputNamingOptions.h"
#include "model/OutputTransactionJournal.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/StorageBinding.h"
#include "platform/JsonTree.h"

#include "model/StoredForms.h"

namespace selvarin {
namespace {

using namespace test;
using platform::Date;
using platform::JsonCoding;
using platform::JsonWriteOptions;

// Lies 88185 seconds after kMay1 (1714644000 against 1714555815). The full project and output
// journal use it as their updated time and kMay1 as their created time, so exchanging the two
// fields would show in the stored text.
const Date kMay2 = Date::fromSecondsSince1970(1714644000);  // 2024-05-02T10:00:00Z

// A record written and read as a platform preference or a data-folder file:
// dates as seconds since 2001.
template <class T>
Coder<T> secondsCoder(JsonWriteOptions options = JsonWriteOptions::platformDefault()) {
    // The coding argument decides how dates are written; recordCoder without it gives ISO 8601
    // text. For kMay1, 1714555815 seconds since 1970 less 978307200 gives 736248615, the number
    // expected in the InspectionRecord case.
    return recordCoder<T>(options, JsonCoding::platformDefault());
}

// A form only written: the frame of a record written in parts.
template <class T, class Frame>
Coder<T> frameCoder(Frame frame, JsonWriteOptions options = JsonWriteOptions::compactRecord()) {
    // Fills the writing half of the coder and leaves the reading half empty, because a frame lacks
    // the parts needed to rebuild the record. The lambda captures frame and options by value,
    // since it is kept in the case and called after this function has returned. The cases built on
    // it pass no key set either.
    return {[=](const T& record) { return platform::writeJson(frame(record), options); }, {}};
}

// Aggregate initialization, so the values must follow the member order id, title, assetIDs. The
// stored text sorts the keys by name but keeps the asset ids in list order.
GroupRecord group() { return {fixedId(1), "G 1", {fixedId(2), fixedId(3)}}; }

IndependentLoupePosition loupePosition() {
    // The y of 2.0 lies above 1 and the form keeps it: it is written as 2, neither clamped nor
    // refused. The separate NormalizedPoint case does the same with -0.5 and 3.0. kManualSource is
    // written as the text 手動位置.
    return {"fp/1", {0.25, 2.0}, true, IndependentLoupePosition::kManualSource};
}

// The project id differs from that of the copy journal which embeds this binding (4 against 7), so
// a writer that put the outer id here would be caught. The binding is tested alone and nested, and
// a change to it alters both texts.
StorageBinding binding() { return {2, fixedId(4), "vol-1:77", std::string(64, 'a')}; }

// The fields agree with each other: 18:30:15.25 at +09:00 is 09:30:15.25 UTC, which is kMay1 plus
// 0.25 seconds. Whoever changes one of them has to change the others to match.
CaptureTime subsecondCapture() {
    CaptureTime t;
    t.raw = "2024:05:01 18:30:15.25";
    t.offset = "+09:00";
    t.precision = CaptureTime::kSubsecondPrecision;
    // The quarter second is lost from the stored date, which the case expects as
    // 2024-05-01T09:30:15Z. Its digits survive only in raw, which is stored as text.
    t.parsed = kMay1.addingSeconds(0.25);
    return t;
}

CaptureTime unknownCapture() {
    CaptureTime t;
    // With raw, offset and parsed left empty, precision is the one key written. That makes this
    // the smallest form a capture time takes in these cases.
    t.precision = CaptureTime::kUnknownPrecision;
    return t;
}

// Starts from the default key bindings and replaces two of them. The actions reject and unreviewed
// are left alone and keep x and u in the stored form.
CullingShortcutConfiguration shortcuts() {
    CullingShortcutConfiguration c;
    // Replaces the whole list for the action instead of adding to it: the default p and z are gone
    // from the stored pick list, which holds just a and k.
    c.set({"a", "k"}, CullingShortcutAction::pick);
    // An action may end up with no keys. The form then writes hold as an empty array instead of
    // dropping the key, so a cleared action stays distinct from the default h.
    c.set({}, CullingShortcutAction::hold);
    return c;
}

// The inner braces fill the item in the order asset id, source, destination name, byte size; the
// digest text and the placed flag follow. The source keeps its day1 folder while the destination
// name is bare, so the two texts cannot be swapped unnoticed.
ExternalCopyStep copyStep() { return {{fixedId(5), "day1/A.ARW", "A.ARW", 2048}, std::string(64, 'b'), true}; }

ExternalCopyJournal copyJournal() {
    ExternalCopyJournal j;
    // This version and the revision 12 below differ from the defaults 1 and 0 seen in the empty
    // journal's text, so a writer that left the values at their defaults would be noticed.
    j.version = 3;
    j.id = fixedId(6);
    j.projectID = fixedId(7);
    j.revision = 12;
    // The slashes show a trait of encodeExternalCopyJournal: it writes them escaped, as
    // \/media\/out, whereas the ExternalCopyStep case, which goes through recordCoder, expects
    // day1/A.ARW unescaped.
    j.destinationPath = "/media/out";
    j.destinationIdentity = "vol-2:9";
    j.sourceBinding = binding();
    // The second step has no digest, so its stored form has no sha256 key at all, while placed is
    // written even when false and the byte size even when 0. The steps keep their order in the
    // array.
    j.steps = {copyStep(), ExternalCopyStep{{fixedId(8), "b.jpg", "b.jpg", 0}, std::nullopt, false}};
    j.phase = ExternalCopyPhase::awaitingRecord;
    // An optional text, whose key is missing from the empty journal. Characters outside ASCII are
    // stored as they are, not as numeric escapes.
    j.detail = "止まりました";
    j.updatedAt = kMay1;
    return j;
}

// Sets the two ids and the time and leaves the rest alone, so the stored form pins the defaults:
// version 1, revision 0, phase planned, an empty steps array and a complete sourceBinding object.
// Changing one of these defaults in the model changes this text.
ExternalCopyJournal emptyCopyJournal() {
    ExternalCopyJournal j;
    j.id = fixedId(6);
    j.projectID = fixedId(7);
    j.updatedAt = kMay1;
    return j;
}

// Stored on its own and also inside the session of workflow(), so a change here alters two
// expected texts.
InspectionBatch batch() {
    InspectionBatch b;
    b.id = fixedId(9);
    // Listed as 11, then 10, and stored in that order: the sequence of the shots is part of the
    // record. In the stored ids the numbers appear in hexadecimal, B before A.
    b.shotIDs = {fixedId(11), fixedId(10)};
    b.completed = true;
    // Given in the same order as shotIDs but stored as A, then B. The rejects come out sorted, so
    // equal sets give equal bytes whatever order they were filled in.
    b.draftReject = {fixedId(11), fixedId(10)};
    return b;
}

InspectionRecord inspection() {
    InspectionRecord r;
    // The same id is the key under which workflow() files this record, and it is one of the shots
    // in batch(). The stored map repeats it, once as the key and once inside the value.
    r.shotID = fixedId(10);
    r.fingerprint = "fp";
    r.status = InspectionStatus::confirmedReject;
    r.date = kMay1;
    // A whole double loses its decimal point and is stored as 2. The center values 0.125 and 0.75
    // below are exact binary fractions, so they print in full without rounding.
    r.magnification = 2.0;
    r.quality = InspectionRecord::kOriginalDrawnQuality;
    r.center = {0.125, 0.75};
    r.originalDrawn = true;
    r.source = "agent";
    return r;
}

// Moves each scalar setting off the default shown by the FocusWorkflowRecord_Default case, for
// example a batch size of 8 against 6 and a dock fraction of 0.5 against 0.33. A setting added to
// the record needs a value here that differs from its default, or a writer that ignores the real
// value would be hard to notice.
FocusWorkflowRecord workflow() {
    FocusWorkflowRecord w;
    w.schemaVersion = 2;
    w.singletonReview = true;
    w.comparisonPolicy = 12;
    w.singletonBatchSize = 8;
    w.destination = LoupeDestination::secondaryDisplay;
    w.shape = ViewportShape::circle;
    w.dockSide = DockSide::right;
    w.dockFraction = 0.5;
    w.comparisonPresentation = ComparisonPresentation::wholeFrames;
    w.singletonDefaultRejects = false;
    // Its completed flag is not set and is stored as false. The session is filled as a local and
    // then copied into the record, so changes made after that assignment would not reach w. In the
    // default record the inspectionSession key is missing altogether.
    InspectionSession session;
    session.id = fixedId(12);
    session.batches = {batch()};
    // Names the one batch in the session by the id that batch() gives it; the two have to change
    // together.
    session.currentBatchID = fixedId(9);
    w.inspectionSession = session;
    // This map is not stored as an object but as a flat array in which each key is followed by its
    // value: the shot id as text, then the record. Two entries would make four elements, and the
    // empty map of the default record is written as an empty array. The positions below take the
    // same shape.
    w.records = {{fixedId(10), inspection()}};
    w.positions = {{fixedId(10), loupePosition()}};
    return w;
}

// A step with both optional texts, sha256 and detail, filled. outputJournal() puts it before the
// plain step, so one journal covers both shapes.
OutputTransactionStep outputStep() {
    OutputTransactionStep s;
    s.assetID = fixedId(5);
    s.sourceRelativePath = "day1/A.ARW";
    s.stagingRelativePath = ".staging/A.ARW";
    // The Japanese folder name is stored as plain UTF-8 and the slash stays unescaped in this
    // form, alone as well as inside the journal.
    s.destinationRelativePath = "01_採用データ_Shoot/A.ARW";
    s.expectedBytes = 2048;
    s.sha256 = std::string(64, 'c');
    s.phase = OutputTransactionPhase::historyPending;
    s.updatedAt = kMay1;
    s.detail = "採用済み";
    return s;
}

// Without sha256 and detail those two keys disappear, while the empty paths and the zero byte
// count are still written, as empty strings and 0. The phase shows its default, planned.
OutputTransactionStep plainOutputStep() {
    OutputTransactionStep s;
    s.assetID = fixedId(5);
    s.updatedAt = kMay1;
    return s;
}

// Belongs to the project built below: group 1 there lists this asset's id 5, and groupID points
// back to that group. Keep both ends in step when changing an id.
AssetRecord asset() {
    AssetRecord a;
    a.id = fixedId(5);
    a.shotID = fixedId(10);
    a.originalName = "A.ARW";
    a.originalRelativePath = "day1/A.ARW";
    // Equal to the original path, and both keys are written all the same; the form does not drop a
    // value because it repeats another.
    a.currentRelativePath = "day1/A.ARW";
    a.ext = "ARW";
    a.byteSize = 2048;
    // Stored as a nested object that holds precision alone. The captureTime key itself therefore
    // stays even when the time is unknown.
    a.captureTime = unknownCapture();
    a.review = ReviewState::keep;
    a.groupID = fixedId(1);
    return a;
}

// Settings and schema version are not set here, so the expected text spells out the default
// settings in full. A new setting or a changed default therefore alters each project text in this
// list, including the snapshots inside the full and plain output journals.
ProjectRecord project() {
    ProjectRecord p;
    p.projectID = fixedId(7);
    p.revision = 4;
    p.originalProjectName = "Shoot";
    p.projectRootPath = "/home/u/Shoot";
    // The three folder names are plain values in this record: nothing here derives them from the
    // project name, so changing Shoot above leaves them as they are.
    p.allDataRelativePath = "00_全データ_Shoot";
    p.selectedRelativePath = "01_採用データ_Shoot";
    p.recordsRelativePath = "99_選別記録_Shoot";
    p.createdAt = kMay1;
    p.updatedAt = kMay2;
    // The filled lists matter for the frame case, which uses this same project and expects empty
    // arrays: they show that the frame leaves the contents out, which an empty project could not
    // show.
    p.assets = {asset()};
    p.groups = {{fixedId(1), "G 1", {fixedId(5)}}};
    return p;
}

// Used as a case of its own and as the snapshot in both output journals. Its created and updated
// times are equal, so telling those two fields apart is left to the full project.
ProjectRecord emptyProject() {
    ProjectRecord p;
    p.projectID = fixedId(7);
    p.createdAt = kMay1;
    p.updatedAt = kMay1;
    return p;
}

OutputTransactionJournal outputJournal() {
    OutputTransactionJournal j;
    j.operationID = fixedId(13);
    j.projectID = fixedId(7);
    j.projectRootPath = "/home/u/Shoot";
    // The snapshot below has revision 0, not 4. The journal stores its own number beside the
    // snapshot's and the two are not reconciled, so each shows up in its own place in the text.
    j.projectRevision = 4;
    j.mode = "copy";
    j.phase = OutputTransactionPhase::placing;
    // Both steps carry asset id 5 and both are written, in this order: the array does not merge
    // steps that share an asset.
    j.steps = {outputStep(), plainOutputStep()};
    // The snapshot is nested whole, settings included. Its own keys use underscores, such as
    // project_id, inside a journal whose keys are written like projectID, so the two styles meet
    // in one text.
    j.projectSnapshot = emptyProject();
    j.completed = true;
    // Written when true and left out when false: the plain journal's text has no such key, whereas
    // completed appears there as false.
    j.noLongerTracked = true;
    j.createdAt = kMay1;
    j.updatedAt = kMay2;
    return j;
}

// Leaves mode, phase, revision and steps at their defaults. schemaVersion still comes out as 2,
// the journal's own default, while the snapshot inside it has schema_version 1, so the two numbers
// must not be mixed up.
OutputTransactionJournal plainOutputJournal() {
    OutputTransactionJournal j;
    j.operationID = fixedId(13);
    j.projectID = fixedId(7);
    j.projectSnapshot = emptyProject();
    j.createdAt = kMay1;
    j.updatedAt = kMay1;
    return j;
}

// Like the sets below, this names the keys that are written whether a record is full or nearly
// empty. sha256 is not among them, since a step without a digest omits it.
const std::set<std::string> kCopyStepKeys{"item", "placed"};
// detail is absent, as the empty journal has no such key. sourceBinding is present, because a
// binding that was not set is still written as an object with default values.
const std::set<std::string> kCopyJournalKeys{"version",       "id",    "projectID", "revision",
                                             "destinationPath", "destinationIdentity", "sourceBinding",
                                             "steps",         "phase", "updatedAt"};
// plainOutputStep() writes neither sha256 nor detail, so neither belongs here. The three paths do,
// even when they are empty strings.
const std::set<std::string> kOutputStepKeys{"assetID",        "sourceRelativePath", "stagingRelativePath",
                                            "destinationRelativePath", "expectedBytes", "phase",
                                            "updatedAt"};
// noLongerTracked is not listed, since it is written just for a journal where it is true. The set
// serves the two complete journals; the header cases write the same twelve keys but pass no set.
const std::set<std::string> kOutputJournalKeys{"schemaVersion", "operationID", "projectID",    "projectRootPath",
                                               "projectRevision", "mode",      "phase",        "steps",
                                               "projectSnapshot", "completed", "createdAt",    "updatedAt"};
// The empty project writes all thirteen of these keys, so here the set equals the full list. It
// covers the top level only; what an asset or a capture time may omit lies deeper.
const std::set<std::string> kProjectKeys{"schema_version",        "project_id",         "revision",
                                         "original_project_name", "project_root_path",  "all_data_relative_path",
                                         "selected_relative_path", "records_relative_path", "created_at",
                                         "updated_at",            "assets",             "groups",
                                         "settings"};

// Builds one entry per stored form: a name, a sample value, the coder, the exact expected text
// and, where given, a key set. Object keys in the texts are sorted by name, so a new field lands
// at its alphabetical place and not at the end. Having to edit a text here means that the stored
// format has changed.
std::vector<StoredFormCase> modelCases() {
    // Replaces the default writing options of secondsCoder in the cases for an unknown capture
    // time and an inspection record. The date coding is not affected, so the inspection date is
    // still a number.
    const auto compact = JsonWriteOptions::compactRecord();
    // Absent optional values are omitted, while empty lists and empty texts are written. That is
    // why CaptureTime lists precision alone, and why targetCount of ChecklistItem and modifiedAt
    // of PreparationAssetStamp are in no key set. The journal cases use the model's own encode and
    // decode functions, so they also fix the layout those choose: a single line for the copy
    // journal, indented lines for the output journal.
    return {
        storedForm("GroupRecord", group(), recordCoder<GroupRecord>(),
                   R"json({"assetIDs":["00000002-0000-4000-8000-000000000002","00000003-0000-4000-8000-000000000003"],"id":"00000001-0000-4000-8000-000000000001","title":"G 1"})json",
                   {"id", "title", "assetIDs"}),
        storedForm("GroupRecord_Empty", GroupRecord{fixedId(1), "", {}}, recordCoder<GroupRecord>(),
                   R"json({"assetIDs":[],"id":"00000001-0000-4000-8000-000000000001","title":""})json",
                   {"id", "title", "assetIDs"}),
        storedForm("NormalizedPoint", NormalizedPoint{-0.5, 3.0}, recordCoder<NormalizedPoint>(),
                   R"json({"x":-0.5,"y":3})json",
                   {"x", "y"}),
        storedForm("IndependentLoupePosition", loupePosition(), recordCoder<IndependentLoupePosition>(),
                   R"json({"center":{"x":0.25,"y":2},"fingerprint":"fp/1","locationSource":"手動位置","locked":true})json",
                   {"fingerprint", "center", "locked", "locationSource"}),
        storedForm("IndependentLoupePosition_Default", IndependentLoupePosition{},
                   recordCoder<IndependentLoupePosition>(),
                   R"json({"center":{"x":0,"y":0},"fingerprint":"","locationSource":"","locked":false})json",
                   {"fingerprint", "center", "locked", "locationSource"}),
        storedForm("OutputNamingOptions", OutputNamingOptions{"{name}_{n}", -1, 4, 10},
                   secondsCoder<OutputNamingOptions>(),
                   R"json({"digits":4,"increment":10,"start":-1,"template":"{name}_{n}"})json",
                   {"template", "start", "digits", "increment"}),
        storedForm("StorageBinding", binding(), recordCoder<StorageBinding>(),
                   R"json({"fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","photoRootIdentity":"vol-1:77","projectID":"00000004-0000-4000-8000-000000000004","version":2})json",
                   {"version", "projectID", "photoRootIdentity", "fingerprint"}),
        storedForm("CaptureTime_Subsecond", subsecondCapture(), recordCoder<CaptureTime>(),
                   R"json({"offset":"+09:00","parsed":"2024-05-01T09:30:15Z","precision":"小数秒","raw":"2024:05:01 18:30:15.25"})json",
                   {"precision"}),
        storedForm("CaptureTime_Unknown", unknownCapture(), secondsCoder<CaptureTime>(compact),
                   R"json({"precision":"不明"})json",
                   {"precision"}),
        storedForm("CullingShortcutConfiguration", shortcuts(), secondsCoder<CullingShortcutConfiguration>(),
                   R"json({"hold":[],"pick":["a","k"],"reject":["x"],"unreviewed":["u"]})json",
                   {"pick", "reject", "hold", "unreviewed"}),
        storedForm("CullingShortcutConfiguration_Default", CullingShortcutConfiguration{},
                   secondsCoder<CullingShortcutConfiguration>(),
                   R"json({"hold":["h"],"pick":["p","z"],"reject":["x"],"unreviewed":["u"]})json",
                   {"pick", "reject", "hold", "unreviewed"}),
        storedForm("ExternalCopyStep", copyStep(), recordCoder<ExternalCopyStep>(),
                   R"json({"item":{"assetID":"00000005-0000-4000-8000-000000000005","byteSize":2048,"destinationName":"A.ARW","source":"day1/A.ARW"},"placed":true,"sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"})json",
                   kCopyStepKeys),
        storedForm("ExternalCopyJournal", copyJournal(),
                   Coder<ExternalCopyJournal>{encodeExternalCopyJournal, decodeExternalCopyJournal},
                   R"json({"destinationIdentity":"vol-2:9","destinationPath":"\/media\/out","detail":"止まりました","id":"00000006-0000-4000-8000-000000000006","phase":"awaiting-record","projectID":"00000007-0000-4000-8000-000000000007","revision":12,"sourceBinding":{"fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","photoRootIdentity":"vol-1:77","projectID":"00000004-0000-4000-8000-000000000004","version":2},"steps":[{"item":{"assetID":"00000005-0000-4000-8000-000000000005","byteSize":2048,"destinationName":"A.ARW","source":"day1\/A.ARW"},"placed":true,"sha256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},{"item":{"assetID":"00000008-0000-4000-8000-000000000008","byteSize":0,"destinationName":"b.jpg","source":"b.jpg"},"placed":false}],"updatedAt":"2024-05-01T09:30:15Z","version":3})json",
                   kCopyJournalKeys),
        storedForm("ExternalCopyJournal_Empty", emptyCopyJournal(),
                   Coder<ExternalCopyJournal>{encodeExternalCopyJournal, decodeExternalCopyJournal},
                   R"json({"destinationIdentity":"","destinationPath":"","id":"00000006-0000-4000-8000-000000000006","phase":"planned","projectID":"00000007-0000-4000-8000-000000000007","revision":0,"sourceBinding":{"fingerprint":"","photoRootIdentity":"","projectID":"00000000-0000-0000-0000-000000000000","version":1},"steps":[],"updatedAt":"2024-05-01T09:30:15Z","version":1})json",
                   kCopyJournalKeys),
        storedForm("InspectionBatch", batch(), recordCoder<InspectionBatch>(),
                   R"json({"completed":true,"draftReject":["0000000A-0000-4000-8000-00000000000A","0000000B-0000-4000-8000-00000000000B"],"id":"00000009-0000-4000-8000-000000000009","shotIDs":["0000000B-0000-4000-8000-00000000000B","0000000A-0000-4000-8000-00000000000A"]})json",
                   {"id", "shotIDs", "completed", "draftReject"}),
        storedForm("InspectionRecord", inspection(), secondsCoder<InspectionRecord>(compact),
                   R"json({"center":{"x":0.125,"y":0.75},"date":736248615,"fingerprint":"fp","magnification":2,"originalDrawn":true,"quality":"原寸描画済み","shotID":"0000000A-0000-4000-8000-00000000000A","source":"agent","status":"confirmedReject"})json",
                   {"shotID", "fingerprint", "status", "date", "magnification", "quality", "center",
                    "originalDrawn", "source"}),
        storedForm("FocusWorkflowRecord", workflow(), recordCoder<FocusWorkflowRecord>(),
                   R"json({"comparisonPolicy":12,"comparisonPresentation":"wholeFrames","destination":"secondaryDisplay","dockFraction":0.5,"dockSide":"right","inspectionSession":{"batches":[{"completed":true,"draftReject":["0000000A-0000-4000-8000-00000000000A","0000000B-0000-4000-8000-00000000000B"],"id":"00000009-0000-4000-8000-000000000009","shotIDs":["0000000B-0000-4000-8000-00000000000B","0000000A-0000-4000-8000-00000000000A"]}],"completed":false,"currentBatchID":"00000009-0000-4000-8000-000000000009","id":"0000000C-0000-4000-8000-00000000000C"},"positions":["0000000A-0000-4000-8000-00000000000A",{"center":{"x":0.25,"y":2},"fingerprint":"fp/1","locationSource":"手動位置","locked":true}],"records":["0000000A-0000-4000-8000-00000000000A",{"center":{"x":0.125,"y":0.75},"date":"2024-05-01T09:30:15Z","fingerprint":"fp","magnification":2,"originalDrawn":true,"quality":"原寸描画済み","shotID":"0000000A-0000-4000-8000-00000000000A","source":"agent","status":"confirmedReject"}],"schemaVersion":2,"shape":"circle","singletonBatchSize":8,"singletonDefaultRejects":false,"singletonReview":true})json"),
        storedForm("FocusWorkflowRecord_Default", FocusWorkflowRecord{}, recordCoder<FocusWorkflowRecord>(),
                   R"json({"comparisonPolicy":0,"comparisonPresentation":"detailLoupe","destination":"docked","dockFraction":0.33,"dockSide":"auto","positions":[],"records":[],"schemaVersion":1,"shape":"adaptiveRectangle","singletonBatchSize":6,"singletonDefaultRejects":true,"singletonReview":false})json"),
        storedForm("OutputTransactionStep", outputStep(), recordCoder<OutputTransactionStep>(),
                   R"json({"assetID":"00000005-0000-4000-8000-000000000005","destinationRelativePath":"01_採用データ_Shoot/A.ARW","detail":"採用済み","expectedBytes":2048,"phase":"historyPending","sha256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","sourceRelativePath":"day1/A.ARW","stagingRelativePath":".staging/A.ARW","updatedAt":"2024-05-01T09:30:15Z"})json",
                   kOutputStepKeys),
        storedForm("OutputTransactionStep_Plain", plainOutputStep(), recordCoder<OutputTransactionStep>(),
                   R"json({"assetID":"00000005-0000-4000-8000-000000000005","destinationRelativePath":"","expectedBytes":0,"phase":"planned","sourceRelativePath":"","stagingRelativePath":"","updatedAt":"2024-05-01T09:30:15Z"})json",
                   kOutputStepKeys),
        storedForm("OutputTransactionJournal", outputJournal(),
                   Coder<OutputTransactionJournal>{encodeOutputTransactionJournal, decodeOutputTransactionJournal},
                   R"json({
  "completed" : true,
  "createdAt" : "2024-05-01T09:30:15Z",
  "mode" : "copy",
  "noLongerTracked" : true,
  "operationID" : "0000000D-0000-4000-8000-00000000000D",
  "phase" : "placing",
  "projectID" : "00000007-0000-4000-8000-000000000007",
  "projectRevision" : 4,
  "projectRootPath" : "/home/u/Shoot",
  "projectSnapshot" : {
    "all_data_relative_path" : "",
    "assets" : [],
    "created_at" : "2024-05-01T09:30:15Z",
    "groups" : [],
    "original_project_name" : "",
    "project_id" : "00000007-0000-4000-8000-000000000007",
    "project_root_path" : "",
    "records_relative_path" : "",
    "revision" : 0,
    "schema_version" : 1,
    "selected_relative_path" : "",
    "settings" : {
      "applyExposureToAllGroups" : true,
      "comparisonCount" : 4,
      "displayExposure" : 0,
      "displayRotationSteps" : [],
      "eyeTarget" : "both",
      "groupDisplayExposures" : [],
      "loupeEnabled" : true,
      "loupeLocked" : false,
      "loupePlacement" : {
        "x" : 0.82,
        "y" : 0.62
      },
      "loupeShape" : "circle",
      "loupeSize" : 220,
      "magnification" : 1,
      "outputMode" : "RAW優先",
      "photoInfoOverlayCorner" : "topLeft",
      "photoScale" : 1,
      "renameEnabled" : false,
      "renameTemplate" : "yyyy-MM-dd_HH-mm-ss_連番",
      "separateOrientationGroups" : true,
      "syncMode" : "coordinate",
      "timeWindowSeconds" : 2,
      "visibleAssetIDs" : [],
      "visualGrouping" : true,
      "zoom" : "fit"
    },
    "updated_at" : "2024-05-01T09:30:15Z"
  },
  "schemaVersion" : 2,
  "steps" : [
    {
      "assetID" : "00000005-0000-4000-8000-000000000005",
      "destinationRelativePath" : "01_採用データ_Shoot/A.ARW",
      "detail" : "採用済み",
      "expectedBytes" : 2048,
      "phase" : "historyPending",
      "sha256" : "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
      "sourceRelativePath" : "day1/A.ARW",
      "stagingRelativePath" : ".staging/A.ARW",
      "updatedAt" : "2024-05-01T09:30:15Z"
    },
    {
      "assetID" : "00000005-0000-4000-8000-000000000005",
      "destinationRelativePath" : "",
      "expectedBytes" : 0,
      "phase" : "planned",
      "sourceRelativePath" : "",
      "stagingRelativePath" : "",
      "updatedAt" : "2024-05-01T09:30:15Z"
    }
  ],
  "updatedAt" : "2024-05-02T10:00:00Z"
})json",
kOutputJournalKeys),
        storedForm("OutputTransactionJournal_Plain", plainOutputJournal(),
                   Coder<OutputTransactionJournal>{encodeOutputTransactionJournal, decodeOutputTransactionJournal},
                   R"json({
  "completed" : false,
  "createdAt" : "2024-05-01T09:30:15Z",
  "mode" : "",
  "operationID" : "0000000D-0000-4000-8000-00000000000D",
  "phase" : "planned",
  "projectID" : "00000007-0000-4000-8000-000000000007",
  "projectRevision" : 0,
  "projectRootPath" : "",
  "projectSnapshot" : {
    "all_data_relative_path" : "",
    "assets" : [],
    "created_at" : "2024-05-01T09:30:15Z",
    "groups" : [],
    "original_project_name" : "",
    "project_id" : "00000007-0000-4000-8000-000000000007",
    "project_root_path" : "",
    "records_relative_path" : "",
    "revision" : 0,
    "schema_version" : 1,
    "selected_relative_path" : "",
    "settings" : {
      "applyExposureToAllGroups" : true,
      "comparisonCount" : 4,
      "displayExposure" : 0,
      "displayRotationSteps" : [],
      "eyeTarget" : "both",
      "groupDisplayExposures" : [],
      "loupeEnabled" : true,
      "loupeLocked" : false,
      "loupePlacement" : {
        "x" : 0.82,
        "y" : 0.62
      },
      "loupeShape" : "circle",
      "loupeSize" : 220,
      "magnification" : 1,
      "outputMode" : "RAW優先",
      "photoInfoOverlayCorner" : "topLeft",
      "photoScale" : 1,
      "renameEnabled" : false,
      "renameTemplate" : "yyyy-MM-dd_HH-mm-ss_連番",
      "separateOrientationGroups" : true,
      "syncMode" : "coordinate",
      "timeWindowSeconds" : 2,
      "visibleAssetIDs" : [],
      "visualGrouping" : true,
      "zoom" : "fit"
    },
    "updated_at" : "2024-05-01T09:30:15Z"
  },
  "schemaVersion" : 2,
  "steps" : [],
  "updatedAt" : "2024-05-01T09:30:15Z"
})json",
kOutputJournalKeys),
        storedForm("OutputTransactionJournal_Header", outputJournal(),
                   frameCoder<OutputTransactionJournal>([](const OutputTransactionJournal& j) {
                       // The header holds the journal's own fields and writes null for steps and
                       // projectSnapshot, although this journal has two steps and a snapshot. Both
                       // keys stay at their sorted positions. The coding is passed here because
                       // the dates are already converted when writeJson receives the tree.
                       return j.headerJson(JsonCoding::iso8601());
                   }),
                   R"json({"completed":true,"createdAt":"2024-05-01T09:30:15Z","mode":"copy","noLongerTracked":true,"operationID":"0000000D-0000-4000-8000-00000000000D","phase":"placing","projectID":"00000007-0000-4000-8000-000000000007","projectRevision":4,"projectRootPath":"/home/u/Shoot","projectSnapshot":null,"schemaVersion":2,"steps":null,"updatedAt":"2024-05-02T10:00:00Z"})json"),
        storedForm("OutputTransactionJournal_PlainHeader", plainOutputJournal(),
                   frameCoder<OutputTransactionJournal>([](const OutputTransactionJournal& j) {
                       // The same header for a journal without steps: steps is null here too,
                       // where the complete form of this journal has an empty array. A reader of
                       // the header alone therefore cannot tell an empty journal from a filled
                       // one.
                       return j.headerJson(JsonCoding::iso8601());
                   }),
                   R"json({"completed":false,"createdAt":"2024-05-01T09:30:15Z","mode":"","operationID":"0000000D-0000-4000-8000-00000000000D","phase":"planned","projectID":"00000007-0000-4000-8000-000000000007","projectRevision":0,"projectRootPath":"","projectSnapshot":null,"schemaVersion":2,"steps":null,"updatedAt":"2024-05-01T09:30:15Z"})json"),
        storedForm("ChecklistItem", ChecklistItem{fixedId(14), "入場", 3}, recordCoder<ChecklistItem>(),
                   R"json({"id":"0000000E-0000-4000-8000-00000000000E","targetCount":3,"title":"入場"})json",
                   {"id", "title"}),
        storedForm("ChecklistItem_NoTarget", ChecklistItem{fixedId(14), "入場", std::nullopt},
                   recordCoder<ChecklistItem>(),
                   R"json({"id":"0000000E-0000-4000-8000-00000000000E","title":"入場"})json",
                   {"id", "title"}),
        storedForm("ChecklistAssignment", ChecklistAssignment{fixedId(14), fixedId(10)},
                   recordCoder<ChecklistAssignment>(),
                   R"json({"itemID":"0000000E-0000-4000-8000-00000000000E","shotID":"0000000A-0000-4000-8000-00000000000A"})json",
                   {"itemID", "shotID"}),
        storedForm("PreparationAssetStamp", PreparationAssetStamp{fixedId(5), 2048, kMay1},
                   recordCoder<PreparationAssetStamp>(),
                   R"json({"assetID":"00000005-0000-4000-8000-000000000005","byteSize":2048,"modifiedAt":"2024-05-01T09:30:15Z"})json",
                   {"assetID", "byteSize"}),
        storedForm("PreparationAssetStamp_Undated", PreparationAssetStamp{fixedId(5), 0, std::nullopt},
                   recordCoder<PreparationAssetStamp>(),
                   R"json({"assetID":"00000005-0000-4000-8000-000000000005","byteSize":0})json",
                   {"assetID", "byteSize"}),
        storedForm("ProjectRecord", project(), recordCoder<ProjectRecord>(JsonWriteOptions::portable()),
                   R"json({
  "all_data_relative_path" : "00_全データ_Shoot",
  "assets" : [
    {
      "byteSize" : 2048,
      "captureTime" : {
        "precision" : "不明"
      },
      "currentRelativePath" : "day1/A.ARW",
      "ext" : "ARW",
      "groupID" : "00000001-0000-4000-8000-000000000001",
      "id" : "00000005-0000-4000-8000-000000000005",
      "originalName" : "A.ARW",
      "originalRelativePath" : "day1/A.ARW",
      "outputRecords" : [],
      "review" : "keep",
      "shotID" : "0000000A-0000-4000-8000-00000000000A"
    }
  ],
  "created_at" : "2024-05-01T09:30:15Z",
  "groups" : [
    {
      "assetIDs" : [
        "00000005-0000-4000-8000-000000000005"
      ],
      "id" : "00000001-0000-4000-8000-000000000001",
      "title" : "G 1"
    }
  ],
  "original_project_name" : "Shoot",
  "project_id" : "00000007-0000-4000-8000-000000000007",
  "project_root_path" : "/home/u/Shoot",
  "records_relative_path" : "99_選別記録_Shoot",
  "revision" : 4,
  "schema_version" : 1,
  "selected_relative_path" : "01_採用データ_Shoot",
  "settings" : {
    "applyExposureToAllGroups" : true,
    "comparisonCount" : 4,
    "displayExposure" : 0,
    "displayRotationSteps" : [],
    "eyeTarget" : "both",
    "groupDisplayExposures" : [],
    "loupeEnabled" : true,
    "loupeLocked" : false,
    "loupePlacement" : {
      "x" : 0.82,
      "y" : 0.62
    },
    "loupeShape" : "circle",
    "loupeSize" : 220,
    "magnification" : 1,
    "outputMode" : "RAW優先",
    "photoInfoOverlayCorner" : "topLeft",
    "photoScale" : 1,
    "renameEnabled" : false,
    "renameTemplate" : "yyyy-MM-dd_HH-mm-ss_連番",
    "separateOrientationGroups" : true,
    "syncMode" : "coordinate",
    "timeWindowSeconds" : 2,
    "visibleAssetIDs" : [],
    "visualGrouping" : true,
    "zoom" : "fit"
  },
  "updated_at" : "2024-05-02T10:00:00Z"
})json",
kProjectKeys),
        storedForm("ProjectRecord_Empty", emptyProject(), recordCoder<ProjectRecord>(),
                   R"json({"all_data_relative_path":"","assets":[],"created_at":"2024-05-01T09:30:15Z","groups":[],"original_project_name":"","project_id":"00000007-0000-4000-8000-000000000007","project_root_path":"","records_relative_path":"","revision":0,"schema_version":1,"selected_relative_path":"","settings":{"applyExposureToAllGroups":true,"comparisonCount":4,"displayExposure":0,"displayRotationSteps":[],"eyeTarget":"both","groupDisplayExposures":[],"loupeEnabled":true,"loupeLocked":false,"loupePlacement":{"x":0.82,"y":0.62},"loupeShape":"circle","loupeSize":220,"magnification":1,"outputMode":"RAW優先","photoInfoOverlayCorner":"topLeft","photoScale":1,"renameEnabled":false,"renameTemplate":"yyyy-MM-dd_HH-mm-ss_連番","separateOrientationGroups":true,"syncMode":"coordinate","timeWindowSeconds":2,"visibleAssetIDs":[],"visualGrouping":true,"zoom":"fit"},"updated_at":"2024-05-01T09:30:15Z"})json",
                   kProjectKeys),
        storedForm("ProjectRecord_Frame", project(), frameCoder<ProjectRecord>([](const ProjectRecord& p) {
                       // Unlike the journal header, the project frame writes its lists as empty
                       // arrays and not as null; the one asset and the one group of project() are
                       // left out. Settings and scalar fields are written in full, so apart from
                       // the two lists the content matches the complete project, here on one line.
                       return p.toJsonFrame(JsonCoding::iso8601());
                   }),
                   R"json({"all_data_relative_path":"00_全データ_Shoot","assets":[],"created_at":"2024-05-01T09:30:15Z","groups":[],"original_project_name":"Shoot","project_id":"00000007-0000-4000-8000-000000000007","project_root_path":"/home/u/Shoot","records_relative_path":"99_選別記録_Shoot","revision":4,"schema_version":1,"selected_relative_path":"01_採用データ_Shoot","settings":{"applyExposureToAllGroups":true,"comparisonCount":4,"displayExposure":0,"displayRotationSteps":[],"eyeTarget":"both","groupDisplayExposures":[],"loupeEnabled":true,"loupeLocked":false,"loupePlacement":{"x":0.82,"y":0.62},"loupeShape":"circle","loupeSize":220,"magnification":1,"outputMode":"RAW優先","photoInfoOverlayCorner":"topLeft","photoScale":1,"renameEnabled":false,"renameTemplate":"yyyy-MM-dd_HH-mm-ss_連番","separateOrientationGroups":true,"syncMode":"coordinate","timeWindowSeconds":2,"visibleAssetIDs":[],"visualGrouping":true,"zoom":"fit"},"updated_at":"2024-05-02T10:00:00Z"})json"),
    };
}

// Runs the StoredForm test once per entry under the prefix Model. ValuesIn copies the entries, so
// handing it a temporary vector works. GoogleTest requires each name returned by storedFormName to
// be unique in the suite and to consist of letters, digits and underscores; a duplicate aborts the
// whole run.
INSTANTIATE_TEST_SUITE_P(Model, StoredForm, ::testing::ValuesIn(modelCases()), storedFormName);

}  // namespace
}  // namespace selvarin
