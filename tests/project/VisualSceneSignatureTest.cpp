/*
 * Checks how a picture becomes a scene signature of 64 colour samples, a mean luma and a 64-bit
 * hash, how two signatures are compared, and which stored signatures are refused. Pictures go
 * through make, while withSamples fills a signature by hand where a distance needs exact samples.
 * The distance rows feed known signatures to distances, and the verdict rows feed plain distance
 * values to the two same-scene rules, so an error in one stage does not hide in the next. The JSON
 * tests write a valid signature, change one value in the tree and read it back.
 */
#include "project/VisualSceneSignature.h"

#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "project/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace selvarin {
namespace {

using testing::solidImage;

// A picture whose luma falls from left to right in every row, wide enough that
// each of the nine drawn columns is darker than the one before.
imaging::Image darkeningToTheRight(int width, int height) {
    imaging::Image image(width, height, imaging::PixelFormat::rgb8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Multiplying before dividing maps x to a column from 0 to 8, each 25 darker than the
            // last. At width 18, x = 0 gives 250, x = 2 gives 225 and x = 17 gives 17 * 9 / 18 =
            // 8, so 250 - 200 = 50. The value stays well above black, so the picture keeps its
            // signature.
            const auto v = static_cast<std::uint8_t>(250 - (x * 9 / width) * 25);
            // An rgb8 pixel takes three bytes, and going through row(y) avoids assuming that rows
            // follow each other without padding.
            std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 3;
            p[0] = p[1] = p[2] = v;
        }
    return image;
}

// Builds a one-colour signature through make from a picture of nine columns by eight rows. The
// check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value;
// after a failure the caller gets an empty signature and goes on. Colours passed here must reach a
// mean luma of 2: (0, 0, 250) gives 0.0722 * 250 = 18.05.
VisualSceneSignature uniform(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto s = VisualSceneSignature::make(solidImage(9, 8, r, g, b));
    EXPECT_TRUE(s.has_value());
    return s.value_or(VisualSceneSignature{});
}

TEST(VisualSceneSignature, AnAlmostBlackPictureHasNoSignatureAndALumaOfTwoHasOne) {
    EXPECT_FALSE(VisualSceneSignature::make(solidImage(40, 30, 0, 0, 0)).has_value());
    // The luma weights add up to 1, so a grey of value v has luma v. Greys 1 and 2 therefore stand
    // on either side of the limit, and 2 itself is accepted.
    EXPECT_FALSE(VisualSceneSignature::make(solidImage(40, 30, 1, 1, 1)).has_value());
    const auto dim = VisualSceneSignature::make(solidImage(40, 30, 2, 2, 2));
    ASSERT_TRUE(dim.has_value());
    EXPECT_DOUBLE_EQ(dim->meanLuma, 2.0);
}

TEST(VisualSceneSignature, AUniformPictureSetsNoHashBitAndKeepsItsColourInEverySample) {
    const auto s = VisualSceneSignature::make(solidImage(96, 64, 200, 120, 40));
    ASSERT_TRUE(s.has_value());
    // Neighbouring columns are equal here, so a comparison that counted equality as darkening
    // would set bits.
    EXPECT_EQ(s->differenceHash, 0u);
    for (std::size_t i = 0; i < VisualSceneSignature::kSamples; ++i) {
        EXPECT_EQ(s->rgb[3 * i], 200);
        EXPECT_EQ(s->rgb[3 * i + 1], 120);
        EXPECT_EQ(s->rgb[3 * i + 2], 40);
    }
    // The weighted sum is 42.52 + 85.824 + 2.888 = 131.232.
    EXPECT_NEAR(s->meanLuma, 0.2126 * 200 + 0.7152 * 120 + 0.0722 * 40, 1e-9);
}

TEST(VisualSceneSignature, ATransparentPictureGivesTheMidGreyGround) {
    // Read without their alpha these pixels would be black and get no signature at all, as in the
    // first test. A value of 128 in every sample shows that the ground is what gets measured.
    const imaging::Image clear(30, 20, imaging::PixelFormat::rgba8);  // every pixel zero, alpha 0
    const auto s = VisualSceneSignature::make(clear);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->differenceHash, 0u);
    for (const std::uint8_t v : s->rgb) EXPECT_EQ(v, 128);
}

