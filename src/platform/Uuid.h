// A 128-bit UUID value. Written as 36-character upper-case hyphenated text;
// parsed from either case. Values compare and hash by their bytes.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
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
    friend bool operator==(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace selvarin::platform

template <>
struct std::hash<selvarin::platform::Uuid> {
    std::size_t operator()(const selvarin::platform::Uuid& id) const noexcept;
};
