/*
 * Turns toolbar model entries into Qt widgets. A QSlider holds integers, so each value is
 * multiplied by the wiring's scale on its way in and divided by it on its way out. Changes made by
 * the user reach the model as editing(true), changed(v), editing(false), while setSlider() writes
 * a value the other way without an echo.
 */
#include "ui/comparison/WorkspaceToolbarControls.h"

#include "ui/widgets/DoubleClickAction.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/ThemedSymbol.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace selvarin::ui::WorkspaceToolbarControls {

QPushButton* plain(const ToolbarButton& b, QWidget* parent, std::function<void()> action) {
    auto* button = new QPushButton(qs(b.title), parent);
    button->setObjectName(qs(b.title));
    button->setToolTip(qs(b.help));
    if (!b.symbol.empty()) button->setIcon(themedSymbolIcon(qs(b.symbol), 16));
    QObject::connect(button, &QPushButton::clicked, parent, std::move(action));
    return button;
}

// `refreshing` is captured by reference and read at each change, so the caller's flag must outlive
// the connections.
QSlider* makeSlider(const ToolbarSlider& s, const SliderWiring& wiring, const bool& refreshing, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // A click or drag leaves the keyboard where it was (with the photos, for
    // the culling keys); only Tab gives the slider the keys.
    slider->setFocusPolicy(Qt::TabFocus);
    // Rounded, not truncated: 0.29 * 100 is a little under 29 in doubles and would otherwise
    // become 28.
    slider->setRange(static_cast<int>(std::lround(s.minimum * wiring.scale)),
                     static_cast<int>(std::lround(s.maximum * wiring.scale)));
    slider->setToolTip(qs(s.help));
    const double scale = wiring.scale;
    QObject::connect(slider, &QSlider::sliderPressed, parent, [wiring] { wiring.editing(true); });
    QObject::connect(slider, &QSlider::sliderReleased, parent, [wiring] { wiring.editing(false); });
    QObject::connect(slider, &QSlider::valueChanged, parent, [slider, wiring, scale, &refreshing](int value) {
        if (refreshing) return;
        const double v = static_cast<double>(value) / scale;
        // In a drag the press has already opened the edit and the release will close it.
        if (slider->isSliderDown()) return wiring.changed(v);
        // A keyboard or wheel step has no press or release, so it opens and closes its own edit.
        wiring.editing(true);
        wiring.changed(v);
        wiring.editing(false);
    });
    slider->installEventFilter(new DoubleClickAction(wiring.reset, slider));
    return slider;
}

void setSlider(QSlider* slider, double value, double scale) {
    if (slider->isSliderDown()) return;
    const QSignalBlocker block(slider);
    slider->setValue(static_cast<int>(std::lround(value * scale)));
}

}  // namespace selvarin::ui::WorkspaceToolbarControls
