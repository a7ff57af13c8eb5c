// The colours the overview board draws decisions in: mint for kept, orange
// for rejected, purple for held and grey at 0.55 opacity for undecided (the
// legend draws undecided in the secondary text colour). Main thread only.
#pragma once

#include "workspace/board/OverviewBoardModel.h"

#include <QColor>

namespace selvarin::ui {

QColor overviewToneColor(OverviewReviewTone tone);
// The legend's colour of `tone`.
QColor overviewLegendColor(OverviewReviewTone tone);

}  // namespace selvarin::ui
