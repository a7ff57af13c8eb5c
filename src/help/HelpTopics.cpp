#include "help/HelpTopics.h"

namespace selvarin {

std::string_view helpTopicTitle(HelpTopic topic) {
    switch (topic) {
        case HelpTopic::release: return "このアプリと更新";
        case HelpTopic::installation: return "導入・更新・記録の引継ぎ";
        case HelpTopic::grouping: return "AIで類似グループを整える";
        case HelpTopic::start: return "はじめての方へ";
        case HelpTopic::recovery: return "保存・バックアップ・復旧";
        case HelpTopic::support: return "困ったとき";
        case HelpTopic::compatibility: return "使える環境・写真形式";
        case HelpTopic::privacy: return "写真とデータの扱い";
        case HelpTopic::dependencies: return "連携に必要なもの";
        case HelpTopic::updates: return "この版の変更点";
    }
    return {};
}

}  // namespace selvarin
