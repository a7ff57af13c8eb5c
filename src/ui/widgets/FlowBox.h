// A Qt layout that sets its items side by side, left to right, and starts a
// new row whenever the next item would not fit the width it is given
// (AdaptiveFlowLayout plans the rows). It answers its height for a width, so
// the widget it lays out grows by a row when the window narrows. Main thread.
#pragma once

#include "workspace/comparison/AdaptiveFlowLayout.h"

#include <QLayout>
#include <QList>

namespace selvarin::ui {

class FlowBox final : public QLayout {
public:
    FlowBox(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowBox() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<FlowChild> children() const;

    AdaptiveFlowLayout flow_;
    QList<QLayoutItem*> items_;
};

}  // namespace selvarin::ui
