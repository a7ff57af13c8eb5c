#include "storage/persistence/RecoveryEncodingCache.h"

#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

struct Step {
    Uuid id;
    std::string label;
    friend bool operator==(const Step&, const Step&) = default;
};

struct Snap {
    std::string name;
    std::string extra;  // a key that sorts after "v12"
    std::vector<Step> undo;
    std::vector<Step> redo;
};

// Counted from the threads that check a save's parts.
std::atomic<int> validations{0};
std::atomic<std::size_t> validatedEntries{0};

struct SnapTraits {
    using Snapshot = Snap;
    using Validated = Snap;
    static Json json(const Step& e) { return Json{{"id", e.id.text()}, {"label", e.label}}; }
    static std::string encodeStep(const Step& e) {
        return platform::writeJson(json(e), platform::JsonWriteOptions::compactRecord());
    }
    struct Undo {
        using Element = Step;
        static constexpr std::string_view marker = "\"undoHistory\":[]";
        static const std::vector<Step>& of(const Snap& s) { return s.undo; }
        static Uuid id(const Step& e) { return e.id; }
        static std::string encode(const Step& e) { return encodeStep(e); }
    };
    struct Redo : Undo {
        static constexpr std::string_view marker = "\"redoHistory\":[]";
        static const std::vector<Step>& of(const Snap& s) { return s.redo; }
    };
    using Lists = std::tuple<Undo, Redo>;
    static std::string encode(const Step& e) { return encodeStep(e); }
    static std::string encode(const Snap& s) {
        Json undo = Json::array(), redo = Json::array();
        for (const auto& e : s.undo) undo.push_back(json(e));
        for (const auto& e : s.redo) redo.push_back(json(e));
        Json v12{{"undoHistory", undo}, {"redoHistory", redo}};
        Json top{{"name", s.name}, {"v12", v12}};
        if (!s.extra.empty()) top["x"] = Json::parse(s.extra);
        return platform::writeJson(top, platform::JsonWriteOptions::compactRecord());
    }
    static std::string encodeHeader(const Snap& s) {
        Snap header = s;
        clearLists(header);
        return encode(header);
    }
    static void clearLists(Snap& s) {
        s.undo.clear();
        s.redo.clear();
    }
    static std::optional<Snap> validate(std::string_view bytes, const std::string& path) {
        ++validations;
        const Json top = platform::parseJson(bytes);
        if (path.rfind("Projects/", 0) != 0) throw AccessFailure::invalidPath();
        if (top.at("name") == "foreign") return std::nullopt;
        Snap out{top.at("name").get<std::string>(), {}, {}, {}};
        for (const char* list : {"undoHistory", "redoHistory"}) {
            for (const auto& e : top.at("v12").at(list)) {
                out.undo.push_back({*Uuid::parse(e.at("id").get<std::string>()), e.at("label").get<std::string>()});
                ++validatedEntries;
                if (out.undo.back().label == "refused") throw AccessFailure::invalidPath();
                if (out.undo.back().label == "foreign") throw AccessFailure::identity();
            }
        }
        return out;
    }
};

using Cache = RecoveryEncodingCache<SnapTraits>;

// The same snapshot with its lists named in the order they stand in the file
// (the redo list's key sorts first).
struct FileOrderTraits : SnapTraits {
    using Lists = std::tuple<Redo, Undo>;
};

Step step(const std::string& label) { return {Uuid::random(), label}; }

class RecoveryEncodingCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        validations = 0;
        validatedEntries = 0;
    }
    // The first save of `snap`, which must equal a full encoding with every entry encoded and checked.
    Cache::Save firstSave(const Snap& snap) {
        Cache::Statistics stats;
        auto save = cache.prepare(snap, url, {}, &stats);
        const std::size_t entries = snap.undo.size() + snap.redo.size();
        EXPECT_EQ(save.bytes, SnapTraits::encode(snap));
        EXPECT_EQ(stats.encoded, entries);
        EXPECT_EQ(stats.checked, entries);
        EXPECT_EQ(validatedEntries, entries);
        return save;
    }

    const std::filesystem::path url = "/data/Projects/A.recovery.json";
    Cache cache;
};