TEST(VisualSceneSignature, APictureDarkeningToTheRightSetsEveryHashBit) {
    // The three shapes cover columns of exactly 10 pixels, columns of 2 pixels in a tall picture,
    // and a width that nine does not divide, where columns are 10 or 11 pixels wide.
    for (const auto& [w, h] : {std::pair{90, 64}, std::pair{18, 96}, std::pair{96, 20}}) {
        const auto s = VisualSceneSignature::make(darkeningToTheRight(w, h));
        ASSERT_TRUE(s.has_value()) << w << "x" << h;
        // Nine columns give eight neighbour comparisons per row, and eight rows of them fill all
        // 64 bits.
        EXPECT_EQ(s->differenceHash, ~std::uint64_t{0}) << w << "x" << h;
    }
}

TEST(VisualSceneSignature, PortraitAndLandscapePicturesAreSqueezedNotCropped) {
    // Left half red, right half blue: whatever the proportions, the left four
    // sample columns are red and the right four blue.
    for (const auto& [w, h] : {std::pair{48, 96}, std::pair{96, 48}, std::pair{2, 1}}) {
        imaging::Image image(w, h, imaging::PixelFormat::rgb8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 3;
                // Doubling x avoids a rounded half width. In the 2x1 picture x = 0 gives 0 < 2 and
                // is red, x = 1 gives 2 < 2 and is blue, so even one pixel per side must spread
                // over four sample columns.
                const bool left = x * 2 < w;
                p[0] = left ? 220 : 10;
                p[2] = left ? 10 : 220;
            }
        const auto s = VisualSceneSignature::make(image);
        ASSERT_TRUE(s.has_value());
        // The limit lies below the painted 220 to leave room for blending when the picture is
        // resized. A crop to the middle of a wide picture would still pass on colour alone, but
        // both corners together pin the first and last sample to their own halves.
        EXPECT_GT(s->rgb[0], 200) << w << "x" << h;          // row 0, column 0
        EXPECT_GT(s->rgb[3 * 63 + 2], 200) << w << "x" << h;  // row 7, column 7
    }
}

// The two sides are functions so that the signatures are built inside the running test, where the
// EXPECT in uniform is reported under the right row, and not while the table is being set up.
struct DistanceCase {
    const char* name;
    friend void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }
    std::function<VisualSceneSignature()> a;
    std::function<VisualSceneSignature()> b;
    int hash;
    double colour;
    double layout;
};

// Fills a signature without make, so the hash can be chosen freely and need not agree with the
// samples. Sample i lies at row i / 8, column i % 8, with its three channels at rgb[3 * i]
// onwards.
VisualSceneSignature withSamples(const std::function<std::array<std::uint8_t, 3>(int)>& sample, std::uint64_t hash) {
    VisualSceneSignature s;
    double sum = 0;
    for (int i = 0; i < 64; ++i) {
        const auto rgb = sample(i);
        for (int c = 0; c < 3; ++c) s.rgb[static_cast<std::size_t>(3 * i + c)] = rgb[static_cast<std::size_t>(c)];
        sum += 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    }
    // The mean must match the samples because layout compares luma relative to it. With 32 samples
    // at 8 and 32 at 4 it is (256 + 128) / 64 = 6.
    s.meanLuma = sum / 64;
    s.differenceHash = hash;
    return s;
}

class SignatureDistances : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(SignatureDistances, AreAsComputedAndSymmetric) {
    const DistanceCase& c = GetParam();
    const VisualSceneSignature a = c.a();
    const VisualSceneSignature b = c.b();
    const VisualSceneDistances ab = a.distances(b);
    EXPECT_EQ(ab.hash, c.hash);
    EXPECT_NEAR(ab.colour, c.colour, 1e-9);
    EXPECT_NEAR(ab.layout, c.layout, 1e-9);
    // This compares for exact equality, not within a tolerance, so swapping the sides may not
    // change even the last bit of a distance.
    EXPECT_EQ(b.distances(a), ab);
}

