// What the comparison preview preparation's status panel shows and offers,
// derived from the preparation's progress alone: the status line, which
// controls stand in its row and their titles, the progress bar, the notice of
// the full cache and the failure list. The panel draws this and calls the
// store's start, cancel and clear operations; it keeps nothing of its own but
// whether the failure list is open. A plain value; main thread.
#pragma once

#include "imaging/ComparisonPreparationProgress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {

struct ComparisonPreparationStatus {
    // The row of controls, in this order when present.
    enum class Control { reusedCount, failuresButton, cancelButton, startButton, cacheMenu };

    static constexpr const char* kNotPrepared = "比較プレビューは未準備です";
    static constexpr const char* kFailuresButton = "失敗した素材";
    static constexpr const char* kCancelButton = "準備を中断";
    static constexpr const char* kRecheckButton = "準備を再確認";
    static constexpr const char* kPrepareButton = "比較プレビューを準備";
    static constexpr const char* kCacheMenu = "準備キャッシュ";
    static constexpr const char* kClearCacheItem = "比較プレビューキャッシュを消去";
    static constexpr const char* kCapacityTitle = "比較用キャッシュの保存上限（2GB）に達しました。";
    static constexpr const char* kCapacityBody =
        "未準備の写真も選別できます。必要な写真を表示時に読み込みます。準備済みの画像は残し、この回の新規生成を止めています。";
    static constexpr const char* kCapacityNote =
        "写真の破損を示す表示ではありません。キャッシュ消去は任意で、消去しても全写真分が収まるとは限りません。採否・編集・元写真は消去しません。";
    // "Mac" as this computer reads "コンピュータ" on this platform.
    static constexpr const char* kClosingLine =
        "比較用プレビューだけをこのコンピュータに保存。原寸・顔と目の検出は表示時に準備します。元写真変更時は再準備してください。";

    std::string statusLine;
    std::vector<Control> controls;
    std::string reusedText;        // "再利用 N" when reusedCount is shown
    std::string startTitle;        // when startButton is shown
    bool enabled = true;           // false while a file operation runs
    // The bar while running: value R + F + D of max(T, 1).
    std::optional<std::pair<std::int64_t, std::int64_t>> progressBar;
    bool showsCapacityNotice = false;
    std::string failureHeading;    // "未準備の素材 N件"
    std::vector<ComparisonPreparationFailure> failures;

    static ComparisonPreparationStatus of(const ComparisonPreparationProgress& progress, bool fileOperationRunning);
};

}  // namespace selvarin::imaging
