// The labels of the inspection sidebar's progress panel and page rows: a
// named label at a scale of the widget's font and a weight, wrapping or not.
// Main thread only.
#pragma once

#include <QFont>

class QLabel;
class QWidget;

namespace selvarin::ui::InspectionSidebarLabels {

QLabel* line(QWidget* parent, const char* name, double scale, QFont::Weight weight, bool wrap = false);

}  // namespace selvarin::ui::InspectionSidebarLabels
