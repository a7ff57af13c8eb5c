// The failure of the display-only photo filter and of the browse favourites:
// an invalid filter or name, a full screen, an unreadable stored value, a
// write that could not be confirmed. Each case has one message, its
// description. Values compare by case; safe to pass between threads.
#pragma once

#include "platform/Error.h"

namespace selvarin {

#define SELVARIN_BROWSE_FILTER_FAILURE_CASES(X)                                             \
    X(invalid, "絞り込み条件または日時の範囲を確認してください。")                          \
    X(name, "お気に入りの名前は40文字以内で、改行や制御文字を含めずに入力してください。")   \
    X(full, "お気に入りは画面ごとに8件までです。不要な項目を削除してください。")           \
    X(corrupt, "お気に入りの記録を読み取れません。既存の記録は保持しています。")            \
    X(storage, "お気に入りの保存を確認できません。操作前の表示を保持しています。")

class BrowseFilterFailure : public TypedFailure<BrowseFilterFailure> {
public:
    SELVARIN_FAILURE_CASES(BrowseFilterFailure, SELVARIN_BROWSE_FILTER_FAILURE_CASES)
    const std::string& description() const noexcept { return message(); }
};

#undef SELVARIN_BROWSE_FILTER_FAILURE_CASES

}  // namespace selvarin
