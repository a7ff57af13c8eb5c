/*
 * Gives a grant its JSON form from one list of keys and fields.
 */
#include "storage/access/AccessGrant.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

// The quoted names are the keys in stored grants, so renaming a required one makes existing files
// fail to decode.
constexpr auto grantFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("schemaVersion", records.schemaVersion...);
    visit("projectID", records.projectID...);
    visit("path", records.path...);
    visit("bookmark", records.bookmark...);
    visit("fileIdentity", records.fileIdentity...);
    visit("updatedAt", records.updatedAt...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(AccessGrant, grantFields)

}  // namespace selvarin
