/*
 * Covers two ways to a capture instant: MetadataReader::parse, which joins separate date,
 * sub-second and offset texts, and the decoding of a stored CaptureTime. The parser tests compare
 * against UTC instants, and one of them switches the process's time zone through LocalZone to test
 * the empty offset. The decoding tests show that a stored whole-second instant regains its
 * fraction from the raw text, but only when both agree on the second.
 */
#include "model/CaptureTime.h"
#include "model/MetadataReader.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace selvarin {
namespace {

using namespace test;
using platform::Date;

// The text must parse, as the result is dereferenced without a check.
Date utcDate(const char* iso) { return *platform::parseIso8601(iso); }

// One call of the parser. An absent offset and an empty one are different inputs: absent reads the
// date at zero offset, empty reads it in the computer's local zone.
struct ParseCase {
    const char* date;
    std::optional<std::string> subsec;
    std::optional<std::string> offset;
    std::optional<double> expected1970;  // none: no date
};

// The view points into the caller's string, so the case must outlive its use.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

TEST(CaptureTimeParser, FixedPatternCases) {
    // Cases are written as distances from this instant. An offset is subtracted: "25" with
    // "+09:00" gives base - 32400 + 0.25, and "-05:30" gives base + 19800. Sub-second digits are a
    // decimal fraction, so "25" and "250000" both add 0.25 while "5" adds 0.5. Twelve digits are
    // accepted and thirteen refused.
    const double base = utcDate("2024-05-01T09:30:15Z").secondsSince1970();
    const ParseCase cases[] = {
        // No offset: the camera's wall clock at zero offset.
        {"2024:05:01 09:30:15", std::nullopt, std::nullopt, base},
        {"2024:05:01 09:30:15", "25", std::nullopt, base + 0.25},
        {"2024:05:01 09:30:15", "250000", std::nullopt, base + 0.25},
        {"2024:05:01 09:30:15", "5", std::nullopt, base + 0.5},
        {"2024:05:01 09:30:15", "", std::nullopt, base},
        {"2024:05:01 09:30:15", "25", "+09:00", base - 9 * 3600 + 0.25},
        {"2024:05:01 09:30:15", std::nullopt, "-05:30", base + 5.5 * 3600},
        {"2024:05:01 09:30:15", std::nullopt, "Z", base},
        {"2024:05:01 09:30:15", std::nullopt, "+09", base - 9 * 3600},
        {"2024:02:29 00:00:00", std::nullopt, std::nullopt, utcDate("2024-02-29T00:00:00Z").secondsSince1970()},
        // Not the pattern.
        {"2024:05:01 09:30", std::nullopt, std::nullopt, std::nullopt},
        {"2024-05-01 09:30:15", std::nullopt, std::nullopt, std::nullopt},
        {"2024:5:01 09:30:15", std::nullopt, std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15 ", std::nullopt, std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15.25", std::nullopt, std::nullopt, std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt, std::nullopt, std::nullopt},
        {"    :  :     :  :  ", std::nullopt, std::nullopt, std::nullopt},
        {"2023:02:29 00:00:00", std::nullopt, std::nullopt, std::nullopt},
        {"2024:13:01 00:00:00", std::nullopt, std::nullopt, std::nullopt},
        {"2024:05:01 24:00:00", std::nullopt, std::nullopt, std::nullopt},
        {"2024:05:01 09:30:60", std::nullopt, std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15", "2a", std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15", "25 ", std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15", std::nullopt, "+0900", std::nullopt},
        {"2024:05:01 09:30:15", std::nullopt, "+24:00", std::nullopt},
        {"2024:05:01 09:30:15", std::nullopt, "JST", std::nullopt},
        // Each text is one field: none may carry part of its neighbour.
        {"2024:05:01 09:30:15.1234567890123456789", "5", std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15.25", "5", std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15+0", std::nullopt, "9", std::nullopt},
        {"2024:05:01 09:30:15+09", std::nullopt, ":00", std::nullopt},
        {"2024:05:01 09:30:15", "25+09", "", std::nullopt},
        {"2024:05:01 09:30:1", "5", std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15", "+5", std::nullopt, std::nullopt},
        // Length limits.
        {"2024:05:01 09:30:15", std::string(13, '1'), std::nullopt, std::nullopt},
        {"2024:05:01 09:30:15", std::string(12, '5'), std::nullopt, base + 0.555555555555},
        {"2024:05:01 09:30:15", std::nullopt, "+09:00 ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = MetadataReader::parse(c.date, view(c.subsec), view(c.offset));
        // Names the three inputs in a failure message, since all cases share one loop.
        const std::string label = std::string(c.date) + " | " + c.subsec.value_or("<none>") + " | " +
                                  c.offset.value_or("<none>");
        if (!c.expected1970) {
            EXPECT_FALSE(got) << label;
        } else {
            // Must be fatal, because the next line dereferences the result; a failure here also
            // ends the remaining cases.
            ASSERT_TRUE(got) << label;
            // Near 1.7e9 seconds a double moves in steps of about 2.4e-7, so fractions such as
            // 0.555555555555 cannot be compared exactly.
            EXPECT_NEAR(got->secondsSince1970(), *c.expected1970, 1e-6) << label;
        }
    }
    EXPECT_FALSE(MetadataReader::parse(std::string(65, '1'), std::nullopt, std::nullopt));
}

// Runs a body with TZ set, then restores the previous zone.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        // Held as a copy, because setenv may invalidate the pointer from getenv.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value.
        tzset();
    }
    // Runs also when a failed ASSERT returns early, so the zone does not leak into later tests.
    ~LocalZone() {
        if (previous_) setenv("TZ", previous_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // None means TZ was not set at all, which the destructor restores by unsetting it.
    std::optional<std::string> previous_;
};

TEST(CaptureTimeParser, EmptyOffsetTextReadsTheComputersLocalZone) {
    const double base = utcDate("2024-05-01T09:30:15Z").secondsSince1970();
    {
        // The braces end this zone before the next object saves the previous one. In Tokyo
        // 09:30:15 is 00:30:15Z, nine hours before base.
        LocalZone zone("Asia/Tokyo");
        const auto got = MetadataReader::parse("2024:05:01 09:30:15", std::nullopt, "");
        ASSERT_TRUE(got);
        EXPECT_DOUBLE_EQ(got->secondsSince1970(), base - 9 * 3600);
        // Without an offset the zone does not matter.
        EXPECT_DOUBLE_EQ(MetadataReader::parse("2024:05:01 09:30:15", std::nullopt, std::nullopt)->secondsSince1970(),
                         base);
    }
    {
        // On 2024-03-10 clocks here jump from 02:00 to 03:00, so 02:30 has no instant and the
        // parser gives none.
        LocalZone zone("America/New_York");
        // A time the zone skips does not exist; a repeated one is the later instant.
        EXPECT_FALSE(MetadataReader::parse("2024:03:10 02:30:00", std::nullopt, ""));
        // On 2024-11-03 the hour from 01:00 runs twice: 01:30 is 05:30Z in daylight time and
        // 06:30Z in standard time. The second is expected.
        const auto repeated = MetadataReader::parse("2024:11:03 01:30:00", std::nullopt, "");
        ASSERT_TRUE(repeated);
        EXPECT_DOUBLE_EQ(repeated->secondsSince1970(), utcDate("2024-11-03T06:30:00Z").secondsSince1970());
    }
}

// With no offset the key is left out; passing "" writes an empty offset, which decoding treats
// differently.
Json captureJson(const char* raw, const char* parsed, const char* precision, std::optional<const char*> offset) {
    Json j = {{"raw", raw}, {"parsed", parsed}, {"precision", precision}};
    if (offset) j["offset"] = *offset;
    return j;
}

// The fraction returns only if the precision is "小数秒", raw contains a ".", the offset is not
// empty, raw parses, and the result falls in the stored second. In the first case 09:30:15.25 at
// +09:00 is 00:30:15.25Z, within the stored 00:30:15, so 0.25 is added. With 00:30:16 stored, the
// same raw text changes nothing.
TEST(CaptureTime, DecodingRestoresSubsecondsOnlyWithinTheStoredSecond) {
    struct Case {
        Json json;
        double expectedParsed1970;
    };
    const double at0030 = utcDate("2024-05-01T00:30:15Z").secondsSince1970();
    const Case cases[] = {
        {captureJson("2024:05:01 09:30:15.25", "2024-05-01T00:30:15Z", "小数秒", "+09:00"), at0030 + 0.25},
        {captureJson("2024:05:01 09:30:15.25", "2024-05-01T00:30:15Z", "秒", "+09:00"), at0030},
        // The stored instant lies in another second: it stands as stored.
        {captureJson("2024:05:01 09:30:15.25", "2024-05-01T00:30:16Z", "小数秒", "+09:00"), at0030 + 1},
        // No "." in raw, an empty offset, a raw that does not parse: stored values stand.
        {captureJson("2024:05:01 09:30:15", "2024-05-01T00:30:15Z", "小数秒", "+09:00"), at0030},
        {captureJson("2024:05:01 09:30:15.25", "2024-05-01T00:30:15Z", "小数秒", ""), at0030},
        {captureJson("garbage.25", "2024-05-01T00:30:15Z", "小数秒", "+09:00"), at0030},
        // Without an offset the raw text is read at zero offset.
        {captureJson("2024:05:01 00:30:15.5", "2024-05-01T00:30:15Z", "小数秒", std::nullopt), at0030 + 0.5},
    };
    for (const auto& c : cases) {
        const auto time = decode<CaptureTime>(c.json);
        // Fatal, as the next line dereferences the instant.
        ASSERT_TRUE(time.parsed) << c.json.dump();
        EXPECT_DOUBLE_EQ(time.parsed->secondsSince1970(), c.expectedParsed1970) << c.json.dump();
        // Decoding may refine the instant, but it leaves the raw text as stored.
        EXPECT_EQ(time.raw, c.json["raw"].get<std::string>());
    }
}

TEST(CaptureTime, PrecisionRequiredOthersOptional) {
    // Precision is the one key that must be present; the next case decodes with nothing else.
    EXPECT_FALSE(decodes<CaptureTime>(Json{{"raw", "x"}}));
    const auto unknown = decode<CaptureTime>(Json{{"precision", "不明"}});
    EXPECT_EQ(unknown, (CaptureTime{std::nullopt, std::nullopt, "不明", std::nullopt}));
    // Absent fields are left out when written, not stored as null.
    const Json written = unknown.toJson(platform::JsonCoding::iso8601());
    EXPECT_EQ(written, (Json{{"precision", "不明"}}));
    const auto noParse = decode<CaptureTime>(Json{{"raw", "x.1"}, {"precision", "小数秒"}});
    EXPECT_FALSE(noParse.parsed) << "nothing is re-parsed without a stored instant";
}

}  // namespace
}  // namespace selvarin
