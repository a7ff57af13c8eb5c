// The texts of the record-transfer actions: their panels, alerts, refusals
// and status lines, exactly as the user sees them. Texts built around a
// count or a path are functions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin::TransferTexts {

inline constexpr const char* kImportButton = "取り込む";
inline constexpr const char* kCancelButton = "キャンセル";

// ---- state backup and legacy imports ----------------------------------------

inline constexpr const char* kExportRefused =
    "未確定の操作を確定または取り消し、処理が終わってから書き出してください。";
inline constexpr const char* kExportPanel =
    "保存済みの記録だけを書き出します。元の記録・写真とは別の、このコンピュータ内のフォルダを選択してください。"
    "クラウドは使用できません。原写真・既出力はコピーしません。";
inline constexpr const char* kExported = "記録を書き出しました: ";  // + the backup folder's path

inline constexpr const char* kStateImportRefused = "案件を開く前にインポートしてください。現在の案件は保持しています。";
// Before the read's own error when the chosen folder holds no "manifest.json".
inline constexpr const char* kNoStateBackupInFolder =
    "選んだフォルダには状態バックアップ（manifest.json）がありません。"
    "「Selvarin_State_Backup_」で始まるフォルダ、または外部保存先のバックアップフォルダを選んでください。";
inline constexpr const char* kStateImportPanel =
    "Selvarinの状態バックアップ、または外部保存先のバックアップフォルダを選択してください。";
inline constexpr const char* kStateImportText =
    "元ファイルは変更しません。既存の異なる記録は上書きしません。案件フォルダは後で再許可してください。"
    "設定は未設定の項目だけ適用します。";
inline constexpr const char* kStateImported = "記録の取込完了。案件の場所を選び直して再開してください。";
// "検証済みの記録 N件を取り込みますか？"
std::string stateImportQuestion(std::size_t files);
// "競合 N件。現在の記録は上書きしません。" and the first five paths, one a line.
std::string stateImportConflicts(const std::vector<std::string>& conflicts);

inline constexpr const char* kLegacyImportRefused = "案件を開く前にインポートしてください";
inline constexpr const char* kLegacyImportPanel =
    "旧Application Support / Ostrelle / Projects だけを選択してください。読み取り専用で取り込みます。";
inline constexpr const char* kLegacyImportText =
    "元ファイルは変更しません。案件フォルダは別途許可が必要です。旧設定・最近の案件はこの操作には含みません。";
inline constexpr const char* kLegacyImportConflict = "現在の記録と競合しています。上書きしません";
inline constexpr const char* kLegacyImported = "旧記録を取り込みました。元の案件フォルダを選択して再開してください。";
inline constexpr const char* kLegacyImportFolder = "Selvarin/LegacyImport";
// "旧記録 N件を取り込みますか？"
std::string legacyImportQuestion(std::size_t files);

inline constexpr const char* kLegacyRecentsPanel = "旧Selvarin / RecentProjects.jsonを選択。案件へのアクセス権は別途必要です。";
inline constexpr const char* kLegacyRecentsOverflow = "履歴が12件を超えます。現在の履歴を勝手に削除せず停止しました";
inline constexpr const char* kLegacyRecentsBusy = "処理が終わってから最近の案件を取り込んでください。現在の履歴は保持しています。";
// "最近の案件 N件を取り込みますか？"
std::string legacyRecentsQuestion(std::size_t entries);

// ---- catalog backup ---------------------------------------------------------

inline constexpr const char* kCatalogExporting = "保存済みの外部記録を検証して書き出し中…";
inline constexpr const char* kCatalogExportStopped = "記録の書出しを停止しました。元の記録は保持しています。";
// "記録を書き出しました：<path>。写真本体とアクセス権は含みません。"
std::string catalogExported(const std::filesystem::path& package);

inline constexpr const char* kCatalogImportRefused = "案件を開く前に取り込んでください。現在の案件は保持しています。";
inline constexpr const char* kCatalogVerifying = "バックアップの内容を検証中…";
inline constexpr const char* kCatalogRestoreQuestionSuffix = "案件の記録を新しい保存先へ復元しますか？";
inline constexpr const char* kCatalogRestoreText =
    "元の記録を残し、新しいフォルダへ復元します。写真本体・キャッシュ・アクセス権・自動接続設定は含みません。"
    "案件一覧はスクロールして確認できます。";
inline constexpr const char* kCatalogEmptyDetails = "保存済みの案件はありません。空のカタログを復元します。";
inline constexpr const char* kCatalogChooseButton = "保存する場所を選ぶ…";
inline constexpr const char* kCatalogParentPanel =
    "この中に新しいSelvarin_Restoredフォルダを作ります。既存の保存先や写真フォルダの中は選ばないでください。";
inline constexpr const char* kCatalogCopying = "新しい保存先へコピー・再照合中…";
inline constexpr const char* kCatalogAdoptQuestion = "復元が完了しました。この保存先で再開しますか？";
inline constexpr const char* kCatalogAdoptButton = "この保存先を使う";
inline constexpr const char* kCatalogLaterButton = "後で選ぶ";
inline constexpr const char* kCatalogAdoptedStorage =
    "復元した記録をこの版の保存先に設定しました。写真の場所を選び直して再開してください。";
inline constexpr const char* kCatalogImportCancelled = "取込みを取り消しました。記録は変更していません。";
inline constexpr const char* kCatalogImportStopped =
    "取込みを停止しました。元記録と作成済みの復元先は保持しています。保存先の状態はエラー表示を確認してください。";
inline constexpr const char* kCatalogRestoredAt = " 復元先：";  // + the restored folder's path, after the stop text
// "N案件の記録を新しい保存先へ復元しますか？"
std::string catalogRestoreQuestion(std::size_t projects);
// "復元先：<path>" and the paragraph on what the switch changes.
std::string catalogAdoptText(const std::filesystem::path& restored);
// "復元しました：<path>。保存先と連携は切り替えていません。後から設定で選べます。"
std::string catalogRestoredLater(const std::filesystem::path& restored);
// "引継ぎの保存先を確認済み：<path>。次に「写真フォルダを開く…」で…"
std::string catalogAdopted(const std::filesystem::path& restored);

}  // namespace selvarin::TransferTexts
