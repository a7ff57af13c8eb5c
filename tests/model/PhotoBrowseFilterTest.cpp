/*
 * Checks PhotoBrowseFilter from the outside: whether it counts as narrowing the list, which values
 * it accepts, which photos it matches, which picker values it offers and how it travels through
 * JSON. Most checks are table-driven: a case struct holds a name, an input and the expected
 * result, a parameterized suite runs one body over the rows, and caseName turns the row's name
 * into the test name. Filters are built by editing a default one through with(), photos by editing
 * a default Photo, which asset() turns into the AssetRecord the filter reads. The cases share no
 * mutable state, so they can run in any order.
 */
#include "model/BrowseFilterFailure.h"
#include "model/PhotoBrowseFilter.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using platform::Date;

// Dereferences the parse result straight away, so pass only literals that parse as ISO 8601.
Date utc(const char* iso) { return *platform::parseIso8601(iso); }

// A photo with every field the filter reads: name and extension, camera data,
// the camera's capture text and a decision.
struct Photo {
    // Rows that leave the photo untouched lean on these defaults: a search for "dsc" or "0123"
    // hits this name, and the raw media choice accepts this extension. Changing either one alters
    // the expected result of cases that never mention it.
    std::string name = "DSC01234.ARW";
    std::string ext = "ARW";
    std::optional<std::string> model;
    std::optional<std::string> serial;
    // Capture text as the camera wrote it, such as "2024:05:06 07:08:09". The date cases steer the
    // filter through this field; `parsed` is set in a single row, to show that it does not replace
    // the text.
    std::optional<std::string> raw;
    ReviewState review = ReviewState::unreviewed;
    std::optional<Date> parsed;

    // Builds a fresh record on each call, with new random ids, so no expectation may depend on an
    // id.
    AssetRecord asset() const {
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = platform::Uuid::random();
        a.originalName = name;
        a.originalRelativePath = a.currentRelativePath = name;
        a.ext = ext;
        a.cameraModel = model;
        a.cameraSerial = serial;
        // The precision follows the text and not `parsed`: a photo with a parsed date but no text
        // is still recorded with unknown precision.
        a.captureTime = CaptureTime{raw, parsed, raw ? CaptureTime::kSecondPrecision : CaptureTime::kUnknownPrecision,
                                    std::nullopt};
        a.review = review;
        return a;
    }
};

