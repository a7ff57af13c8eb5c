/*
 * Checks what the naming settings sheet relies on: the preview of the first three kept photos, the
 * reading of the naming mode from the project's settings, the writing of a choice, and the parsing
 * of typed counter values. Preview and mode are computed from a record or settings alone. Applying
 * goes through a host: the rule is checked first, then the change is handed over, then the
 * settings are read back, because the host reports no result. A fake host lets the tests lose
 * changes on purpose.
 */
#include "output/OutputNamingSettings.h"

#include "output/OutputNamingRule.h"
#include "platform/Date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

namespace Settings = OutputNamingSettings;

// Unlike a photo with raw text alone, this one also has a parsed time, which the preview's
// ordering needs. The capture text must have the EXIF layout "2024:05:01 10:00:00".
AssetRecord photo(const std::string& name, const platform::Uuid& shot, std::optional<std::string> capture,
                  ReviewState review = ReviewState::keep) {
    AssetRecord asset;
    asset.id = platform::Uuid::random();
    asset.shotID = shot;
    asset.originalName = name;
    asset.originalRelativePath = "全データ/" + name;
    asset.currentRelativePath = asset.originalRelativePath;
    // A name without a dot would give its whole text as the extension, as npos + 1 wraps to 0; the
    // names used here have one.
    asset.ext = name.substr(name.rfind('.') + 1);
    // The slash is there to show up as a hyphen: the previews expect ILCE-7M3.
    asset.cameraModel = "ILCE/7M3";
    asset.cameraSerial = "0042";
    asset.review = review;
    if (capture) {
        asset.captureTime.raw = *capture;
        // Turns "2024:05:01 10:00:00" into "2024-05-01T10:00:00" by replacing positions 4, 7 and
        // 10, so a text shorter than 11 characters would be written past its end. The Z treats the
        // time as UTC, which is enough here because the tests compare times with one another.
        std::string iso = capture->substr(0, 19);
        iso[4] = iso[7] = '-';
        iso[10] = 'T';
        asset.captureTime.parsed = platform::parseIso8601(iso + "Z");
    }
    return asset;
}

// A shot of RAW and JPEG, then a JPEG, then an undated JPEG, all kept, and a
// held JPEG in front of them; stored out of capture order.
ProjectRecord shoot() {
    ProjectRecord project = ProjectRecord::makeNew("/撮影/夏", platform::Date::fromSecondsSince1970(1714555800));
    // Differs from the folder name 夏, so a preview shows which one {案件名} uses: it gives 夏-撮影, this
    // name with the colon replaced.
    project.originalProjectName = "夏:撮影";
    // The RAW and the JPEG share this shot id, which is why they get the same serial.
    const platform::Uuid first = platform::Uuid::random();
    project.assets = {photo("Z.JPG", platform::Uuid::random(), "2024:05:01 09:00:00", ReviewState::hold),
                      photo("C.JPG", platform::Uuid::random(), std::nullopt),
                      photo("B.JPG", platform::Uuid::random(), "2024:05:01 10:00:05"),
                      photo("A.JPG", first, "2024:05:01 10:00:00"),
                      photo("A.ARW", first, "2024:05:01 10:00:00")};
    return project;
}

