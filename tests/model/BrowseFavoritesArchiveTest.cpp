/*
 * Checks the stored form of favourites from three sides: the exact bytes that encoding gives, the
 * limits and rules that decoding enforces, and the comparison of names. The rule tests encode
 * valid presets, parse the bytes into a tree, change it, write the tree out again and decode that,
 * because encode takes finished presets and so could not express a missing key or a wrong type.
 * Each refusal must be the corrupt failure with its fixed message.
 */
#include "model/BrowseFavoritesArchive.h"
#include "model/BrowseFilterFailure.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

constexpr const char* kID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Each preset gets a random ID, so two of them clash in ID only where a test copies one on
// purpose.
BrowsePreset preset(const std::string& name, BrowseScope scope = BrowseScope::overview) {
    BrowsePreset p{Uuid::random(), name, {}};
    p.value.scope = scope;
    return p;
}

// A stored archive as a tree, for the tests to spoil one part of.
Json archiveOf(const std::vector<BrowsePreset>& presets) {
    return platform::parseJson(BrowseFavoritesArchive::encode(presets));
}

std::string bytesOf(const Json& archive) {
    return platform::writeJson(archive, platform::JsonWriteOptions::platformDefault());
}

// Only a BrowseFilterFailure counts as unreadable; another exception leaves the function and fails
// the test. Both expectations run on each refusal, so a wrong case or message fails a test even
// where false is the wanted answer.
bool readable(const std::string& bytes) {
    try {
        BrowseFavoritesArchive::decode(bytes);
        return true;
    } catch (const BrowseFilterFailure& failure) {
        EXPECT_EQ(failure.which(), BrowseFilterFailure::Case::corrupt);
        EXPECT_STREQ(failure.what(), "お気に入りの記録を読み取れません。既存の記録は保持しています。");
        return false;
    }
}

TEST(BrowseFavoritesArchive, writesCompactSortedKeysWithSlashesEscapedAndDatesAsSecondsSince2001) {
    BrowsePreset p{*Uuid::parse(kID), "夕方/屋外", {}};
    p.value.scope = BrowseScope::faces;
    p.value.metadata.camera = "ILCE-7M4";
    p.value.metadata.from = platform::Date::fromSecondsSinceReferenceDate(736672080);
    p.value.metadata.media = BrowseMedia::raw;
    p.value.category = "重複写真";
    p.value.reason = "目元の確認";
    p.value.pendingOnly = true;
    const std::string bytes = BrowseFavoritesArchive::encode({p});
    // The through bound was not set and has no key, while review, search and includeUnknownTime
    // appear although the test never set them. Keys are sorted inside each object too.
    EXPECT_EQ(bytes,
              R"({"presets":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"夕方\/屋外","value":{)"
              R"("category":"重複写真","metadata":{"camera":"ILCE-7M4","from":736672080,"includeUnknownTime":true,)"
              R"("media":"RAW","review":"すべて","search":""},"pendingOnly":true,"reason":"目元の確認",)"
              R"("scope":"faces"}}],"version":1})");
    EXPECT_EQ(BrowseFavoritesArchive::decode(bytes), std::vector<BrowsePreset>{p});
    EXPECT_EQ(BrowseFavoritesArchive::encode({}), R"({"presets":[],"version":1})");
}

TEST(BrowseFavoritesArchive, eightFavouritesOfEachScreenReadBackInStoredOrder) {
    std::vector<BrowsePreset> presets;
    // The loop alternates the two screens, giving 16 favourites, so a decoder that grouped them by
    // screen would fail the comparison.
    for (int i = 0; i < 8; ++i) {
        presets.push_back(preset("顔 " + std::to_string(i), BrowseScope::faces));
        presets.push_back(preset("Day " + std::to_string(i)));
    }
    // Index 3 is Day 1 and index 5 is Day 2, as the faces presets take the even places. The
    // fraction of a second and the search of two spaces must both survive.
    presets[3].value.metadata.through = platform::Date::fromSecondsSinceReferenceDate(736672139.999);
    presets[5].value.metadata.search = "  ";
    EXPECT_EQ(BrowseFavoritesArchive::decode(BrowseFavoritesArchive::encode(presets)), presets);
}

