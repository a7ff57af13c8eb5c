// A tool button whose caption gives way when its row is narrow: it asks for
// its whole caption's width but may be made as narrow as a few characters,
// and then draws the caption shortened with "…" (the whole caption stays its
// text). Main thread only.
#pragma once

#include <QToolButton>

namespace selvarin::ui {

class ElidingToolButton final : public QToolButton {
public:
    explicit ElidingToolButton(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace selvarin::ui
