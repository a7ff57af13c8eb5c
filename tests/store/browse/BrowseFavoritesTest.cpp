/*
 * Checks how saved browse filters are loaded, saved, replaced and removed, using an in-memory
 * value in place of real storage. A test fills a Stored, makes a BrowseFavorites over its reader
 * and writer, and then compares the returned flag, the message, the list and the stored bytes. An
 * accepted change has to reach the list and the bytes alike, while a refused or failed one leaves
 * both as they were. A value that cannot be read blocks the favourites, so that nothing writes
 * over it. The Stored has to outlive the favourites made from it.
 */
#include "store/browse/BrowseFavorites.h"

#include "model/BrowseFavoritesArchive.h"
#include "model/BrowseFilterFailure.h"
#include "storage/failures/AccessFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using platform::Uuid;

// The message is what tells one refusal from another, as save and remove return only a bool. The
// texts are compared in full, so a change of wording has to be made here too.
constexpr const char* kSaved = "お気に入りを保存しました";
constexpr const char* kRemoved = "お気に入りを削除しました";
constexpr const char* kInvalid = "絞り込み条件または日時の範囲を確認してください。";
constexpr const char* kBadName = "お気に入りの名前は40文字以内で、改行や制御文字を含めずに入力してください。";
constexpr const char* kFull = "お気に入りは画面ごとに8件までです。不要な項目を削除してください。";
constexpr const char* kCorrupt = "お気に入りの記録を読み取れません。既存の記録は保持しています。";

// The stored value of the favourites, as the store's reader and writer see it.
struct Stored {
    // No value means that nothing was ever stored, which gives an empty list that can be written.
    // Bytes that do not decode block the favourites instead.
    std::optional<std::string> bytes;
    bool unreadable = false;  // something that is not a favourites file stands there
    // Counts completed writes only: when failWrite throws, neither the bytes nor this count
    // change.
    int writes = 0;
    // Throws to play a failing disk. It runs before the bytes are replaced, so a failed write
    // leaves the old value whole.
    std::function<void()> failWrite;

    // Both callbacks capture this, so the Stored must not be moved or destroyed while the
    // favourites are in use.
    std::unique_ptr<BrowseFavorites> favorites() {
        return std::make_unique<BrowseFavorites>(
            [this]() -> std::optional<std::string> {
                // Throws instead of returning no value, since no value would be taken for a first
                // start and allow a write.
                if (unreadable) throw AccessFailure::invalidPath();
                return bytes;
            },
            [this](const std::string& written) {
                if (failWrite) failWrite();
                bytes = written;
                ++writes;
            });
    }
    // What the stored bytes hold, in the archive's own reading.
    std::vector<BrowsePreset> decoded() const { return BrowseFavoritesArchive::decode(*bytes); }
};

BrowsePresetValue value(BrowseScope scope = BrowseScope::overview) {
    BrowsePresetValue v;
    v.scope = scope;
    return v;
}

BrowsePresetValue searching(const std::string& text, BrowseScope scope = BrowseScope::overview) {
    BrowsePresetValue v = value(scope);
    v.metadata.search = text;
    return v;
}

// Fills both screens to their limit of eight, with the overview presets at even and the faces
// presets at odd positions. Board 3 is thus at index 6 and Faces 3 at index 7, which the tests
// below rely on.
std::vector<BrowsePreset> fullArchive() {
    std::vector<BrowsePreset> presets;
    for (int i = 0; i < 8; ++i) {
        presets.push_back({Uuid::random(), "Board " + std::to_string(i), value(BrowseScope::overview)});
        presets.push_back({Uuid::random(), "Faces " + std::to_string(i), value(BrowseScope::faces)});
    }
    return presets;
}