// The expected values can be worked out by hand. 0xF0F0 xor 0x0FF1 is 0xFF01, which has nine bits
// set. Red against blue differs by 1, 0 and 1 over three channels, giving 2 / 3. The mirrored
// halves have a mean of 120, so each sample differs by 200/120 - 40/120 = 160/120, and half of
// that is the layout distance.
INSTANTIATE_TEST_SUITE_P(
    VisualSceneSignature, SignatureDistances,
    ::testing::Values(
        DistanceCase{"itself", [] { return uniform(200, 120, 40); }, [] { return uniform(200, 120, 40); }, 0, 0, 0},
        // Red against blue: chromaticities (1,0,0) and (0,0,1); equal normalised luma everywhere.
        DistanceCase{"redAgainstBlue", [] { return uniform(250, 0, 0); }, [] { return uniform(0, 0, 250); }, 0, 2.0 / 3,
                     0},
        // The same hue twice as bright: no colour or layout difference.
        DistanceCase{"brighterSameHue", [] { return uniform(100, 50, 20); }, [] { return uniform(200, 100, 40); }, 0, 0,
                     0},
        DistanceCase{"hashBitsCounted", [] { return withSamples([](int) { return std::array<std::uint8_t, 3>{90, 90, 90}; }, 0xF0F0); },
                     [] { return withSamples([](int) { return std::array<std::uint8_t, 3>{90, 90, 90}; }, 0x0FF1); }, 9, 0, 0},
        // Every sample of one side at R+G+B 24: colour counts nothing, layout still measures.
        DistanceCase{"darkSamplesGiveNoColour",
                     [] { return withSamples([](int i) { return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(i < 32 ? 8 : 4), static_cast<std::uint8_t>(i < 32 ? 8 : 4), static_cast<std::uint8_t>(i < 32 ? 8 : 4)}; }, 0); },
                     [] { return uniform(200, 20, 20); }, 0, 0,
                     // halves at luma 8 and 4 around a mean of 6: |8/6 - 1| and |4/6 - 1|, halved, averaged.
                     0.5 * (1.0 / 3)},
        // Bright left half against bright right half: layout saturates nowhere, but differs by half.
        DistanceCase{"mirroredHalves",
                     [] { return withSamples([](int i) { const std::uint8_t v = (i % 8) < 4 ? 200 : 40; return std::array<std::uint8_t, 3>{v, v, v}; }, 0); },
                     [] { return withSamples([](int i) { const std::uint8_t v = (i % 8) < 4 ? 40 : 200; return std::array<std::uint8_t, 3>{v, v, v}; }, 0); },
                     0, 0, 0.5 * (160.0 / 120)}),
    [](const ::testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

struct VerdictCase {
    const char* name;
    friend void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }
    VisualSceneDistances d;
    bool grouping;
    bool triage;
};

class SameSceneVerdicts : public ::testing::TestWithParam<VerdictCase> {};

// Both rules read the same three distances but have their own limits, and a distance equal to its
// limit still counts as the same scene.
TEST_P(SameSceneVerdicts, FollowTheCallersThresholdsInclusively) {
    EXPECT_EQ(sameSceneForGrouping(GetParam().d), GetParam().grouping);
    EXPECT_EQ(sameSceneForTriage(GetParam().d), GetParam().triage);
}

// The two limit rows put all three distances on their limits at once: 20, 0.27 and 0.38 for
// grouping, 31, 0.38 and 0.48 for triage. The other rows push a single distance just past one
// limit while the rest stay low, so each limit must be able to refuse alone. No row is accepted
// for grouping and refused for triage.
INSTANTIATE_TEST_SUITE_P(VisualSceneSignature, SameSceneVerdicts,
                         ::testing::Values(VerdictCase{"groupingLimits", {20, 0.27, 0.38}, true, true},
                                           VerdictCase{"hash21", {21, 0.1, 0.1}, false, true},
                                           VerdictCase{"colourOverGrouping", {0, 0.2701, 0.1}, false, true},
                                           VerdictCase{"layoutOverGrouping", {0, 0.1, 0.3801}, false, true},
                                           VerdictCase{"triageLimits", {31, 0.38, 0.48}, false, true},
                                           VerdictCase{"hash32", {32, 0, 0}, false, false},
                                           VerdictCase{"colourOverTriage", {0, 0.3801, 0}, false, false},
                                           VerdictCase{"layoutOverTriage", {0, 0, 0.4801}, false, false}),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

TEST(VisualSceneSignature, SurvivesJsonWithAHashAboveTwoToTheSixtyThird) {
    auto s = uniform(10, 200, 90);
    // The sum is 9223372036854775808 + 12345 = 9223372036854788153. It does not fit a signed
    // 64-bit integer, and a double would round it, since doubles of this size lie 2048 apart.
    s.differenceHash = (std::uint64_t{1} << 63) + 12345;
    const platform::Json json = s.toJson();
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.size(), 3u);
    const std::string text = platform::writeJson(json, platform::JsonWriteOptions::compactRecord());
    // Looking at the text itself catches a hash written as a negative or floating-point number,
    // which a matching mistake in the reader could otherwise undo.
    EXPECT_NE(text.find("\"differenceHash\":9223372036854788153"), std::string::npos) << text;
    const platform::Json back = platform::parseJson(text);
    EXPECT_EQ(VisualSceneSignature::fromJson(platform::JsonReader(back)), s);
}

