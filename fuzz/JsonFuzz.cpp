// The JSON parser and writer: any input parses or fails with JsonDecodeError;
// what parses writes out, and writing what was read back gives the same text.
#include "FuzzSupport.h"

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Json value;
    try {
        value = platform::parseJson(fuzz::text(data, size));
    } catch (const platform::JsonDecodeError&) {
        return 0;
    }
    for (const auto& options : {platform::JsonWriteOptions::portable(), platform::JsonWriteOptions::compactRecord(),
                                platform::JsonWriteOptions::platformDefault()}) {
        const std::string once = platform::writeJson(value, options);
        const std::string twice = platform::writeJson(platform::parseJson(once), options);
        if (once != twice) fuzz::finding("JSON text changes when it is read and written again");
    }
    return 0;
}
