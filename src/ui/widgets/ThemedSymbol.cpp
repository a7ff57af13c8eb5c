#include "ui/widgets/ThemedSymbol.h"

#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace selvarin::ui {
namespace {

// Draws the symbol each time it is asked for a picture, in the current
// theme's colour; keeps the last picture while size and colour stay the same.
class ThemedSymbolEngine final : public QIconEngine {
public:
    ThemedSymbolEngine(QString name, int size, SelvarinColorRole role)
        : name_(std::move(name)), size_(std::max(size, 1)), role_(role) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min({rect.width(), rect.height(), size_});
        if (side <= 0) return;
        QPixmap drawn = picture(std::max(1, qRound(side * ratio)), mode);
        drawn.setDevicePixelRatio(ratio);
        const QRect at(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(at, drawn);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), size_});
        return {side, side};
    }

    // `size` in device pixels, as the icon asks; the icon sets the ratio.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const int side = std::min({size.width(), size.height(), qRound(size_ * scale)});
        return side > 0 ? picture(side, mode) : QPixmap();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(size_, size_)}; }
    QString key() const override { return QStringLiteral("selvarin.themedSymbol"); }
    QIconEngine* clone() const override { return new ThemedSymbolEngine(*this); }

private:
    QPixmap picture(int pixels, QIcon::Mode mode) {
        const ThemeColors& theme = currentTheme();
        QColor colour = theme(role_);
        if (mode == QIcon::Disabled) colour = theme.faded(colour);
        if (pixels != cachedPixels_ || colour != cachedColour_ || cached_.isNull()) {
            cached_ = simpleSymbolPixmap(name_, pixels, colour, 1.0);
            cachedPixels_ = pixels;
            cachedColour_ = colour;
        }
        return cached_;
    }

    QString name_;
    int size_;
    SelvarinColorRole role_;
    QPixmap cached_;
    int cachedPixels_ = 0;
    QColor cachedColour_;
};

}  // namespace

QIcon themedSymbolIcon(const QString& name, int size, SelvarinColorRole role) {
    return QIcon(new ThemedSymbolEngine(name, size, role));
}

ThemedSymbolLabel::ThemedSymbolLabel(const QString& name, int size, QWidget* parent)
    : QLabel(parent), name_(name), size_(std::max(size, 1)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(size_, size_);
}

void ThemedSymbolLabel::paintEvent(QPaintEvent*) {
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const QPixmap drawn = simpleSymbolPixmap(name_, size_, colour, devicePixelRatioF());
    QPainter painter(this);
    painter.drawPixmap(QPointF((width() - size_) / 2.0, (height() - size_) / 2.0), drawn);
}

}  // namespace selvarin::ui
