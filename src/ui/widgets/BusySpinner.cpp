#include "ui/widgets/BusySpinner.h"

#include <QPainter>

#include <algorithm>

namespace selvarin::ui {

BusySpinner::BusySpinner(QColor background, QColor spokes, QWidget* parent)
    : QWidget(parent), background_(background), spokes_(spokes) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2 - 1, inner = side * 0.22;
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke leads; the ones behind it fade.
        const int behind = (step_ - i + kSpokes) % kSpokes;
        QColor colour = spokes_;
        colour.setAlphaF(std::max(0.15f, 1.0f - static_cast<float>(behind) / kSpokes));
        painter.setPen(QPen(colour, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}

}  // namespace selvarin::ui