TEST_F(RecoveryEncodingCacheTest, emptyHistoriesGiveTheHeader) {
    const Snap snap{"p", "", {}, {}};
    Cache::Statistics stats;
    const auto save = cache.prepare(snap, url, {}, &stats);
    EXPECT_EQ(save.bytes, SnapTraits::encode(snap));
    EXPECT_TRUE(std::get<0>(save.pieces).empty());
    EXPECT_TRUE(std::get<1>(save.pieces).empty());
    EXPECT_EQ(stats.checked, 0u);
}

TEST_F(RecoveryEncodingCacheTest, firstSaveEncodesAndChecksEveryEntryAndEqualsAFullEncoding) {
    const Snap snap{"p", "", {step("a"), step("b/c")}, {step("c")}};
    const auto save = firstSave(snap);
    for (const auto& e : snap.undo) {
        const auto* stored = save.find<0>(e.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(save.bytes.substr(stored->lower, stored->upper - stored->lower), SnapTraits::encode(e));
    }
    const auto* redo = save.find<1>(snap.redo[0].id);
    ASSERT_TRUE(redo);
    EXPECT_EQ(save.bytes.substr(redo->lower, redo->upper - redo->lower), SnapTraits::encode(snap.redo[0]));
}

// Thousands of new entries are encoded in a few pieces at once: each lands at
// its own place in list order, and every one is still checked.
TEST_F(RecoveryEncodingCacheTest, aFirstSaveOfThousandsOfEntriesPlacesAndChecksEachAsAFullEncodingDoes) {
    Snap snap{"p", "", {}, {}};
    for (std::size_t i = 0; i < 5000; ++i) snap.undo.push_back(step("u" + std::to_string(i)));
    for (std::size_t i = 0; i < 700; ++i) snap.redo.push_back(step("r" + std::to_string(i)));
    const auto save = firstSave(snap);
    const auto& undo = std::get<0>(save.pieces);
    ASSERT_EQ(undo.size(), snap.undo.size());
    for (const std::size_t at : {std::size_t{0}, std::size_t{1279}, std::size_t{2500}, std::size_t{4999}}) {
        EXPECT_EQ(undo[at].value->id, snap.undo[at].id);
        EXPECT_EQ(save.bytes.substr(undo[at].lower, undo[at].upper - undo[at].lower), SnapTraits::encode(snap.undo[at]));
    }
}

TEST_F(RecoveryEncodingCacheTest, anUnchangedEntryIsNeverEncodedAgain) {
    Snap snap{"p", "", {step("a"), step("b")}, {step("c")}};
    cache.last = cache.prepare(snap, url, {});
    Cache::Statistics stats;
    auto again = cache.prepare(snap, url, {}, &stats);
    EXPECT_EQ(again.bytes, cache.last->bytes);
    EXPECT_EQ(stats.reused, 3u);
    EXPECT_EQ(stats.encoded, 0u);
    EXPECT_EQ(stats.checked, 0u);

    snap.undo[1].label = "changed";
    snap.redo.push_back(step("d"));
    const Snap stored{"p", "", {}, {snap.redo[1]}};
    again = cache.prepare(snap, url, &stored, &stats);
    EXPECT_EQ(again.bytes, SnapTraits::encode(snap));
    EXPECT_EQ(stats.reused, 2u);
    EXPECT_EQ(stats.encoded, 2u);
    EXPECT_EQ(stats.checked, 1u);  // the new redo entry was known to be valid
}

// A save laid out for a write from its pieces: the pieces in order are the
// full encoding before its bytes are put together, which assemble does (and
// adopt does for a save not yet assembled), once.
TEST_F(RecoveryEncodingCacheTest, aSaveLaidOutGivesTheFullEncodingInPiecesAndIsPutTogetherOnce) {
    Snap snap{"p", "", {}, {step("r")}};
    for (std::size_t i = 0; i < 3000; ++i) snap.undo.push_back(step("s" + std::to_string(i)));
    cache.adopt(cache.prepare(snap, url, {}));
    for (const bool byAdopt : {false, true}) {
        SCOPED_TRACE(byAdopt ? "put together when adopted" : "put together by assemble");
        snap.undo[1500].label += "'";
        snap.undo.push_back(step("new"));
        auto save = cache.prepareLaidOut(snap, url, {});
        std::string joined;
        for (const std::string_view piece : Cache::pieces(save)) joined += piece;
        EXPECT_EQ(joined, SnapTraits::encode(snap));
        EXPECT_GT(Cache::pieces(save).size(), 1u);
        EXPECT_EQ(save.bytes.size(), joined.size());
        if (!byAdopt) {
            Cache::assemble(save);
            EXPECT_EQ(save.bytes, joined);
            Cache::assemble(save);  // nothing left to do
            EXPECT_EQ(save.bytes, joined);
            EXPECT_EQ(Cache::pieces(save), std::vector<std::string_view>{std::string_view(save.bytes)});
        }
        cache.adopt(std::move(save));
        EXPECT_EQ(cache.last->bytes, joined);
    }
}

// Lists long enough to be compared in several pieces at once, changed at the
// pieces' edges, shortened, lengthened and reordered, save after save: every
// composition is the full encoding, and only the changed entries are encoded.
TEST_F(RecoveryEncodingCacheTest, longListsChangedAtEveryPlaceGiveTheFullEncodingSaveAfterSave) {
    constexpr std::size_t kLong = 3 * 2048 + 5;
    Snap snap{"p", "", {}, {step("r")}};
    for (std::size_t i = 0; i < kLong; ++i) snap.undo.push_back(step("s" + std::to_string(i)));
    cache.adopt(cache.prepare(snap, url, {}));

    struct Change {
        const char* name;
        std::size_t encoded;  // entries encoded again
        std::function<void(Snap&)> apply;
    };
    const std::vector<Change> changes = {
        {"first and last", 2, [](Snap& s) {
             s.undo.front().label = "x0";
             s.undo.back().label = "x1";
         }},
        {"at the edges of the pieces", 4,
         [](Snap& s) {
             for (const std::size_t at : {std::size_t{1535}, std::size_t{1536}, std::size_t{3071}, std::size_t{4608}})
                 s.undo[at].label += "'";
         }},
        {"one dropped from the front", 0, [](Snap& s) { s.undo.erase(s.undo.begin()); }},
        {"one pushed to the front", 1, [](Snap& s) { s.undo.insert(s.undo.begin(), step("new")); }},
        {"sixty-four dropped from the front and one changed", 1,
         [](Snap& s) {
             s.undo.erase(s.undo.begin(), s.undo.begin() + 64);
             s.undo[3000].label += "'";
         }},
        {"a hundred dropped from the front", 0, [](Snap& s) { s.undo.erase(s.undo.begin(), s.undo.begin() + 100); }},
        {"moved to the other list", 0,
         [](Snap& s) {
             s.redo.insert(s.redo.begin(), s.undo[2048]);
             s.undo.erase(s.undo.begin() + 2048);
         }},
        {"nothing", 0, [](Snap&) {}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(snap);
        Cache::Statistics stats;
        auto save = cache.prepare(snap, url, {}, &stats);
        EXPECT_EQ(save.bytes, SnapTraits::encode(snap));
        EXPECT_EQ(stats.encoded, change.encoded);
        EXPECT_EQ(stats.reused, snap.undo.size() + snap.redo.size() - change.encoded);
        for (const std::size_t at : {std::size_t{0}, std::size_t{2047}, std::size_t{2048}, snap.undo.size() - 1}) {
            const auto* piece = save.find<0>(snap.undo[at].id);
            ASSERT_TRUE(piece);
            EXPECT_EQ(save.bytes.substr(piece->lower, piece->upper - piece->lower), SnapTraits::encode(snap.undo[at]));
        }
        cache.adopt(std::move(save));
    }
}

// With the ids that may have changed named, the other entries at their own
// places are taken as unchanged without being compared: the bytes are the full
// encoding exactly when the assumption holds, and an adopted save has every
// value the next composition compares against. A list whose ends no longer
// line up with the last file's is compared instead.
TEST_F(RecoveryEncodingCacheTest, entriesTakenAsUnchangedHoldOnlyWhenTheNamedIdsAreAllThatChanged) {
    constexpr std::size_t kLong = 2 * 2048 + 3;
    struct Case {
        const char* name;
        std::function<std::vector<Uuid>(Snap&)> change;  // gives the ids named as changed
        bool holds;
        bool assumed = true;  // whether any entry is taken as unchanged
    };
    const std::vector<Case> cases = {
        {"the changed entry named",
         [](Snap& s) {
             s.undo[2048].label += "'";
             return std::vector<Uuid>{s.undo[2048].id};
         },
         true},
        {"nothing changed, nothing named", [](Snap&) { return std::vector<Uuid>{}; }, true},
        {"an entry named that did not change", [](Snap& s) { return std::vector<Uuid>{s.undo[7].id}; }, true},
        {"a changed entry left out",
         [](Snap& s) {
             s.undo[5].label += "'";
             s.undo[3000].label += "'";
             return std::vector<Uuid>{s.undo[5].id};
         },
         false},
        {"an entry replaced by another at its place",
         [](Snap& s) {
             s.undo[100] = step("other");
             return std::vector<Uuid>{};
         },
         false},
        {"the first entry replaced by another",
         [](Snap& s) {
             s.undo.front() = step("other");
             return std::vector<Uuid>{};
         },
         true, false},
        {"the last entry replaced by another",
         [](Snap& s) {
             s.undo.back() = step("other");
             return std::vector<Uuid>{};
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Snap snap{"p", "", {}, {step("r")}};
        for (std::size_t i = 0; i < kLong; ++i) snap.undo.push_back(step("s" + std::to_string(i)));
        cache.adopt(cache.prepare(snap, url, {}));

        std::vector<Uuid> named = c.change(snap);
        std::sort(named.begin(), named.end());
        const Cache::MayDiffer mayDiffer{&named, nullptr};
        Cache::Assumption assumption;
        auto save = cache.prepare(snap, url, {}, nullptr, &mayDiffer, &assumption);
        EXPECT_EQ(assumption.empty(), !c.assumed);
        EXPECT_EQ(assumption.holds(), c.holds);
        EXPECT_EQ(save.bytes == SnapTraits::encode(snap), c.holds);
        if (!c.holds) continue;

        cache.adopt(std::move(save));
        for (const auto& piece : std::get<0>(cache.last->pieces)) ASSERT_TRUE(piece.value);
        Cache::Statistics stats;
        snap.undo[1].label += "'";
        const auto next = cache.prepare(snap, url, {}, &stats);
        EXPECT_EQ(next.bytes, SnapTraits::encode(snap));
        EXPECT_EQ(stats.encoded, 1u);
    }
}

TEST_F(RecoveryEncodingCacheTest, aSaveThatInheritsFromAnotherFileIsNotKept) {
    Snap snap{"p", "", {step("a"), step("b")}, {}};
    cache.adopt(cache.prepare(snap, url, {}));
    const std::vector<Uuid> none;
    const Cache::MayDiffer mayDiffer{&none, nullptr};
    Cache::Assumption assumption;
    auto save = cache.prepare(snap, url, {}, nullptr, &mayDiffer, &assumption);
    ASSERT_TRUE(assumption.holds());
    cache.last->url = "/data/Projects/B.recovery.json";
    cache.adopt(std::move(save));
    EXPECT_FALSE(cache.last.has_value());
}

TEST_F(RecoveryEncodingCacheTest, anotherFileReusesNothing) {
    const Snap snap{"p", "", {step("a")}, {}};
    cache.last = cache.prepare(snap, url, {});
    Cache::Statistics stats;
    cache.prepare(snap, "/data/Projects/B.recovery.json", {}, &stats);
    EXPECT_EQ(stats.reused, 0u);
    EXPECT_EQ(stats.checked, 1u);
}

TEST_F(RecoveryEncodingCacheTest, theSameIdInBothHistoriesKeepsTheLaterWrittenUndoEntry) {
    const Step shared = step("undo");
    Step redo = shared;
    redo.label = "redo";
    const Snap snap{"p", "", {shared}, {redo}};
    const auto save = cache.prepare(snap, url, {});
    EXPECT_EQ(save.bytes, SnapTraits::encode(snap));
    EXPECT_EQ(save.find<0>(shared.id)->value->label, "undo");
    EXPECT_EQ(save.find<1>(shared.id)->value->label, "redo");
}

TEST_F(RecoveryEncodingCacheTest, refusesAMarkerThatIsNotUniqueAndAForeignSnapshot) {
    const Snap doubled{"p", R"({"undoHistory":[]})", {step("a")}, {}};
    EXPECT_THROW(cache.prepare(doubled, url, {}), AccessFailure);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] {
                  cache.prepare(Snap{"foreign", "", {}, {}}, url, {});
              }),
              AccessFailure::Case::identity);
}

// Many changed entries are checked in parts, each the header with a stretch
// of them: every entry is checked once, in whichever list it stands, and a
// refused one anywhere refuses the save, as the check of them all at once does.
TEST_F(RecoveryEncodingCacheTest, manyChangedEntriesAreCheckedInPartsEachOnceAndARefusedOneAnywhereRefuses) {
    const std::string large(100'000, 'x');  // some twenty of them fill several parts
    Snap snap{"p", "", {}, {}};
    for (int i = 0; i < 12; ++i) snap.undo.push_back(step(large + std::to_string(i)));
    for (int i = 0; i < 12; ++i) snap.redo.push_back(step(large + "r" + std::to_string(i)));
    const Cache::Save save = firstSave(snap);
    EXPECT_GT(validations.load(), 1) << "checked in one piece";
    EXPECT_EQ(save.header.name, "p");
    EXPECT_TRUE(save.header.undo.empty());

    struct Case {
        const char* where;
        std::function<void(Snap&)> refuse;
    };
    for (const Case& c : {Case{"first undo entry", [](Snap& s) { s.undo.front().label = "refused"; }},
                          Case{"last undo entry", [](Snap& s) { s.undo.back().label = "refused"; }},
                          Case{"last redo entry", [](Snap& s) { s.redo.back().label = "refused"; }}}) {
        SCOPED_TRACE(c.where);
        Snap refused = snap;
        c.refuse(refused);
        Cache fresh;
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { fresh.prepare(refused, url, {}); }),
                  AccessFailure::Case::invalidPath);
    }
}

