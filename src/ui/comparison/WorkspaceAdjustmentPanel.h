// The photo display panel shown in the pop-over of the simple header's
// "写真表示" button: a title, the section picker, the chosen section's
// controls in a scroll area, and a footer with the close button (Esc too).
// Every control reads and writes through the panel model; refresh() redraws
// from the store. Main thread only.
#pragma once

#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QMenu;
class QVBoxLayout;

namespace selvarin::ui {

class ResettableSlider;
class SimpleSegmentedControl;

class WorkspaceAdjustmentPanel final : public QWidget {
    Q_OBJECT
public:
    // `onClose` runs when the user closes the panel.
    WorkspaceAdjustmentPanel(std::unique_ptr<WorkspaceAdjustmentPanelModel> model, std::function<void()> onClose,
                             QWidget* parent = nullptr);
    ~WorkspaceAdjustmentPanel() override;

    // Its full 580 by 500.
    QSize sizeHint() const override;
    // Shows `section` from its top.
    void showSection(WorkspaceAdjustmentSection section);
    void refresh();

    WorkspaceAdjustmentPanelModel& model() { return *model_; }
    SimpleSegmentedControl* sections() const { return sections_; }

private:
    void refreshLater();
    QWidget* buildLoupe();
    QWidget* buildLayout();
    QWidget* buildPhotograph();
    QWidget* buildFaces();
    QWidget* buildComparison();
    QScrollArea* scrolled(QWidget* content, WorkspaceAdjustmentSection section);
    // A segmented picker whose options come from `options` at each refresh.
    SimpleSegmentedControl* segmented(QWidget* parent, QVBoxLayout* into, const char* title, const char* objectName,
                                      std::function<std::vector<AdjustmentOption>()> options,
                                      std::function<void(std::size_t)> choose);
    QComboBox* popup(QWidget* parent, QVBoxLayout* into, const char* title, const char* objectName,
                     std::function<std::vector<AdjustmentOption>()> options, std::function<void(std::size_t)> choose);
    QCheckBox* toggle(QWidget* parent, QVBoxLayout* into, const char* title, const char* objectName,
                      std::function<bool()> value, std::function<void(bool)> set);

    std::unique_ptr<WorkspaceAdjustmentPanelModel> model_;
    std::function<void()> onClose_;
    SimpleSegmentedControl* sections_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<QScrollArea*> pages_;
    // Redraws of the controls, run at every refresh.
    std::vector<std::function<void()>> redraws_;
};

}  // namespace selvarin::ui
