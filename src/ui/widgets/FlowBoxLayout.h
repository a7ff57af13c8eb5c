// A Qt layout over AdaptiveFlowLayout: its widgets side by side, left to
// right, a new row whenever the next one would not fit the width the parent
// gives. Its height follows its width, so the parent's layout makes room for
// every row. Hidden widgets take no place. Main thread only.
#pragma once

#include <QLayout>

#include <vector>

namespace selvarin::ui {

class FlowBoxLayout final : public QLayout {
public:
    FlowBoxLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent = nullptr);
    ~FlowBoxLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The rows' height for `width`; with `place`, also puts each shown item where it goes in `rect`.
    int arrange(const QRect& rect, bool place) const;

    double horizontal_;
    double vertical_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace selvarin::ui
