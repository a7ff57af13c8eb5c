/*
 * Converts between Date, the system clock and one fixed UTC text form, using the calendar types of
 * std::chrono. Both directions count from 1970, and Date shifts that to its own reference.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace selvarin::platform {
namespace {

using namespace std::chrono;

// Takes digits only, so signs and spaces fail. The caller must have checked that `at + count` lies
// within the text; `out` is left alone on failure.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

Date Date::now() {
    const auto since1970 = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromSecondsSince1970(since1970);
}

std::string formatIso8601(const Date& date) {
    const double seconds = std::floor(date.secondsSince1970());
    const auto whole = static_cast<std::int64_t>(seconds);
    // Rounding down, not toward zero, keeps times before 1970 right: -0.5 becomes second -1, which
    // is day -1 and second 86399 of it, printed as 1969-12-31T23:59:59Z.
    const sys_days day{floor<days>(sys_seconds{std::chrono::seconds{whole}}).time_since_epoch()};
    const year_month_day ymd{day};
    const std::int64_t secondOfDay = whole - static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return buffer;
}

std::optional<Date> parseIso8601(std::string_view text) {
    // Exactly "YYYY-MM-DDTHH:MM:SSZ".
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, 0, 4, y) || !readDigits(text, 5, 2, mo) || !readDigits(text, 8, 2, d) ||
        !readDigits(text, 11, 2, h) || !readDigits(text, 14, 2, mi) || !readDigits(text, 17, 2, s)) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() rejects days the calendar lacks, such as 2023-02-29. A leap second written as :60 gives
    // none too.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const auto daysSince1970 = static_cast<std::int64_t>(sys_days{ymd}.time_since_epoch().count());
    // For 2001-01-01T00:00:00Z this is 11323 * 86400 = 978307200, which Date stores as 0.
    const double since1970 = static_cast<double>(daysSince1970 * 86400 + h * 3600 + mi * 60 + s);
    return Date::fromSecondsSince1970(since1970);
}

}  // namespace selvarin::platform
