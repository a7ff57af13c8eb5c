// The verdict on one unfinished keep-copy journal, or on one journal file
// that cannot be used: what the recovery sheet lists. A plain value held in
// memory only; it is never written to disk.
#pragma once

#include "platform/Uuid.h"

#include <string>
#include <vector>

namespace selvarin {

struct OutputRecoveryReport {
    enum class State {
        waitingForProject,      // a journal of a project that is not open; checked when it opens
        safeToContinue,         // a valid value that nothing produces
        historyCanBeRecovered,  // files can be finished automatically; nothing to copy again or review
        partiallyRecoverable,   // some files can be finished, others must be copied again
        retryRequired,          // nothing to finish; some copies must be made again
        conflict,               // another project or place, or a file needs a person's review
        manualReviewRequired,   // the journal file itself cannot be used
        complete,               // every file placed and recorded, or no files at all
    };

    platform::Uuid operationID;  // the journal's operation, or the unusable file's id
    State state = State::complete;
    std::string title;
    std::vector<std::string> details;
    bool canRecover = false;  // the safe resume is offered

    friend bool operator==(const OutputRecoveryReport&, const OutputRecoveryReport&) = default;
};

// The case name: "waitingForProject", "safeToContinue", …
const char* rawValue(OutputRecoveryReport::State state);

}  // namespace selvarin
