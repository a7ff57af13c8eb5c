// The one check that decides whether a saved inspection session still fits
// the project as it is now, before it is shown again or written at quit. It
// never repairs: the session comes back unchanged, or not at all. Pure; any
// thread.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/ProjectRecord.h"

#include <cstddef>
#include <optional>

namespace selvarin {

struct InspectionResume {
    static constexpr std::size_t kMaxBatches = 100000;
    static constexpr std::size_t kMaxShotEntries = 100000;
    static constexpr std::size_t kMaxBatchShots = 8;

    // `session` when every rule holds: at most kMaxBatches batches with
    // distinct IDs; a completed session has only completed batches; at most
    // kMaxShotEntries shot entries, none twice, each a shot of `project`;
    // 1 … kMaxBatchShots shots per batch and draft rejects among them; the
    // shots of open batches each make a single-shot group of `project`; a
    // current batch that exists, holding the selected shot, which only a
    // completed session may lack; a session without batches completed with
    // neither. Else none.
    static std::optional<InspectionSession> validated(const std::optional<InspectionSession>& session,
                                                      const ProjectRecord& project);
};

}  // namespace selvarin
