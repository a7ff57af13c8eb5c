/*
 * Turns the journal of an external copy into file bytes and back. Each record has a table of keys
 * and fields from which its JSON methods come, and a journal's steps are coded through the step
 * record's own. Encoding and decoding share one date coding.
 */
#include "model/ExternalCopyJournal.h"

#include "model/RecordCoding.h"
#include "model/RecordJson.h"

namespace selvarin {

using platform::JsonCoding;

namespace {

constexpr auto stepFields = [](auto&& visit, auto&... records) {
    visit("item", records.item...);
    visit("sha256", records.sha256...);
    visit("placed", records.placed...);
};

constexpr auto journalFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("id", records.id...);
    visit("projectID", records.projectID...);
    visit("revision", records.revision...);
    visit("destinationPath", records.destinationPath...);
    visit("destinationIdentity", records.destinationIdentity...);
    visit("sourceBinding", records.sourceBinding...);
    visit("steps", records.steps...);
    visit("phase", records.phase...);
    visit("detail", records.detail...);
    visit("updatedAt", records.updatedAt...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(ExternalCopyStep, stepFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(ExternalCopyJournal, journalFields)

std::string encodeExternalCopyJournal(const ExternalCopyJournal& journal) {
    return encodeRecord(journal, platform::JsonWriteOptions::platformDefault(), JsonCoding::iso8601());
}

// The date coding has to stay the one encodeExternalCopyJournal writes with, or updatedAt would no
// longer read back from existing files.
ExternalCopyJournal decodeExternalCopyJournal(std::string_view bytes) {
    return decodeRecord<ExternalCopyJournal>(bytes, JsonCoding::iso8601());
}

}  // namespace selvarin
