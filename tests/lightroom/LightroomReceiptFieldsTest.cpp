// The field rules every receipt reader shares: time stamps and their
// freshness window, counts, percent-encoded messages, and the lines the
// application writes itself.
#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomSyncInspector.h"

#include "lightroom/LightroomFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace selvarin::lightroom {
namespace {

using testing::kNow;

// A negative argument gives a stamp ahead of the clock: secondsBefore(-2) lies two seconds after
// kNow. The cases below use this to reach both edges of the window.
std::string secondsBefore(double seconds) {
    // Written the way a plug-in writes its clock.
    char buffer[64];
    // Three decimals let the cases step over an edge by one millisecond, 14.999 against 15. kNow
    // must not need finer digits than that, or the rounding could carry a stamp across the edge.
    std::snprintf(buffer, sizeof buffer, "%.3f", kNow.secondsSinceReferenceDate() - seconds);
    return buffer;
}

struct FreshCase {
    // Becomes the suffix of the generated test name, so it has to be unique within the suite and
    // free of spaces and punctuation.
    const char* name;
    // A std::string rather than a C string, because one case carries a NUL in the middle, where a
    // const char* would appear to end.
    std::string field;
    bool fresh;
};

// GoogleTest finds this overload through the argument's namespace and shows a case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const FreshCase& c, std::ostream* out) { *out << c.name; }

class FreshnessWindow : public ::testing::TestWithParam<FreshCase> {};

// The clock is passed in, so the machine's own time plays no part. The window is closed ahead and
// open behind: exactly two seconds ahead passes, exactly fifteen seconds old does not.
TEST_P(FreshnessWindow, AcceptsFromTwoSecondsAheadToLessThanFifteenBehind) {
    EXPECT_EQ(LightroomSyncInspector::fresh(GetParam().field, kNow), GetParam().fresh) << GetParam().field;
}

// The literal stamps at 788918400 are fresh only while kNow lies from two seconds before that
// value to less than fifteen after it, so moving kNow means rewriting them. The innerNul field
// needs its explicit length of 12 (nine digits, the NUL, two more characters); a reader that
// stopped at the NUL would see a fresh stamp and accept it.
INSTANTIATE_TEST_SUITE_P(
    Stamps, FreshnessWindow,
    ::testing::Values(
        FreshCase{"now", secondsBefore(0), true}, FreshCase{"twoSecondsAhead", secondsBefore(-2), true},
        FreshCase{"twoSecondsAndAMillisecondAhead", secondsBefore(-2.001), false},
        FreshCase{"fourteenPointNineNineNineOld", secondsBefore(14.999), true},
        FreshCase{"fifteenOld", secondsBefore(15), false}, FreshCase{"anHourOld", secondsBefore(3600), false},
        FreshCase{"withoutDecimals", "788918400", true}, FreshCase{"exponentForm", "7.889184e8", true},
        FreshCase{"leadingPlus", "+788918400.000", true}, FreshCase{"leadingSpace", " " + secondsBefore(1), false},
        FreshCase{"leadingTab", "\t" + secondsBefore(1), false},
        FreshCase{"trailingSpace", secondsBefore(1) + " ", false}, FreshCase{"commaDecimal", "788918400,000", false},
        FreshCase{"innerNul", std::string("788918400\0.5", 12), false}, FreshCase{"infinity", "inf", false},
        FreshCase{"infinitySpelledOut", "INFINITY", false}, FreshCase{"notANumber", "nan", false},
        FreshCase{"notANumberWithPayload", "NAN(123)", false}, FreshCase{"overflowingToInfinity", "1e400", false},
        FreshCase{"empty", "", false}, FreshCase{"text", "now", false}),
    [](const ::testing::TestParamInfo<FreshCase>& info) { return std::string(info.param.name); });

// The limit is on the value, not on the number of characters: a long run of zeros before 42 still
// reads as 42, while 100000000 is one too many. "-0" passes because its value is zero; "-1" is a
// proper integer but falls below the range.
TEST(LightroomReceiptFieldsTest, CountAcceptsZeroToNinetyNineMillionWrittenPlainly) {
    struct Case {
        const char* field;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"99999999", 99999999},
        {"100000000", std::nullopt},
        {"-1", std::nullopt},
        {"-0", 0},
        {"+12", 12},
        {"007", 7},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1e3", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1,000", std::nullopt},
        {"１２", std::nullopt},                     // full-width digits
        {"99999999999999999999999", std::nullopt},  // overflows 64 bits
        {"00000000000000000000000042", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(LightroomSyncInspector::count(c.field), c.value) << "\"" << c.field << "\"";
}

// The negative limit has a magnitude one larger than the positive one, so a parser that read the
// digits as a positive 64-bit number and then negated it would wrongly refuse
// -9223372036854775808.
TEST(LightroomReceiptFieldsTest, PlainIntegersKeepTheirSignAndRefuseOverflow) {
    EXPECT_EQ(MailboxText::parseInteger("-12"), -12);
    EXPECT_EQ(MailboxText::parseInteger("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(MailboxText::parseInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(MailboxText::parseInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(MailboxText::parseInteger("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(MailboxText::parseInteger("--1"), std::nullopt);
}

TEST(LightroomReceiptFieldsTest, TimesAreWrittenWithExactlyThreeDecimals) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding goes by the exact value the double holds, not by the decimal in the source, which
    // is why the two apparent ties go opposite ways. 99.9999 shows the carry running into the
    // whole part.
    const Case cases[] = {
        {0, "0.000"},         {757382400.25, "757382400.250"}, {-3600, "-3600.000"}, {788918400.0004, "788918400.000"},
        {1.0005, "1.000"},  // 1.0005 lies just below, as a double
        {0.0015, "0.002"},  // 0.0015 lies just above
        {99.9999, "100.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(MailboxText::formatSeconds(c.seconds), c.text) << c.seconds;
}

TEST(LightroomReceiptFieldsTest, PercentDecodingRefusesBrokenEscapesAndBytesThatAreNotUtf8) {
    struct Case {
        const char* name;
        const char* encoded;
        std::optional<std::string> decoded;
    };
    // Two different checks refuse input here: "%4" and "%GG" fail as escapes, whereas "%E5%86"
    // decodes to two bytes that are only the start of a three-byte character. A plus is not turned
    // into a space, unlike in form encoding.
    const Case cases[] = {
        {"plain text", "catalog failed", "catalog failed"},
        {"escapes of either case", "%2fa%2Fb%20c", "/a/b c"},
        {"multi-byte", "%E5%86%99%E7%9C%9F", "写真"},
        {"plus stays", "a+b", "a+b"},
        {"lone percent", "50%", std::nullopt},
        {"one digit", "%4", std::nullopt},
        {"not hexadecimal", "%GG", std::nullopt},
        {"half a character", "%E5%86", std::nullopt},
        {"stray continuation byte", "%80", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MailboxText::percentDecoded(c.encoded), c.decoded) << c.name;
}

TEST(LightroomReceiptFieldsTest, TheApplicationsOwnLinesAreExact) {
    // The results are dereferenced unchecked, so both literals must stay valid UUIDs. Their lower
    // case is deliberate input: the lines below must come out in upper case.
    const auto session = *platform::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const auto token = *platform::Uuid::parse("ffffffff-0000-4000-8000-aaaaaaaaaaaa");
    const std::string current = MailboxText::currentLine(session, token);
    EXPECT_EQ(current, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\tFFFFFFFF-0000-4000-8000-AAAAAAAAAAAA\n");
    // Two UUIDs of 36 characters, the tab and the newline: 36 + 1 + 36 + 1 = 74.
    EXPECT_EQ(current.size(), 74u);
    // Without a token the last field reads "paused"; with one, the token takes that same place, so
    // the number of fields does not change.
    EXPECT_EQ(MailboxText::controlLine(session, platform::Date::fromSecondsSinceReferenceDate(12.5), std::nullopt),
              "SELVARIN_AUTO_CONTROL\t1\t0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\t12.500\tpaused\n");
    EXPECT_EQ(MailboxText::controlLine(session, platform::Date::fromSecondsSinceReferenceDate(12.5), token),
              "SELVARIN_AUTO_CONTROL\t1\t0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\t12.500\t"
              "FFFFFFFF-0000-4000-8000-AAAAAAAAAAAA\n");
}

}  // namespace
}  // namespace selvarin::lightroom
