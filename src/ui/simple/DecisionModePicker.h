// The switch between instant decisions ("番号で即決") and choose-then-Enter
// ("選んでEnter"): a caption with the switch's key hint and a two-segment
// picker that shows the store's mode. A choice asks the store to switch;
// when the store refuses, the picker goes back to the mode the store still
// holds. It keeps no state: refresh() redraws it from the store.
// Main thread only.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace selvarin {
class StagedDecisions;
class StoreCore;
}

namespace selvarin::ui {

class SimpleSegmentedControl;

class DecisionModePicker final : public QWidget {
    Q_OBJECT
public:
    // The slices must outlive the picker; `showsShortcutHints` reads the
    // user's key-hint preference.
    DecisionModePicker(const StoreCore& core, StagedDecisions& staged, std::function<bool()> showsShortcutHints,
                       QWidget* parent = nullptr);
    void refresh();

    SimpleSegmentedControl* segments() const { return segments_; }

private:
    const StoreCore& core_;
    StagedDecisions& staged_;
    std::function<bool()> showsShortcutHints_;
    QLabel* caption_ = nullptr;
    QWidget* hint_ = nullptr;
    QLabel* hintKey_ = nullptr;
    QLabel* hintText_ = nullptr;
    SimpleSegmentedControl* segments_ = nullptr;
};

}  // namespace selvarin::ui
