/*
 * Resolves test photos against a path compiled in as a macro, without which the build stops.
 */
#include "support/SourceTree.h"

#include <stdexcept>
#include <system_error>

#ifndef SELVARIN_SOURCE_TREE
#error "SELVARIN_SOURCE_TREE names the checkout (set by the build)"
#endif

namespace selvarin::testing {

std::filesystem::path sourceTree() { return std::filesystem::path(SELVARIN_SOURCE_TREE); }

std::filesystem::path testData(const std::string& relative) {
    const std::filesystem::path file = sourceTree() / "tests" / "data" / relative;
    std::error_code ignored;
    // The error_code overload makes a path that cannot be examined count as absent, so it ends in
    // the throw below.
    if (!std::filesystem::is_regular_file(file, ignored)) {
        throw std::runtime_error("test photo not found: " + file.string());
    }
    return file;
}

}  // namespace selvarin::testing
