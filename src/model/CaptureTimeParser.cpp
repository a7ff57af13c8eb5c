// The capture-time parser of MetadataReader: a strict fixed-pattern reader of
// the camera's date-time text. It keeps no state, so it needs no lock.
#include "model/MetadataReader.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace selvarin::MetadataReader {
namespace {

struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool literal(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Exactly `count` ASCII digits.
    bool digits(std::size_t count, int& value) {
        if (text.size() - at < count) return false;
        int v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        at += count;
        value = v;
        return true;
    }
    bool atEnd() const { return at == text.size(); }
};

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct WallTime {
    int year, month, day, hour, minute, second;
};

// The wall time read in the computer's local time zone. A time that the zone
// skips (a daylight-saving gap) gives none; a time it repeats gives the later
// instant.
std::optional<std::int64_t> localToUtc(const WallTime& w) {
    std::optional<std::int64_t> best;
    for (int isdst : {-1, 0, 1}) {
        std::tm tm{};
        tm.tm_year = w.year - 1900;
        tm.tm_mon = w.month - 1;
        tm.tm_mday = w.day;
        tm.tm_hour = w.hour;
        tm.tm_min = w.minute;
        tm.tm_sec = w.second;
        tm.tm_isdst = isdst;
        const std::time_t t = std::mktime(&tm);
        std::tm back{};
        if (localtime_r(&t, &back) == nullptr) continue;
        if (back.tm_year != w.year - 1900 || back.tm_mon != w.month - 1 || back.tm_mday != w.day ||
            back.tm_hour != w.hour || back.tm_min != w.minute || back.tm_sec != w.second)
            continue;
        if (!best || t > *best) best = t;
    }
    return best;
}

}  // namespace

std::optional<platform::Date> parse(std::string_view date, std::optional<std::string_view> subsec,
                                    std::optional<std::string_view> offset) {
    if (date.size() > 64) return std::nullopt;
    if (subsec && subsec->size() > 12) return std::nullopt;
    if (offset && offset->size() > 6) return std::nullopt;

    // Each field is matched on its own, to its end: no field can lend
    // characters to its neighbour.
    Cursor c{date};
    WallTime w{};
    if (!(c.digits(4, w.year) && c.literal(':') && c.digits(2, w.month) && c.literal(':') &&
          c.digits(2, w.day) && c.literal(' ') && c.digits(2, w.hour) && c.literal(':') &&
          c.digits(2, w.minute) && c.literal(':') && c.digits(2, w.second) && c.atEnd()))
        return std::nullopt;
    if (w.year < 1 || w.month < 1 || w.month > 12 || w.day < 1 || w.day > daysInMonth(w.year, w.month) ||
        w.hour > 23 || w.minute > 59 || w.second > 59)
        return std::nullopt;

    double fraction = 0;
    if (subsec && !subsec->empty()) {
        // Digits only, at most 12 of them (the length limit above), so the
        // numerator cannot overflow and is exact in a double.
        std::int64_t numerator = 0;
        double denominator = 1;
        for (const char ch : *subsec) {
            if (ch < '0' || ch > '9') return std::nullopt;
            numerator = numerator * 10 + (ch - '0');
            denominator *= 10;
        }
        fraction = static_cast<double>(numerator) / denominator;
    }

    std::optional<int> offsetSeconds;
    if (offset && !offset->empty()) {
        Cursor o{*offset};
        if (o.literal('Z')) {
            offsetSeconds = 0;
        } else {
            int sign = 0;
            if (o.literal('+')) sign = 1;
            else if (o.literal('-')) sign = -1;
            else return std::nullopt;
            int hours = 0, minutes = 0;
            if (!o.digits(2, hours) || hours > 23) return std::nullopt;
            if (o.literal(':') && (!o.digits(2, minutes) || minutes > 59)) return std::nullopt;
            offsetSeconds = sign * (hours * 3600 + minutes * 60);
        }
        if (!o.atEnd()) return std::nullopt;
    }

    std::int64_t seconds1970;
    if (offset && offset->empty()) {
        auto local = localToUtc(w);
        if (!local) return std::nullopt;
        seconds1970 = *local;
    } else {
        seconds1970 = daysFromCivil(w.year, static_cast<unsigned>(w.month), static_cast<unsigned>(w.day)) * 86400 +
                      w.hour * 3600 + w.minute * 60 + w.second - offsetSeconds.value_or(0);
    }
    return platform::Date::fromSecondsSince1970(static_cast<double>(seconds1970) + fraction);
}

}  // namespace selvarin::MetadataReader
