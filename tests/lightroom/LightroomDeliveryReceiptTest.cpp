/*
 * Takes a receipt that agrees with its project, alters it, and checks whether the reader still
 * accepts it and which counts it returns. The scene supplies both sides, the receipt's fields and
 * the expected project, session, token and catalog, so a change to one side alone can make them
 * disagree. Ages are measured against kNow, not against a clock read in the test. A refused
 * receipt shows as an empty optional.
 */
#include "lightroom/LightroomDeliveryReceipt.h"

#include "lightroom/LightroomReceiptScene.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin::lightroom {
namespace {

using testing::kNow;
using testing::ReceiptScene;

// Expectations are taken from the scene as it stands at the call, so changes to it have to come
// first. The token is dereferenced and must be set.
std::optional<LightroomDeliveryReceipt> readDelivery(const ReceiptScene& scene) {
    return LightroomDeliveryReceipt::read(scene.receipts(), scene.project, scene.session, *scene.token, scene.catalog,
                                          kNow);
}

// A change to a consistent receipt (six photos: 2 kept, 1 rejected, 2
// unreviewed, 1 held) and whether the receipt is still accepted.
struct Rule {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the struct's bytes.
void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.name; }

class DeliveryRules : public ::testing::TestWithParam<Rule> {};

TEST_P(DeliveryRules, DecideWhetherTheReceiptIsAccepted) {
    ReceiptScene scene;
    GetParam().change(scene["delivery-ack.tsv"]);
    EXPECT_EQ(readDelivery(scene).has_value(), GetParam().accepted);
}

// Where counts change in pairs the total stays right, so the comparison with the project has to
// refuse: 3 kept, 0 rejected, 2 unreviewed and 1 held still make 6, but the project has 2 kept.
// Limits are tried at the edge and one past it: with six photos field 17 may reach 12 but not 13,
// and fields 18 and 20 may add up to 4 + 2 = 6 but not to 7. The stamps differ in strictness:
// field 6 may be an hour old, while field 23 is refused at fifteen seconds.
INSTANTIATE_TEST_SUITE_P(
    Fields, DeliveryRules,
    ::testing::Values(
        Rule{"unchanged", [](auto&) {}, true}, Rule{"twentyFiveFields", [](auto& f) { f.push_back("x"); }, false},
        Rule{"anotherTag", [](auto& f) { f[0] = "SELVARIN_DELIVERY"; }, false},
        Rule{"tagWithKelvinSignForK", [](auto& f) { f[0] = "SELVARIN_DELIVERY_AC\u212A"; }, true},
        Rule{"versionTwo", [](auto& f) { f[1] = "2"; }, false},
        Rule{"anotherProject", [](auto& f) { f[2] = platform::Uuid::random().text(); }, false},
        Rule{"olderRevision", [](auto& f) { f[3] = "11"; }, false},
        Rule{"revisionNotANumber", [](auto& f) { f[3] = "12a"; }, false},
        Rule{"anotherSession", [](auto& f) { f[4] = platform::Uuid::random().text(); }, false},
        Rule{"anotherToken", [](auto& f) { f[5] = platform::Uuid::random().text(); }, false},
        Rule{"stampZero", [](auto& f) { f[6] = "0"; }, false},
        Rule{"stampAnHourOld", [](auto& f) { f[6] = ReceiptScene::secondsAgo(3600); }, true},
        Rule{"stampThreeSecondsAhead", [](auto& f) { f[6] = ReceiptScene::secondsAgo(-3); }, false},
        Rule{"stampInfinite", [](auto& f) { f[6] = "inf"; }, false},
        Rule{"catalogPercentEncoded",
             [](auto& f) { f[7] = "%2Fhome%2Fphotographer%2FPictures%2FLightroom%2FCatalog.lrcat"; }, true},
        Rule{"catalogLonePercent", [](auto& f) { f[7] += "%"; }, false},
        Rule{"catalogEscapeNotUtf8", [](auto& f) { f[7] = "%2Fa%FF.lrcat"; }, false},
        Rule{"anotherCatalog", [](auto& f) { f[7] = "/home/photographer/Other.lrcat"; }, false},
        Rule{"writtenFifteenSecondsAgo", [](auto& f) { f[23] = ReceiptScene::secondsAgo(15); }, false},
        Rule{"hexOf63", [](auto& f) { f[21] = std::string(63, 'a'); }, false},
        Rule{"hexOf65", [](auto& f) { f[21] = std::string(65, 'a'); }, false},
        Rule{"hexMixedCase", [](auto& f) { f[21] = std::string(32, 'A') + std::string(32, '9'); }, true},
        Rule{"hexWithLetterG", [](auto& f) { f[21] = std::string(63, 'a') + "g"; }, false},
        Rule{"hexWithFullWidthDigit", [](auto& f) { f[21] = std::string(61, 'a') + "１"; }, false},
        Rule{"furtherCountEqualsPhotos", [](auto& f) { f[22] = "6"; }, true},
        Rule{"furtherCountAbovePhotos", [](auto& f) { f[22] = "7"; }, false},
        Rule{"photoCountWrong", [](auto& f) { f[8] = "5", f[9] = "5"; }, false},
        Rule{"secondPhotoCountDiffers", [](auto& f) { f[9] = "7"; }, false},
        Rule{"keepCountWrong", [](auto& f) { f[10] = "3", f[11] = "0"; }, false},
        Rule{"rejectCountWrong", [](auto& f) { f[11] = "2", f[12] = "1"; }, false},
        Rule{"unreviewedCountWrong", [](auto& f) { f[12] = "1", f[13] = "2"; }, false},
        Rule{"holdCountWrong", [](auto& f) { f[13] = "0"; }, false},
        Rule{"furtherCountsNotSummingUp", [](auto& f) { f[14] = "3"; }, false},
        Rule{"furtherCountsSpreadDifferently", [](auto& f) { f[14] = "0", f[15] = "3", f[16] = "3"; }, true},
        Rule{"preservedTwicePhotos", [](auto& f) { f[17] = "12"; }, true},
        Rule{"preservedOneMore", [](auto& f) { f[17] = "13"; }, false},
        Rule{"changedAboveBase", [](auto& f) { f[18] = "2", f[19] = "3"; }, false},
        Rule{"baseAndExtraEqualPhotos", [](auto& f) { f[18] = "4", f[20] = "2"; }, true},
        Rule{"baseAndExtraAbovePhotos", [](auto& f) { f[18] = "4", f[20] = "3"; }, false},
        Rule{"countNegative", [](auto& f) { f[15] = "-1", f[14] = "5"; }, false},
        Rule{"countTooLarge", [](auto& f) { f[20] = "100000000"; }, false}),
    [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

TEST(LightroomDeliveryReceiptTest, GivesTheValidatedCounts) {
    ReceiptScene scene;
    scene["delivery-ack.tsv"][17] = "3";
    // Together with field 20 this gives 5 + 1 = 6, just within the six photos, and field 19 stays
    // below it.
    scene["delivery-ack.tsv"][18] = "5";
    scene["delivery-ack.tsv"][19] = "2";
    scene["delivery-ack.tsv"][20] = "1";
    // The first five values are the photos and their decisions; fields 17 to 20 follow in order,
    // with four different values so that a swapped pair would show.
    EXPECT_EQ(readDelivery(scene), (LightroomDeliveryReceipt{6, 2, 1, 2, 1, 3, 5, 2, 1}));
}

TEST(LightroomDeliveryReceiptTest, ACatalogPathMatchesItsCanonicalEquivalent) {
    ReceiptScene scene;
    // The accented letter takes three bytes here (65 CC 81) and two in the receipt (C3 A9), so
    // comparing bytes after unescaping would refuse the match.
    scene.catalog = "/home/Ame\xCC\x81lie/Catalog.lrcat";                    // e + combining acute
    scene["delivery-ack.tsv"][7] = "%2Fhome%2FAm%C3%A9lie%2FCatalog.lrcat";  // precomposed é
    EXPECT_TRUE(readDelivery(scene));
}

TEST(LightroomDeliveryReceiptTest, AProjectWithoutPhotosIsAcceptedWithAllCountsZero) {
    ReceiptScene scene;
    scene.project.assets.clear();
    auto& f = scene["delivery-ack.tsv"];
    // Fields 21 and 23, the hex digits and a time stamp, keep their values. Field 22 is zeroed as
    // well because it may not exceed the number of photos, now 0.
    for (std::size_t i = 8; i <= 20; ++i) f[i] = "0";
    f[22] = "0";
    // An accepted receipt of zeros is still a value, so an empty optional would fail this
    // comparison.
    EXPECT_EQ(readDelivery(scene), (LightroomDeliveryReceipt{}));
}

}  // namespace
}  // namespace selvarin::lightroom
