// The JSON parser and writer: any input parses or fails with JsonDecodeError
// whose text is UTF-8 (refusals are written into answers) in time linear in
// the input; what parses nests no deeper than the bound, writes out, and
// writing what was read back gives the same text.
#include "FuzzSupport.h"

#include <utility>
#include <vector>

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Json value;
    try {
        value = platform::parseJson(fuzz::text(data, size));
    } catch (const platform::JsonDecodeError& error) {
        fuzz::refusalIsUtf8(error);
        return 0;
    }
    // The deepest nesting, walked without recursion.
    std::vector<std::pair<const platform::Json*, int>> open{{&value, 1}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        if (!node->is_structured()) continue;
        if (depth > platform::kMaxJsonDepth) fuzz::finding("a text nested deeper than the bound parsed");
        for (const auto& child : *node) open.emplace_back(&child, depth + 1);
    }
    for (const auto& options : {platform::JsonWriteOptions::portable(), platform::JsonWriteOptions::compactRecord(),
                                platform::JsonWriteOptions::platformDefault()}) {
        const std::string once = platform::writeJson(value, options);
        const std::string twice = platform::writeJson(platform::parseJson(once), options);
        if (once != twice) fuzz::finding("JSON text changes when it is read and written again");
    }
    return 0;
}
