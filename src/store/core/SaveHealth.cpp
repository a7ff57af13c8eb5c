/*
 * Derives a save state from Japanese status text by searching for key words, and names the states
 * for export.
 */
#include "store/core/SaveHealth.h"

namespace selvarin {

SaveHealth classifySaveHealth(std::string_view status) {
    const auto contains = [status](std::string_view word) { return status.find(word) != std::string_view::npos; };
    if (contains("未確認")) return SaveHealth::unconfirmed;
    // Order matters: "保存失敗／未保存の表示があります" holds both this word and "未保存", and must come out as
    // failed, not pending.
    if (contains("失敗")) return SaveHealth::failed;
    if (contains("未反映")) return SaveHealth::partial;
    if (contains("未保存")) return SaveHealth::pending;
    if (contains("待ち")) return SaveHealth::pending;
    if (contains("保存中")) return SaveHealth::saving;
    // Compared whole, because "今の作業を別保存済み／以前の記録も保持" also contains "保存済み" yet stays unknown.
    if (status == "案件フォルダ保存済み" || status == "外部データ保存先に保存済み") return SaveHealth::saved;
    return SaveHealth::unknown;
}

std::string_view caseName(SaveHealth health) {
    switch (health) {
        case SaveHealth::unknown: return "unknown";
        case SaveHealth::failed: return "failed";
        case SaveHealth::unconfirmed: return "unconfirmed";
        case SaveHealth::partial: return "partial";
        case SaveHealth::pending: return "pending";
        case SaveHealth::saving: return "saving";
        case SaveHealth::saved: return "saved";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

}  // namespace selvarin
