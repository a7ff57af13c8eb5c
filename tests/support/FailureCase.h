// Runs a call that must throw the typed failure `F` and gives the case it
// threw, so a table of calls can be checked against a table of cases.
#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace selvarin::testing {

// None (and a test failure) when the call returns or throws something else.
template <class F, class Call>
std::optional<typename F::Case> failureCaseOf(Call&& call) {
    try {
        call();
    } catch (const F& failure) {
        return failure.which();
    }
    ADD_FAILURE() << "the call did not throw the expected failure";
    return std::nullopt;
}

}  // namespace selvarin::testing