// Starts from the default filter, so a row states just the fields it is about and the rest stay
// non-narrowing. Rows pass generic lambdas; std::function calls them with a PhotoBrowseFilter&,
// which settles what their auto& means.
PhotoBrowseFilter with(const std::function<void(PhotoBrowseFilter&)>& edit) {
    PhotoBrowseFilter filter;
    edit(filter);
    return filter;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within one instantiation. The same name may return under another prefix, as
// canonicalEquivalentsAreEqual does under Camera and Search.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// --- isActive ---------------------------------------------------------------------

struct ActiveCase {
    // Rows are filled by position as name, filter, expectation; the friend function between the
    // fields takes no place in that order. PrintTo makes a failure show the row's name where
    // GoogleTest would otherwise dump the object's bytes.
    std::string name;
    friend void PrintTo(const ActiveCase& c, std::ostream* os) { *os << c.name; }
    PhotoBrowseFilter filter;
    bool active;
};

class FilterActivity : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(FilterActivity, isActiveExactlyWhenAFieldNarrowsTheList) {
    EXPECT_EQ(GetParam().filter.isActive(), GetParam().active);
}

// For the optional fields, being set is what counts, not the content: an empty camera or serial is
// active because it asks for photos without one, and a default Date is a bound like any other.
// Excluding unknown times alone stays inactive, since without a date bound that switch removes
// nothing; the Default rows of FilterMatching check the same rule from the matching side.
INSTANTIATE_TEST_SUITE_P(
    EveryField, FilterActivity,
    ::testing::Values(
        ActiveCase{"defaultFilter", {}, false},
        ActiveCase{"onlyUnknownTimeExcluded", with([](auto& f) { f.includeUnknownTime = false; }), false},
        ActiveCase{"emptyCamera", with([](auto& f) { f.camera = ""; }), true},
        ActiveCase{"camera", with([](auto& f) { f.camera = "ILCE-7M4"; }), true},
        ActiveCase{"emptySerial", with([](auto& f) { f.serial = ""; }), true},
        ActiveCase{"serial", with([](auto& f) { f.serial = "123"; }), true},
        ActiveCase{"from", with([](auto& f) { f.from = Date(); }), true},
        ActiveCase{"through", with([](auto& f) { f.through = Date(); }), true},
        ActiveCase{"mediaRaw", with([](auto& f) { f.media = BrowseMedia::raw; }), true},
        ActiveCase{"mediaJpeg", with([](auto& f) { f.media = BrowseMedia::jpeg; }), true},
        ActiveCase{"mediaOther", with([](auto& f) { f.media = BrowseMedia::other; }), true},
        ActiveCase{"reviewUnreviewed", with([](auto& f) { f.review = BrowseReview::unreviewed; }), true},
        ActiveCase{"reviewKeep", with([](auto& f) { f.review = BrowseReview::keep; }), true},
        ActiveCase{"reviewReject", with([](auto& f) { f.review = BrowseReview::reject; }), true},
        ActiveCase{"reviewHold", with([](auto& f) { f.review = BrowseReview::hold; }), true},
        ActiveCase{"searchOfSpaces", with([](auto& f) { f.search = "  "; }), true},
        ActiveCase{"search", with([](auto& f) { f.search = "dsc"; }), true}),
    caseName<ActiveCase>);

// --- validated ----------------------------------------------------------------------

struct ValidityCase {
    std::string name;
    friend void PrintTo(const ValidityCase& c, std::ostream* os) { *os << c.name; }
    PhotoBrowseFilter filter;
    bool valid;
};

class FilterValidity : public ::testing::TestWithParam<ValidityCase> {};

// Each row runs one of two branches. A valid filter must come back as the very same object, hence
// the comparison of addresses. An invalid one must throw, and matches() must then answer false for
// it without throwing.
TEST_P(FilterValidity, validatedReturnsTheFilterUnchangedOrFailsInvalid) {
    const ValidityCase& c = GetParam();
    if (c.valid) {
        // Taken before the call, so that a change of value would show up; the address check alone
        // would still pass.
        const PhotoBrowseFilter copy = c.filter;
        EXPECT_EQ(&c.filter.validated(), &c.filter);
        EXPECT_EQ(c.filter, copy);
    } else {
        // A plain try block instead of EXPECT_THROW, because the caught failure's case and message
        // are checked as well. An exception of another type leaves the body and fails the test.
        try {
            c.filter.validated();
            ADD_FAILURE() << "accepted";
        } catch (const BrowseFilterFailure& failure) {
            EXPECT_EQ(failure.which(), BrowseFilterFailure::Case::invalid);
            // Compares the whole message byte for byte, so any rewording of the text must be made
            // here too.
            EXPECT_STREQ(failure.what(), "絞り込み条件または日時の範囲を確認してください。");
        }
        // An invalid filter matches nothing, not even a photo every field would pass.
        EXPECT_FALSE(c.filter.matches(Photo{}.asset()));
    }
}

const std::string kDecomposedGa = "\u304B\u3099";  // か + combining voiced mark: one character

// Used to tell the ways of measuring length apart: 300 copies of kDecomposedGa are 1800 UTF-8
// bytes and 600 code points but 300 characters, which must still fit the limit.
std::string repeated(const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, FilterValidity,
    ::testing::Values(
        ValidityCase{"defaultFilter", {}, true},
        ValidityCase{"camera300Characters", with([](auto& f) { f.camera = std::string(300, 'a'); }), true},
        ValidityCase{"camera301Characters", with([](auto& f) { f.camera = std::string(301, 'a'); }), false},
        ValidityCase{"cameraCountsCharactersNotBytes",
                     with([](auto& f) { f.camera = repeated(kDecomposedGa, 300); }), true},
        ValidityCase{"cameraWithLineFeed", with([](auto& f) { f.camera = "A\nB"; }), false},
        ValidityCase{"cameraWithCarriageReturn", with([](auto& f) { f.camera = "A\rB"; }), false},
        ValidityCase{"cameraWithNextLine", with([](auto& f) { f.camera = "A\u0085B"; }), false},
        ValidityCase{"cameraWithLineSeparator", with([](auto& f) { f.camera = "A\u2028B"; }), false},
        ValidityCase{"cameraWithTab", with([](auto& f) { f.camera = "A\tB"; }), true},
        ValidityCase{"serial301Characters", with([](auto& f) { f.serial = std::string(301, '1'); }), false},
        ValidityCase{"serialWithParagraphSeparator", with([](auto& f) { f.serial = "1\u20292"; }), false},
        ValidityCase{"search300Characters", with([](auto& f) { f.search = std::string(300, 's'); }), true},
        ValidityCase{"search301Characters", with([](auto& f) { f.search = std::string(301, 's'); }), false},
        ValidityCase{"searchWithLineBreak", with([](auto& f) { f.search = "a\nb"; }), true},
        ValidityCase{"fromNotANumber",
                     with([](auto& f) {
                         // NaN compares false with everything, so a check for `from` lying after
                         // `through` cannot catch it. The filter has to test that a bound is
                         // finite, even when it is the sole bound.
                         f.from = Date::fromSecondsSince1970(std::numeric_limits<double>::quiet_NaN());
                     }),
                     false},
        ValidityCase{"throughInfinite",
                     with([](auto& f) {
                         // An infinite upper bound would sort correctly after any `from`, so it
                         // too is caught just by the finiteness rule, not by the order of the
                         // bounds.
                         f.through = Date::fromSecondsSince1970(std::numeric_limits<double>::infinity());
                     }),
                     false},
        ValidityCase{"equalBounds",
                     with([](auto& f) { f.from = f.through = utc("2024-05-06T07:08:09Z"); }), true},
        ValidityCase{"fromOneSecondAfterThrough",
                     with([](auto& f) {
                         // `through` must be set first, because the next line derives `from` by
                         // dereferencing it. The range then starts one second after it ends, the
                         // smallest whole-second step past the equalBounds row, which is valid.
                         f.through = utc("2024-05-06T07:08:09Z");
                         f.from = f.through->addingSeconds(1);
                     }),
                     false}),
    caseName<ValidityCase>);

// --- matches ---------------------------------------------------------------------------

struct MatchCase {
    std::string name;
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
    PhotoBrowseFilter filter;
    Photo photo;
    bool matches;
};

class FilterMatching : public ::testing::TestWithParam<MatchCase> {};

// The table lists refusals next to matches, since a filter that let everything through would
// satisfy the positive rows alone.
TEST_P(FilterMatching, matchesExactlyThePhotosEveryCriterionPasses) {
    EXPECT_EQ(GetParam().filter.matches(GetParam().photo.asset()), GetParam().matches);
}

Photo photo(const std::function<void(Photo&)>& edit) {
    Photo p;
    edit(p);
    return p;
}

// Sets the capture text and leaves `parsed` empty, so a match inside a date range can come from
// the text alone. Capturing `raw` by reference is fine here because photo() runs the lambda before
// it returns.
Photo takenAt(const char* raw) {
    return photo([&](Photo& p) { p.raw = raw; });
}

// Covers one minute as a closed range. For 07:08:00 it runs to 07:08:59.999, so a capture at
// 07:08:59.999 is still inside and one at 07:09:00 is outside. With both bounds set, the fate of a
// photo without a usable time rests on includeUnknown.
PhotoBrowseFilter minuteOf(const char* iso, bool includeUnknown = true) {
    return with([&](auto& f) {
        f.from = utc(iso);
        f.through = utc(iso).addingSeconds(59.999);
        f.includeUnknownTime = includeUnknown;
    });
}

// Leaves `through` unset, so the range has no upper end; throughOnly below is its mirror image.
PhotoBrowseFilter fromOnly(const char* iso) {
    return with([&](auto& f) { f.from = utc(iso); });
}
PhotoBrowseFilter throughOnly(const char* iso) {
    return with([&](auto& f) { f.through = utc(iso); });
}

// The second row pairs with undatedExcluded in the Dates table: the same switch and the same
// undated photo, but without bounds the photo is kept.
INSTANTIATE_TEST_SUITE_P(
    Default, FilterMatching,
    ::testing::Values(MatchCase{"photoWithoutCameraDataOrTime", {}, Photo{}, true},
                      MatchCase{"onlyUnknownTimeExcludedStillMatchesUndated",
                                with([](auto& f) { f.includeUnknownTime = false; }), Photo{}, true}),
    caseName<MatchCase>);

// An empty camera string is a real choice, "no model recorded", and is met by an absent model as
// well as one made of blanks. It differs from an unset camera, which accepts any model. The
// photo's model is trimmed before comparing, and the comparison respects letter case but treats
// U+00E9 and e plus U+0301 as equal.
INSTANTIATE_TEST_SUITE_P(
    Camera, FilterMatching,
    ::testing::Values(
        MatchCase{"emptyMatchesAbsentModel", with([](auto& f) { f.camera = ""; }), Photo{}, true},
        MatchCase{"emptyMatchesBlankModel", with([](auto& f) { f.camera = ""; }),
                  photo([](Photo& p) { p.model = " \t "; }), true},
        MatchCase{"emptyRefusesAModel", with([](auto& f) { f.camera = ""; }),
                  photo([](Photo& p) { p.model = "X"; }), false},
        MatchCase{"modelIsTrimmed", with([](auto& f) { f.camera = "Model A"; }),
                  photo([](Photo& p) { p.model = " Model A "; }), true},
        MatchCase{"letterCaseCounts", with([](auto& f) { f.camera = "model a"; }),
                  photo([](Photo& p) { p.model = " Model A "; }), false},
        MatchCase{"canonicalEquivalentsAreEqual", with([](auto& f) { f.camera = "Caf\u00E9"; }),
                  photo([](Photo& p) { p.model = "Cafe\u0301"; }), true},
        MatchCase{"aModelRefusesAPhotoWithout", with([](auto& f) { f.camera = "X"; }), Photo{}, false}),
    caseName<MatchCase>);

// Serials follow the camera rules for empty and padded values; here a trailing line feed is
// trimmed as well.
INSTANTIATE_TEST_SUITE_P(
    Serial, FilterMatching,
    ::testing::Values(
        MatchCase{"emptyMatchesAbsentSerial", with([](auto& f) { f.serial = ""; }), Photo{}, true},
        MatchCase{"emptyRefusesASerial", with([](auto& f) { f.serial = ""; }),
                  photo([](Photo& p) { p.serial = "0042"; }), false},
        MatchCase{"serialIsTrimmed", with([](auto& f) { f.serial = "0042"; }),
                  photo([](Photo& p) { p.serial = "0042\n"; }), true},
        MatchCase{"anotherSerial", with([](auto& f) { f.serial = "0042"; }),
                  photo([](Photo& p) { p.serial = "0043"; }), false},
        MatchCase{"theModelPlaysNoPart", with([](auto& f) { f.serial = "0042"; }),
                  photo([](Photo& p) {
                      // The filter names no camera, so an unrelated model must not stop the serial
                      // from matching.
                      p.serial = "0042";
                      p.model = "other";
                  }),
                  true}),
    caseName<MatchCase>);

// Search looks for a piece of the name, ignoring letter case but not accents. The search text is
// used as typed: " dsc" fails against "DSC01234.ARW" because nothing precedes the D, though a
// trimmed "dsc" would match, and two spaces need two adjacent spaces. The last row combines both
// text rules: CAFE plus U+0301 must find "café" in its composed lower-case form.
INSTANTIATE_TEST_SUITE_P(
    Search, FilterMatching,
    ::testing::Values(
        MatchCase{"letterCaseIgnored", with([](auto& f) { f.search = "dsc"; }), Photo{}, true},
        MatchCase{"partOfTheName", with([](auto& f) { f.search = "0123"; }), Photo{}, true},
        MatchCase{"absentText", with([](auto& f) { f.search = "IMG"; }), Photo{}, false},
        MatchCase{"twoSpacesMatchTwoSpaces", with([](auto& f) { f.search = "  "; }),
                  photo([](Photo& p) { p.name = "trip  1.jpg"; }), true},
        MatchCase{"twoSpacesRefuseOne", with([](auto& f) { f.search = "  "; }),
                  photo([](Photo& p) { p.name = "trip 1.jpg"; }), false},
        MatchCase{"searchIsNotTrimmed", with([](auto& f) { f.search = " dsc"; }), Photo{}, false},
        MatchCase{"accentsCount", with([](auto& f) { f.search = "cafe"; }),
                  photo([](Photo& p) { p.name = "café.jpg"; }), false},
        MatchCase{"canonicalEquivalentsAreEqual", with([](auto& f) { f.search = "CAFE\u0301"; }),
                  photo([](Photo& p) { p.name = "caf\u00E9.jpg"; }), true}),
    caseName<MatchCase>);

// Changes the extension field and leaves the name ending in .ARW, so a match for jpeg or other
// shows that the media choice goes by `ext` and not by the file name.
Photo withExt(const char* ext) {
    return photo([&](Photo& p) { p.ext = ext; });
}

// The three choices split the extensions between them without regard to letter case: arw is raw,
// jpg and jpeg are jpeg, and the remaining ones tested fall to other. DNG belongs to other here,
// although it is a raw format, so its rows appear under both choices.
INSTANTIATE_TEST_SUITE_P(
    Media, FilterMatching,
    ::testing::Values(
        MatchCase{"rawUpper", with([](auto& f) { f.media = BrowseMedia::raw; }), withExt("ARW"), true},
        MatchCase{"rawLower", with([](auto& f) { f.media = BrowseMedia::raw; }), withExt("arw"), true},
        MatchCase{"rawMixed", with([](auto& f) { f.media = BrowseMedia::raw; }), withExt("Arw"), true},
        MatchCase{"rawRefusesJpg", with([](auto& f) { f.media = BrowseMedia::raw; }), withExt("jpg"), false},
        MatchCase{"rawRefusesDng", with([](auto& f) { f.media = BrowseMedia::raw; }), withExt("dng"), false},
        MatchCase{"jpegJpg", with([](auto& f) { f.media = BrowseMedia::jpeg; }), withExt("JPG"), true},
        MatchCase{"jpegJpeg", with([](auto& f) { f.media = BrowseMedia::jpeg; }), withExt("jpeg"), true},
        MatchCase{"jpegRefusesArw", with([](auto& f) { f.media = BrowseMedia::jpeg; }), withExt("arw"), false},
        MatchCase{"otherPng", with([](auto& f) { f.media = BrowseMedia::other; }), withExt("png"), true},
        MatchCase{"otherTiff", with([](auto& f) { f.media = BrowseMedia::other; }), withExt("TIFF"), true},
        MatchCase{"otherDng", with([](auto& f) { f.media = BrowseMedia::other; }), withExt("dng"), true},
        MatchCase{"otherRefusesJpg", with([](auto& f) { f.media = BrowseMedia::other; }), withExt("JPG"), false},
        MatchCase{"otherRefusesArw", with([](auto& f) { f.media = BrowseMedia::other; }), withExt("arw"), false}),
    caseName<MatchCase>);

// Both bounds are inclusive, and the camera's clock reading is compared as if it were UTC. In
// cameraClockNotTheOffset, 07:08:30+09:00 stays 07:08:30 and falls in the minute; applying the
// offset would move it to 22:08:30 on the previous day. All-zero text and text with a one-digit
// second count as unknown time, so includeUnknownTime decides them just as it does for a photo
// without text.
INSTANTIATE_TEST_SUITE_P(
    Dates, FilterMatching,
    ::testing::Values(
        MatchCase{"equalBoundsMatchThatSecond",
                  with([](auto& f) { f.from = f.through = utc("2024-05-06T07:08:09Z"); }),
                  takenAt("2024:05:06 07:08:09"), true},
        MatchCase{"equalBoundsRefuseTheNextSecond",
                  with([](auto& f) { f.from = f.through = utc("2024-05-06T07:08:09Z"); }),
                  takenAt("2024:05:06 07:08:10"), false},
        MatchCase{"minuteIncludesSecond00", minuteOf("2024-05-06T07:08:00Z"), takenAt("2024:05:06 07:08:00"), true},
        MatchCase{"minuteIncludesSecond59", minuteOf("2024-05-06T07:08:00Z"), takenAt("2024:05:06 07:08:59"), true},
        MatchCase{"minuteIncludesSubSecondsOfSecond59", minuteOf("2024-05-06T07:08:00Z"),
                  takenAt("2024:05:06 07:08:59.999"), true},
        MatchCase{"minuteExcludesTheNextMinute", minuteOf("2024-05-06T07:08:00Z"), takenAt("2024:05:06 07:09:00"),
                  false},
        MatchCase{"minuteExcludesThePreviousSecond", minuteOf("2024-05-06T07:08:00Z"),
                  takenAt("2024:05:06 07:07:59"), false},
        MatchCase{"fromOnlyInclusive", fromOnly("2024-05-06T00:00:00Z"), takenAt("2024:05:06 00:00:00"), true},
        MatchCase{"fromOnlyRefusesEarlier", fromOnly("2024-05-06T00:00:00Z"), takenAt("2024:05:05 23:59:59"), false},
        MatchCase{"throughOnlyInclusive", throughOnly("2024-05-06T00:00:00Z"), takenAt("2024:05:06 00:00:00"), true},
        MatchCase{"throughOnlyRefusesLater", throughOnly("2024-05-06T00:00:00Z"), takenAt("2024:05:06 00:00:01"),
                  false},
        MatchCase{"cameraClockNotTheOffset", minuteOf("2024-05-06T07:08:00Z"), takenAt("2024:05:06 07:08:30+09:00"),
                  true},
        MatchCase{"undatedIncluded", minuteOf("2024-05-06T07:08:00Z", true), Photo{}, true},
        MatchCase{"undatedExcluded", minuteOf("2024-05-06T07:08:00Z", false), Photo{}, false},
        MatchCase{"zeroTextIncluded", minuteOf("2024-05-06T07:08:00Z", true), takenAt("0000:00:00 00:00:00"), true},
        MatchCase{"zeroTextExcluded", minuteOf("2024-05-06T07:08:00Z", false), takenAt("0000:00:00 00:00:00"),
                  false},
        MatchCase{"shortTextIncluded", minuteOf("2024-05-06T07:08:00Z", true), takenAt("2024:05:06 07:08:3"), true},
        MatchCase{"shortTextExcluded", minuteOf("2024-05-06T07:08:00Z", false), takenAt("2024:05:06 07:08:3"),
                  false},
        // Only the camera's text counts: a parsed date without it is no capture time.
        MatchCase{"parsedDateWithoutTextIsUnknown", minuteOf("2024-05-06T07:08:00Z", false),
                  photo([](Photo& p) { p.parsed = utc("2024-05-06T07:08:30Z"); }), false}),
    caseName<MatchCase>);

INSTANTIATE_TEST_SUITE_P(
    Combined, FilterMatching,
    ::testing::Values(
        MatchCase{"everyCriterionPasses",
                  with([](auto& f) {
                      // Sets several criteria at once, with a lower date bound only, to show that
                      // they are joined by "and" and do not disturb each other.
                      f.camera = "ILCE-7M4";
                      f.serial = "0042";
                      f.review = BrowseReview::keep;
                      f.search = "dsc";
                      f.media = BrowseMedia::raw;
                      f.from = utc("2024-05-06T00:00:00Z");
                  }),
                  photo([](Photo& p) {
                      p.model = "ILCE-7M4";
                      p.serial = "0042";
                      p.review = ReviewState::keep;
                      p.raw = "2024:05:06 07:08:09";
                  }),
                  true},
        MatchCase{"oneFailingCriterionRefuses",
                  with([](auto& f) {
                      f.camera = "ILCE-7M4";
                      // The photo keeps its default extension ARW, so this criterion fails while
                      // the camera still matches; one miss is enough to refuse.
                      f.media = BrowseMedia::jpeg;
                  }),
                  photo([](Photo& p) { p.model = "ILCE-7M4"; }), false}),
    caseName<MatchCase>);

TEST(PhotoBrowseFilter, eachReviewChoiceMatchesExactlyItsDecision) {
    // Pairs each choice with the single decision it stands for; nullopt marks the choice that
    // accepts all of them.
    const std::pair<BrowseReview, std::optional<ReviewState>> choices[] = {
        {BrowseReview::all, std::nullopt},
        {BrowseReview::unreviewed, ReviewState::unreviewed},
        {BrowseReview::keep, ReviewState::keep},
        {BrowseReview::reject, ReviewState::reject},
        {BrowseReview::hold, ReviewState::hold},
    };
    for (const auto& [choice, state] : choices) {
        // Walks allCases instead of a written list, so a decision added there is tested against
        // each choice without a change here.
        for (const ReviewState review : allCases<ReviewState>()) {
            // With no paired state the left side is already true. Otherwise the two must be equal:
            // choice keep with a photo on hold gives false, with a kept photo true.
            const bool expected = !state || *state == review;
            EXPECT_EQ(with([&](auto& f) { f.review = choice; }).matches(photo([&](Photo& p) { p.review = review; }).asset()),
                      expected)
                << rawValue(choice) << " / " << rawValue(review);
        }
    }
}

// --- cameras and serials -------------------------------------------------------------

TEST(PhotoBrowseFilter, pickerValuesAreDistinctTrimmedAndInCodePointOrder) {
    // Makes one asset per value, nullopt giving a photo without a model, and returns the picker
    // list for them.
    const auto models = [](std::initializer_list<std::optional<std::string>> values) {
        std::vector<AssetRecord> assets;
        for (const auto& value : values) assets.push_back(photo([&](Photo& p) { p.model = value; }).asset());
        return PhotoBrowseFilter::cameras(assets);
    };
    // The padded and the plain X collapse into one entry, and the missing model becomes "", the
    // same value a filter uses to ask for photos without a model.
    EXPECT_EQ(models({" X ", std::nullopt, "X"}), (std::vector<std::string>{"", "X"}));
    // Code point order puts capital B (66) before a (97) and b (98), and the blank model, trimmed
    // to "", comes first. B and b remain separate, in line with the case-sensitive match.
    EXPECT_EQ(models({"b", "B", "a", "  "}), (std::vector<std::string>{"", "B", "a", "b"}));
    // Two spellings of the same text make one entry. Only the count is checked, so which spelling
    // survives is left open.
    EXPECT_EQ(models({"Caf\u00E9", "Cafe\u0301"}).size(), 1u);
    // The "" entry appears only if some photo lacks a value: an empty list yields no entries, and
    // a lone Z yields just Z.
    EXPECT_EQ(models({}), std::vector<std::string>{});
    EXPECT_EQ(models({"Z"}), std::vector<std::string>{"Z"});

    // Serials sort as text, so "10" comes before "2". None of these photos has a model, so the
    // camera list shrinks to a single "".
    std::vector<AssetRecord> assets = {photo([](Photo& p) { p.serial = "2"; }).asset(),
                                       photo([](Photo& p) { p.serial = " 10 "; }).asset(), Photo{}.asset()};
    EXPECT_EQ(PhotoBrowseFilter::serials(assets), (std::vector<std::string>{"", "10", "2"}));
    EXPECT_EQ(PhotoBrowseFilter::cameras(assets), std::vector<std::string>{""});
}

// --- raw values and JSON --------------------------------------------------------------

TEST(PhotoBrowseFilter, choicesAreMadeOnlyFromTheirExactRawTexts) {
    // Lookup is exact: no case folding, no trimming of a trailing space and no mapping of
    // full-width letters to ASCII. The JSON form carries these same texts, so changing one changes
    // what can be read back.
    EXPECT_EQ(fromRawValue<BrowseMedia>("RAW"), BrowseMedia::raw);
    EXPECT_EQ(fromRawValue<BrowseMedia>("その他"), BrowseMedia::other);
    EXPECT_FALSE(fromRawValue<BrowseMedia>("raw"));
    EXPECT_FALSE(fromRawValue<BrowseMedia>("ＲＡＷ"));
    EXPECT_EQ(fromRawValue<BrowseReview>("不採用"), BrowseReview::reject);
    EXPECT_FALSE(fromRawValue<BrowseReview>("不採用 "));
    // Fixes the order as well as the members, so reordering the enumeration's cases fails here.
    EXPECT_EQ(allCases<BrowseMedia>(),
              (std::array{BrowseMedia::all, BrowseMedia::raw, BrowseMedia::jpeg, BrowseMedia::other}));
    EXPECT_EQ(allCases<BrowseReview>(), (std::array{BrowseReview::all, BrowseReview::unreviewed, BrowseReview::keep,
                                                    BrowseReview::reject, BrowseReview::hold}));
}

// Unset optionals are left out and not written as null. The comparison covers the exact bytes,
// including the alphabetical key order and the Japanese texts written unescaped.
TEST(PhotoBrowseFilter, theDefaultFilterWritesOnlyItsRequiredKeys) {
    EXPECT_EQ(encodeRecord(PhotoBrowseFilter{}, platform::JsonWriteOptions::platformDefault(),
                           platform::JsonCoding::platformDefault()),
              R"({"includeUnknownTime":true,"media":"すべて","review":"すべて","search":""})");
}

TEST(PhotoBrowseFilter, everyFieldReadsBackInBothDateForms) {
    const PhotoBrowseFilter full = with([](auto& f) {
        // Empty but set, so the key must be written and read back as "", not dropped like an unset
        // camera.
        f.camera = "";
        f.serial = "0042";
        f.from = utc("2024-05-06T07:08:00Z");
        f.through = utc("2024-05-06T07:08:00Z").addingSeconds(59.999);
        f.includeUnknownTime = false;
        f.media = BrowseMedia::other;
        f.review = BrowseReview::hold;
        f.search = "a/b";
    });
    const auto seconds = platform::JsonCoding::platformDefault();
    const std::string bytes = encodeRecord(full, platform::JsonWriteOptions::platformDefault(), seconds);
    // Under this coding a date is the number of seconds since 2001-01-01T00:00:00Z. For `from`
    // that is 8526 days of 86400 seconds plus 25680 for 07:08, giving 736672080; `through` adds
    // 59.999. The slash in "a/b" is written as \/ and must read back as a plain slash.
    EXPECT_EQ(bytes,
              R"({"camera":"","from":736672080,"includeUnknownTime":false,"media":"その他","review":"保留",)"
              R"("search":"a\/b","serial":"0042","through":736672139.999})");
    EXPECT_EQ(decodeRecord<PhotoBrowseFilter>(bytes, seconds), full);

    // The second round trip relies on the default coding of encodeRecord and decodeRecord. It uses
    // an upper bound on a whole second, so it says nothing about fractions in that form.
    PhotoBrowseFilter wholeSeconds = full;
    wholeSeconds.through = utc("2024-05-06T07:08:59Z");
    EXPECT_EQ(decodeRecord<PhotoBrowseFilter>(encodeRecord(wholeSeconds, platform::JsonWriteOptions::compactRecord())),
              wholeSeconds);
}

// `json` is the input text, and an expected filter is compared as a whole, so fields the text
// leaves out must come back at their defaults.
struct DecodeCase {
    std::string name;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
    std::string json;
    std::optional<PhotoBrowseFilter> expected;  // none: the read fails
};

class FilterDecoding : public ::testing::TestWithParam<DecodeCase> {};

// A refused text must raise JsonDecodeError itself; EXPECT_THROW also fails on any unrelated
// exception type.
TEST_P(FilterDecoding, readsOptionalKeysAsAbsentAndRefusesMissingOrUnknownRequiredOnes) {
    const DecodeCase& c = GetParam();
    const auto seconds = platform::JsonCoding::platformDefault();
    if (c.expected) {
        EXPECT_EQ(decodeRecord<PhotoBrowseFilter>(c.json, seconds), *c.expected);
    } else {
        EXPECT_THROW(decodeRecord<PhotoBrowseFilter>(c.json, seconds), platform::JsonDecodeError);
    }
}

// Null and a missing key mean the same for the four optional fields, while the other four keys
// must be present. Types are strict: 1 is not taken for true, and an ISO text is refused where
// this coding expects a number. Choices go by raw text, so "keep" fails although it is the
// enumerator's name.
INSTANTIATE_TEST_SUITE_P(
    Keys, FilterDecoding,
    ::testing::Values(
        DecodeCase{"requiredKeysOnly", R"({"includeUnknownTime":true,"media":"すべて","review":"すべて","search":""})",
                   PhotoBrowseFilter{}},
        DecodeCase{"nullOptionals",
                   R"({"camera":null,"serial":null,"from":null,"through":null,"includeUnknownTime":true,)"
                   R"("media":"すべて","review":"すべて","search":""})",
                   PhotoBrowseFilter{}},
        DecodeCase{"unknownKeysIgnored",
                   R"({"includeUnknownTime":true,"media":"RAW","review":"採用","search":"x","extra":[1]})",
                   with([](auto& f) {
                       f.media = BrowseMedia::raw;
                       f.review = BrowseReview::keep;
                       f.search = "x";
                   })},
        DecodeCase{"invalidFilterStillReads",
                   R"({"from":2,"through":1,"includeUnknownTime":true,"media":"すべて","review":"すべて","search":""})",
                   with([](auto& f) {
                       // The range is reversed, 2 before 1, yet decoding succeeds: reading does
                       // not apply the rules of validated(), so a caller must check a decoded
                       // filter separately. The reference-date constructor matches the numbers in
                       // the JSON directly.
                       f.from = Date::fromSecondsSinceReferenceDate(2);
                       f.through = Date::fromSecondsSinceReferenceDate(1);
                   })},
        DecodeCase{"missingSearch", R"({"includeUnknownTime":true,"media":"すべて","review":"すべて"})", std::nullopt},
        DecodeCase{"missingIncludeUnknownTime", R"({"media":"すべて","review":"すべて","search":""})", std::nullopt},
        DecodeCase{"missingMedia", R"({"includeUnknownTime":true,"review":"すべて","search":""})", std::nullopt},
        DecodeCase{"missingReview", R"({"includeUnknownTime":true,"media":"すべて","search":""})", std::nullopt},
        DecodeCase{"lowerCaseMedia", R"({"includeUnknownTime":true,"media":"raw","review":"すべて","search":""})",
                   std::nullopt},
        DecodeCase{"unknownReview", R"({"includeUnknownTime":true,"media":"すべて","review":"keep","search":""})",
                   std::nullopt},
        DecodeCase{"numberForBoolean", R"({"includeUnknownTime":1,"media":"すべて","review":"すべて","search":""})",
                   std::nullopt},
        DecodeCase{"textForDate",
                   R"({"from":"2024-05-06T07:08:00Z","includeUnknownTime":true,"media":"すべて","review":"すべて","search":""})",
                   std::nullopt},
        DecodeCase{"notAnObject", R"(["camera"])", std::nullopt}),
    caseName<DecodeCase>);

}  // namespace
}  // namespace selvarin