TEST(BrowseFavoritesArchive, theSizeLimitIs65536BytesOfStoredJson) {
    Json archive = archiveOf({preset("Day 1")});
    const std::size_t bare = bytesOf(archive).size();
    // The padding key costs 13 bytes besides its value, so a bare archive of 200 bytes would get
    // 65536 - 200 - 13 = 65323 x's. Decoding ignores the unknown key, so size alone decides.
    archive["padding"] = std::string(BrowseFavoritesArchive::kMaxBytes - bare - std::string(R"(,"padding":"")").size(), 'x');
    ASSERT_EQ(bytesOf(archive).size(), BrowseFavoritesArchive::kMaxBytes);
    EXPECT_TRUE(readable(bytesOf(archive)));
    archive["padding"] = archive["padding"].get<std::string>() + "x";
    EXPECT_FALSE(readable(bytesOf(archive)));
}

// One row of the table: a change to a valid archive and whether the result must still read.
// PrintTo makes googletest show the name rather than the raw bytes of the struct.
struct ArchiveCase {
    std::string name;
    friend void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(Json&)> spoil;  // applied to an archive of "Day 1" (overview) and "顔" (faces)
    bool readable;
};

class ArchiveReading : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveReading, readsOnlyAnArchiveThatKeepsEveryRule) {
    Json archive = archiveOf({preset("Day 1"), preset("顔", BrowseScope::faces)});
    GetParam().spoil(archive);
    EXPECT_EQ(readable(bytesOf(archive)), GetParam().readable);
}

Json& first(Json& archive) { return archive["presets"][0]; }

void removeKey(Json& object, const char* key) { object.erase(key); }

// Each extra preset goes through the encoder alone and its single entry is then appended. Names
// restart at "extra 0" on each call, so a second call has to use another screen or the names would
// clash.
void addPresets(Json& archive, int count, BrowseScope scope) {
    for (int i = 0; i < count; ++i)
        archive["presets"].push_back(
            archiveOf({preset("extra " + std::to_string(i), scope)})["presets"][0]);
}

