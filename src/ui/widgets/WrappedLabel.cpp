#include "ui/widgets/WrappedLabel.h"

#include <QEvent>

#include <algorithm>

namespace selvarin::ui {

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

WrappedLabel::Measure WrappedLabel::measure() const {
    return Measure{text(), font(), contentsMargins(), margin(), indent(), wordWrap(), alignment(), textFormat()};
}

int WrappedLabel::heightForWidth(int width) const {
    Measure now = measure();
    if (!(now == measured_)) {
        measured_ = std::move(now);
        heights_.fill({-1, 0});
    }
    const auto kept = std::find_if(heights_.begin(), heights_.end(), [width](const auto& e) { return e.first == width; });
    if (kept != heights_.end()) {
        std::rotate(heights_.begin(), kept, kept + 1);
        return heights_.front().second;
    }
    const int height = QLabel::heightForWidth(width);
    std::rotate(heights_.begin(), heights_.end() - 1, heights_.end());
    heights_.front() = {width, height};
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    // A new style may draw the same font with other metrics.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) heights_.fill({-1, 0});
    QLabel::changeEvent(event);
}

}  // namespace selvarin::ui
