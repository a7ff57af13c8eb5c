/*
 * Turns the pending plan into JSON and back. One field list per record serves both directions, so
 * a key cannot be written under one name and read under another. Dates need the same coding on
 * both sides, which is why the plan names ISO 8601 in each call.
 */
#include "storage/recovery/CatalogRecoveryPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

using platform::Json;

namespace {

constexpr auto entryFields = [](auto&& visit, auto&... records) {
    visit("target", records.target...);
    visit("stage", records.stage...);
    visit("sha256", records.sha256...);
};

// These keys are the saved format: renaming one makes a plan already on disk fail to decode, since
// all but "outputJournal" are required.
constexpr auto planFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("id", records.id...);
    visit("project", records.project...);
    visit("binding", records.binding...);
    visit("entries", records.entries...);
    visit("prior", records.prior...);
    visit("backup", records.backup...);
    visit("outputJournal", records.outputJournal...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(CatalogRecoveryEntry, entryFields)

Json CatalogRecoveryPlan::toJson() const {
    return json::encodeFields(planFields, *this, platform::JsonCoding::iso8601());
}

CatalogRecoveryPlan CatalogRecoveryPlan::fromJson(const Json& json) {
    return json::decodeFields<CatalogRecoveryPlan>(platform::JsonReader(json, platform::JsonCoding::iso8601()),
                                                   planFields);
}

namespace CatalogRecovery {

std::string encode(const Json& value) {
    return platform::writeJson(value, platform::JsonWriteOptions::platformDefault());
}

}  // namespace CatalogRecovery
}  // namespace selvarin
