/*
 * Converts the save journal to JSON and back. Both directions walk the same field list and use ISO
 * 8601 dates, so a field added there is written and read alike.
 */
#include "storage/persistence/PortableSaveJournal.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

// Renaming a key makes journals already on disk fail to decode.
constexpr auto journalFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("transactionID", records.transactionID...);
    visit("projectID", records.projectID...);
    visit("expectedRevision", records.expectedRevision...);
    visit("targetRevision", records.targetRevision...);
    visit("phase", records.phase...);
    visit("stagingDirectory", records.stagingDirectory...);
    visit("fileSHA256", records.fileSHA256...);
    visit("updatedAt", records.updatedAt...);
};

}  // namespace

// Dropping the view's length relies on the phase words being whole string literals, which end in a
// null.
const char* phaseWord(PortableSaveJournal::Phase phase) { return rawValue(phase).data(); }

platform::Json PortableSaveJournal::toJson() const {
    return json::encodeFields(journalFields, *this, platform::JsonCoding::iso8601());
}

PortableSaveJournal PortableSaveJournal::fromJson(const platform::Json& json) {
    return json::decodeFields<PortableSaveJournal>(platform::JsonReader(json, platform::JsonCoding::iso8601()),
                                                   journalFields);
}

}  // namespace selvarin
