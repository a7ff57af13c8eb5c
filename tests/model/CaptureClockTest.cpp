/*
 * Pins how CaptureClock::date turns a camera's raw time text into an instant. The first nineteen
 * characters must be a real date and time in the form "YYYY:MM:DD HH:MM:SS"; they are read as UTC,
 * and whatever follows the nineteenth character is left unread. One suite feeds it a raw text per
 * case with the other optional fields empty. The last test fills those fields and changes the
 * process's time zone, to show that neither moves the result.
 */
#include "model/CaptureClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// The instant of an ISO 8601 UTC text, the scale the camera's clock is read on.
std::optional<platform::Date> utc(const char* iso) {
    const auto date = platform::parseIso8601(iso);
    // Reported here because the returned none would otherwise look like the expectation of a
    // refused text.
    EXPECT_TRUE(date) << iso;
    return date;
}

// No raw means the field was absent; no expected instant means the text must be refused.
struct ClockCase {
    std::string name;
    // GoogleTest finds this overload by argument lookup and prints the case's name instead of the
    // bytes of the struct.
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
    std::optional<std::string> raw;
    std::optional<platform::Date> expected;
};

class CaptureClockReading : public ::testing::TestWithParam<ClockCase> {};

TEST_P(CaptureClockReading, readsTheCameraClockAtOffsetZeroOrGivesNone) {
    const ClockCase& c = GetParam();
    EXPECT_EQ(CaptureClock::date(CaptureTime{c.raw, std::nullopt, CaptureTime::kSecondPrecision, std::nullopt}),
              c.expected);
}

// The number for year 1 is 719162 days of 86400 seconds before 1970. "twoSpaces" is nineteen
// characters long, so its layout must refuse it, while "eighteenCharacters" is one short. The
// names become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaptureClockReading,
    ::testing::Values(
        ClockCase{"wholeSeconds", "2024:05:06 07:08:09", utc("2024-05-06T07:08:09Z")},
        ClockCase{"subSecondsIgnored", "2024:05:06 07:08:09.123", utc("2024-05-06T07:08:09Z")},
        ClockCase{"offsetIgnored", "2024:05:06 07:08:09+09:00", utc("2024-05-06T07:08:09Z")},
        ClockCase{"anyTailIgnored", "2024:05:06 07:08:09 garbage", utc("2024-05-06T07:08:09Z")},
        ClockCase{"leapDay", "2024:02:29 10:00:00", utc("2024-02-29T10:00:00Z")},
        ClockCase{"firstYear", "0001:01:01 00:00:00", platform::Date::fromSecondsSince1970(-62135596800)},
        ClockCase{"lastSecondOfTheLastYear", "9999:12:31 23:59:59", utc("9999-12-31T23:59:59Z")},
        ClockCase{"absent", std::nullopt, std::nullopt},
        ClockCase{"empty", "", std::nullopt},
        ClockCase{"eighteenCharacters", "2024:05:06 07:08:0", std::nullopt},
        ClockCase{"allZero", "0000:00:00 00:00:00", std::nullopt},
        ClockCase{"leapDayOfACommonYear", "2023:02:29 10:00:00", std::nullopt},
        ClockCase{"day31OfA30DayMonth", "2024:04:31 10:00:00", std::nullopt},
        ClockCase{"monthThirteen", "2024:13:01 10:00:00", std::nullopt},
        ClockCase{"hour24", "2024:05:06 24:00:00", std::nullopt},
        ClockCase{"minute60", "2024:05:06 07:60:00", std::nullopt},
        ClockCase{"second60", "2024:05:06 07:08:60", std::nullopt},
        ClockCase{"hyphens", "2024-05-06 07:08:09", std::nullopt},
        ClockCase{"tInPlaceOfTheSpace", "2024:05:06T07:08:09", std::nullopt},
        ClockCase{"twoSpaces", "2024:05:06  07:08:0", std::nullopt},
        ClockCase{"fullWidthDigits", "２０２４:05:06 07:08:09", std::nullopt},
        ClockCase{"fullWidthDigitLast", "2024:05:06 07:08:0９", std::nullopt},
        ClockCase{"arabicIndicDigit", "2024:05:06 07:08:0\u0669", std::nullopt},
        ClockCase{"signedField", "2024:+5:06 07:08:09", std::nullopt},
        // A combining mark makes the last digit and the mark one character.
        ClockCase{"markJoinsTheLastDigit", "2024:05:06 07:08:09\u0301", std::nullopt},
        ClockCase{"nonAsciiAfterTheClock", "2024:05:06 07:08:09＋09:00", utc("2024-05-06T07:08:09Z")}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

TEST(CaptureClock, ignoresTheParsedDateTheOffsetAndTheLocalTimeZone) {
    const char* zone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::optional<std::string> saved = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    // Each wrong source would show: the parsed date would give 1970, and either the offset or the
    // Tokyo zone would give 2024-05-05T22:08:09Z.
    const CaptureTime time{"2024:05:06 07:08:09", platform::Date::fromSecondsSince1970(0), CaptureTime::kSecondPrecision,
                           "+09:00"};
    const auto read = CaptureClock::date(time);
    // TZ belongs to the whole process, so it goes back before the check, and is unset if it was
    // unset before.
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(read, platform::parseIso8601("2024-05-06T07:08:09Z"));
}

}  // namespace
}  // namespace selvarin
