// The window's palette and style sheet as the Fusion style draws them: a
// disabled button, ordinary or prominent, must read as unavailable next to
// an enabled one in both brightness modes, while its title stays legible;
// the chosen segment of a segmented picker keeps the palette's light accent
// in dark drawing too. Measured on the drawn pixels, with a screenshot of
// the buttons of each mode ($SELVARIN_SCREENSHOT_DIR, else a folder of the
// test's own).
#include "ui/appearance/ThemePalette.h"

#include "support/QtTestApplication.h"
#include "support/ScreenLightness.h"
#include "support/TempFolder.h"
#include "ui/widgets/SimpleSegmentedControl.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace selvarin::ui {
namespace {

using testing::lightness;

// The middle band of a button: most of its face and its title.
QRect middleBand(const QImage& button) {
    return QRect(QPoint(button.width() / 8, button.height() / 4),
                 QPoint(button.width() - button.width() / 8 - 1, button.height() - button.height() / 4 - 1));
}

// How far the title's strokes stand out from the button's face: over the
// middle band of the button, the largest L* distance from the band's median
// (the face, since strokes cover the lesser part of it).
double inkContrast(const QImage& button) {
    const std::vector<double> band = testing::lightnesses(button, middleBand(button));
    return testing::widestFrom(band, testing::medianOf(band));
}

// The face itself: the band's median L*.
double faceLightness(const QImage& button) { return testing::medianOf(testing::lightnesses(button, middleBand(button))); }

class DisabledButtons : public testing::QtTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        QtTest::SetUp();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        colors = ThemeColors{SelvarinTheme::apricot, GetParam()};
        setCurrentTheme(colors);
        QApplication::setPalette(colors.palette());
        qApp->setStyleSheet(colors.styleSheet());
    }
    void TearDown() override {
        qApp->setStyleSheet(QString());
        setCurrentTheme(ThemeColors{});
        QtTest::TearDown();
    }

    std::filesystem::path folder() {
        if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
            std::filesystem::create_directories(dir);
            return dir;
        }
        if (!scratch) scratch.emplace();
        return scratch->path();
    }

    ThemeColors colors;
    std::optional<testing::TempFolder> scratch;
};

TEST_P(DisabledButtons, ReadAsUnavailableBesideEnabledOnesYetStayLegible) {
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto button = [&](bool prominent, bool enabled) {
        auto* made = new QPushButton(QStringLiteral("単独チェックへ戻る"), &host);
        if (prominent) made->setProperty("prominent", true);
        made->setEnabled(enabled);
        made->setMinimumSize(170, 34);
        row->addWidget(made);
        return made;
    };
    QPushButton* ordinary = button(false, true);
    QPushButton* ordinaryOff = button(false, false);
    QPushButton* prominent = button(true, true);
    QPushButton* prominentOff = button(true, false);
    host.adjustSize();
    host.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    const QImage screen = host.grab().toImage();
    const std::string mode = GetParam() ? "dark" : "light";
    const auto file = folder() / ("theme-disabled-buttons-" + mode + ".png");
    ASSERT_TRUE(screen.save(QString::fromStdString(file.string()), "PNG"));
    std::cout << "screenshot: " << file << "\n";

    const double background = lightness(colors(SelvarinColorRole::background).rgb());
    for (const auto& [on, off, kind] :
         {std::tuple{ordinary, ordinaryOff, "ordinary"}, std::tuple{prominent, prominentOff, "prominent"}}) {
        const QImage enabled = on->grab().toImage();
        const QImage disabled = off->grab().toImage();
        const double enabledInk = inkContrast(enabled);
        const double disabledInk = inkContrast(disabled);
        SCOPED_TRACE(std::string(kind) + " " + mode);
        // The title of a disabled button stands out at most half as much as an enabled one's...
        EXPECT_LT(disabledInk, 0.55 * enabledInk) << disabledInk << " against " << enabledInk;
        // ...but can still be read.
        EXPECT_GT(disabledInk, 12.0);
        // Its face sinks towards the screen behind it.
        EXPECT_LT(std::abs(faceLightness(disabled) - background), std::abs(faceLightness(enabled) - background) + 0.5)
            << faceLightness(disabled) << " / " << faceLightness(enabled) << " over " << background;
    }
}

// The most frequent colour of `image`.
QRgb commonest(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

TEST_P(DisabledButtons, TheChosenSegmentTakesThePalettesLightAccentInBothModes) {
    SimpleSegmentedControl segments({QStringLiteral("即決"), QStringLiteral("選んでEnter")}, "segments");
    segments.setChosen(0);
    segments.adjustSize();
    segments.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Apricot's light accent, #98513B, also in dark drawing.
    EXPECT_EQ(QColor(commonest(segments.segment(0)->grab().toImage())).name(), QStringLiteral("#98513b"));
    EXPECT_EQ(QColor(commonest(segments.segment(1)->grab().toImage())).name(),
              colors(SelvarinColorRole::panel).name());
}

INSTANTIATE_TEST_SUITE_P(ThemePalette, DisabledButtons, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace selvarin::ui