// Of several entries refused for different reasons, the error is the one of
// the entry that stands first in the file (the redo list before the undo
// list), whether they are few and checked at once or many checked in parts,
// and whatever the order in which the lists are named.
TEST_F(RecoveryEncodingCacheTest, ofSeveralRefusedEntriesTheFirstInTheFileGivesTheError) {
    const std::string large(100'000, 'x');
    struct Case {
        const char* what;
        std::size_t entries;  // in each list
        std::size_t entrySize;
    };
    for (const Case& c : {Case{"a few small entries", 1, 1}, Case{"many large ones", 12, large.size()}}) {
        SCOPED_TRACE(c.what);
        Snap snap{"p", "", {}, {}};
        const std::string label(c.entrySize, 'x');
        for (std::size_t i = 0; i < c.entries; ++i) snap.undo.push_back(step(label + std::to_string(i)));
        for (std::size_t i = 0; i < c.entries; ++i) snap.redo.push_back(step(label + "r" + std::to_string(i)));
        snap.undo.front().label = "refused";  // later in the file
        snap.redo.back().label = "foreign";   // earlier
        Cache byLists;
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { byLists.prepare(snap, url, {}); }),
                  AccessFailure::Case::identity);
        RecoveryEncodingCache<FileOrderTraits> byFile;
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { byFile.prepare(snap, url, {}); }),
                  AccessFailure::Case::identity);
        snap.redo.back().label = "fine";  // the undo entry's own error once it is the only one
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { byFile.prepare(snap, url, {}); }),
                  AccessFailure::Case::invalidPath);
    }
}

