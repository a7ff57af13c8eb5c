/*
 * Joins one fixed message to the later exception, held by pointer so its original type survives a
 * rethrow.
 */
#include "storage/failures/AtomicPublicationUncertain.h"

namespace selvarin {

const char* AtomicPublicationUncertain::kMessage =
    "記録を置換した後の保存確認に失敗しました。保存結果を確定できません。記録を保持し、案件を開き直して確認してください。";

AtomicPublicationUncertain::AtomicPublicationUncertain(std::exception_ptr underlying)
    : Error(kMessage), underlying_(std::move(underlying)) {}

}  // namespace selvarin
