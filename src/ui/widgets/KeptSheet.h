// A sheet built once and kept between its opens. While it is not up it is
// parked: hidden, its parts skip the redraws a store change asks for (the
// naming preview among them walks every kept photo). When it opens again
// every part draws afresh from its model, and a part that holds what the
// user left in it (a typed draft, an opened section) puts it back as a newly
// built sheet shows it. Main thread only.
#pragma once

#include <QVariant>
#include <QWidget>

namespace selvarin::ui {

// The property a parked sheet carries on its window.
inline constexpr const char* kParkedSheetProperty = "selvarinParkedSheet";

// Whether `widget` lies in a sheet parked between its opens.
inline bool inParkedSheet(const QWidget* widget) {
    const QWidget* window = widget->window();
    return window && window->property(kParkedSheetProperty).toBool();
}

inline void setSheetParked(QWidget* sheet, bool parked) { sheet->setProperty(kParkedSheetProperty, parked); }

// A part of a kept sheet: the sheet opens again.
class KeptSheetPart {
public:
    // Draws afresh from the model, back to how a newly built sheet shows it.
    virtual void sheetReopened() = 0;

protected:
    KeptSheetPart() = default;
    KeptSheetPart(const KeptSheetPart&) = default;
    KeptSheetPart& operator=(const KeptSheetPart&) = default;
    ~KeptSheetPart() = default;
};

}  // namespace selvarin::ui
