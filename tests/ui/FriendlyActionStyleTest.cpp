// The friendly button style of the simple interface as Qt draws it: the
// prominent form on the palette's accent with no visible outline, the
// ordinary form on the panel inside a border-coloured outline, a disabled
// button at 0.4 over the background, in both brightness modes and for every
// offered palette. Measured on the drawn pixels of the button's face.
#include "ui/appearance/ThemePalette.h"

#include "support/QtTestApplication.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin::ui {
namespace {

struct StyleCase {
    SelvarinTheme theme;
    bool dark;
};

void PrintTo(const StyleCase& c, std::ostream* out) {
    *out << rawValue(c.theme) << (c.dark ? "Dark" : "Light");
}

class FriendlyActionStyle : public testing::QtTest, public ::testing::WithParamInterface<StyleCase> {
protected:
    void SetUp() override {
        QtTest::SetUp();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        colors = ThemeColors{GetParam().theme, GetParam().dark};
        setCurrentTheme(colors);
        QApplication::setPalette(colors.palette());
        qApp->setStyleSheet(colors.styleSheet());
    }
    void TearDown() override {
        qApp->setStyleSheet(QString());
        setCurrentTheme(ThemeColors{});
        QtTest::TearDown();
    }

    QImage draw(const char* form, bool enabled) {
        QPushButton button(QStringLiteral("まとめて採用"));
        button.setProperty("friendly", QString::fromLatin1(form));
        button.setEnabled(enabled);
        button.resize(button.sizeHint());
        button.ensurePolished();
        return button.grab().toImage();
    }
    // A point of the face clear of the rounded corners and of the title.
    static QColor face(const QImage& image) { return image.pixelColor(8, image.height() / 2); }
    static QColor edge(const QImage& image) { return image.pixelColor(0, image.height() / 2); }

    ThemeColors colors;
};

TEST_P(FriendlyActionStyle, ProminentSitsOnTheAccentWithoutAVisibleOutline) {
    const QImage image = draw("prominent", true);
    EXPECT_EQ(face(image), colors(SelvarinColorRole::accent));
    EXPECT_EQ(edge(image), colors(SelvarinColorRole::accent));
    EXPECT_GE(image.height(), 20 + 13) << "padded 10 above and below a 13-pixel title";
}

TEST_P(FriendlyActionStyle, OrdinarySitsOnThePanelInsideItsBorder) {
    const QImage image = draw("ordinary", true);
    EXPECT_EQ(face(image), colors(SelvarinColorRole::panel));
    EXPECT_EQ(edge(image), colors(SelvarinColorRole::border));
}

TEST_P(FriendlyActionStyle, ADisabledButtonIsDrawnAtFortyPercent) {
    EXPECT_EQ(face(draw("prominent", false)), colors.over(colors(SelvarinColorRole::accent), 0.4));
    EXPECT_EQ(face(draw("ordinary", false)), colors.over(colors(SelvarinColorRole::panel), 0.4));
}

INSTANTIATE_TEST_SUITE_P(Palettes, FriendlyActionStyle,
                         ::testing::Values(StyleCase{SelvarinTheme::apricot, false}, StyleCase{SelvarinTheme::apricot, true},
                                           StyleCase{SelvarinTheme::sage, false}, StyleCase{SelvarinTheme::sage, true},
                                           StyleCase{SelvarinTheme::rose, false}, StyleCase{SelvarinTheme::rose, true}),
                         [](const ::testing::TestParamInfo<StyleCase>& info) {
                             return std::string(rawValue(info.param.theme)) + (info.param.dark ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace selvarin::ui