// Rows that read mark where a rule ends: a name may hold 40 characters but not 41, may have spaces
// around it but not consist of them, and may contain U+007F but not a tab, U+2028 or U+001B. The
// case name becomes the test name, so it must be unique and fit googletest's rules for names.
INSTANTIATE_TEST_SUITE_P(
    EveryRule, ArchiveReading,
    ::testing::Values(
        ArchiveCase{"unchanged", [](Json&) {}, true},
        ArchiveCase{"unknownKeysIgnored",
                    [](Json& a) {
                        a["extra"] = 1;
                        first(a)["extra"] = true;
                        first(a)["value"]["extra"] = "x";
                        first(a)["value"]["metadata"]["extra"] = {1, 2};
                    },
                    true},
        ArchiveCase{"lowerCaseID", [](Json& a) { first(a)["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff"; }, true},
        ArchiveCase{"sameNameIgnoringCaseInAnotherScreen", [](Json& a) { a["presets"][1]["name"] = "day 1"; }, true},
        ArchiveCase{"storedNameWithSpacesAround", [](Json& a) { first(a)["name"] = "  Day 1  "; }, true},
        ArchiveCase{"name40Characters", [](Json& a) { first(a)["name"] = std::string(40, 'n'); }, true},
        ArchiveCase{"categoryOfAnotherScreen", [](Json& a) { a["presets"][1]["value"]["category"] = "1枚選別"; }, true},
        ArchiveCase{"eightPerScreen",
                    [](Json& a) {
                        // With the one already there this makes eight for each screen, sixteen in
                        // all.
                        addPresets(a, 7, BrowseScope::overview);
                        addPresets(a, 7, BrowseScope::faces);
                    },
                    true},
        ArchiveCase{"notJson", [](Json& a) { a = "{"; }, false},
        ArchiveCase{"anArray", [](Json& a) { a = Json::array(); }, false},
        ArchiveCase{"aForeignRecord", [](Json& a) { a = {{"schemaVersion", 1}, {"values", Json::object()}}; }, false},
        ArchiveCase{"version2", [](Json& a) { a["version"] = 2; }, false},
        ArchiveCase{"versionAsText", [](Json& a) { a["version"] = "1"; }, false},
        ArchiveCase{"noVersion", [](Json& a) { removeKey(a, "version"); }, false},
        ArchiveCase{"noPresets", [](Json& a) { removeKey(a, "presets"); }, false},
        ArchiveCase{"seventeenFavourites",
                    [](Json& a) {
                        addPresets(a, 7, BrowseScope::overview);
                        addPresets(a, 7, BrowseScope::faces);
                        a["presets"].push_back(archiveOf({preset("17th")})["presets"][0]);
                        // The 17th is built as an overview favourite and moved to faces in the
                        // tree, leaving 8 on overview and 9 on faces.
                        a["presets"].back()["value"]["scope"] = "faces";
                    },
                    false},
        ArchiveCase{"nineOfOneScreen", [](Json& a) { addPresets(a, 8, BrowseScope::overview); }, false},
        ArchiveCase{"sharedID", [](Json& a) { a["presets"][1]["id"] = first(a)["id"]; }, false},
        ArchiveCase{"badID", [](Json& a) { first(a)["id"] = "not-a-uuid"; }, false},
        ArchiveCase{"sameNameIgnoringCaseInOneScreen",
                    [](Json& a) {
                        // It has an ID of its own, so the name is the only clash with "Day 1".
                        a["presets"].push_back(archiveOf({preset("day 1")})["presets"][0]);
                    },
                    false},
        ArchiveCase{"emptyName", [](Json& a) { first(a)["name"] = ""; }, false},
        ArchiveCase{"blankName", [](Json& a) { first(a)["name"] = " \u3000 "; }, false},
        ArchiveCase{"name41Characters", [](Json& a) { first(a)["name"] = std::string(41, 'n'); }, false},
        ArchiveCase{"nameWithTab", [](Json& a) { first(a)["name"] = "Day\t1"; }, false},
        ArchiveCase{"nameWithLineBreak", [](Json& a) { first(a)["name"] = "Day\u20281"; }, false},
        ArchiveCase{"nameWithEscapeCharacter", [](Json& a) { first(a)["name"] = "Day\u001B1"; }, false},
        ArchiveCase{"nameWithDeleteCharacter", [](Json& a) { first(a)["name"] = "Day\u007F1"; }, true},
        ArchiveCase{"reasonWithATrailingSpace", [](Json& a) { first(a)["value"]["reason"] = "全写真 "; }, false},
        ArchiveCase{"unknownCategory", [](Json& a) { first(a)["value"]["category"] = "all"; }, false},
        ArchiveCase{"unknownScope", [](Json& a) { first(a)["value"]["scope"] = "board"; }, false},
        ArchiveCase{"pendingOnlyAsNumber", [](Json& a) { first(a)["value"]["pendingOnly"] = 0; }, false},
        ArchiveCase{"noCategory", [](Json& a) { removeKey(first(a)["value"], "category"); }, false},
        ArchiveCase{"noReason", [](Json& a) { removeKey(first(a)["value"], "reason"); }, false},
        ArchiveCase{"noPendingOnly", [](Json& a) { removeKey(first(a)["value"], "pendingOnly"); }, false},
        ArchiveCase{"noScope", [](Json& a) { removeKey(first(a)["value"], "scope"); }, false},
        ArchiveCase{"noMetadata", [](Json& a) { removeKey(first(a)["value"], "metadata"); }, false},
        ArchiveCase{"noName", [](Json& a) { removeKey(first(a), "name"); }, false},
        ArchiveCase{"noValue", [](Json& a) { removeKey(first(a), "value"); }, false},
        ArchiveCase{"noSearch", [](Json& a) { removeKey(first(a)["value"]["metadata"], "search"); }, false},
        ArchiveCase{"invalidFilter",
                    [](Json& a) {
                        // Either bound alone is accepted in the tests above; here the range ends
                        // before it begins.
                        first(a)["value"]["metadata"]["from"] = 10;
                        first(a)["value"]["metadata"]["through"] = 9;
                    },
                    false},
        ArchiveCase{"cameraWithLineBreak", [](Json& a) { first(a)["value"]["metadata"]["camera"] = "A\nB"; }, false}),
    [](const ::testing::TestParamInfo<ArchiveCase>& info) { return info.param.name; });

TEST(BrowseFavoritesArchive, namesAreTheSameIgnoringLetterCaseOnly) {
    EXPECT_TRUE(BrowseFavoritesArchive::sameName("Day 1", "day 1"));
    EXPECT_TRUE(BrowseFavoritesArchive::sameName("ÉTÉ", "été"));
    // One side has é as a single code point and the other as e with a combining accent; they count
    // as the same letter, and C against c is only case.
    EXPECT_TRUE(BrowseFavoritesArchive::sameName("Caf\u00E9", "cafe\u0301"));
    EXPECT_FALSE(BrowseFavoritesArchive::sameName("Day 1", "Day  1"));
    EXPECT_FALSE(BrowseFavoritesArchive::sameName("cafe", "café"));
}

}  // namespace
}  // namespace selvarin
