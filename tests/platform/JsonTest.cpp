/*
 * Pins down the exact text the JSON writer produces, the input the parser refuses and the
 * strictness of typed reading. Writer cases compare whole strings, since records are expected to
 * have identical bytes however they were built: at once, from parts rendered earlier, or by
 * reading and writing again. Parser cases cover malformed text, the nesting bound, stray NUL bytes
 * and the encoding of error messages. Reader cases check conversions, key paths in errors, date
 * forms and collections keyed by UUID, and they build on the parser and writer checked before
 * them.
 */
#include "platform/Json.h"
#include "platform/JsonParts.h"
#include "platform/JsonReader.h"
#include "platform/UnicodeText.h"
#include "platform/UuidCollections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace selvarin::platform;

namespace {

// Keys are inserted out of order, and the values cover a slash, non-ASCII text, a fraction and
// empty containers at two depths. In the braced form, a list made up of pairs that start with a
// string becomes an object, so "nested" is an object, while its "list" starts with 1 and becomes
// an array.
Json sampleRecord() {
    Json record = Json::object();
    record["path"] = "a/b/写真.ARW";
    record["revision"] = 7;
    record["ratio"] = 0.1;
    record["empty_list"] = Json::array();
    record["empty_map"] = Json::object();
    record["nested"] = {{"zeta", true}, {"alpha", nullptr}, {"list", {1, "x", Json::array()}}};
    return record;
}

}  // namespace

// The layout is two spaces for each level, a space on both sides of the colon, empty containers
// kept on one line and no line break at the end. Slashes and non-ASCII characters stand unescaped.
TEST(JsonWriter, PrettyFormSortsKeysAndUsesSpacedColons) {
    const std::string expected =
        "{\n"
        "  \"empty_list\" : [],\n"
        "  \"empty_map\" : {},\n"
        "  \"nested\" : {\n"
        "    \"alpha\" : null,\n"
        "    \"list\" : [\n"
        "      1,\n"
        "      \"x\",\n"
        "      []\n"
        "    ],\n"
        "    \"zeta\" : true\n"
        "  },\n"
        "  \"path\" : \"a/b/写真.ARW\",\n"
        "  \"ratio\" : 0.1,\n"
        "  \"revision\" : 7\n"
        "}";
    EXPECT_EQ(writeJson(sampleRecord(), JsonWriteOptions::portable()), expected);
}

TEST(JsonWriter, CompactFormWithAndWithoutEscapedSlashes) {
    EXPECT_EQ(writeJson(sampleRecord(), JsonWriteOptions::compactRecord()),
              "{\"empty_list\":[],\"empty_map\":{},\"nested\":{\"alpha\":null,\"list\":[1,\"x\",[]],\"zeta\":true},"
              "\"path\":\"a/b/写真.ARW\",\"ratio\":0.1,\"revision\":7}");
    // This form differs from compactRecord() in escaping the slash, so a/b is written as a\/b.
    EXPECT_EQ(writeJson(Json{{"p", "a/b"}}, JsonWriteOptions::platformDefault()), "{\"p\":\"a\\/b\"}");
}

TEST(JsonWriter, IdenticalTreesGiveIdenticalBytesWhateverTheInsertionOrder) {
    Json a = Json::object();
    a["b"] = 1;
    a["a"] = 2;
    Json b = Json::object();
    b["a"] = 2;
    b["b"] = 1;
    EXPECT_EQ(writeJson(a, JsonWriteOptions::compactRecord()), writeJson(b, JsonWriteOptions::compactRecord()));
}

