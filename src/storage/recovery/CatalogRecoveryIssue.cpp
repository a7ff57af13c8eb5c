/*
 * Builds the refusal's full message once, at construction, and keeps the bare reason beside it.
 */
#include "storage/recovery/CatalogRecoveryIssue.h"

namespace selvarin {

const char* const CatalogRecoveryIssue::kAdvice =
    " 元記録は保持しています。設定の『保存記録の復旧を確認…』で検証済みのprevious/バックアップを確認してください。"
    "新規案件として上書きしません。";

// The base is initialized first, so the message copies `reason` before the member moves it away.
CatalogRecoveryIssue::CatalogRecoveryIssue(std::string reason, std::optional<std::filesystem::path> candidate,
                                           bool migrationCopiesOnly)
    : Error(reason + kAdvice),
      reason_(std::move(reason)),
      candidate_(std::move(candidate)),
      migrationCopiesOnly_(migrationCopiesOnly) {}

}  // namespace selvarin
