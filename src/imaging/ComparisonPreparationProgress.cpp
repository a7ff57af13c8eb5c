/*
 * Turns a run's counts into the user's status lines, testing the states in order of precedence so
 * that the first match decides the wording.
 */
#include "imaging/ComparisonPreparationProgress.h"

namespace selvarin::imaging {
namespace {

std::string number(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string ComparisonPreparationProgress::text() const {
    const auto failed = static_cast<std::int64_t>(failures.size());
    // Empty when nothing was deferred, so the lines below can append it without a test.
    const std::string capacity =
        deferredForCapacity >= 1 ? "・保存上限で未準備" + number(deferredForCapacity) : std::string();
    // With 2 ready, 1 failed and 4 deferred of 10, done() is 7 and the line starts with 7/10.
    if (running)
        return "比較プレビュー確認 " + number(done()) + "/" + number(total) + "（準備済み" + number(ready) + "・失敗" +
               number(failed) + capacity + "）";
    if (cancelled)
        return "準備を中断：" + number(ready) + "/" + number(total) + "準備済み・失敗" + number(failed) + capacity +
               "（再開できます）";
    if (deferredForCapacity >= 1)
        return "比較プレビュー：" + number(ready) + "/" + number(total) + "準備済み" + capacity + "・失敗" +
               number(failed);
    if (failed >= 1) return "比較プレビュー：" + number(ready) + "/" + number(total) + "準備済み・失敗" + number(failed);
    if (total >= 1) return "比較プレビュー準備済み " + number(ready) + "/" + number(total) + "ショット";
    // Reached only when nothing was counted; the status panel replaces the empty text with its
    // own.
    return {};
}

// Failures come first here, even while the run is still going.
std::string ComparisonPreparationProgress::shortText() const {
    if (!failures.empty()) return "プレビュー未準備：読込・保存失敗" + number(static_cast<std::int64_t>(failures.size())) + "件";
    if (deferredForCapacity < 1) return running ? "比較プレビューを準備中" : "比較プレビュー";
    if (running) return "保存上限：再利用分を確認中";
    return "保存上限：" + number(deferredForCapacity) + "枚は表示時に読込";
}

}  // namespace selvarin::imaging
