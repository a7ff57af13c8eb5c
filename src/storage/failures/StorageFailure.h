// The failure of the external data folder or of a save whose result cannot be
// confirmed. Values compare by case. `mapped` turns system errors into this
// vocabulary so a full or write-protected disk reads the same everywhere.
#pragma once

#include "platform/Error.h"

#include <exception>
#include <string>

namespace selvarin {

#define SELVARIN_STORAGE_FAILURE_CASES(X)                                                                            \
    X(disconnected, "外部データ保存先が未接続です。接続してから再試行してください。別の場所へは保存していません。") \
    X(bookmark,                                                                                                      \
      "保存先のブックマーク・許可を解決できません。通常のフォルダ選択で同じ保存先を選び直してください。")           \
    X(readOnly,                                                                                                      \
      "外部データ保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。") \
    X(capacity, "外部データ保存先の空き容量が不足しています。既存記録は保持しています。")                          \
    X(identity, "保存先または写真フォルダの識別が一致しません。別の写真へ記録を適用せず停止しました。")            \
    X(conflict,                                                                                                      \
      "保存先に同じ案件の異なる記録があります。自動上書きせず停止しました。元の保存先と記録を保持しています。")     \
    X(interrupted, "保存先の切替を完了できませんでした。元の参照先とバックアップを保持しています。")               \
    X(unconfirmed,                                                                                                   \
      "保存結果を確定できません。記録は保持しています。別の変更で上書きせず、"                                       \
      "同じ案件を開き直して保存された内容を確認してください。")                                                      \
    X(unsafeLocation,                                                                                                \
      "クラウドや同期対象のデスクトップ・書類は保存先にできません。このコンピュータ内の別フォルダを選んでください。")

class StorageFailure : public TypedFailure<StorageFailure> {
public:
    SELVARIN_FAILURE_CASES(StorageFailure, SELVARIN_STORAGE_FAILURE_CASES)

    // The storage failure a caught error stands for: a StorageFailure stays
    // itself, AtomicPublicationUncertain becomes `unconfirmed`, ENOSPC becomes
    // `capacity`, EPERM/EACCES/EROFS become `readOnly`; anything else is
    // returned unchanged. Never null for a non-null input.
    static std::exception_ptr mapped(const std::exception_ptr& error);

    // The text of a lack of space where no external data folder is in use.
    static constexpr const char* kLocalCapacityMessage = "保存先の空き容量が不足しています。既存記録は保持しています。";
    // The text of a write-protected save location where no external data folder is in use.
    static constexpr const char* kLocalReadOnlyMessage =
        "保存先に書き込めません。アクセス権・読み取り専用状態を確認してください。既存記録は保持しています。";

    // The user text of a failed save's error: a lack of space or a refused
    // write (as `mapped` sees them) names the external data folder only when
    // one is in use;
    // anything else reads as the error's own text.
    static std::string userText(const std::exception_ptr& error, bool external);
};

#undef SELVARIN_STORAGE_FAILURE_CASES

}  // namespace selvarin
