/*
 * Holds one constant table that gives each save status its text and its health, and looks both up
 * by using the status as an index. A check at compile time ties the row order to the enumeration,
 * which is what makes the direct index valid.
 */
#include "store/core/SaveStatus.h"

#include <array>

namespace selvarin {

namespace {

// `status` serves only the order check; the lookups read the other two columns.
struct Row {
    SaveStatus status;
    std::string_view text;
    SaveHealth health;
};

// In the order of the enumeration.
constexpr std::array kRows{
    Row{SaveStatus::noProject, "案件を開いてください", SaveHealth::unknown},
    Row{SaveStatus::portableSaved, "案件フォルダ保存済み", SaveHealth::saved},
    Row{SaveStatus::externalSaved, "外部データ保存先に保存済み", SaveHealth::saved},
    Row{SaveStatus::localSaved, "ローカル保存済み／案件フォルダへの保存待ち", SaveHealth::pending},
    Row{SaveStatus::portableFailed, "ローカル保存済み／案件フォルダ未反映", SaveHealth::partial},
    Row{SaveStatus::writeFailed, "保存失敗／操作前の状態を維持しています", SaveHealth::failed},
    Row{SaveStatus::unconfirmed, "保存結果未確認／記録を保持して停止しています", SaveHealth::unconfirmed},
    Row{SaveStatus::firstSnapshotFailed, "読込候補のローカル保存失敗／前の案件を維持", SaveHealth::failed},
    Row{SaveStatus::restoredExternal, "外部データ保存先から復元", SaveHealth::unknown},
    Row{SaveStatus::restoredLocal, "ローカルから復元／案件フォルダへの保存待ち", SaveHealth::pending},
    Row{SaveStatus::inspectionCheckpointFailed, "確認位置を保存できないため終了を中止／採否を保持しています",
        SaveHealth::unknown},
    Row{SaveStatus::viewPositionFailed, "閲覧位置の保存失敗／操作状態を保持しています", SaveHealth::failed},
    Row{SaveStatus::explicitSaveFailed, "ローカル保存失敗／変更前を維持", SaveHealth::failed},
    Row{SaveStatus::storageSwitchFailed, "保存先の切替失敗／元の参照先を保持", SaveHealth::failed},
    // The record went to a folder of its own, not to a place the status line names as saved.
    Row{SaveStatus::keptBothRecords, "今の作業を別保存済み／以前の記録も保持", SaveHealth::unknown},
    Row{SaveStatus::legacyImportFailed, "旧記録取込み失敗／旧データを保持", SaveHealth::failed},
};

// If the rows of `portableSaved` (1) and `externalSaved` (2) were swapped, row 1 would carry the
// value 2 and the build would stop.
constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].status) != i) return false;
    return true;
}
static_assert(rowsInOrder(), "one row per status, in the order of the enumeration");

}  // namespace

// The index is not checked at run time, so a new status needs its row at the same place. The view
// refers to a string literal and stays valid for the whole run.
std::string_view saveStatusText(SaveStatus status) { return kRows[static_cast<std::size_t>(status)].text; }

SaveHealth saveStatusHealth(SaveStatus status) { return kRows[static_cast<std::size_t>(status)].health; }

}  // namespace selvarin
