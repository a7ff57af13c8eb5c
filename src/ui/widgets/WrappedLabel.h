// A word-wrapped label that keeps the heights it measured. Qt's label lays
// its text out again at every ask of its height for a width, and a layout
// above a stack of pages asks for every page's labels, the hidden pages'
// too, at each of several widths whenever anything below it changed size.
// The label answers again from what it measured for as long as its text, its
// font, its margins and its wrapping stay the same (each ask compares them);
// anything else it measures with Qt's own label. Main thread only.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>
#include <utility>

namespace selvarin::ui {

class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(QWidget* parent = nullptr);
    WrappedLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What a height depends on beside the width.
    struct Measure {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        bool wordWrap = false;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Measure&) const = default;
    };
    Measure measure() const;

    mutable Measure measured_;
    // (width, height) pairs, the latest first; width -1: none.
    mutable std::array<std::pair<int, int>, 4> heights_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
};

}  // namespace selvarin::ui
