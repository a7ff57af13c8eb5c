// The review screen's keyboard guide, a thin view over the workspace
// controls model: the workspace's keys with what each does, and under them
// the switch for the buttons' key hints. refresh() re-reads the model; the
// switch calls it. Main thread only.
#pragma once

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QToolButton;

namespace selvarin {
class WorkspaceControls;
}

namespace selvarin::ui {

// The keys of the workspace with what each does, and under them the switch
// for the buttons' key hints.
class KeyboardGuideView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 350;
    static constexpr int kKeyColumn = 118;  // at least; a longer key widens the column

    explicit KeyboardGuideView(WorkspaceControls& controls, QWidget* parent = nullptr);
    void refresh();
    QCheckBox* hintToggle() const { return hints_; }
    QLabel* hintKey() const { return hintKey_; }

private:
    WorkspaceControls& controls_;
    QGridLayout* rows_ = nullptr;
    QCheckBox* hints_ = nullptr;
    QLabel* hintKey_ = nullptr;
};

// The keyboard button of a toolbar: the symbol only, help "キーボード操作",
// opening the guide (read afresh each time it opens) under it. `controls`
// must outlive the button.
QToolButton* keyboardGuideButton(WorkspaceControls& controls, QWidget* parent);

}  // namespace selvarin::ui
