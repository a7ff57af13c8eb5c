// The four guided actions the getting-started guide offers, in order, with
// the titles of the buttons that start them. Pure; any thread.
#pragma once

#include <array>

namespace selvarin {

enum class GettingStartedAction { photos, sample, storage, importRecords };

inline constexpr std::array<GettingStartedAction, 4> kGettingStartedActions = {
    GettingStartedAction::photos, GettingStartedAction::sample, GettingStartedAction::storage,
    GettingStartedAction::importRecords};

constexpr const char* gettingStartedButtonTitle(GettingStartedAction action) {
    switch (action) {
        case GettingStartedAction::photos: return "写真フォルダを開く…";
        case GettingStartedAction::sample: return "サンプルを試す";
        case GettingStartedAction::storage: return "記録の保存先を選ぶ…";
        case GettingStartedAction::importRecords: return "前の版の保存記録を取り込む…";
    }
    return "";
}

}  // namespace selvarin
