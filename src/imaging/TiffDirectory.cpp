#include "imaging/TiffDirectory.h"

#include <algorithm>

namespace selvarin::imaging {
namespace {

constexpr std::size_t kMaxIfds = 24;
constexpr std::uint16_t kMaxEntries = 1024;
constexpr std::size_t kMaxText = 4096;

std::size_t typeSize(std::uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

}  // namespace

const TiffEntry* TiffIfd::find(std::uint16_t tag) const {
    for (const auto& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

std::uint16_t TiffDirectory::u16(const std::uint8_t* p) const {
    return bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t TiffDirectory::u32(const std::uint8_t* p) const {
    return bigEndian_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                      : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

std::optional<TiffDirectory> TiffDirectory::parse(const ByteSource& source, std::uint64_t base) {
    std::uint8_t header[8];
    if (!source.readAt(base, 8, header)) return std::nullopt;
    bool bigEndian;
    if (header[0] == 'I' && header[1] == 'I') bigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M') bigEndian = true;
    else return std::nullopt;
    TiffDirectory dir(source, base, bigEndian);
    if (dir.u16(header + 2) != 42) return std::nullopt;
    std::vector<std::uint32_t> seen;
    if (!dir.readIfd(dir.u32(header + 4), TiffIfd::Role::main, seen)) return std::nullopt;

    // IFD0's chain, then the SubIFDs and Exif IFDs of the chain.
    for (std::uint32_t next = dir.ifds_.back().next;
         next != 0 && dir.ifds_.size() < kMaxIfds && dir.readIfd(next, TiffIfd::Role::next, seen);)
        next = dir.ifds_.back().next;
    const std::size_t chained = dir.ifds_.size();
    for (std::size_t i = 0; i < chained && dir.ifds_.size() < kMaxIfds; ++i) {
        std::vector<std::uint32_t> subs;
        const TiffIfd ifd = dir.ifds_[i];
        if (const auto* e = ifd.find(0x014A)) {
            for (std::uint32_t k = 0; k < std::min<std::uint32_t>(e->count, 8); ++k)
                if (auto v = dir.number(ifd, 0x014A, k)) subs.push_back(*v);
        }
        for (auto off : subs)
            if (dir.ifds_.size() < kMaxIfds) dir.readIfd(off, TiffIfd::Role::sub, seen);
        if (auto exif = dir.number(ifd, 0x8769); exif && dir.ifds_.size() < kMaxIfds)
            dir.readIfd(*exif, TiffIfd::Role::exif, seen);
    }
    return dir;
}

bool TiffDirectory::readIfd(std::uint32_t offset, TiffIfd::Role role, std::vector<std::uint32_t>& seen) {
    if (offset < 8 || std::find(seen.begin(), seen.end(), offset) != seen.end()) return false;
    seen.push_back(offset);
    std::uint8_t countBytes[2];
    if (!source_->readAt(base_ + offset, 2, countBytes)) return false;
    const std::uint16_t count = u16(countBytes);
    if (count == 0 || count > kMaxEntries) return false;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * 12 + 4);
    if (!source_->readAt(base_ + offset + 2, raw.size() - 4, raw.data())) return false;
    const bool hasNext = source_->readAt(base_ + offset + 2 + static_cast<std::uint64_t>(count) * 12, 4,
                                         raw.data() + raw.size() - 4);
    TiffIfd ifd;
    ifd.role = role;
    ifd.offset = offset;
    ifd.entries.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t* p = raw.data() + static_cast<std::size_t>(i) * 12;
        TiffEntry e;
        e.tag = u16(p);
        e.type = u16(p + 2);
        e.count = u32(p + 4);
        std::copy(p + 8, p + 12, e.inlineValue);
        if (e.tag != 0) ifd.entries.push_back(e);
    }
    if (hasNext) ifd.next = u32(raw.data() + raw.size() - 4);
    ifds_.push_back(std::move(ifd));
    return true;
}

std::optional<std::uint32_t> TiffDirectory::number(const TiffIfd& ifd, std::uint16_t tag, std::uint32_t index) const {
    const TiffEntry* e = ifd.find(tag);
    if (e == nullptr || index >= e->count) return std::nullopt;
    const std::size_t size = typeSize(e->type);
    if (e->type != 1 && e->type != 3 && e->type != 4 && e->type != 13) return std::nullopt;
    const std::uint64_t total = static_cast<std::uint64_t>(size) * e->count;
    std::uint8_t buf[4]{};
    if (total <= 4) {
        std::copy(e->inlineValue + index * size, e->inlineValue + (index + 1) * size, buf);
    } else if (!source_->readAt(base_ + u32(e->inlineValue) + static_cast<std::uint64_t>(index) * size, size, buf)) {
        return std::nullopt;
    }
    if (size == 1) return buf[0];
    if (size == 2) return u16(buf);
    return u32(buf);
}

std::optional<std::string> TiffDirectory::text(const TiffIfd& ifd, std::uint16_t tag) const {
    const TiffEntry* e = ifd.find(tag);
    if (e == nullptr || e->type != 2 || e->count == 0 || e->count > kMaxText) return std::nullopt;
    std::string s(e->count, '\0');
    if (e->count <= 4) {
        std::copy(e->inlineValue, e->inlineValue + e->count, s.begin());
    } else if (!source_->readAt(base_ + u32(e->inlineValue), e->count, reinterpret_cast<std::uint8_t*>(s.data()))) {
        return std::nullopt;
    }
    s.resize(std::min(s.find('\0'), s.size()));
    return s;
}

std::optional<std::vector<std::uint8_t>> TiffDirectory::bytes(const TiffIfd& ifd, std::uint16_t tag) const {
    const TiffEntry* e = ifd.find(tag);
    if (e == nullptr || (e->type != 1 && e->type != 7) || e->count == 0 || e->count > kMaxText) return std::nullopt;
    std::vector<std::uint8_t> out(e->count);
    if (e->count <= 4) {
        std::copy(e->inlineValue, e->inlineValue + e->count, out.begin());
    } else if (!source_->readAt(base_ + u32(e->inlineValue), e->count, out.data())) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> TiffDirectory::valueBytes(const TiffEntry& e, std::size_t maxBytes) const {
    const std::size_t size = typeSize(e.type);
    if (size == 0) return std::nullopt;
    const std::uint64_t total = static_cast<std::uint64_t>(size) * e.count;
    if (total > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(total));
    if (total <= 4) {
        std::copy(e.inlineValue, e.inlineValue + total, out.begin());
    } else if (!source_->readAt(base_ + u32(e.inlineValue), out.size(), out.data())) {
        return std::nullopt;
    }
    return out;
}

const TiffIfd* TiffDirectory::exifIfdOf(std::size_t index) const {
    if (index >= ifds_.size()) return nullptr;
    const auto at = number(ifds_[index], 0x8769);
    if (!at) return nullptr;
    for (const TiffIfd& ifd : ifds_)
        if (ifd.role == TiffIfd::Role::exif && ifd.offset == *at) return &ifd;
    return nullptr;
}

std::optional<int> TiffDirectory::orientation() const {
    if (ifds_.empty()) return std::nullopt;
    auto v = number(ifds_.front(), 0x0112);
    if (!v || *v < 1 || *v > 8) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace selvarin::imaging
