// The colour the face review draws its warnings in (a failed or missing
// analysis, a rejected photo's choice, an issue of a photo's row): an orange
// that reads on both brightness modes. Main thread only.
#pragma once

#include <QColor>

namespace selvarin::ui {

inline const QColor kFaceReviewOrange(0xF0, 0x8A, 0x24);

}  // namespace selvarin::ui