TEST(BrowseFavorites, nothingStoredGivesAnEmptyWritableStoreWhoseFirstSaveWritesVersionOne) {
    Stored stored;
    auto favorites = stored.favorites();
    EXPECT_TRUE(favorites->presets().empty());
    EXPECT_FALSE(favorites->isBlocked());
    EXPECT_EQ(favorites->message(), "");

    EXPECT_TRUE(favorites->save("Day 1", searching("dsc")));
    EXPECT_EQ(favorites->message(), kSaved);
    ASSERT_EQ(favorites->presets().size(), 1u);
    EXPECT_EQ(favorites->presets()[0].name, "Day 1");
    EXPECT_EQ(favorites->presets()[0].value, searching("dsc"));
    // rfind with start position 0 can only match at the beginning, so a result of 0 means that the
    // bytes start with this text. The two checks pin the stored form: the presets come first and
    // the version last.
    EXPECT_EQ(stored.bytes->rfind(R"({"presets":[{"id":")", 0), 0u);
    EXPECT_NE(stored.bytes->find(R"(],"version":1})"), std::string::npos);
    EXPECT_EQ(stored.decoded(), favorites->presets());
}

TEST(BrowseFavorites, aStoredArchiveLoadsInItsOrderAndListsEachScreenApart) {
    Stored stored;
    const auto presets = fullArchive();
    stored.bytes = BrowseFavoritesArchive::encode(presets);
    auto favorites = stored.favorites();
    EXPECT_EQ(favorites->presets(), presets);
    EXPECT_FALSE(favorites->isBlocked());
    EXPECT_EQ(favorites->message(), "");
    const auto faces = favorites->presets(BrowseScope::faces);
    ASSERT_EQ(faces.size(), 8u);
    // Faces preset i sits at 2 * i + 1 in the mixed archive, so this also checks that picking out
    // one screen keeps the stored order.
    for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(faces[i], presets[2 * i + 1]);
}

// Puts one unreadable value into a Stored before the favourites are made from it.
struct BlockedCase {
    std::string name;
    friend void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(Stored&)> store;
};

class BlockedFavorites : public ::testing::TestWithParam<BlockedCase> {};

// The save would be valid on an empty store, so its refusal comes from the block alone. The
// message has to go on naming the unreadable value, and neither the bytes nor the write count may
// change.
TEST_P(BlockedFavorites, showNothingSayWhyAndNeverWriteTheValueAgain) {
    Stored stored;
    GetParam().store(stored);
    const auto before = stored.bytes;
    auto favorites = stored.favorites();
    EXPECT_TRUE(favorites->isBlocked());
    EXPECT_TRUE(favorites->presets().empty());
    EXPECT_EQ(favorites->message(), kCorrupt);

    EXPECT_FALSE(favorites->save("Day 1", value()));
    EXPECT_FALSE(favorites->remove(Uuid::random()));
    EXPECT_EQ(favorites->message(), kCorrupt);
    EXPECT_TRUE(favorites->presets().empty());
    EXPECT_EQ(stored.writes, 0);
    EXPECT_EQ(stored.bytes, before);
}

// The cases range from a reader that throws, through text that is no archive and a version other
// than 1, to too many presets for one screen and a value of 65537 bytes, one more than 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Values, BlockedFavorites,
    ::testing::Values(
        BlockedCase{"notAFile", [](Stored& s) { s.unreadable = true; }},
        BlockedCase{"text", [](Stored& s) { s.bytes = "Day 1"; }},
        BlockedCase{"version2", [](Stored& s) { s.bytes = R"({"presets":[],"version":2})"; }},
        BlockedCase{"nineOfOneScreen",
                    [](Stored& s) {
                        auto presets = fullArchive();
                        presets.push_back({Uuid::random(), "Board 9", value()});
                        // Index 1 is Faces 0. Removing it brings 17 presets back to 16, nine for
                        // the overview and seven for faces, so the total looks normal and only the
                        // limit for one screen is passed.
                        presets.erase(presets.begin() + 1);  // 16 in all, nine of the board
                        s.bytes = BrowseFavoritesArchive::encode(presets);
                    }},
        BlockedCase{"oversized", [](Stored& s) { s.bytes = std::string(65537, ' '); }}),
    [](const ::testing::TestParamInfo<BlockedCase>& info) { return info.param.name; });

// A preset is identified by its screen and its name without regard to case. Overwriting keeps the
// id and the position but takes the newly typed spelling, so "Day 1" becomes "day 1" at index 0.
TEST(BrowseFavorites, savingTrimsTheNameAndTheSameNameIgnoringCaseOverwritesInPlace) {
    Stored stored;
    auto favorites = stored.favorites();
    ASSERT_TRUE(favorites->save("  Day 1  ", searching("a")));
    ASSERT_TRUE(favorites->save("Day 2", searching("b")));
    ASSERT_TRUE(favorites->save("day 1", searching("x", BrowseScope::faces)));  // another screen: a new one
    // A copy, so that the later save cannot change what the list is compared with.
    const auto before = favorites->presets();
    EXPECT_EQ(before[0].name, "Day 1");

    EXPECT_TRUE(favorites->save("day 1", searching("c")));
    ASSERT_EQ(favorites->presets().size(), 3u);
    const BrowsePreset& overwritten = favorites->presets()[0];
    EXPECT_EQ(overwritten.id, before[0].id);
    EXPECT_EQ(overwritten.name, "day 1");
    EXPECT_EQ(overwritten.value, searching("c"));
    EXPECT_EQ(favorites->presets()[1], before[1]);
    EXPECT_EQ(favorites->presets()[2], before[2]);
    EXPECT_EQ(stored.decoded(), favorites->presets());
}

