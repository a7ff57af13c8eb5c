/*
 * Chooses the message for an agent failure's case and constructs the exception with it.
 */
#include "storage/failures/SelvarinAgentFailure.h"

namespace selvarin {

const char* SelvarinAgentFailure::messageFor(Case which) noexcept {
    switch (which) {
    case Case::invalid:
        return "不正な連携命令です。コードや任意のファイル操作は受け付けません。";
    case Case::save:
        return "保存を確認できません。成功として扱いません。";
    }
    // Cases not labelled above give empty text, not null.
    return "";
}

SelvarinAgentFailure::SelvarinAgentFailure(Case which) : Error(messageFor(which)), case_(which) {}

}  // namespace selvarin
