// Bookmark blobs: any bytes decode or fail with BookmarkError, and what
// decodes encodes to a blob that decodes to the same content.
#include "FuzzSupport.h"

#include "platform/Bookmark.h"

#include <vector>

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    platform::BookmarkContent content;
    try {
        content = platform::BookmarkContent::decode(bytes);
    } catch (const platform::BookmarkError&) {
        return 0;
    }
    const auto back = platform::BookmarkContent::decode(content.encoded());
    if (back.path != content.path || back.volumeUuid != content.volumeUuid ||
        back.pathBelowMount != content.pathBelowMount || back.identity != content.identity)
        fuzz::finding("a bookmark changes when it is encoded and decoded again");
    return 0;
}
