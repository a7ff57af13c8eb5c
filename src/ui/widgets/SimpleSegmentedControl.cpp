#include "ui/widgets/SimpleSegmentedControl.h"

#include "ui/appearance/ThemePalette.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace selvarin::ui {

SimpleSegmentedControl::SimpleSegmentedControl(const std::vector<QString>& labels, const char* objectName,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::fromUtf8(objectName));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto* segment = new QPushButton(labels[i], this);
        segment->setObjectName(objectName + QStringLiteral(".") + QString::number(i));
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::TabFocus);
        const int index = static_cast<int>(i);
        connect(segment, &QPushButton::clicked, this, [this, index] {
            // The shown choice stays the owner's until it refreshes.
            if (onChoose) onChoose(index);
        });
        layout->addWidget(segment, 1);
        segments_.push_back(segment);
    }
    restyle();
}

void SimpleSegmentedControl::setChosen(int index) {
    for (std::size_t i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(static_cast<int>(i) == index);
}

int SimpleSegmentedControl::chosen() const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

void SimpleSegmentedControl::restyle() {
    const ThemeColors& c = currentTheme();
    using R = SelvarinColorRole;
    const QString base = QStringLiteral(
        "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 3px 8px; }"
        "QPushButton:checked { background: %4; color: %5; border-color: %4; font-weight: 600; }"
        "QPushButton:disabled { background: %6; color: %7; border-color: %8; }"
        "QPushButton:checked:disabled { background: %9; color: %10; border-color: %9; }")
                             .arg(c(R::panel).name(), c(R::text).name(), c(R::border).name(), c.segmentedTint().name(),
                                  c.onSegmentedTint().name(), c.faded(c(R::panel)).name(), c.faded(c(R::text)).name(),
                                  c.faded(c(R::border)).name(), c.faded(c.segmentedTint()).name())
                             .arg(c.faded(c.onSegmentedTint()).name());
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const bool first = i == 0;
        const bool last = i + 1 == segments_.size();
        const QString corners =
            QStringLiteral("QPushButton { border-top-left-radius: %1px; border-bottom-left-radius: %1px; "
                           "border-top-right-radius: %2px; border-bottom-right-radius: %2px; }")
                .arg(first ? 6 : 0)
                .arg(last ? 6 : 0);
        segments_[i]->setStyleSheet(base + corners);
    }
}

}  // namespace selvarin::ui
