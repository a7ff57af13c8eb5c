// The outcome of a call as the tests compare it: "ok", the failure case's
// name ("stale", "invalid", "conflict", "save", "sourceChanged"), or
// "incomplete: " and the carried text of analysisIncomplete.
#pragma once

#include "faces/FaceReviewFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <exception>
#include <string>

namespace selvarin::testing {

template <class F>
std::string outcomeOf(F&& call) {
    try {
        call();
        return "ok";
    } catch (const SelvarinAgentFailure& failure) {
        switch (failure.which()) {
        case SelvarinAgentFailure::Case::analysisIncomplete: return std::string("incomplete: ") + failure.what();
        case SelvarinAgentFailure::Case::invalid: return "invalid";
        case SelvarinAgentFailure::Case::stale: return "stale";
        case SelvarinAgentFailure::Case::conflict: return "conflict";
        case SelvarinAgentFailure::Case::save: return "save";
        default: return std::string("agent: ") + failure.what();
        }
    } catch (const FaceReviewFailure& failure) {
        return failure == FaceReviewFailure::sourceChanged() ? "sourceChanged" : failure.what();
    } catch (const std::exception& other) {
        return std::string("other: ") + other.what();
    }
}

}  // namespace selvarin::testing
