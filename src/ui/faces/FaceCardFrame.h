// One face's card in the face review sheet's detail: its rounded background
// and, while the face is the chosen one, its accent outline; a left click
// chooses the face. Main thread only.
#pragma once

#include <QFrame>

#include <functional>

namespace selvarin::ui {

class FaceCardFrame final : public QFrame {
public:
    FaceCardFrame(bool selected, std::function<void()> choose, QWidget* parent)
        : QFrame(parent), selected_(selected), choose_(std::move(choose)) {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool selected_;
    std::function<void()> choose_;
};

}  // namespace selvarin::ui
