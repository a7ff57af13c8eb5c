// What a save status tells the user about saving, in seven states; callers
// test the groups below. The store's own statuses carry their state in the
// SaveStatus table; classifySaveHealth is for status text that comes from
// outside the store, read back as written. Pure: any thread.
#pragma once

#include <string_view>

namespace selvarin {

// In this order; callers compare ranges of it.
enum class SaveHealth { unknown, failed, unconfirmed, partial, pending, saving, saved };

// The state of `status`: "未確認" → unconfirmed, "失敗" → failed, "未反映" →
// partial, "未保存" or "待ち" → pending, "保存中" → saving, exactly
// "案件フォルダ保存済み" or "外部データ保存先に保存済み" → saved, else unknown.
// The first word found in that order decides.
SaveHealth classifySaveHealth(std::string_view status);

// failed or unconfirmed.
constexpr bool isAlarm(SaveHealth health) {
    return health == SaveHealth::failed || health == SaveHealth::unconfirmed;
}
// partial, pending or saving.
constexpr bool isInProgress(SaveHealth health) {
    return health == SaveHealth::partial || health == SaveHealth::pending || health == SaveHealth::saving;
}

// "unknown", "failed", … as the diagnostics export names the states.
std::string_view caseName(SaveHealth health);

}  // namespace selvarin
