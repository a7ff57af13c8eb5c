// Where the tests, benchmarks and tools find the files they read from the
// checkout: the source tree they were built from (fixed when the build was
// configured, so a build folder anywhere finds it), and the test photos kept
// in it under tests/data. Safe for concurrent use.
#pragma once

#include <filesystem>
#include <string>

namespace selvarin::testing {

// The checkout this program was built from.
std::filesystem::path sourceTree();

// `relative` inside the checkout's test photos (tests/data). Throws when the
// file is not there, naming where it was looked for.
std::filesystem::path testData(const std::string& relative);

}  // namespace selvarin::testing
