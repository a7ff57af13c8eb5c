// The safe resume of an interrupted keep-copy into the kept-output folder
// (OutputService::recover, defined in OutputResume.cpp): what one call
// finished and left, its refusals, and the copy-history row of a recorded step.
#pragma once

#include "model/OutputTransactionJournal.h"
#include "model/ProjectRecord.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>

namespace selvarin {

// The steps of one resume, counted by what became of them in that call.
struct OutputRecoveryOutcome {
    std::int64_t resumedCount = 0;       // placed and recorded, or found placed and recorded
    std::int64_t retryCount = 0;         // still to be copied again
    std::int64_t manualReviewCount = 0;  // left for a person's review, untouched

    friend bool operator==(const OutputRecoveryOutcome&, const OutputRecoveryOutcome&) = default;
};

namespace OutputResume {

inline constexpr const char* kJournalNotFound = "復旧journalが見つかりません。ファイルは変更していません。";
inline constexpr const char* kOtherPlace = "復旧journalの案件場所が一致しません。ファイルは変更していません。";
inline constexpr const char* kNothingRecoverable =
    "自動復旧できる項目がありません。journalと実ファイルを保持して手動確認を待ちます。";

// The copy-history row of `step` when its copy is recorded in `project` under
// this operation (not adopted from an earlier one) and it has a digest; its
// "completed_at" is `now`.
std::optional<platform::Json> historyItem(const OutputTransactionStep& step, const platform::Uuid& operationID,
                                          const ProjectRecord& project, const platform::Date& now);

}  // namespace OutputResume
}  // namespace selvarin
