/*
 * Picks one status line by testing the result in a fixed order, from unusable, to saved, to the
 * operation's own message, to a saved analysis, to nothing saved. The first match returns, so the
 * order decides which fields win when several are present.
 */
#include "agent/AgentCompletionMessage.h"

#include "platform/JsonTree.h"

#include <cstdint>
#include <optional>

namespace selvarin {
namespace {

// The integer under `key`; a Boolean or a fraction is none.
std::optional<std::int64_t> integer(const platform::Json& result, const char* key) {
    const auto found = result.find(key);
    if (found == result.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

bool isTrue(const platform::Json& result, const char* key) {
    const auto found = result.find(key);
    return found != result.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

std::string AgentCompletionMessage::make(const platform::Json& result) {
    if (!result.is_object() || result.empty()) return "ChatGPTの処理結果を確認してください";
    const auto phase = result.find("phase");
    if (phase == result.end() || !phase->is_string() || phase->get<std::string>() != "completed")
        return "ChatGPTの処理結果を確認してください";
    if (isTrue(result, "saved")) {
        // Both counts are needed. With keptShots 12 and rejectedShots 3 the line names 12 and 3;
        // if either is missing, the line falls back to changedAssets, or 0 without it.
        const auto kept = integer(result, "keptShots");
        const auto rejected = integer(result, "rejectedShots");
        if (kept && rejected)
            return "ChatGPT：採用" + std::to_string(*kept) + "・不採用" + std::to_string(*rejected) +
                   "ショットを保存しました。一覧で確認できます";
        return "ChatGPT：採用候補" + std::to_string(integer(result, "changedAssets").value_or(0)) +
               "ファイルを保存しました。一覧で確認できます";
    }
    // Reached only when "saved" is not true, so a saved result's message is not shown.
    if (const auto message = result.find("message"); message != result.end() && message->is_string())
        return "ChatGPT：" + message->get<std::string>();
    if (isTrue(result, "analysisSaved")) return "ChatGPT：解析記録を保存しました。採否は変更していません";
    return "ChatGPTの処理を完了しました。採否の追加保存はありません";
}

}  // namespace selvarin
