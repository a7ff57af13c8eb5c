/*
 * Looks up the message for a link failure's case and gives it to the exception's base.
 */
#include "storage/failures/LightroomLinkFailure.h"

namespace selvarin {

const char* LightroomLinkFailure::messageFor(Case which) noexcept {
    switch (which) {
    case Case::unsafeDestination:
        return "クラウド・同期対象の可能性がある場所や写真原本には保存できません。ホームフォルダ配下など、このコンピュータ内の保存先を選んでください。";
    }
    // Cases not labelled above end here with empty text.
    return "";
}

LightroomLinkFailure::LightroomLinkFailure(Case which) : Error(messageFor(which)), case_(which) {}

}  // namespace selvarin