// A save laid out is handed back before its check of what changed is done:
// the check's verdict comes when the save is settled (or adopted), so a
// caller that publishes only after settling never publishes a refused one.
TEST_F(RecoveryEncodingCacheTest, aSaveLaidOutGivesItsCheckWhenSettled) {
    Snap foreign{"foreign", "", {step("a")}, {}};
    auto refused = cache.prepareLaidOut(foreign, url, {});
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { Cache::settle(refused); }),
              AccessFailure::Case::identity);
    // Refused stays refused: settled again or adopted, it throws the same.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { Cache::settle(refused); }),
              AccessFailure::Case::identity);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { cache.adopt(std::move(refused)); }),
              AccessFailure::Case::identity);
    EXPECT_FALSE(cache.last) << "a refused save adopted";

    Snap snap{"p", "", {step("a")}, {step("r")}};
    auto save = cache.prepareLaidOut(snap, url, {});
    Cache::settle(save);
    EXPECT_EQ(save.header.name, "p");
    EXPECT_TRUE(save.header.undo.empty());  // the header, every list empty
    Cache::settle(save);                     // nothing left to do
    EXPECT_EQ(validations, 3);  // the refused save once, this one once per list that changed

    // Adopting settles an unsettled save: the next composition reads its header.
    snap.name = "q";
    cache.adopt(cache.prepareLaidOut(snap, url, {}));
    EXPECT_EQ(cache.last->header.name, "q");
    EXPECT_FALSE(cache.last->checking);
}

}  // namespace
}  // namespace selvarin
