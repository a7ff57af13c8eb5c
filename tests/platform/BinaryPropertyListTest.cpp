/*
 * Checks the binary property list encoder and decoder. One test pins the encoder's exact bytes for
 * a small dictionary, and a parameterised suite sends values through both, alone and inside a
 * dictionary. For forms the encoder does not produce, rawList assembles lists from hand-encoded
 * objects, valid and malformed. The refusal suite feeds such lists, and encoder output with a byte
 * changed or cut off, to the decoder and expects PropertyListError. References inside hand-made
 * objects are indexes into the vector given to rawList, so inserting or reordering objects means
 * renumbering them.
 */
#include "platform/BinaryPropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace selvarin::platform {
namespace {

using Dictionary = PreferenceValue::Dictionary;
using Array = PreferenceValue::Array;

// A binary list laid out by hand: `objects` are the encoded objects in
// order, references one byte wide, offsets one byte wide unless they need two.
std::string rawList(const std::vector<std::string>& objects, std::uint64_t top = 0, unsigned refSize = 1) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        // Offsets count from the start of the data, so the first object is at 8, right behind the
        // magic.
        offsets.push_back(out.size());
        out += object;
    }
    const std::uint64_t table = out.size();
    // Offsets only grow, so the last one decides the width for all. This needs at least one
    // object, as back() on an empty vector is undefined, and offsets below 65536. sharingBomb's
    // last object is at 8 + 40 * 3 = 128 and one byte is enough; deeplyNested's is at 8 + 600 * 3
    // = 1808 and takes two.
    const unsigned offsetSize = offsets.back() > 0xFF ? 2 : 1;
    for (const auto offset : offsets) {
        // Big-endian, high byte first: 1808 is 0x0710 and goes out as 07 10. Testing i before the
        // decrement ends the loop at 0 without an unsigned wrap-around.
        for (unsigned i = offsetSize; i-- > 0;) out.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    }
    const auto big = [&](std::uint64_t value) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // The trailer has a fixed size, 6 + 1 + 1 + 3 * 8 = 32 bytes, so it can be found from the end
    // of the data.
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetSize));
    // Only recorded here: the caller must have written the references inside `objects` at this
    // width.
    out.push_back(static_cast<char>(refSize));
    big(objects.size());
    big(top);
    big(table);
    return out;
}

// Takes ints because markers such as 0xD1 do not fit a signed char in a braced list. Zero bytes
// are kept, which a C string literal would cut off.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) out.push_back(static_cast<char>(value));
    return out;
}

// The offsets follow from the object sizes: the dictionary is at 8, its key at 8 + 3 = 0x0B, the
// value at 0x0B + 6 = 0x11, and the table at 0x12.
TEST(BinaryPropertyList, WritesTheOneMemberDictionaryOfABooleanAsTheFormatLaysItOut) {
    const std::string expected = bytes({'b', 'p', 'l', 'i', 's', 't', '0', '0',
                                        0xD1, 0x01, 0x02,                       // {key 1: value 2}
                                        0x55, 'v', 'a', 'l', 'u', 'e',          // "value"
                                        0x09,                                   // true
                                        0x08, 0x0B, 0x11,                       // offsets
                                        0, 0, 0, 0, 0, 0, 1, 1,                 // sizes of offsets and references
                                        0, 0, 0, 0, 0, 0, 0, 3,                 // objects
                                        0, 0, 0, 0, 0, 0, 0, 0,                 // top object
                                        0, 0, 0, 0, 0, 0, 0, 0x12});            // offset table
    EXPECT_EQ(encodeBinaryPropertyList(Dictionary{{"value", true}}), expected);
}

struct RoundTrip {
    const char* name;
    PreferenceValue value;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.name; }

class BinaryPropertyListRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The value is first the top object itself, then a member of a dictionary, where it is reached
// through a reference.
TEST_P(BinaryPropertyListRoundTrip, DecodesWhatItEncodes) {
    const PreferenceValue& value = GetParam().value;
    const std::string encoded = encodeBinaryPropertyList(value);
    EXPECT_EQ(encoded.substr(0, 8), "bplist00");
    EXPECT_EQ(decodeBinaryPropertyList(encoded), value);
    const PreferenceValue wrapped(Dictionary{{"value", value}});
    EXPECT_EQ(decodeBinaryPropertyList(encodeBinaryPropertyList(wrapped)), wrapped);
}

