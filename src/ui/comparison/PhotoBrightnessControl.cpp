#include "ui/comparison/PhotoBrightnessControl.h"

#include "store/display/DisplaySettings.h"
#include "ui/widgets/WidgetFonts.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/RealSlider.h"
#include "ui/widgets/ThemedSymbol.h"
#include "workspace/comparison/WorkspaceControls.h"

#include <QHBoxLayout>
#include <QLabel>

namespace selvarin::ui {

PhotoBrightnessControl::PhotoBrightnessControl(WorkspaceControls& controls, const DisplaySettings& display,
                                               QWidget* parent)
    : QWidget(parent), controls_(controls), display_(display) {
    setObjectName("photo.display-brightness-controls");
    setToolTip(QStringLiteral(
        "写真と虫眼鏡の表示の明るさ。ダブルクリックで0に戻します。元写真やLightroomの現像は変更しません。"));
    setFixedHeight(26);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(7);
    layout->addWidget(new ThemedSymbolLabel(QStringLiteral("sun.max"), 13, this));
    auto* title = new QLabel(QStringLiteral("明るさ"), this);
    title->setFont(pixelFont(font(), 11));
    layout->addWidget(title);
    slider_ = new RealSlider(-3, 3, 600, this);
    slider_->setObjectName("photo.display-brightness-slider");
    slider_->setAccessibleName(QStringLiteral("写真の表示の明るさ"));
    slider_->setMinimumWidth(72);
    slider_->changed = [this](double v) {
        controls_.brightnessChanged(v);
        refresh();
    };
    slider_->ended = [this] { controls_.brightnessEnded(); };
    slider_->reset = [this] {
        controls_.brightnessReset();
        refresh();
    };
    layout->addWidget(slider_, 1);
    value_ = new QLabel(this);
    value_->setObjectName("photo.display-brightness-value");
    QFont mono = pixelFont(font(), 11);
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    value_->setFont(mono);
    layout->addWidget(value_);
    refresh();
}

void PhotoBrightnessControl::refresh() {
    value_->setText(qs(controls_.brightnessText()));
    slider_->setReal(display_.displayedExposure());
}

}  // namespace selvarin::ui
