#pragma once

// Thrown from a fault hook to stand for the process dying at that point: the
// code under test never catches it, so what is on disk afterwards is what a
// crash there would leave.

namespace selvarin::testing {

struct SimulatedCrash {};

}  // namespace selvarin::testing