// The limit applies to new names only: "Board 8" would be the ninth of its screen, while "BOARD 3"
// matches an existing preset and leaves the count at 16.
TEST(BrowseFavorites, aFullScreenRefusesANewNameButStillOverwritesAnExistingOne) {
    Stored stored;
    stored.bytes = BrowseFavoritesArchive::encode(fullArchive());
    auto favorites = stored.favorites();
    const auto presets = favorites->presets();

    EXPECT_FALSE(favorites->save("Board 8", value(BrowseScope::overview)));
    EXPECT_EQ(favorites->message(), kFull);
    EXPECT_FALSE(favorites->save("Faces 8", value(BrowseScope::faces)));
    EXPECT_EQ(favorites->message(), kFull);
    EXPECT_EQ(favorites->presets(), presets);
    EXPECT_EQ(stored.writes, 0);

    EXPECT_TRUE(favorites->save("BOARD 3", searching("x")));
    EXPECT_EQ(favorites->presets().size(), 16u);
    EXPECT_EQ(favorites->presets()[6].name, "BOARD 3");
    EXPECT_EQ(favorites->presets()[6].id, presets[6].id);
}

// A typed name and a filter that save must refuse, with the message for the rule they break.
struct RefusalCase {
    std::string name;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
    std::string typed;
    BrowsePresetValue value;
    const char* message;
};

class RefusedSave : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedSave, changesNothingAndSaysWhy) {
    Stored stored;
    auto favorites = stored.favorites();
    // One preset is saved first, so that the comparisons below have a list and bytes that a faulty
    // refusal could damage.
    ASSERT_TRUE(favorites->save("Kept", value()));
    const auto presets = favorites->presets();
    const auto bytes = stored.bytes;
    EXPECT_FALSE(favorites->save(GetParam().typed, GetParam().value));
    EXPECT_EQ(favorites->message(), GetParam().message);
    EXPECT_EQ(favorites->presets(), presets);
    EXPECT_EQ(stored.bytes, bytes);
}

BrowsePresetValue withChoices(const char* category, const char* reason) {
    BrowsePresetValue v = value(BrowseScope::faces);
    v.category = category;
    v.reason = reason;
    return v;
}

// The range ends one second before it starts, at 9 against 10.
BrowsePresetValue backwardsRange() {
    BrowsePresetValue v = value();
    v.metadata.from = platform::Date::fromSecondsSinceReferenceDate(10);
    v.metadata.through = platform::Date::fromSecondsSinceReferenceDate(9);
    return v;
}

