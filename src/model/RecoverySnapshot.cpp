#include "model/RecoverySnapshot.h"

#include "model/RecordJson.h"

#include <type_traits>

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

platform::Json RecoverySnapshotView::toJson(const platform::JsonCoding& coding) const {
    return json::encodeFields(recoverySnapshotFields, *this, coding);
}

platform::Json RecoverySnapshotView::toJsonFrame(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    recoverySnapshotFields(
        [&](const char* key, const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ProjectRecord> || std::is_same_v<Value, ProjectV12Record>) {
                out[key] = value.toJsonFrame(coding);
            } else {
                json::put(out, key, value, coding);
            }
        },
        *this);
    return out;
}

}  // namespace selvarin
