/*
 * Converts the keep-copy journal and its steps to and from JSON text. Two field lists name the
 * keys; the journal's list serves both the full conversion and the header-only form, so a field
 * added there reaches both. The encode and decode functions at the end wrap this for whole files.
 */
#include "model/OutputTransactionJournal.h"

#include "model/RecordCoding.h"
#include "model/RecordJson.h"

namespace selvarin {

using platform::Json;
using platform::JsonCoding;

namespace {

constexpr auto stepFields = [](auto&& visit, auto&... records) {
    visit("assetID", records.assetID...);
    visit("sourceRelativePath", records.sourceRelativePath...);
    visit("stagingRelativePath", records.stagingRelativePath...);
    visit("destinationRelativePath", records.destinationRelativePath...);
    visit("expectedBytes", records.expectedBytes...);
    visit("sha256", records.sha256...);
    visit("phase", records.phase...);
    visit("updatedAt", records.updatedAt...);
    visit("detail", records.detail...);
};

constexpr auto journalFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("operationID", records.operationID...);
    visit("projectID", records.projectID...);
    visit("projectRootPath", records.projectRootPath...);
    visit("projectRevision", records.projectRevision...);
    visit("mode", records.mode...);
    visit("phase", records.phase...);
    visit("steps", records.steps...);
    visit("projectSnapshot", records.projectSnapshot...);
    visit("completed", records.completed...);
    // Goes through whenSet because a false flag leaves the key out, and a journal without the key
    // must still decode.
    visit("noLongerTracked", json::whenSet(records.noLongerTracked)...);
    visit("createdAt", records.createdAt...);
    visit("updatedAt", records.updatedAt...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(OutputTransactionStep, stepFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(OutputTransactionJournal, journalFields)

Json OutputTransactionJournal::headerJson(const JsonCoding& coding) const {
    // Both keys are overridden with null, so the result is not a complete journal until the writer
    // puts in the real steps and snapshot.
    return json::encodeFrame(journalFields, *this, coding, {{"steps", nullptr}, {"projectSnapshot", nullptr}});
}

std::string encodeOutputTransactionJournal(const OutputTransactionJournal& journal) {
    return encodeRecord(journal, platform::JsonWriteOptions::portable(), JsonCoding::iso8601());
}

OutputTransactionJournal decodeOutputTransactionJournal(std::string_view bytes) {
    // The date coding must match the one used for encoding, or the dates would not read back.
    return decodeRecord<OutputTransactionJournal>(bytes, JsonCoding::iso8601());
}

}  // namespace selvarin
