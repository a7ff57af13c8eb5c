/*
 * Picks the fixed message for an access refusal and sets it, with the case, when the exception is
 * constructed.
 */
#include "storage/failures/AccessFailure.h"

namespace selvarin {

const char* AccessFailure::messageFor(Case which) noexcept {
    switch (which) {
    case Case::authorization:
        return "この場所へのアクセスを確認できません。案件フォルダを選び直してください。履歴と判定は保持しています。";
    case Case::identity:
        return "保存された案件と異なるフォルダです。元の案件フォルダを選択してください。";
    case Case::readOnly:
        return "このフォルダには書き込めません。ローカルの判定は保持しています。";
    case Case::invalidPath:
        return "許可した案件の外部、またはリンクを参照するパスを拒否しました。";
    }
    // Reached only by a value outside the four cases; the text is then empty, not null.
    return "";
}

AccessFailure::AccessFailure(Case which) : Error(messageFor(which)), case_(which) {}

}  // namespace selvarin
