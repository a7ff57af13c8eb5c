// The two symbol sets drawn through their one renderer: a name of the
// application's set alone draws the same from the simple interface's set, a
// name both sets hold draws the simple interface's own drawing there, a name
// of the simple set alone is unknown to the application's set, and an
// unknown name draws nothing at the size asked for. Drawn pixels carry the
// colour asked for.
#include "ui/widgets/SymbolIcon.h"

#include "support/QtTestApplication.h"
#include "ui/widgets/SimpleSymbols.h"

#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

namespace selvarin::ui {
namespace {

using SymbolSets = testing::QtTest;

bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// The colour of the most opaque pixel.
QColor strongest(const QImage& image) {
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best)) best = image.pixel(x, y);
    return QColor::fromRgba(best);
}

QImage image(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(SymbolSets, EachNameDrawsFromTheSetThatHoldsIt) {
    struct Case {
        const char* name;
        bool application;  // in the application's set
        bool simple;       // in the simple interface's own set
    };
    const Case cases[] = {
        {"photo", true, false},
        {"info.circle", false, true},
        {"chevron.right", true, true},
        {"no.such.symbol", false, false},
    };
    const QColor colour(0x20, 0x60, 0xd0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(hasSymbol(name), c.application);
        EXPECT_EQ(hasSimpleSymbol(name), c.application || c.simple);
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap application = symbolPixmap(name, 18, colour, ratio);
            const QPixmap simple = simpleSymbolPixmap(name, 18, colour, ratio);
            for (const QPixmap* pixmap : {&application, &simple}) {
                EXPECT_EQ(pixmap->size(), QSize(qRound(18 * ratio), qRound(18 * ratio)));
                EXPECT_EQ(pixmap->devicePixelRatio(), ratio);
            }
            EXPECT_EQ(blank(image(application)), !c.application);
            EXPECT_EQ(blank(image(simple)), !c.application && !c.simple);
            if (c.application && !c.simple) EXPECT_EQ(image(simple), image(application));
            if (c.application && c.simple) EXPECT_NE(image(simple), image(application));
            if (!blank(image(simple))) {
                const QColor drawn = strongest(image(simple));
                EXPECT_EQ(drawn.rgb(), colour.rgb());
            }
        }
        const QIcon icon = simpleSymbolIcon(name, 18, colour);
        EXPECT_EQ(image(icon.pixmap(QSize(18, 18))), image(simpleSymbolPixmap(name, 18, colour, 1.0)));
    }
}

// The icon asked for again is the icon made the first time (a button shown
// it keeps it, laid out once); another symbol, size or colour is another
// icon that draws what was asked.
TEST_F(SymbolSets, TheSameSymbolSizeAndColourGiveTheSameIconAndAnyOtherAnother) {
    const QColor colour(0x20, 0x60, 0xd0);
    const QIcon first = simpleSymbolIcon(QStringLiteral("photo"), 16, colour);
    EXPECT_EQ(simpleSymbolIcon(QStringLiteral("photo"), 16, colour).cacheKey(), first.cacheKey());
    struct Other {
        const char* what;
        QString name;
        int size;
        QColor colour;
    };
    const Other others[] = {
        {"another symbol", QStringLiteral("folder"), 16, colour},
        {"another size", QStringLiteral("photo"), 14, colour},
        {"another colour", QStringLiteral("photo"), 16, QColor(0xd0, 0x30, 0x20)},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.what);
        const QIcon other = simpleSymbolIcon(o.name, o.size, o.colour);
        EXPECT_NE(other.cacheKey(), first.cacheKey());
        EXPECT_EQ(image(other.pixmap(QSize(o.size, o.size))), image(simpleSymbolPixmap(o.name, o.size, o.colour, 1.0)));
    }

    QPushButton button;
    showIcon(button, first);
    const qint64 shown = button.icon().cacheKey();
    showIcon(button, simpleSymbolIcon(QStringLiteral("photo"), 16, colour));
    EXPECT_EQ(button.icon().cacheKey(), shown);
    const QIcon red = simpleSymbolIcon(QStringLiteral("photo"), 16, QColor(0xd0, 0x30, 0x20));
    showIcon(button, red);
    EXPECT_EQ(button.icon().cacheKey(), red.cacheKey()) << "a changed colour is shown";
}

}  // namespace
}  // namespace selvarin::ui
