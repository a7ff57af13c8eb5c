// One face's box over the face review's whole photo: a rounded outline (mint
// while the face is the chosen one, else a soft orange) with the face's
// number in a tag at its top-left corner. A press chooses the face. Main
// thread only.
#pragma once

#include <QAbstractButton>

#include <cstdint>

namespace selvarin::ui {

class FaceBoxButton final : public QAbstractButton {
public:
    FaceBoxButton(std::int64_t face, bool selected, QWidget* parent);
    std::int64_t face() const noexcept { return face_; }
    bool selected() const noexcept { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t face_;
    bool selected_;
};

}  // namespace selvarin::ui
