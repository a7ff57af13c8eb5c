// The metadata reader on one photo file (EXIF through Exiv2, then the capture
// time): the first byte picks the file name, the rest is the file. It never
// fails; a file it cannot read gives the unknown precision.
#include "FuzzSupport.h"

#include "model/MetadataReader.h"
#include "model/PhotoAccessCheck.h"

using namespace selvarin;

namespace {

class Permitted final : public PhotoAccessCheck {
public:
    bool permitsReading(const std::filesystem::path&) const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr const char* kNames[] = {"photo.jpg", "photo.arw", "photo.tif", "photo.png"};
    const auto path = fuzz::writeScratch(kNames[data[0] % 4], data + 1, size - 1);
    MetadataReader::read(path, Permitted{});
    return 0;
}
