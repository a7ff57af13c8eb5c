// A row of controls that wraps onto further lines when it does not fit its
// width, placed by the adaptive flow layout: the shown items left to right,
// a line ending where the next item would not fit. Its height follows the
// lines it needs, and it places them again whenever an item asks for a new
// size (a label's new text, a strip whose buttons were rebuilt), so that no
// item is ever narrower than it asks. The review screen's header and the
// floating page's toolbar header are such rows. Main thread only.
#pragma once

#include <QWidget>

#include <vector>

namespace selvarin::ui {

class FlowRow : public QWidget {
public:
    FlowRow(double horizontalSpacing, double verticalSpacing, int padding, QWidget* parent = nullptr);

    // The row's items in order (children of the row); hidden ones take no place.
    void setItems(std::vector<QWidget*> items) { items_ = std::move(items); }
    const std::vector<QWidget*>& items() const noexcept { return items_; }
    // Places the shown items again (after one was shown, hidden or changed size)
    // and tells the layout it sits in when its height or its least width changed.
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<QWidget*> shownItems() const;

    double horizontal_;
    double vertical_;
    int padding_;
    std::vector<QWidget*> items_;
    QSize toldLeast_;  // the minimum size the holding layout was last told of
};

}  // namespace selvarin::ui
