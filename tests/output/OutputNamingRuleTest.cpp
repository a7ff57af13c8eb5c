/*
 * Checks how a naming template, a photo and a shot's position become a file name, or which message
 * refuses them. A table drives the rendering: each row sets the template, the counter and the
 * photo's capture time and camera, and gives the expected name or error text. Two further tests
 * call the last steps directly, the check of a finished name and the replacing of characters that
 * a name may not hold.
 */
#include "model/OLError.h"
#include "output/OutputNamingRule.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// Sets the raw capture text and leaves the parsed time at its default, so the date parts in these
// tests are rendered from the raw text.
AssetRecord photo(std::string name, std::string ext, std::optional<std::string> capture) {
    AssetRecord asset;
    asset.id = platform::Uuid::random();
    asset.originalName = std::move(name);
    asset.ext = std::move(ext);
    asset.captureTime.raw = std::move(capture);
    return asset;
}

struct NameCase {
    const char* label;
    // Without this GoogleTest would print a failing case as raw bytes.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }
    std::string templateText;
    std::int64_t digits = 4;
    // Counts shots from zero. With the start and increment of 1 used here, ordinal 0 gives 0001
    // and 123455 gives 123456.
    std::int64_t ordinal = 0;
    // A {} in a table row gives an empty optional, not the default written here; defaults apply
    // just to trailing members a row leaves out, such as fails.
    std::optional<std::string> capture = "2024:05:01 12:34:56";
    std::optional<std::string> model = "ILCE-7M3";
    std::optional<std::string> serial = "4012345";
    std::string expected;  // the name, or the error's message
    bool fails = false;
};

class RenderedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RenderedName, IsTheTemplatesNameOrItsRefusal) {
    const NameCase& c = GetParam();
    AssetRecord asset = photo("DSC01234.ARW", "ARW", c.capture);
    asset.cameraModel = c.model;
    asset.cameraSerial = c.serial;
    const OutputNamingOptions options{c.templateText, 1, c.digits, 1};
    if (!c.fails) {
        EXPECT_EQ(OutputNamingRule::name(options, asset, "案件", c.ordinal), c.expected);
        return;
    }
    try {
        // Any exception other than OLError escapes the handler below and fails the test as well.
        OutputNamingRule::name(options, asset, "案件", c.ordinal);
        FAIL() << "named";
    } catch (const OLError& error) {
        // All refusals share one kind; the message alone tells them apart.
        EXPECT_EQ(error.kind(), OLError::Kind::unsafe);
        EXPECT_EQ(error.description(), c.expected);
    }
}

