// What a save-status text tells the user about saving, in seven states. The
// one place that reads the words of a status text; callers test the groups
// below instead of parsing the text. Pure: any thread.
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