// The numbers are all distinct, so 300 elements stay 300 objects even if equal ones were shared.
// That is more than a one-byte reference can address.
Array manyNumbers(int count) {
    Array out;
    for (int i = 0; i < count; ++i) out.emplace_back(std::int64_t{i} * 1000);
    return out;
}

Dictionary manyMembers(int count) {
    Dictionary out;
    for (int i = 0; i < count; ++i) out.emplace("key" + std::to_string(i), PreferenceValue(i % 2 == 0));
    return out;
}

// The cases sit at the edges of the format: integers on both sides of each width, and lengths past
// 14, the largest count that fits in a marker byte (15 there announces a separate count). The
// camera sign is the surrogate pair D83D DCF7 in UTF-16. GoogleTest needs the names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, BinaryPropertyListRoundTrip,
    ::testing::Values(
        RoundTrip{"false", false}, RoundTrip{"true", true}, RoundTrip{"zero", 0}, RoundTrip{"oneByteMaximum", 255},
        RoundTrip{"twoBytes", 256}, RoundTrip{"twoByteMaximum", 65535}, RoundTrip{"fourBytes", 65536},
        RoundTrip{"eightBytes", std::int64_t{1} << 32}, RoundTrip{"minusOne", -1},
        RoundTrip{"smallest", std::numeric_limits<std::int64_t>::min()},
        RoundTrip{"largest", std::numeric_limits<std::int64_t>::max()}, RoundTrip{"half", 0.5},
        RoundTrip{"negativeReal", -1234.5678}, RoundTrip{"emptyText", std::string()},
        RoundTrip{"asciiText", "tab"}, RoundTrip{"longAsciiText", std::string(40, 'a')},
        RoundTrip{"japaneseText", "採用データ・保留"}, RoundTrip{"textOutsideTheBasicPlane", "写真📷です"},
        RoundTrip{"emptyData", PreferenceValue::Data{}},
        RoundTrip{"longData", PreferenceValue::Data(300, 0xAB)}, RoundTrip{"emptyArray", Array{}},
        RoundTrip{"nestedArray", Array{Array{1, "p"}, Array{}, Dictionary{{"pick", Array{"p", "z"}}}}},
        RoundTrip{"fifteenMembers", manyMembers(15)}, RoundTrip{"threeHundredElements", manyNumbers(300)},
        RoundTrip{"shortcutsLikeDictionary",
                  Dictionary{{"pick", Array{"p", "z"}}, {"reject", Array{"x"}}, {"hold", Array{"h"}},
                             {"unreviewed", Array{"u"}}}}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(BinaryPropertyList, ReadsObjectsTheEncoderDoesNotWrite) {
    // Two references to one string, a four-byte real and a sixteen-byte integer.
    const std::string list = rawList({bytes({0xA4, 1, 1, 2, 3}), bytes({0x51, 'p'}), bytes({0x22, 0x3F, 0xC0, 0, 0}),
                                      bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42})});
    // 0xA4 is an array of four references. Both 1s lead to the same "p", so a repeated reference
    // must not be mistaken for a cycle; 3F C0 00 00 is 1.5.
    EXPECT_EQ(decodeBinaryPropertyList(list), PreferenceValue(Array{"p", "p", 1.5, 42}));
    // A negative sixteen-byte integer is its sign extended.
    const std::string negative = rawList({bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})});
    EXPECT_EQ(decodeBinaryPropertyList(negative), PreferenceValue(-2));
}

struct Refusal {
    const char* name;
    std::string bytes;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class BinaryPropertyListRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BinaryPropertyListRefusal, IsAPropertyListError) {
    EXPECT_THROW(decodeBinaryPropertyList(GetParam().bytes), PropertyListError);
}

std::string encodedTrue() { return encodeBinaryPropertyList(Dictionary{{"value", true}}); }

// Works on its own copy of the list. `at` must lie inside it, as operator[] does not check.
std::string withByte(std::string list, std::size_t at, int value) {
    list[at] = static_cast<char>(value);
    return list;
}