// Digits are a least width: 123456 stays whole at width 4, and {連番:8} overrides the rule's 2 to
// give 00123456. Widths 0 and 13 are refused. A stray closing brace has its own message when it
// comes after the last part, and another when it comes before an opening one. The last row asks
// for 1 + 999999999999, one past the largest serial; a negative ordinal gets the same message.
INSTANTIATE_TEST_SUITE_P(
    Templates, RenderedName,
    ::testing::Values(
        NameCase{"defaultRule", "{元の名前}_採用_{連番}", 4, 0, {}, {}, {}, "DSC01234_採用_0001.ARW"},
        NameCase{"nextShot", "{元の名前}_採用_{連番}", 4, 1, {}, {}, {}, "DSC01234_採用_0002.ARW"},
        NameCase{"serialNeverCut", "{連番}", 4, 123455, {}, {}, {}, "123456.ARW"},
        NameCase{"widthOfItsOwn", "{連番:8}", 2, 123455, {}, {}, {}, "00123456.ARW"},
        NameCase{"captureParts", "{撮影日}_{撮影時刻}_{撮影日時}", 4, 0, "2024:05:01 12:34:56", {}, {},
                 "2024-05-01_12-34-56_2024-05-01_12-34-56.ARW"},
        NameCase{"cameraMadeSafe", "{カメラ}", 4, 0, {}, "A/B:C", {}, "A-B-C.ARW"},
        NameCase{"serialMadeSafe", "{カメラ個体}", 4, 0, {}, {}, "12/34\n5", "12-34-5.ARW"},
        NameCase{"unknownCamera", "{カメラ}_{カメラ個体}", 4, 0, {}, std::nullopt, std::nullopt,
                 "カメラ不明_個体不明.ARW"},
        // The capture text's unchecked positions come from the file: a "/"
        // there never reaches the name as a folder separator.
        NameCase{"captureTextMadeSafe", "{撮影日時}", 4, 0, "20/4:05:01 1\\:34:56", {}, {},
                 "20-4-05-01_1--34-56.ARW"},
        NameCase{"projectName", "{案件名}_{連番:3}", 4, 0, {}, {}, {}, "案件_001.ARW"},
        NameCase{"dateWithoutCapture", "{撮影日}", 4, 0, std::nullopt, {}, {}, OutputNamingRule::kNoCaptureTime, true},
        NameCase{"dateInOtherLayout", "{撮影日}", 4, 0, "2024-05-01 12:34:56", {}, {}, OutputNamingRule::kNoCaptureTime,
                 true},
        NameCase{"widthZero", "{連番:0}", 4, 0, {}, {}, {},
                 "使えない名前パーツ：{連番:0}。パーツを追加メニューから選んでください。", true},
        NameCase{"widthThirteen", "{連番:13}", 4, 0, {}, {}, {},
                 "使えない名前パーツ：{連番:13}。パーツを追加メニューから選んでください。", true},
        NameCase{"widthNotANumber", "{連番:x}", 4, 0, {}, {}, {},
                 "使えない名前パーツ：{連番:x}。パーツを追加メニューから選んでください。", true},
        NameCase{"emptyPart", "{}", 4, 0, {}, {}, {}, "使えない名前パーツ：{}。パーツを追加メニューから選んでください。",
                 true},
        NameCase{"closeBeforeOpen", "a}b{連番}", 4, 0, {}, {}, {}, OutputNamingRule::kBraces, true},
        NameCase{"closeInTail", "{連番}x}", 4, 0, {}, {}, {}, OutputNamingRule::kUnmatchedClose, true},
        NameCase{"openNeverClosed", "x{連番", 4, 0, {}, {}, {}, OutputNamingRule::kUnclosed, true},
        NameCase{"colonInTemplate", "a:b", 4, 0, {}, {}, {}, OutputNamingRule::kBadFilename, true},
        NameCase{"slashInTemplate", "a/b", 4, 0, {}, {}, {}, OutputNamingRule::kInvalidOptions, true},
        NameCase{"lineBreakInTemplate", "a\u2028b", 4, 0, {}, {}, {}, OutputNamingRule::kInvalidOptions, true},
        NameCase{"digitsOutOfRange", "{連番}", 13, 0, {}, {}, {}, OutputNamingRule::kInvalidOptions, true},
        NameCase{"negativeOrdinal", "{連番}", 4, -1, {}, {}, {}, OutputNamingRule::kSerialOverflow, true},
        NameCase{"serialAboveLimit", "{連番}", 4, 999999999999, {}, {}, {}, OutputNamingRule::kSerialOverflow, true}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(OutputNamingRule, FinishedNamesThatAreHiddenBlankOrLongAreRefused) {
    // The length given with "a\0b" keeps the zero byte in the string; without it the string would
    // end at "a".
    for (const std::string& name : std::vector<std::string>{".hidden.ARW", "   ", std::string(241, 'a'), std::string("a\0b", 3), "a:b.ARW"})
        EXPECT_THROW(OutputNamingRule::validateFilename(name), OLError) << name;
    // The limit is inclusive: 240 letters pass and 241 do not.
    EXPECT_NO_THROW(OutputNamingRule::validateFilename(std::string(240, 'a')));
}

TEST(OutputNamingRule, MadeSafeReplacesSeparatorsAndControlsOnly) {
    EXPECT_EQ(OutputNamingRule::madeSafe("a/b:c\\d\te\u0085f\u2029g 写真"), "a-b-c-d-e-f-g 写真");
}

}  // namespace
}  // namespace selvarin
