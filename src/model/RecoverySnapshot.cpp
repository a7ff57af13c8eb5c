#include "model/RecoverySnapshot.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto recoverySnapshotFields = [](auto&& visit, auto&... records) {
    visit("project", records.project...);
    visit("extensionRecord", records.extensionRecord...);
    visit("v12", records.v12...);
    visit("storageBinding", records.storageBinding...);
    visit("localViewResume", records.localViewResume...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(RecoverySnapshot, recoverySnapshotFields)

}  // namespace selvarin
