/*
 * Maps each recovery state to its case name as a string literal, which callers need not free.
 */
#include "model/OutputRecoveryReport.h"

namespace selvarin {

const char* rawValue(OutputRecoveryReport::State state) {
    using S = OutputRecoveryReport::State;
    // Without a default label, compilers that check enum switches can report a state lacking a
    // case.
    switch (state) {
        case S::waitingForProject: return "waitingForProject";
        case S::safeToContinue: return "safeToContinue";
        case S::historyCanBeRecovered: return "historyCanBeRecovered";
        case S::partiallyRecoverable: return "partiallyRecoverable";
        case S::retryRequired: return "retryRequired";
        case S::conflict: return "conflict";
        case S::manualReviewRequired: return "manualReviewRequired";
        case S::complete: return "complete";
    }
    // Reached only by a value outside the enumerators.
    return "complete";
}

}  // namespace selvarin