// Each array holds two references to the next one: 2^40 elements once
// expanded, from a list of a few hundred bytes.
std::string sharingBomb() {
    // Object i refers twice to object i + 1, up to the single `true` at index 40. There is no
    // cycle, so only a limit on the expanded size or work can stop it.
    std::vector<std::string> objects;
    for (int i = 0; i < 40; ++i) objects.push_back(bytes({0xA2, i + 1, i + 1}));
    objects.push_back(bytes({0x09}));
    return rawList(objects);
}

std::string deeplyNested() {
    std::vector<std::string> objects;
    // Indexes reach 600, so references are two bytes, high byte first: 300 is written as 01 2C.
    // rawList is told the same width.
    for (int i = 0; i < 600; ++i) objects.push_back(bytes({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
    objects.push_back(bytes({0x09}));
    return rawList(objects, 0, 2);
}

// In encodedTrue the trailer fields are counted from the end: offset size at 26, reference size at
// 25, last byte of the top index at 9. Top 3 is one past the three objects, and byte 0x12 is the
// first table entry, made to point at the table itself. The data marker 0x45 promises five bytes
// where two follow, and the too large integer is 2^64.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BinaryPropertyListRefusal,
    ::testing::Values(
        Refusal{"empty", ""}, Refusal{"xmlList", "<?xml version=\"1.0\"?><plist><true/></plist>"},
        Refusal{"otherMagic", "bplist01" + encodedTrue().substr(8)},
        Refusal{"truncated", encodedTrue().substr(0, encodedTrue().size() - 1)},
        Refusal{"offsetSizeZero", withByte(encodedTrue(), encodedTrue().size() - 26, 0)},
        Refusal{"referenceSizeNine", withByte(encodedTrue(), encodedTrue().size() - 25, 9)},
        Refusal{"topBeyondTheObjects", withByte(encodedTrue(), encodedTrue().size() - 9, 3)},
        Refusal{"offsetIntoTheTable", withByte(encodedTrue(), 0x12, 0x12)},
        Refusal{"referenceToNoObject", rawList({bytes({0xA1, 5}), bytes({0x09})})},
        Refusal{"arrayHoldingItself", rawList({bytes({0xA1, 0})})},
        Refusal{"cycleThroughTwoArrays", rawList({bytes({0xA1, 1}), bytes({0xA1, 0})})},
        Refusal{"dataPastItsEnd", rawList({bytes({0x45, 1, 2})})},
        Refusal{"date", rawList({bytes({0x33, 0, 0, 0, 0, 0, 0, 0, 0})})},
        Refusal{"uid", rawList({bytes({0x80, 1})})}, Refusal{"set", rawList({bytes({0xC0})})},
        Refusal{"null", rawList({bytes({0x00})})}, Refusal{"fill", rawList({bytes({0x0F})})},
        Refusal{"loneHighSurrogate", rawList({bytes({0x61, 0xD8, 0x00})})},
        Refusal{"loneLowSurrogate", rawList({bytes({0x61, 0xDC, 0x00})})},
        Refusal{"otherByteInAsciiText", rawList({bytes({0x51, 0xE9})})},
        Refusal{"numberAsKey", rawList({bytes({0xD1, 1, 1}), bytes({0x10, 1})})},
        Refusal{"integerOfThirtyTwoBytes", rawList({bytes({0x15, 0})})},
        Refusal{"sixteenByteIntegerTooLarge",
                rawList({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})})},
        Refusal{"sharedObjectsGrowingWithoutBound", sharingBomb()}, Refusal{"nestedTooDeeply", deeplyNested()}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// C3 opens a two-byte sequence that "(" cannot continue, and FF occurs nowhere in UTF-8. Text is
// checked both as a value and as a key.
TEST(BinaryPropertyList, RefusesToEncodeTextThatIsNotUtf8) {
    EXPECT_THROW(encodeBinaryPropertyList(PreferenceValue(std::string("\xC3("))), PropertyListError);
    EXPECT_THROW(encodeBinaryPropertyList(Dictionary{{std::string("\xFF"), true}}), PropertyListError);
}

}  // namespace
}  // namespace selvarin::platform
