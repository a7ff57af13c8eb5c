/*
 * Turns the case of a copy failure into the message its exception carries.
 */
#include "storage/failures/ExternalCopyFailure.h"

namespace selvarin {

const char* ExternalCopyFailure::messageFor(Case which) noexcept {
    switch (which) {
    case Case::cancelled:
        return "採用コピーを中断しました。検証済みのコピーと記録を保持しています。同じ出力先で再開できます。";
    }
    // A case without a label above gets empty text, not null.
    return "";
}

ExternalCopyFailure::ExternalCopyFailure(Case which) : Error(messageFor(which)), case_(which) {}

}  // namespace selvarin
