// A 128-bit UUID value. Written as 36-character upper-case hyphenated text;
// parsed from either case. Values compare and hash by their bytes.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin::platform {

class Uuid {
public:
    Uuid() = default;  // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A random version-4 UUID from the system's secure random source.
    static Uuid random();
    // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hex digits in either case).
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;  // upper case
    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }
    bool isNil() const noexcept;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    // Two word compares: the passes over every file of a project test IDs
    // for equality, where the byte-wise default ends in a call to memcmp.
    friend bool operator==(const Uuid& a, const Uuid& b) noexcept {
        std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        std::memcpy(&a0, a.bytes_.data(), 8);
        std::memcpy(&a1, a.bytes_.data() + 8, 8);
        std::memcpy(&b0, b.bytes_.data(), 8);
        std::memcpy(&b1, b.bytes_.data() + 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace selvarin::platform

// Inline: sets and maps of IDs hash every file of a project on some passes.
template <>
struct std::hash<selvarin::platform::Uuid> {
    std::size_t operator()(const selvarin::platform::Uuid& id) const noexcept {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, id.bytes().data(), 8);
        std::memcpy(&b, id.bytes().data() + 8, 8);
        return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
    }
};
