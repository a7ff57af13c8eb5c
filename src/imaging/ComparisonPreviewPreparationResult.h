// The outcome of preparing the comparison preview of one photo: ready (with
// whether the stored preview already existed), failed with the reason shown
// to the user, refused for lack of room in the prepared-preview store, or
// cancelled. A plain value.
#pragma once

#include <string>

namespace selvarin::imaging {

struct ComparisonPreviewPreparationResult {
    enum class Kind { ready, failed, cacheCapacity, cancelled };
    Kind kind = Kind::cancelled;
    bool reused = false;  // ready: the preview was already stored
    std::string reason;   // failed: the message

    static ComparisonPreviewPreparationResult ready(bool reused) { return {Kind::ready, reused, {}}; }
    static ComparisonPreviewPreparationResult failed(std::string reason) {
        return {Kind::failed, false, std::move(reason)};
    }
    static ComparisonPreviewPreparationResult cacheCapacity() { return {Kind::cacheCapacity, false, {}}; }
    static ComparisonPreviewPreparationResult cancelled() { return {Kind::cancelled, false, {}}; }

    friend bool operator==(const ComparisonPreviewPreparationResult&,
                           const ComparisonPreviewPreparationResult&) = default;
};

// The reasons, as the user reads them.
namespace ComparisonPreviewFailure {
inline constexpr const char* kNoAccess = "フォルダの読み取り許可を確認してください";
inline constexpr const char* kUnreadable = "元画像を読み取れません";
inline constexpr const char* kChanged = "準備中に元画像が変更されました";
inline constexpr const char* kUndecodable = "比較プレビューを生成できません";
inline constexpr const char* kPixelMismatch = "保存プレビューの画素一致を確認できません。表示時は元画像を使用します";
inline constexpr const char* kWriteFailed = "比較プレビューを保存できません。空き容量とアプリ専用保存先を確認してください";
}  // namespace ComparisonPreviewFailure

}  // namespace selvarin::imaging