// 300 characters of 25 bytes each in the camera, serial and search texts:
// three such favourites no longer fit in the stored value.
BrowsePresetValue bulky() {
    std::string family;
    // Four emoji of 4 bytes joined by three zero-width joiners of 3 bytes make 16 + 9 = 25 bytes
    // that read as one character. The text is therefore short in characters but long in bytes.
    for (int i = 0; i < 300; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    BrowsePresetValue v = value(BrowseScope::faces);
    // Each field takes 300 * 25 = 7500 bytes, so one favourite needs 22500 for these texts. Two
    // come to 45000 and fit; three come to 67500 and pass 65536.
    v.metadata.camera = v.metadata.serial = v.metadata.search = family;
    return v;
}

// Names are judged after trimming, and the ideographic space U+3000 is trimmed too, which leaves
// blankName empty. The reason is not trimmed, so its trailing space makes it an unknown choice.
// The byte 0xFF cannot occur in UTF-8, and such a name is reported with the general message and
// not the one about names.
INSTANTIATE_TEST_SUITE_P(
    EveryRule, RefusedSave,
    ::testing::Values(
        RefusalCase{"emptyName", "", value(), kBadName},
        RefusalCase{"blankName", " \n\u3000", value(), kBadName},
        RefusalCase{"name41CharactersAfterTrimming", "  " + std::string(41, 'n') + "  ", value(), kBadName},
        RefusalCase{"nameWithATab", "Day\t1", value(), kBadName},
        RefusalCase{"nameWithALineBreak", "Day\r\n1", value(), kBadName},
        RefusalCase{"invalidFilter", "Range", backwardsRange(), kInvalid},
        RefusalCase{"unknownCategory", "Choices", withChoices("重複", "全写真"), kInvalid},
        RefusalCase{"reasonWithATrailingSpace", "Choices", withChoices("すべて", "全写真 "), kInvalid},
        RefusalCase{"nameThatIsNotUtf8", "Day \xFF", value(), kInvalid}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The counterpart to the refusals: 40 characters is the longest name accepted, and it is counted
// after the four surrounding spaces are removed.
TEST(BrowseFavorites, acceptsAnyCategoryInEitherScreenAndAFortyCharacterNameTrimmed) {
    Stored stored;
    auto favorites = stored.favorites();
    EXPECT_TRUE(favorites->save("Dupes", withChoices("重複写真", "AIの採用候補")));
    EXPECT_TRUE(favorites->save("  " + std::string(40, 'n') + "  ", value()));
    EXPECT_EQ(favorites->presets()[1].name, std::string(40, 'n'));
    EXPECT_EQ(stored.decoded(), favorites->presets());
}

// Each of these favourites is accepted by itself; the third fails only because of the size of the
// whole archive. The unchanged write count shows that the refusal comes before the writer is
// called.
TEST(BrowseFavorites, anArchiveOverTheSizeLimitIsRefusedAndNothingWritten) {
    Stored stored;
    auto favorites = stored.favorites();
    ASSERT_TRUE(favorites->save("One", bulky()));
    ASSERT_TRUE(favorites->save("Two", bulky()));
    const int writes = stored.writes;
    EXPECT_FALSE(favorites->save("Three", bulky()));
    EXPECT_EQ(favorites->message(), kInvalid);
    EXPECT_EQ(favorites->presets().size(), 2u);
    EXPECT_EQ(stored.writes, writes);
}

// Removing an id that is not in the list still succeeds and still writes. The bytes stay identical
// because the same list is encoded the same way again.
TEST(BrowseFavorites, removingStoresTheShorterListAndAnUnknownIDRewritesTheSameOne) {
    Stored stored;
    auto favorites = stored.favorites();
    ASSERT_TRUE(favorites->save("A", value()));
    ASSERT_TRUE(favorites->save("B", value(BrowseScope::faces)));
    const auto presets = favorites->presets();
    const auto bytes = stored.bytes;

    EXPECT_TRUE(favorites->remove(Uuid::random()));
    EXPECT_EQ(favorites->message(), kRemoved);
    EXPECT_EQ(stored.bytes, bytes);
    // Two saves and the removal of the unknown id make three writes.
    EXPECT_EQ(stored.writes, 3);

    EXPECT_TRUE(favorites->remove(presets[0].id));
    EXPECT_EQ(favorites->presets(), std::vector<BrowsePreset>{presets[1]});
    EXPECT_EQ(stored.decoded(), favorites->presets());
}

// The list may change only once the writer has returned. If it changed earlier, the screen would
// show a favourite that was never stored, or lose one that still is.
TEST(BrowseFavorites, aFailingWriterShowsItsOwnMessageAndKeepsTheList) {
    Stored stored;
    auto favorites = stored.favorites();
    ASSERT_TRUE(favorites->save("A", value()));
    const auto presets = favorites->presets();
    stored.failWrite = [] { throw std::runtime_error("ディスクがいっぱいです"); };

    EXPECT_FALSE(favorites->save("B", value()));
    EXPECT_EQ(favorites->message(), "ディスクがいっぱいです");
    EXPECT_EQ(favorites->presets(), presets);

    // The same rule for removal, with a failure type that brings its own text in place of a
    // general exception.
    stored.failWrite = [] { throw BrowseFilterFailure::storage(); };
    EXPECT_FALSE(favorites->remove(presets[0].id));
    EXPECT_EQ(favorites->message(), "お気に入りの保存を確認できません。操作前の表示を保持しています。");
    EXPECT_EQ(favorites->presets(), presets);
}

// These favourites are not blocked, as there is no unreadable value to protect. A save fails at
// the point of storing instead, with the same message as a storage failure, and the list stays
// empty.
TEST(BrowseFavorites, withNowhereToKeepThemEverySaveFailsAsUnconfirmed) {
    auto favorites = BrowseFavorites::unsaved();
    EXPECT_FALSE(favorites->isBlocked());
    EXPECT_FALSE(favorites->save("A", value()));
    EXPECT_EQ(favorites->message(), "お気に入りの保存を確認できません。操作前の表示を保持しています。");
    EXPECT_TRUE(favorites->presets().empty());
}

}  // namespace
}  // namespace selvarin
