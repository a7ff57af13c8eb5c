/*
 * Checks the text and byte forms of the small value types: UUIDs, dates, Base64 and SHA-256
 * digests. Valid values are written and, where a parser exists, read back; malformed text has to
 * yield an empty optional instead of a near match. Digests are compared with known values, between
 * streamed and whole input, and between file and memory.
 */
#include "platform/Base64.h"
#include "platform/Date.h"
#include "platform/Sha256.h"
#include "platform/Uuid.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace selvarin::platform;

TEST(Uuid, RandomIsVersionFourUpperCaseAndParsesEitherCase) {
    const Uuid id = Uuid::random();
    const std::string text = id.text();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the version digit. Index 19 carries the variant, whose top bits 10 leave only 8,
    // 9, A and B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    for (char c : text) EXPECT_FALSE(c >= 'a' && c <= 'z') << text;
    std::string lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::parse(lower), id);
    EXPECT_EQ(Uuid::parse(text), id);
    EXPECT_NE(Uuid::random(), id);
}

TEST(Uuid, ParseRefusesMalformedText) {
    // The first texts after the empty one are 35 and 37 characters long. The braced one has
    // exactly 36, so a length check alone would let it through.
    for (const char* bad : {"", "00000000-0000-4000-8000-00000000000", "00000000-0000-4000-8000-0000000000000",
                            "00000000x0000-4000-8000-000000000000", "0000000g-0000-4000-8000-000000000000",
                            "{00000000-0000-4000-8000-0000000000}"}) {
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    }
}

TEST(Uuid, HashesByValue) {
    std::unordered_set<Uuid> set;
    const Uuid id = Uuid::random();
    set.insert(id);
    set.insert(*Uuid::parse(id.text()));
    EXPECT_EQ(set.size(), 1u);
}

TEST(Date, Iso8601WritesWholeSecondsUtcAndReadsOnlyThatForm) {
    const Date date = Date::fromSecondsSince1970(1714555800.75);
    EXPECT_EQ(formatIso8601(date), "2024-05-01T09:30:00Z");
    // Fractions round down, not toward zero: half a second before 1970 belongs to 23:59:59 of the
    // day before.
    EXPECT_EQ(formatIso8601(Date::fromSecondsSince1970(-0.5)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(Date::fromSecondsSinceReferenceDate(0)), "2001-01-01T00:00:00Z");
    EXPECT_EQ(parseIso8601("2024-05-01T09:30:00Z"), Date::fromSecondsSince1970(1714555800.0));
    EXPECT_EQ(parseIso8601("2024-02-29T00:00:00Z"), Date::fromSecondsSince1970(1709164800.0));
    // 2023 is no leap year, so its 29 February is refused while the one in 2024 above is read.
    // Full-width digits do not count as digits.
    for (const char* bad : {"2024-05-01T09:30:00", "2024-05-01T09:30:00.5Z", "2024-05-01T09:30:00+09:00",
                            "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-05-01T24:00:00Z",
                            "2024-05-01 09:30:00Z", "２０２４-05-01T09:30:00Z"}) {
        EXPECT_FALSE(parseIso8601(bad).has_value()) << bad;
    }
}

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
    // Lengths 0 to 6 cover each padding case twice or more. The last string needs its explicit
    // length because its first byte is NUL.
    const std::string cases[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
    for (const auto& c : cases) {
        const std::string text = base64Encode(c);
        auto back = base64Decode(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(std::string(back->begin(), back->end()), c);
    }
    EXPECT_EQ(base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    // Zm9= has valid length and padding, but its last digit leaves non-zero spare bits; the
    // canonical text for "fo" is Zm8=.
    for (const char* bad : {"Zm9", "Zm9v YmFy", "Zm=v", "Zm9=", "Z===", "Zg==Zg=="}) {
        EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
    }
}

TEST(Sha256, KnownDigestsStreamingAndFile) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 streaming;
    streaming.update("a");
    streaming.update("bc");
    EXPECT_EQ(streaming.finishHex(), sha256Hex("abc"));

    const selvarin::testing::TempFolder folder;
    const auto path = folder / "big";
    // The odd 17 bytes make the length 3,145,745, so reading in power-of-two blocks ends with a
    // short one.
    std::string big(3 * 1024 * 1024 + 17, 'q');
    selvarin::testing::writeFile(path, big);
    EXPECT_EQ(sha256HexOfFile(path), sha256Hex(big));
    std::filesystem::remove(path);
    // A file that cannot be opened must throw, not give the digest of empty input.
    EXPECT_ANY_THROW(sha256HexOfFile(path));
}
