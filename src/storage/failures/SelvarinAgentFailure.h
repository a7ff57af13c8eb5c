// The failure of the agent link, also thrown by the guarded agent file access,
// the reopening of the last project at launch and the services the agent
// drives. `invalid` is every malformed, oversized or unknown request and every
// refusal of the guarded file access; `save` is a proof of saved records that
// cannot be made; `interrupted` is an operation (or automatic step) that ended
// without its result. `analysisIncomplete` carries its own message; every
// other case has a fixed one. Values compare by case. A plain value.
#pragma once

#include "platform/Error.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace selvarin {

class SelvarinAgentFailure : public TypedFailure<SelvarinAgentFailure> {
public:
    enum class Case {
        analysisIncomplete,
        invalid,
        expired,
        stale,
        disabled,
        busy,
        conflict,
        interrupted,
        save,
        locked,
        folder,
    };

    explicit SelvarinAgentFailure(Case which) : TypedFailure(static_cast<std::size_t>(which), messageFor(which)) {}

    // The carried text is the whole message.
    static SelvarinAgentFailure analysisIncomplete(std::string message) {
        return SelvarinAgentFailure(Case::analysisIncomplete, std::move(message));
    }
    static SelvarinAgentFailure invalid() { return SelvarinAgentFailure(Case::invalid); }
    static SelvarinAgentFailure expired() { return SelvarinAgentFailure(Case::expired); }
    static SelvarinAgentFailure stale() { return SelvarinAgentFailure(Case::stale); }
    static SelvarinAgentFailure disabled() { return SelvarinAgentFailure(Case::disabled); }
    static SelvarinAgentFailure busy() { return SelvarinAgentFailure(Case::busy); }
    static SelvarinAgentFailure conflict() { return SelvarinAgentFailure(Case::conflict); }
    static SelvarinAgentFailure interrupted() { return SelvarinAgentFailure(Case::interrupted); }
    static SelvarinAgentFailure save() { return SelvarinAgentFailure(Case::save); }
    static SelvarinAgentFailure locked() { return SelvarinAgentFailure(Case::locked); }
    static SelvarinAgentFailure folder() { return SelvarinAgentFailure(Case::folder); }

    Case which() const noexcept { return static_cast<Case>(caseIndex()); }

    // The fixed message of `which`; empty for analysisIncomplete, whose
    // message is the text it carries, and for a value outside the list.
    static const char* messageFor(Case which) noexcept {
        static constexpr const char* kMessages[] = {
            "",
            "不正な連携命令です。コードや任意のファイル操作は受け付けません。",
            "命令が受信前に期限切れになりました。保存・終了は実行していません。",
            "案件・世代・接続が変わりました。最新の状態を取得してください。",
            "ChatGPT連携が停止中です。アプリで連携フォルダと接続を確認してください。",
            "解析・未確定の提案・単独チェック・ファイル操作が進行中です。完了後に再実行してください。",
            "同じ操作IDの内容が異なるか、間に別の操作があります。上書き・取消は行いません。",
            "前回の操作が中断しました。状態を確認してから新しい操作IDで依頼してください。",
            "保存を確認できません。成功として扱いません。",
            "別のSelvarinがこの連携先を使用中です。",
            "このコンピュータ内の連携フォルダを初回に選んでください。",
        };
        const auto index = static_cast<std::size_t>(which);
        return index < std::size(kMessages) ? kMessages[index] : "";
    }

private:
    SelvarinAgentFailure(Case which, std::string message)
        : TypedFailure(static_cast<std::size_t>(which), std::move(message)) {}
};

}  // namespace selvarin