struct BadSignatureCase {
    const char* name;
    friend void PrintTo(const BadSignatureCase& c, std::ostream* os) { *os << c.name; }
    // Changes the JSON tree in place, starting from a valid signature.
    std::function<void(platform::Json&)> damage;
    const char* path;     // where the decode error points
    bool bounded;         // the "Invalid bounded scene cue" refusal, not an ordinary decoding error
};

class SignatureDecoding : public ::testing::TestWithParam<BadSignatureCase> {};

TEST_P(SignatureDecoding, RefusesAnInvalidSignature) {
    // The undamaged form is valid, so a refusal can come from the damage alone.
    platform::Json json = uniform(120, 120, 120).toJson();
    GetParam().damage(json);
    try {
        // The tree goes straight to the reader without passing through text, which is what lets
        // the rows hold an infinity or a NaN that JSON text cannot express.
        VisualSceneSignature::fromJson(platform::JsonReader(json));
        FAIL() << "decoded";
    } catch (const platform::JsonDecodeError& e) {
        EXPECT_EQ(e.path(), GetParam().path);
        if (GetParam().bounded) {
            EXPECT_EQ(e.problem(), "Invalid bounded scene cue");
        }
    }
}

// A signature holds 64 * 3 = 192 sample values, so 191 and 193 are the nearest wrong counts. Wrong
// counts and a luma out of range are refused together as one cue and reported at rgb, even when
// meanLuma was the damaged value. A missing key, a wrong type or a number outside its integer type
// fails earlier, while that value is read, and is reported at its own path.
INSTANTIATE_TEST_SUITE_P(
    VisualSceneSignature, SignatureDecoding,
    ::testing::Values(
        BadSignatureCase{"samples191", [](platform::Json& j) { j["rgb"].erase(j["rgb"].size() - 1); }, "rgb", true},
        BadSignatureCase{"samples193", [](platform::Json& j) { j["rgb"].push_back(1); }, "rgb", true},
        BadSignatureCase{"lumaBelowTwo", [](platform::Json& j) { j["meanLuma"] = 1.99; }, "rgb", true},
        BadSignatureCase{"lumaAbove255", [](platform::Json& j) { j["meanLuma"] = 255.01; }, "rgb", true},
        BadSignatureCase{"lumaInfinite", [](platform::Json& j) { j["meanLuma"] = std::numeric_limits<double>::infinity(); }, "rgb", true},
        BadSignatureCase{"lumaNotANumber", [](platform::Json& j) { j["meanLuma"] = std::nan(""); }, "rgb", true},
        BadSignatureCase{"missingHash", [](platform::Json& j) { j.erase("differenceHash"); }, "differenceHash", false},
        BadSignatureCase{"negativeHash", [](platform::Json& j) { j["differenceHash"] = -1; }, "differenceHash", false},
        BadSignatureCase{"sampleOver255", [](platform::Json& j) { j["rgb"][5] = 256; }, "rgb[5]", false},
        BadSignatureCase{"lumaAsText", [](platform::Json& j) { j["meanLuma"] = "128"; }, "meanLuma", false}),
    [](const ::testing::TestParamInfo<BadSignatureCase>& info) { return std::string(info.param.name); });

TEST(VisualSceneSignature, AcceptsAMeanLumaOfExactlyTwoOrExactly255) {
    // These are the two ends of the accepted range; 1.99 and 255.01 are refused above. The samples
    // stay at 120, so the reader evidently does not recompute the mean from them.
    for (const double mean : {2.0, 255.0}) {
        platform::Json json = uniform(120, 120, 120).toJson();
        json["meanLuma"] = mean;
        EXPECT_DOUBLE_EQ(VisualSceneSignature::fromJson(platform::JsonReader(json)).meanLuma, mean);
    }
}

}  // namespace
}  // namespace selvarin