// Integers keep all their digits over the signed and unsigned 64-bit ranges. A float gets the
// shortest text that reads back to the same value, so 2.0 loses its fraction and is written as 2.
// Negative zero is written as 0, at the top level and inside an object alike.
TEST(JsonWriter, NumbersAreExactAndShortest) {
    struct Case {
        Json value;
        const char* text;
    } cases[] = {
        {Json(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(2.0), "2"},
        {Json(0.1), "0.1"},
        {Json(1.0 / 3.0), "0.3333333333333333"},
        {Json(1e300), "1e+300"},
        {Json(-0.5), "-0.5"},
        {Json(-0.0), "0"},
        {Json{{"x", -0.0}}, "{\"x\":0}"},
    };
    for (const auto& c : cases) {
        const std::string text = writeJson(c.value, {});
        EXPECT_EQ(text, c.text);
        // A float such as 2.0 comes back from its text as an integer, so both sides are compared
        // as double. Negative zero passes too, because 0.0 and -0.0 compare equal.
        if (c.value.is_number_float()) {
            EXPECT_EQ(parseJson(text).get<double>(), c.value.get<double>());
        }
    }
}

// The value may change its type on the way, but the text must not: -0.0 is written as 0, which is
// read back and written as 0 again.
TEST(JsonWriter, WritingWhatWasReadGivesTheSameText) {
    for (const Json& value : {Json(-0.0), Json(0.0), Json(-1e-300), Json(std::int64_t{-1}), Json::array({-0.0, 2.5})}) {
        const std::string once = writeJson(value, {});
        EXPECT_EQ(writeJson(parseJson(once), {}), once) << once;
    }
}

TEST(JsonWriter, RefusesNonFiniteNumbersAndBrokenUtf8) {
    EXPECT_THROW(writeJson(Json(std::nan("")), {}), JsonEncodingError);
    EXPECT_THROW(writeJson(Json{{"x", std::numeric_limits<double>::infinity()}}, {}), JsonEncodingError);
    // 0xC3 opens a two-byte sequence, and 0x28, an opening parenthesis, is not a continuation
    // byte.
    EXPECT_THROW(writeJson(Json(std::string("\xC3\x28")), {}), JsonEncodingError);
    EXPECT_THROW(writeJson(Json(std::string("\xED\xA0\x80")), {}), JsonEncodingError);  // a surrogate
    // The refusal names the text, so a name in another encoding can be found.
    try {
        // The byte 0xFF occurs nowhere in UTF-8. The message must show it as the four characters
        // \xFF, so that it stays readable next to the rest of the name.
        writeJson(Json{{"originalName", "DSC\xFF.JPG"}}, {});
        ADD_FAILURE() << "wrote a name that is not UTF-8";
    } catch (const JsonEncodingError& error) {
        EXPECT_NE(std::string(error.what()).find("DSC\\xFF.JPG"), std::string::npos) << error.what();
    }
}

// A document written from parts rendered earlier must be the whole document's
// own text in every form, or a record saved that way would differ from one
// written at once.
TEST(JsonWriter, ADocumentWrittenFromRenderedPartsIsTheWholeDocumentsText) {
    const std::vector<std::pair<const char*, JsonWriteOptions>> forms{
        {"portable", JsonWriteOptions::portable()},
        {"compactRecord", JsonWriteOptions::compactRecord()},
        {"platformDefault", JsonWriteOptions::platformDefault()}};
    for (const auto& [name, options] : forms) {
        Json whole = sampleRecord();
        whole["steps"] = Json::array({sampleRecord(), Json::object(), "a/\"b\""});
        // The header keeps both keys with null as a placeholder, and writeJsonWithMembers puts the
        // rendered texts in their place. A null left in the output would make the comparison with
        // the whole document fail.
        Json header = whole;
        header["steps"] = nullptr;
        header["nested"] = nullptr;
        std::vector<std::string> steps;
        // Each step is rendered on its own, already indented for its place inside a member's
        // array. This matters in the portable form, where the text depends on depth; the compact
        // forms have no indentation.
        for (const auto& step : whole["steps"]) steps.push_back(writeJsonMemberElement(step, options));
        const std::string stepsText = writeJsonMemberArray(steps, options);
        const std::string nestedText = writeJsonMember(whole["nested"], options);
        const JsonMemberTexts members{{"nested", nestedText}, {"steps", stepsText}};
        EXPECT_EQ(writeJsonWithMembers(header, options, members), writeJson(whole, options)) << name;

        // With no steps, the joined array must be the same [] that the writer gives for an empty
        // array, with no line break between the brackets.
        Json empty = whole;
        empty["steps"] = Json::array();
        const std::string none = writeJsonMemberArray({}, options);
        EXPECT_EQ(writeJsonWithMembers(header, options, {{"nested", nestedText}, {"steps", none}}),
                  writeJson(empty, options))
            << name << ", no steps";
    }
}

// A bound kept on a record's pretty form from its compact text must count
// the pretty text's bytes exactly, whatever the strings hold (brackets,
// commas, colons, quotes and backslashes inside them are text) and however
// deep the value stands.
TEST(JsonWriter, PrettySizeReadFromTheCompactTextIsThePrettyTextsSize) {
    // These strings hold brackets, commas, colons, escaped quotes and backslashes, which a scan of
    // the compact text could mistake for structure. Empty containers are added because they get no
    // line breaks in the pretty form.
    Json tricky = sampleRecord();
    tricky["text"] = Json::array({"[{,:}]", "\\\"", "\\", "a\"b:c", "", "\n\t\x01", "写真/テスト"});
    tricky["empties"] = Json::object({{"array", Json::array()}, {"object", Json::object()}, {"nested", Json::array({Json::array(), Json::object()})}});
    tricky["numbers"] = Json::array({0, -1, 2.5, 1e300, true, false, nullptr});
    const std::vector<std::pair<const char*, Json>> values{
        {"record", sampleRecord()}, {"tricky", tricky}, {"empty object", Json::object()},
        {"empty array", Json::array()}, {"string", "a,b"}, {"number", 3}};
    for (const auto& [name, value] : values)
        for (const int depth : {0, 1, 3}) {
            JsonWriteOptions pretty = JsonWriteOptions::portable();
            const std::string text = writeJsonNested(value, depth, pretty);
            // Only the layout flag is switched, so the compact text and the pretty text share
            // every other option and differ in whitespace alone.
            pretty.pretty = false;
            const JsonTextSize size = prettySizeOfCompact(writeJson(value, pretty), depth);
            EXPECT_EQ(size.bytes, text.size()) << name << " at depth " << depth;
            // Counting raw line breaks is enough: a newline inside a string is written as a
            // backslash and an n, so it adds no break.
            EXPECT_EQ(size.breaks, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
                << name << " at depth " << depth;
        }
    // An array of parts measured on their own, and where a part stands in a compact text.
    for (const int depth : {0, 2}) {
        std::vector<std::string> elements;
        std::vector<JsonTextSize> sizes;
        for (const auto& [name, value] : values) {
            elements.push_back(writeJsonNested(value, depth + 1, JsonWriteOptions::portable()));
            // Each part is measured at depth 0 although it is rendered one level below the array.
            // prettySizeOfArray has to add the missing indentation from the number of breaks: in
            // an array at depth 2 an element stands at level 3, so each of its breaks gains 6
            // bytes.
            sizes.push_back(prettySizeOfCompact(writeJson(value, JsonWriteOptions::compactRecord()), 0));
        }
        const std::string whole = writeJsonArrayNested(elements, depth, JsonWriteOptions::portable());
        EXPECT_EQ(prettySizeOfArray(sizes, depth),
                  (JsonTextSize{whole.size(), static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n'))}))
            << "at depth " << depth;
        // An empty array is two bytes without a break at any depth.
        EXPECT_EQ(prettySizeOfArray({}, depth), (JsonTextSize{2, 0}));
    }
    // The level is the number of containers open before the position, not counting one that starts
    // there. The first [] lies in the outer object (1), [1 also lies in "b" (2), and the last []
    // lies in the array "d" as well (3). The brackets in the string "[{" must not count, or the
    // last two levels would come out higher.
    const std::string placed = R"({"a":[],"b":{"c":"[{","d":[1,[]]}})";
    EXPECT_EQ(compactLevelAt(placed, placed.find("[]")), 1u);
    EXPECT_EQ(compactLevelAt(placed, placed.find("[1")), 2u);
    EXPECT_EQ(compactLevelAt(placed, placed.find("[]]")), 3u);
}

TEST(JsonWriter, EscapesControlCharacters) {
    EXPECT_EQ(writeJson(Json(std::string("a\"\\\n\t\x01")), {}), "\"a\\\"\\\\\\n\\t\\u0001\"");
}

TEST(JsonParser, RefusesMalformedAndTooDeepInput) {
    EXPECT_THROW(parseJson("{\"a\":"), JsonDecodeError);
    EXPECT_THROW(parseJson(""), JsonDecodeError);
    EXPECT_THROW(parseJson("{} trailing"), JsonDecodeError);
    EXPECT_THROW(parseJson("\"\xFF\""), JsonDecodeError);
    // Balanced brackets make this well-formed JSON, so depth is the only reason to refuse it. The
    // next line shows that 100 levels still fit.
    EXPECT_THROW(parseJson(std::string(100000, '[') + std::string(100000, ']')), JsonDecodeError);
    EXPECT_NO_THROW(parseJson(std::string(100, '[') + std::string(100, ']')));
}

// The depth bound counts open arrays and objects outside strings: brackets
// and escaped quotes inside strings do not count, and the bound is the same
// for arrays, objects and a mix of both.
TEST(JsonParser, BoundsNestingAtTheLimitWhateverTheStringsHold) {
    // Repeats open and close the given number of times around inner. A container in inner adds a
    // level of its own.
    const auto nested = [](int levels, const std::string& open, const std::string& close, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += inner;
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The object cases end in an inner {}, so kMaxJsonDepth - 1 wrappers reach the limit exactly.
    // In the mixed case each repeat opens two levels and the inner [] one more: with a limit of 8,
    // four repeats give 8 and the inner array makes 9. In the escaped backslash case the string
    // ends at its second quote, so the [] after it is real and one level too deep. The closing
    // brackets in the key would hide the extra level from a scan that counted them.
    const std::vector<Case> cases = {
        {"arraysAtTheLimit", nested(kMaxJsonDepth, "[", "]", ""), true},
        {"arraysOneDeeper", nested(kMaxJsonDepth + 1, "[", "]", ""), false},
        {"objectsAtTheLimit", nested(kMaxJsonDepth - 1, "{\"a\":", "}", "{}"), true},
        {"objectsOneDeeper", nested(kMaxJsonDepth, "{\"a\":", "}", "{}"), false},
        {"mixedOneDeeper", nested((kMaxJsonDepth + 1) / 2, "[{\"k\":", "}]", "[]"), false},
        {"bracketsInAStringDoNotCount", nested(kMaxJsonDepth, "[", "]", "\"" + std::string(600, '[') + "\""), true},
        {"anEscapedQuoteDoesNotEndTheString",
         nested(kMaxJsonDepth, "[", "]", "\"\\\"" + std::string(600, '{') + "\""), true},
        {"anEscapedBackslashEndsBeforeTheQuote", nested(kMaxJsonDepth, "[", "]", "\"\\\\\",[]"), false},
        {"closingBracketsInAKeyDoNotHideDepth",
         "{\"" + std::string(600, ']') + "\":" + nested(kMaxJsonDepth, "[", "]", "") + "}", false},
        {"aWideArrayOfObjects", [] {
             // There are 40000 objects but only two levels, so a depth count that did not fall at
             // each closing brace would refuse this text.
             std::string text = "[";
             for (int i = 0; i < 40000; ++i) text += i == 0 ? "{}" : ",{}";
             return text + "]";
         }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(parseJson(c.text));
        } else {
            EXPECT_THROW(parseJson(c.text), JsonDecodeError);
        }
    }
}

// A refusal quotes the bytes the parser stopped at; its message is UTF-8
// whatever they were, so that it can be written into an answer.
TEST(JsonParser, RefusalMessagesAreUtf8WhateverTheInputHeld) {
    // The samples put bytes that are never valid, cut-off sequences, a surrogate and an overlong
    // form into keys, values and places where no token may start. Some hold a complete three-byte
    // character in a wrong place, where a message that quoted only its first byte would be broken
    // UTF-8.
    const std::vector<std::string> texts = {
        "{\"\xff\":1}", "{\"\xff\xfe\xfd\":1}", "[\"\xc3\"]", "{\"a\":1,\xe6\xbc\xa2}", "{\"a\": \xe6\xbc}",
        "\xe6\xbc\xa2x", "{\"q\":\"caf\xe9\"}", "[1,\xed\xa0\x80]", "\xc0\xaf",
    };
    for (const std::string& text : texts) {
        try {
            parseJson(text);
            ADD_FAILURE() << "accepted: " << escapedUtf8(text);
        } catch (const JsonDecodeError& error) {
            EXPECT_TRUE(isValidUtf8(error.what())) << escapedUtf8(error.what());
            // writeJson throws on broken UTF-8, so this sends the message through the same check
            // as any other string written out.
            EXPECT_NO_THROW(writeJson(Json(std::string(error.what())), {})) << escapedUtf8(error.what());
        }
    }
}

// The s suffix keeps the full length of each literal. As a plain C string, "{}\0garbage" would
// reach parseJson as {} and be accepted.
TEST(JsonParser, ParsesTheWholeInputPastANulByte) {
    using namespace std::string_literals;
    // A NUL anywhere is damage: what follows it must not be ignored.
    for (const std::string& text : {"{}\0"s, "{}\0garbage"s, "{\"a\":1}\0{\"a\":2}"s, "[1,\0 2]"s,
                                    "\"a\0b\""s, "\0{}"s, "{} \n\0"s}) {
        EXPECT_THROW(parseJson(text), JsonDecodeError) << "length " << text.size();
    }
    // Whitespace around the document is allowed, so the last text above is refused for its NUL and
    // not for the blanks before it.
    EXPECT_NO_THROW(parseJson(" {} \n\t\r"));
}

TEST(JsonReader, StrictTypesNameTheKeyPath) {
    const Json doc = parseJson(R"({"assets":[{"id":1},{"id":"x","size":4.5,"flag":1}]})");
    const JsonReader root(doc);
    // Each step down adds to the path that errors report, so a failure on "size" below is named
    // assets[1].size, with the index counted from zero.
    const JsonReader second = root.required("assets").element(1);
    try {
        (void)second.get<std::int64_t>("size");
        FAIL() << "4.5 read as an integer";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.path(), "assets[1].size");
    }
    try {
        (void)second.get<bool>("flag");
        FAIL() << "1 read as a Boolean";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.path(), "assets[1].flag");
    }
    try {
        (void)root.required("assets").element(0).get<std::string>("id");
        FAIL() << "a number read as a string";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.path(), "assets[0].id");
        EXPECT_NE(std::string(error.what()).find("assets[0].id"), std::string::npos);
    }
}

TEST(JsonReader, MissingAndNullReadAsAbsentForOptionalValues) {
    const Json doc = parseJson(R"({"a":null,"b":3,"t":true})");
    const JsonReader r(doc);
    EXPECT_FALSE(r.getOptional<std::int64_t>("a").has_value());
    EXPECT_FALSE(r.getOptional<std::int64_t>("missing").has_value());
    EXPECT_EQ(r.getOptional<std::int64_t>("b"), 3);
    // Null is absent only for getOptional; get needs a value and throws on the same key.
    EXPECT_THROW((void)r.get<std::int64_t>("a"), JsonDecodeError);
    EXPECT_THROW((void)r.get<double>("t"), JsonDecodeError);
    EXPECT_DOUBLE_EQ(r.get<double>("b"), 3.0);
    // A float without a fraction is accepted as an integer, unlike the 4.5 refused in the test
    // above.
    EXPECT_EQ(JsonReader(parseJson("3.0")).asInt(), 3);
    // This is 2^63, one more than the largest signed 64-bit value.
    EXPECT_THROW(JsonReader(parseJson("9223372036854775808")).asInt(), JsonDecodeError);
    // This is 2^32, which would turn into 0 if it were cut to 32 bits instead of refused.
    EXPECT_THROW(JsonReader(parseJson("4294967296")).asInt32(), JsonDecodeError);
}

TEST(JsonReader, DatesFollowTheCodingStrategy) {
    const Date date = Date::fromSecondsSince1970(1714555800.0);  // 2024-05-01T09:30:00Z
    const Json iso = encodeDate(date, JsonCoding::iso8601());
    EXPECT_EQ(iso, "2024-05-01T09:30:00Z");
    EXPECT_EQ(JsonReader(iso).asDate(), date);
    const Json number = encodeDate(date, JsonCoding::platformDefault());
    // In this coding a date is a number of seconds counted from the reference date, so the offset
    // of that date from 1970 is subtracted.
    EXPECT_DOUBLE_EQ(number.get<double>(), 1714555800.0 - Date::kReferenceSince1970);
    EXPECT_EQ(JsonReader(number, JsonCoding::platformDefault()).asDate(), date);
    // A reader built without a coding expects ISO 8601 text, as the check above shows, so it
    // refuses the number. The reverse mix is refused too; neither form is guessed from the value's
    // type.
    EXPECT_THROW(JsonReader(number).asDate(), JsonDecodeError);
    EXPECT_THROW(JsonReader(iso, JsonCoding::platformDefault()).asDate(), JsonDecodeError);
}

TEST(UuidCollections, MapIsAnAlternatingArrayAndRefusesOddLengths) {
    const Uuid a = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const Uuid b = *Uuid::parse("00000000-0000-4000-8000-000000000002");
    // The entries are given in reverse, but std::map orders them by key, so the encoded array
    // starts with a.
    const std::map<Uuid, std::int64_t> map{{b, 2}, {a, 1}};
    const Json encoded = encodeUuidMap(map, [](std::int64_t v) { return Json(v); });
    EXPECT_EQ(writeJson(encoded, {}),
              "[\"00000000-0000-4000-8000-000000000001\",1,\"00000000-0000-4000-8000-000000000002\",2]");
    EXPECT_EQ(decodeUuidMap<std::int64_t>(JsonReader(encoded)), map);

    // Three elements leave the last key without a value.
    const Json odd = parseJson(R"(["00000000-0000-4000-8000-000000000001",1,"x"])");
    EXPECT_THROW(decodeUuidMap<std::int64_t>(JsonReader(odd)), JsonDecodeError);
    const Json repeated = parseJson(
        R"(["00000000-0000-4000-8000-000000000001",1,"00000000-0000-4000-8000-000000000001",2])");
    const auto kept = decodeUuidMap<std::int64_t>(JsonReader(repeated));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second, 2) << "a repeated key keeps its later value";

    const std::set<Uuid> set{b, a};
    EXPECT_EQ(decodeUuidSet(JsonReader(encodeUuidSet(set))), set);
    EXPECT_THROW(decodeUuidSet(JsonReader(parseJson(R"(["nope"])"))), JsonDecodeError);
}
