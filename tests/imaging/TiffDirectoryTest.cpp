/*
 * Checks the TIFF directory parser on tiny files built in memory. One helper writes a header and a
 * single directory with one orientation entry, in either byte order, and the tests vary its value
 * and next link or damage the bytes.
 */
#include "imaging/TiffDirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace selvarin::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian TIFF: IFD0 at 8 with `entries` orientation entries and the given next link.
Bytes tiff(std::uint16_t orientation, std::uint32_t next, bool bigEndian = false) {
    auto v16 = [&](std::uint16_t v) {
        return bigEndian ? Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}
                         : Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    };
    auto v32 = [&](std::uint32_t v) {
        Bytes b(4);
        for (int i = 0; i < 4; ++i) b[bigEndian ? 3 - i : i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    Bytes out = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    // The 2-byte value comes first in its 4-byte field and the zero pads after it, in both byte
    // orders.
    for (const Bytes& part : {v16(42), v32(8), v16(1), v16(0x0112), v16(3), v32(1), v16(orientation), v16(0), v32(next)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(TiffDirectoryTest, ReadsOrientationInBothByteOrders) {
    for (bool big : {false, true}) {
        const Bytes b = tiff(6, 0, big);
        MemorySource source(b.data(), b.size());
        const auto dir = TiffDirectory::parse(source);
        ASSERT_TRUE(dir);
        EXPECT_EQ(dir->orientation(), 6);
    }
}

TEST(TiffDirectoryTest, RefusesLoopsAndBadValues) {
    const Bytes loop = tiff(9, 8);   // next link back to IFD0, orientation out of range
    MemorySource source(loop.data(), loop.size());
    const auto dir = TiffDirectory::parse(source);
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->ifds().size(), 1u);
    EXPECT_FALSE(dir->orientation());

    // The link points far past the 26 bytes, yet the directory already read is kept.
    const Bytes dangling = tiff(1, 0xfffffff0);
    MemorySource dsource(dangling.data(), dangling.size());
    ASSERT_TRUE(TiffDirectory::parse(dsource));

    Bytes notTiff = loop;
    // Byte 2 is the low byte of the magic 42.
    notTiff[2] = 43;
    MemorySource nsource(notTiff.data(), notTiff.size());
    EXPECT_FALSE(TiffDirectory::parse(nsource));
    // Twelve bytes end right after the entry's tag.
    Bytes cut(loop.begin(), loop.begin() + 12);
    MemorySource csource(cut.data(), cut.size());
    EXPECT_FALSE(TiffDirectory::parse(csource));
}

}  // namespace
}  // namespace selvarin::imaging
