// A point in time with sub-second precision, held as seconds since
// 2001-01-01T00:00:00Z (the reference date of the records' number form).
// Formatting and parsing are locale-independent. Values are plain and thread-safe.
#pragma once

// <string> before <compare>: Qt's moc, reading a window header whose first
// library header is <compare>, stops with a parse error inside <concepts>.
#include <string>
#include <compare>
#include <optional>
#include <string_view>

namespace selvarin::platform {

class Date {
public:
    constexpr Date() = default;

    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double kReferenceSince1970 = 978307200.0;

    static Date now();
    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds - kReferenceSince1970); }

    constexpr double secondsSinceReferenceDate() const { return seconds_; }
    constexpr double secondsSince1970() const { return seconds_ + kReferenceSince1970; }
    constexpr Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
    friend constexpr bool operator==(const Date&, const Date&) = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};

// "2024-05-01T09:30:00Z": UTC, whole seconds (the fraction is dropped toward the past).
std::string formatIso8601(const Date& date);
// Reads only the form formatIso8601 writes; anything else gives none.
std::optional<Date> parseIso8601(std::string_view text);

}  // namespace selvarin::platform
