// A bounded reader of TIFF directories (IFDs) over a ByteSource: the EXIF block
// of a JPEG or PNG, a TIFF file, a TIFF-based RAW file. It follows IFD0's
// chain, SubIFDs and the Exif IFD, refuses loops, and caps the number of
// directories and entries, so a hostile file costs little. Not thread-safe.
#pragma once

#include "imaging/ImageFileReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint8_t inlineValue[4]{};   // the value field as stored
};

struct TiffIfd {
    enum class Role { main, next, sub, exif };
    Role role = Role::main;
    std::uint32_t offset = 0;  // where it starts, as the offsets in the file give it
    std::vector<TiffEntry> entries;
    std::uint32_t next = 0;   // offset of the next IFD of the chain, 0 at its end

    const TiffEntry* find(std::uint16_t tag) const;
};

class TiffDirectory {
public:
    // Parses the TIFF structure that starts at `base` in `source`; offsets in
    // the file are relative to `base`. Returns nothing when there is no valid
    // TIFF header or no readable IFD0.
    static std::optional<TiffDirectory> parse(const ByteSource& source, std::uint64_t base = 0);

    // IFD0 first, then its chain, SubIFDs and the Exif IFD.
    const std::vector<TiffIfd>& ifds() const { return ifds_; }

    // Integer value `index` of a BYTE, SHORT or LONG entry.
    std::optional<std::uint32_t> number(const TiffIfd& ifd, std::uint16_t tag, std::uint32_t index = 0) const;
    std::optional<std::string> text(const TiffIfd& ifd, std::uint16_t tag) const;
    // The value bytes of a BYTE or UNDEFINED entry of at most 4096 bytes, as stored.
    std::optional<std::vector<std::uint8_t>> bytes(const TiffIfd& ifd, std::uint16_t tag) const;
    // The value bytes of an entry of any known type, as stored (in bigEndian()
    // order); none when they are more than `maxBytes` or cannot be read.
    std::optional<std::vector<std::uint8_t>> valueBytes(const TiffEntry& entry, std::size_t maxBytes) const;
    // The Exif IFD that the IFD at `index` of ifds() points to; none when it has none that could be read.
    const TiffIfd* exifIfdOf(std::size_t index) const;
    // The byte order of every value: multi-byte values read from bytes() follow it.
    bool bigEndian() const { return bigEndian_; }

    // The EXIF orientation of IFD0 when it holds a value 1-8.
    std::optional<int> orientation() const;

    // Absolute position in the source of a value stored at `relative`.
    std::uint64_t absolute(std::uint32_t relative) const { return base_ + relative; }

private:
    TiffDirectory(const ByteSource& source, std::uint64_t base, bool bigEndian)
        : source_(&source), base_(base), bigEndian_(bigEndian) {}
    bool readIfd(std::uint32_t offset, TiffIfd::Role role, std::vector<std::uint32_t>& seen);
    std::uint16_t u16(const std::uint8_t* p) const;
    std::uint32_t u32(const std::uint8_t* p) const;

    const ByteSource* source_;
    std::uint64_t base_;
    bool bigEndian_;
    std::vector<TiffIfd> ifds_;
};

}  // namespace selvarin::imaging