// The options are listed as template, start, digits and increment.
struct PreviewCase {
    const char* name;
    OutputNamingMode mode;
    OutputNamingOptions options;
    std::string expected;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class NamingPreview : public ::testing::TestWithParam<PreviewCase> {};

// A refusal replaces the whole preview: the expected text is then the message alone, with no lines
// for photos that could have been named.
TEST_P(NamingPreview, ShowsTheFirstThreeKeptPhotosUnderTheRuleOrItsRefusal) {
    const ProjectRecord project = shoot();
    EXPECT_EQ(Settings::preview(&project, GetParam().mode, GetParam().options), GetParam().expected);
}

// Stepping up from this value would overflow, which is undefined for signed integers, so the rule
// has to refuse it by range before computing a serial.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// Serials count shots, not files: A.ARW and A.JPG share 0001 and B.JPG gets 0002. With start 7,
// width 1 and increment 3, {連番:8}{連番}{連番} gives 00000007, 7 and 7, then 00000010, 10 and 10. The
// largest serial is 999999999999: 999000000000 + 999999999 just reaches it, while a start at the
// limit fails on the second shot. Original names ignore the rule given with them. The preview also
// shows two photos under one name, as in textOnly, without refusing.
INSTANTIATE_TEST_SUITE_P(
    Rules, NamingPreview,
    ::testing::Values(
        PreviewCase{"originalNames", OutputNamingMode::original, {"{案件名}", 1, 4, 1},
                    "A.ARW → A.ARW\nA.JPG → A.JPG\nB.JPG → B.JPG"},
        PreviewCase{"theDefaultRule", OutputNamingMode::custom, {"{元の名前}_採用_{連番}", 1, 4, 1},
                    "A.ARW → A_採用_0001.ARW\nA.JPG → A_採用_0001.JPG\nB.JPG → B_採用_0002.JPG"},
        PreviewCase{"projectNameMadeSafe", OutputNamingMode::custom, {"{案件名}_{連番}", 1, 2, 1},
                    "A.ARW → 夏-撮影_01.ARW\nA.JPG → 夏-撮影_01.JPG\nB.JPG → 夏-撮影_02.JPG"},
        PreviewCase{"cameraAndBody", OutputNamingMode::custom, {"{カメラ}-{カメラ個体}", 1, 4, 1},
                    "A.ARW → ILCE-7M3-0042.ARW\nA.JPG → ILCE-7M3-0042.JPG\nB.JPG → ILCE-7M3-0042.JPG"},
        PreviewCase{"captureDateTimeAndTime", OutputNamingMode::custom, {"{撮影日}_{撮影時刻}_{撮影日時}", 1, 4, 1},
                    "A.ARW → 2024-05-01_10-00-00_2024-05-01_10-00-00.ARW\n"
                    "A.JPG → 2024-05-01_10-00-00_2024-05-01_10-00-00.JPG\n"
                    "B.JPG → 2024-05-01_10-00-05_2024-05-01_10-00-05.JPG"},
        PreviewCase{"aSerialOfItsOwnWidthAndRepeatedParts", OutputNamingMode::custom, {"{連番:8}{連番}{連番}", 7, 1, 3},
                    "A.ARW → 0000000777.ARW\nA.JPG → 0000000777.JPG\nB.JPG → 000000101010.JPG"},
        PreviewCase{"textOnly", OutputNamingMode::custom, {"採用", 1, 4, 1},
                    "A.ARW → 採用.ARW\nA.JPG → 採用.JPG\nB.JPG → 採用.JPG"},
        PreviewCase{"twelveDigitsUpToTheLastSerial", OutputNamingMode::custom, {"{連番}", 999999999998, 12, 1},
                    "A.ARW → 999999999998.ARW\nA.JPG → 999999999998.JPG\nB.JPG → 999999999999.JPG"},
        PreviewCase{"theLargestIncrementReachingTheLastSerial", OutputNamingMode::custom,
                    {"{連番}", 999000000000, 1, 999999999},
                    "A.ARW → 999000000000.ARW\nA.JPG → 999000000000.JPG\nB.JPG → 999999999999.JPG"},
        PreviewCase{"aSerialBeyondTheLast", OutputNamingMode::custom, {"{連番}", 999999999999, 12, 1},
                    OutputNamingRule::kSerialOverflow},
        PreviewCase{"aStartAtTheLargest64BitNumber", OutputNamingMode::custom, {"{連番}", kLargest, 4, 1},
                    OutputNamingRule::kInvalidOptions},
        PreviewCase{"anIncrementAtTheLargest64BitNumber", OutputNamingMode::custom, {"{連番}", 1, 4, kLargest},
                    OutputNamingRule::kInvalidOptions},
        PreviewCase{"aNegativeStart", OutputNamingMode::custom, {"{連番}", std::numeric_limits<std::int64_t>::min(), 4, 1},
                    OutputNamingRule::kInvalidOptions},
        PreviewCase{"thirteenDigits", OutputNamingMode::custom, {"{連番}", 1, 13, 1}, OutputNamingRule::kInvalidOptions},
        PreviewCase{"anUnclosedBrace", OutputNamingMode::custom, {"{元の名前", 1, 4, 1}, OutputNamingRule::kUnclosed},
        PreviewCase{"anUnknownPart", OutputNamingMode::custom, {"{日付}", 1, 4, 1},
                    "使えない名前パーツ：{日付}。パーツを追加メニューから選んでください。"},
        PreviewCase{"aColonInTheName", OutputNamingMode::custom, {"a:{連番}", 1, 4, 1}, OutputNamingRule::kBadFilename}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NamingPreviewOrder, KeptPhotosFollowCaptureTimeThenPathWithUndatedOnesLast) {
    ProjectRecord project = shoot();
    EXPECT_EQ(Settings::preview(nullptr, OutputNamingMode::custom, {"{連番}", 1, 4, 1}), Settings::kNoProjectPreview);

    // Two photos of the same time: by path, canonically equivalent paths equal, stable.
    ProjectRecord same = project;
    same.assets.resize(2);
    same.assets[0] = photo("e\u0301.JPG", platform::Uuid::random(), "2024:05:01 08:00:00");
    same.assets[1] = photo("d.JPG", platform::Uuid::random(), "2024:05:01 08:00:00");
    same.assets.push_back(photo("\u00e9.JPG", platform::Uuid::random(), "2024:05:01 08:00:00"));
    // d.JPG is stored second but listed first, so at equal times the path decides before the
    // stored order does.
    EXPECT_EQ(Settings::preview(&same, OutputNamingMode::custom, {"{連番}", 1, 1, 1}),
              "d.JPG → 1.JPG\ne\u0301.JPG → 2.JPG\n\u00e9.JPG → 3.JPG");

    // Many kept photos: the three earliest, those tied at the third earliest
    // time by path, whatever order they are stored in; held photos and the
    // undated ones never come before.
    ProjectRecord many = project;
    many.assets.clear();
    for (const char* name : {"Z.JPG", "R.JPG", "Q.JPG"})
        many.assets.push_back(photo(name, platform::Uuid::random(), "2024:05:01 12:00:00"));
    many.assets.push_back(photo("N.JPG", platform::Uuid::random(), std::nullopt));
    many.assets.push_back(photo("M.JPG", platform::Uuid::random(), "2024:05:01 07:00:00", ReviewState::hold));
    many.assets.push_back(photo("Y.JPG", platform::Uuid::random(), "2024:05:01 11:00:00"));
    many.assets.push_back(photo("S.JPG", platform::Uuid::random(), "2024:05:01 12:00:00"));
    many.assets.push_back(photo("X.JPG", platform::Uuid::random(), "2024:05:01 09:00:00"));
    // X at 09:00 and Y at 11:00 take the first two lines. Z, R, Q and S tie at 12:00, and Q wins
    // the third line by path. M is earliest of all but held, and N has no time.
    EXPECT_EQ(Settings::preview(&many, OutputNamingMode::custom, {"{元の名前}-{連番}", 1, 1, 1}),
              "X.JPG → X-1.JPG\nY.JPG → Y-2.JPG\nQ.JPG → Q-3.JPG");

    // One or two kept photos give as many lines; the undated one last.
    project.assets.erase(project.assets.begin() + 2, project.assets.end());
    project.assets.push_back(photo("B.JPG", platform::Uuid::random(), "2024:05:01 10:00:05"));
    EXPECT_EQ(Settings::preview(&project, OutputNamingMode::custom, {"{元の名前}-{連番}", 1, 1, 1}),
              "B.JPG → B-1.JPG\nC.JPG → C-2.JPG");
    // Takes B.JPG away again, so C.JPG is the one kept photo left.
    project.assets.pop_back();
    EXPECT_EQ(Settings::preview(&project, OutputNamingMode::original, {}), "C.JPG → C.JPG");
    // An undated photo named by its capture time refuses the rule.
    EXPECT_EQ(Settings::preview(&project, OutputNamingMode::custom, {"{撮影日}", 1, 4, 1}),
              OutputNamingRule::kNoCaptureTime);

    // Now just the held Z.JPG remains: the project has a photo, but none that would be output.
    project.assets.pop_back();
    EXPECT_EQ(Settings::preview(&project, OutputNamingMode::custom, {"{連番}", 1, 4, 1}),
              Settings::kNothingKeptPreview);
}

TEST(NamingModes, TheSettingsGiveTheWayTheRuleAndWhetherTheOlderWayIsOffered) {
    struct Case {
        bool renameEnabled;
        const char* renameTemplate;
        OutputNamingMode mode;
    };
    // The switch decides first: with renaming off the mode is original whatever the template says.
    // With it on, "custom-v1" means a composed rule and any other template means the older way.
    for (const Case& c : {Case{false, "custom-v1", OutputNamingMode::original},
                          Case{false, "yyyy-MM-dd_HH-mm-ss_連番", OutputNamingMode::original},
                          Case{true, "custom-v1", OutputNamingMode::custom},
                          Case{true, "yyyy-MM-dd_HH-mm-ss_連番", OutputNamingMode::legacy},
                          Case{true, "", OutputNamingMode::legacy}}) {
        ProjectSettings settings;
        settings.renameEnabled = c.renameEnabled;
        settings.renameTemplate = c.renameTemplate;
        EXPECT_EQ(Settings::modeOf(settings), c.mode) << c.renameEnabled << " " << c.renameTemplate;
        // The older way is offered just while the settings are in it, so a project that leaves it
        // is not offered it again.
        EXPECT_EQ(Settings::offersLegacy(settings), c.mode == OutputNamingMode::legacy);
    }
    // Until a rule is stored, optionsOf gives the default rule; a stored one comes back unchanged.
    ProjectSettings defaults;
    EXPECT_EQ(Settings::modeOf(defaults), OutputNamingMode::original);
    EXPECT_EQ(Settings::optionsOf(defaults), (OutputNamingOptions{"{元の名前}_採用_{連番}", 1, 4, 1}));
    defaults.outputNaming = OutputNamingOptions{"{案件名}", 5, 2, 3};
    EXPECT_EQ(Settings::optionsOf(defaults), (OutputNamingOptions{"{案件名}", 5, 2, 3}));

    // Parts are appended at the end and wrapped in braces, and the part text may carry its own
    // width, as in 連番:8.
    EXPECT_EQ(Settings::withPart("", "カメラ"), "{カメラ}");
    EXPECT_EQ(Settings::withPart(Settings::withPart("a_", "カメラ"), "連番:8"), "a_{カメラ}{連番:8}");
}

// The store's settings path as the sheet sees it: changes land unless the
// save is unconfirmed (then nothing changes) or the path is told to drop them.
class FakeSettings final : public OutputNamingHost {
public:
    // Empty when no project is open. The pointer that project() hands out points into this value,
    // so it does not outlive a reset.
    std::optional<ProjectRecord> open;
    bool unconfirmed = false;
    bool dropChanges = false;
    // Counts requests, including dropped ones, so a test can tell a rule refused before writing
    // from a change that was lost.
    int updates = 0;

    const ProjectRecord* project() const override { return open ? &*open : nullptr; }
    void updateSettings(const std::function<void(ProjectSettings&)>& change) override {
        ++updates;
        // The change is dropped silently, since the interface returns nothing; the caller has to
        // read the settings back to find out.
        if (!open || unconfirmed || dropChanges) return;
        change(open->settings);
    }
    bool hasUnconfirmedSave() const override { return unconfirmed; }
};

TEST(NamingApply, AComposedRuleIsCheckedBeforeItIsWrittenAndConfirmedByReadingItBack) {
    FakeSettings host;
    host.open = shoot();
    // A setting that has nothing to do with naming, set here to see that applying a rule leaves it
    // alone.
    host.open->settings.outputMode = "JPEG優先";

    const OutputNamingOptions rule{"{撮影日}_{連番}", 5, 3, 2};
    // This passes although C.JPG has no capture time and the rule uses {撮影日}: the check tries the
    // rule on the project's first photo, not on every one.
    auto applied = Settings::apply(host, OutputNamingMode::custom, rule);
    EXPECT_TRUE(applied.saved);
    EXPECT_EQ(applied.message, Settings::kApplied);
    EXPECT_TRUE(host.open->settings.renameEnabled);
    EXPECT_EQ(host.open->settings.renameTemplate, "custom-v1");
    EXPECT_EQ(host.open->settings.outputNaming, rule);
    EXPECT_EQ(host.open->settings.outputMode, "JPEG優先");

    // The original names, whatever the sheet's rule was.
    applied = Settings::apply(host, OutputNamingMode::original, rule);
    EXPECT_TRUE(applied.saved);
    EXPECT_FALSE(host.open->settings.renameEnabled);
    // Choosing the original names still writes "custom-v1" and a plain {元の名前} rule with renaming
    // switched off. The older template is thereby gone from the settings, and the rule passed in
    // is not stored.
    EXPECT_EQ(host.open->settings.renameTemplate, "custom-v1");
    EXPECT_EQ(host.open->settings.outputNaming, (OutputNamingOptions{"{元の名前}", 1, 4, 1}));
    EXPECT_FALSE(Settings::offersLegacy(host.open->settings));

    // A rule that fails on the project's first photo (the held one, undated here) writes nothing.
    host.open->assets.front().captureTime = {};
    // The count is taken before two refused rules and must be the same after them, which shows
    // that the check runs ahead of the write.
    const int updates = host.updates;
    applied = Settings::apply(host, OutputNamingMode::custom, {"{撮影日}", 1, 4, 1});
    EXPECT_FALSE(applied.saved);
    EXPECT_EQ(applied.message, OutputNamingRule::kNoCaptureTime);
    // A malformed template is refused in the same way, with its own message.
    applied = Settings::apply(host, OutputNamingMode::custom, {"x{連番", 1, 4, 1});
    EXPECT_EQ(applied.message, OutputNamingRule::kUnclosed);
    EXPECT_EQ(host.updates, updates);
    EXPECT_FALSE(host.open->settings.renameEnabled);
}

TEST(NamingApply, AChangeThatDidNotLandIsReportedAsNotSaved) {
    FakeSettings host;
    host.open = shoot();
    host.unconfirmed = true;
    EXPECT_EQ(Settings::apply(host, OutputNamingMode::custom, {"{連番}", 1, 4, 1}).message, Settings::kNotApplied);
    host.unconfirmed = false;
    // The host reports no unconfirmed save now, so reading the settings back is the one way to
    // notice that the change was lost.
    host.dropChanges = true;
    EXPECT_EQ(Settings::apply(host, OutputNamingMode::custom, {"{連番}", 1, 4, 1}).message, Settings::kNotApplied);
    host.open.reset();
    // Cleared so that the missing project is the sole reason the next call fails.
    host.dropChanges = false;
    // Without a project the rule is still checked, but nothing can land.
    EXPECT_EQ(Settings::apply(host, OutputNamingMode::custom, {"{連番}", 1, 4, 1}).message, Settings::kNotApplied);

    // Applying what the settings already hold still reports the save.
    host.open = shoot();
    // Lands the rule first. The next call then loses its change, but the settings read back
    // already match, and a match is what counts as saved.
    Settings::apply(host, OutputNamingMode::custom, {"{連番}", 1, 4, 1});
    host.dropChanges = true;
    EXPECT_TRUE(Settings::apply(host, OutputNamingMode::custom, {"{連番}", 1, 4, 1}).saved);
}

TEST(NamingApply, SaveAndCheckAsksForThePlanOnlyOnceTheChoiceIsSavedOrInTheOlderWay) {
    FakeSettings host;
    host.open = shoot();
    host.open->settings.renameEnabled = true;
    // A copy to compare with, as the older way must leave the settings exactly as they were.
    const ProjectSettings older = host.open->settings;
    int previews = 0;
    const auto preview = [&] { ++previews; };

    // In the older way the rule is neither checked nor written: the broken template "x{" brings no
    // message, the host gets no request, and the plan is asked for at once.
    EXPECT_FALSE(Settings::saveAndCheck(host, OutputNamingMode::legacy, {"x{", 1, 4, 1}, preview));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(host.updates, 0);
    EXPECT_EQ(host.open->settings, older);

    host.unconfirmed = true;
    // The plan must not be made from settings that do not hold the choice, so a failed save
    // returns its message and leaves the count at 1.
    EXPECT_EQ(Settings::saveAndCheck(host, OutputNamingMode::original, {}, preview), Settings::kNotApplied);
    EXPECT_EQ(previews, 1);
    host.unconfirmed = false;
    // Here the host would accept the change; it is the rule's own check that stops the plan.
    EXPECT_EQ(Settings::saveAndCheck(host, OutputNamingMode::custom, {"{連番", 1, 4, 1}, preview),
              OutputNamingRule::kUnclosed);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(Settings::saveAndCheck(host, OutputNamingMode::custom, {"{連番}", 1, 4, 1}, preview), Settings::kApplied);
    // Two plans in total: one for the older way and one for the rule that was saved.
    EXPECT_EQ(previews, 2);
}

// An empty read means the text is not taken as a number, which is different from reading 0.
struct TypedNumber {
    const char* name;
    const char* typed;
    std::optional<std::int64_t> read;
};

void PrintTo(const TypedNumber& c, std::ostream* out) { *out << c.name; }

class CounterField : public ::testing::TestWithParam<TypedNumber> {};

// What the counter's start and increment fields read: any whole number as a
// person types it; the range is the rule's to refuse.
TEST_P(CounterField, ReadsAWholeNumberAsTyped) {
    // Both sides are optionals, so a refused text must give no value; a fallback such as 0 would
    // fail.
    EXPECT_EQ(Settings::wholeNumber(GetParam().typed), GetParam().read);
}

// Commas are accepted between groups of digits, but not at either end or doubled. Twenty nines do
// not fit in 64 bits and give no value instead of a wrapped one. The ideographicSpace literal is
// split in two because a \x escape takes in as many hex digits as follow, so an 8 written directly
// after it would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Typed, CounterField,
    ::testing::Values(TypedNumber{"plain", "25", 25}, TypedNumber{"grouped", "1,000", 1000},
                      TypedNumber{"groupedTwice", "12,345,678", 12345678},
                      TypedNumber{"negative", "-3", -3}, TypedNumber{"zero", "0", 0},
                      TypedNumber{"signed", "+7", 7},
                      TypedNumber{"spacesAround", "  42 \t", 42},
                      TypedNumber{"fullWidth", "\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x90", 100},
                      TypedNumber{"fullWidthMinus", "\xEF\xBC\x8D\xEF\xBC\x95", -5},
                      TypedNumber{"ideographicSpace", "\xE3\x80\x80" "8", 8},
                      TypedNumber{"beyondTheRuleRange", "9999999999999", 9999999999999},
                      TypedNumber{"empty", "", std::nullopt}, TypedNumber{"onlySpace", "  ", std::nullopt},
                      TypedNumber{"onlySign", "-", std::nullopt},
                      TypedNumber{"fraction", "1.5", std::nullopt}, TypedNumber{"letters", "12a", std::nullopt},
                      TypedNumber{"leadingComma", ",100", std::nullopt},
                      TypedNumber{"trailingComma", "100,", std::nullopt},
                      TypedNumber{"doubleComma", "1,,000", std::nullopt},
                      TypedNumber{"beyondSixtyFourBits", "99999999999999999999", std::nullopt}),
    [](const ::testing::TestParamInfo<TypedNumber>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
