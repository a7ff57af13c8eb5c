// The failure of the Lightroom link's hand-overs and exports, each case with
// the message the user is shown. `unsafeDestination` is also the refusal of
// the shared location checks that every writer of shared folders runs;
// `invalidPhoto` names the photo it refuses. Values compare by case. A plain
// value, safe to pass between threads.
#pragma once

#include "platform/Error.h"

#include <string>

namespace selvarin {

class LightroomLinkFailure : public TypedFailure<LightroomLinkFailure> {
public:
    enum class Case { invalidPhoto, invalidSettings, unsafeDestination, changedProject, missingPlugin };

    // A photo of the decision document that is not one plain file of its own;
    // `originalName` is the name the photo had when the project was made.
    static LightroomLinkFailure invalidPhoto(const std::string& originalName) {
        return LightroomLinkFailure(Case::invalidPhoto,
                                    "写真の所在を確認できません：" + originalName +
                                        "。写真フォルダを確認してから書き出してください。",
                                    originalName);
    }
    static LightroomLinkFailure invalidSettings() {
        return LightroomLinkFailure(Case::invalidSettings, "Lightroomの星設定が不正です。0〜5で指定してください。");
    }
    static LightroomLinkFailure unsafeDestination() {
        return LightroomLinkFailure(Case::unsafeDestination,
                                    "クラウド・同期対象の可能性がある場所や写真原本には保存できません。"
                                    "ホームフォルダ配下など、このコンピュータ内の保存先を選んでください。");
    }
    static LightroomLinkFailure changedProject() {
        return LightroomLinkFailure(Case::changedProject,
                                    "書き出しの準備中に案件や判定が変わりました。最新の状態でもう一度書き出してください。");
    }
    static LightroomLinkFailure missingPlugin() {
        return LightroomLinkFailure(Case::missingPlugin,
                                    "同梱Lightroomプラグインが見つかりません。候補アプリの同梱内容を確認してください。");
    }

    Case which() const noexcept { return static_cast<Case>(caseIndex()); }
    // The refused photo's name for `invalidPhoto`; empty for the other cases.
    const std::string& photoName() const noexcept { return photoName_; }

private:
    LightroomLinkFailure(Case which, std::string message, std::string photoName = {})
        : TypedFailure(static_cast<std::size_t>(which), std::move(message)), photoName_(std::move(photoName)) {}

    std::string photoName_;
};

}  // namespace selvarin
