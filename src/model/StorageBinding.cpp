#include "model/StorageBinding.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto bindingFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("projectID", records.projectID...);
    visit("photoRootIdentity", records.photoRootIdentity...);
    visit("fingerprint", records.fingerprint...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(StorageBinding, bindingFields)

}  // namespace selvarin
