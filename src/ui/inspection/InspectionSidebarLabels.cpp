/*
 * Makes a named label by scaling the font it inherits; the inherited size must be in points, since
 * pointSizeF() is -1 for pixel sizes.
 */
#include "ui/inspection/InspectionSidebarLabels.h"

#include <QLabel>

namespace selvarin::ui::InspectionSidebarLabels {

QLabel* line(QWidget* parent, const char* name, double scale, QFont::Weight weight, bool wrap) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace selvarin::ui::InspectionSidebarLabels
