/*
 * Builds the sentences that carry a count or a path by joining the value to fixed Japanese text.
 * Nothing checks the arguments, so a count of 0 is worded like any other.
 */
#include "storage/backup/TransferTexts.h"

#include <algorithm>

namespace selvarin::TransferTexts {

std::string stateImportQuestion(std::size_t files) {
    return "検証済みの記録 " + std::to_string(files) + "件を取り込みますか？";
}

// The heading gives the full count while the list stops at five paths: 7 conflicts read as 競合 7件
// and the first five, with no mark that two are left out.
std::string stateImportConflicts(const std::vector<std::string>& conflicts) {
    std::string text = "競合 " + std::to_string(conflicts.size()) + "件。現在の記録は上書きしません。\n";
    const std::size_t shown = std::min<std::size_t>(conflicts.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        // The heading already ends in a newline, so separators go only between paths and none
        // follows the last one.
        if (i > 0) text += "\n";
        text += conflicts[i];
    }
    return text;
}

std::string legacyImportQuestion(std::size_t files) { return "旧記録 " + std::to_string(files) + "件を取り込みますか？"; }

std::string legacyRecentsQuestion(std::size_t entries) {
    return "最近の案件 " + std::to_string(entries) + "件を取り込みますか？";
}

std::string catalogExported(const std::filesystem::path& package) {
    return "記録を書き出しました：" + package.string() + "。写真本体とアクセス権は含みません。";
}

std::string catalogRestoreQuestion(std::size_t projects) {
    // The suffix opens with the counted noun, so 3 gives 3案件の記録を… with no space.
    return std::to_string(projects) + kCatalogRestoreQuestionSuffix;
}

std::string catalogAdoptText(const std::filesystem::path& restored) {
    return "復元先：" + restored.string() +
           "\n\n元の記録は残っています。「この保存先を使う」を押すと、この版の保存先だけを切り替えます。"
           "今までの別案件の記録を混ぜず、写真へのアクセス許可やLightroom・ChatGPT連携は自動で切り替えません。";
}

std::string catalogRestoredLater(const std::filesystem::path& restored) {
    return "復元しました：" + restored.string() + "。保存先と連携は切り替えていません。後から設定で選べます。";
}

std::string catalogAdopted(const std::filesystem::path& restored) {
    return "引継ぎの保存先を確認済み：" + restored.string() +
           "。次に「写真フォルダを開く…」で以前と同じ写真フォルダを選んでください。連携の再設定は別です。";
}

}  // namespace selvarin::TransferTexts
