// The preferences file: any bytes decode or fail with JsonDecodeError, and
// the values read survive being written and read again.
#include "FuzzSupport.h"

#include "platform/FilePreferenceStore.h"

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::map<std::string, platform::PreferenceValue, std::less<>> values;
    try {
        values = platform::decodePreferencesFile(fuzz::text(data, size));
    } catch (const platform::JsonDecodeError&) {
        return 0;
    }
    if (platform::decodePreferencesFile(platform::encodePreferencesFile(values)) != values)
        fuzz::finding("preferences change when they are written and read again");
    return 0;
}
