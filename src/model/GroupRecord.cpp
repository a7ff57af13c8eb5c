/*
 * Pairs each JSON key of a group with its member in one list, handed to the record macro below.
 */
#include "model/GroupRecord.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto groupRecordFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("title", records.title...);
    visit("assetIDs", records.assetIDs...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(GroupRecord, groupRecordFields)

}  // namespace selvarin
