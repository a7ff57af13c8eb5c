/*
 * Builds the refusal around one fixed message, whose text spells out the 128 MiB limit by hand.
 */
#include "storage/failures/RecordSizeLimitExceeded.h"

namespace selvarin {

const char* const RecordSizeLimitExceeded::kMessage =
    "記録が大きすぎるため保存できません（上限128MiB）。既存記録は保持しています。取り消し履歴を減らしてから再試行してください。";

RecordSizeLimitExceeded::RecordSizeLimitExceeded() : Error(kMessage) {}

}  // namespace selvarin
