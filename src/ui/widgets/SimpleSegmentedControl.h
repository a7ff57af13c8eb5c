// A segmented picker of the simple interface: one checkable segment per
// option, exactly one of them chosen, drawn in the current palette with the
// chosen segment on the accent colour. It keeps no value of its own: the
// owner sets the chosen segment from its model at every refresh, and a
// click reports the index the user chose (the owner decides whether it
// holds). Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

namespace selvarin::ui {

class SimpleSegmentedControl final : public QWidget {
    Q_OBJECT
public:
    // `labels` in display order; segment i is named `objectName` + "." + i.
    SimpleSegmentedControl(const std::vector<QString>& labels, const char* objectName, QWidget* parent = nullptr);

    // The segment shown as chosen; -1 for none.
    void setChosen(int index);
    int chosen() const;
    QPushButton* segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(segments_.size()); }

    // Called with the index the user clicked, before the owner refreshes.
    std::function<void(int)> onChoose;

    // Recolours the segments from the current palette.
    void restyle();

private:
    std::vector<QPushButton*> segments_;
};

}  // namespace selvarin::ui
