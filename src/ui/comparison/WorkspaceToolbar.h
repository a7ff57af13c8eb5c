// The comparison toolbar's rows, drawn from the toolbar model: navigation,
// the loupe row with its position popover, the adjustment row and, in face
// mode, the face status row. Every control forwards to the model; the
// toolbar follows the store's changes on its own. The position popover is
// built in WorkspaceToolbarAlignmentPopover.cpp. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QAbstractButton;

namespace selvarin {
class WorkspaceToolbarModel;
}  // namespace selvarin

namespace selvarin::ui {

class FlowRow;
class LoupeLowZoomMenu;
class PageStrip;
class SimpleSegmentedControl;

class WorkspaceToolbar final : public QWidget {
    Q_OBJECT
public:
    // What the first row holds: the whole header (the floating page, which has no other) or only the
    // candidate buttons (the docked workspace, whose own header carries the rest, the board button included).
    enum class HeaderRow { navigation, whole };
    // `observation` (the store's change notification it redraws on) and `model` must outlive the toolbar.
    WorkspaceToolbar(StoreObservation& observation, WorkspaceToolbarModel& model,
                     HeaderRow header = HeaderRow::navigation, QWidget* parent = nullptr);
    ~WorkspaceToolbar() override;
    void refresh();

    // The controls, by the text they show (buttons and toggles) or their role.
    QAbstractButton* button(const QString& title) const;
    QSlider* photoSizeSlider() const { return photoSize_; }
    // The header row and its menus and pickers.
    FlowRow* header() const { return header_; }
    QLabel* title() const { return title_; }
    QLabel* counts() const { return counts_; }
    QToolButton* comparisonCount() const { return count_; }
    SimpleSegmentedControl* presentation() const { return presentation_; }
    QToolButton* loupeDestination() const { return destination_; }
    QToolButton* photoInfo() const { return info_; }
    QToolButton* focusButton() const { return focus_; }
    QComboBox* shapePicker() const { return shape_; }
    QComboBox* eyeTargetPicker() const { return eyeTarget_; }
    QSlider* exposureSlider() const { return exposure_; }
    QFrame* alignmentPopover() const { return popover_; }
    QComboBox* positionPicker() const { return positions_; }
    QLineEdit* positionName() const { return positionName_; }
    QLineEdit* sizeField() const { return sizeField_; }
    QSlider* sizeSlider() const { return sizeSlider_; }
    // The loupe row's magnification buttons (100 %, 200 %, 400 %) and its low-magnification menu.
    const std::vector<QToolButton*>& magnificationButtons() const { return magnifications_; }
    LoupeLowZoomMenu* lowZoomMenu() const { return lowZoom_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshHeader();
    void buildPopover();
    void refreshPopover();

    StoreObservation& observation_;
    WorkspaceToolbarModel& model_;
    HeaderRow headerRow_;
    std::uint64_t observer_ = 0;
    bool refreshing_ = false;
    // The store's notification number at the last refresh, and whether a change came while hidden.
    std::uint64_t refreshedAt_ = 0;
    bool stale_ = false;

    FlowRow* header_ = nullptr;
    QWidget* loupeRow_ = nullptr;   // a FlowRow with the whole header row
    QWidget* adjustRow_ = nullptr;  // the same
    QLabel* title_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* keyLine_ = nullptr;
    PageStrip* pages_ = nullptr;
    QPushButton* board_ = nullptr;  // the whole row only
    QToolButton* count_ = nullptr;
    SimpleSegmentedControl* presentation_ = nullptr;
    QColor presentationShade_;
    QToolButton* destination_ = nullptr;
    QPushButton* refreshLoupe_ = nullptr;
    QToolButton* focus_ = nullptr;
    QToolButton* info_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* restart_ = nullptr;
    QComboBox* shape_ = nullptr;
    QCheckBox* explicit_ = nullptr;
    QComboBox* eyeTarget_ = nullptr;
    QToolButton* sync_ = nullptr;
    QWidget* magnificationGroup_ = nullptr;
    std::vector<QToolButton*> magnifications_;
    LoupeLowZoomMenu* lowZoom_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* alignment_ = nullptr;
    QPushButton* resetPlacement_ = nullptr;
    QPushButton* popoverReset_ = nullptr;
    QToolButton* ab_ = nullptr;
    QSlider* photoSize_ = nullptr;
    QLabel* photoSizeText_ = nullptr;
    QSlider* exposure_ = nullptr;
    QLabel* exposureText_ = nullptr;
    QCheckBox* forAll_ = nullptr;
    QWidget* batch_ = nullptr;
    QLabel* batchCaption_ = nullptr;
    QPushButton* commit_ = nullptr;
    QCheckBox* rejectUnchosen_ = nullptr;
    QToolButton* face_ = nullptr;
    QWidget* faceControls_ = nullptr;
    QPushButton* previousPerson_ = nullptr;
    QLabel* person_ = nullptr;
    QPushButton* nextPerson_ = nullptr;
    QWidget* faceRow_ = nullptr;
    QLabel* faceStatus_ = nullptr;
    QWidget* alignmentBanner_ = nullptr;

    QFrame* popover_ = nullptr;
    QComboBox* positions_ = nullptr;
    QLineEdit* positionName_ = nullptr;
    QComboBox* syncMode_ = nullptr;
    QCheckBox* anchorEditing_ = nullptr;
    QPushButton* addSet_ = nullptr;
    QPushButton* deleteSet_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QLineEdit* sizeField_ = nullptr;
};

}  // namespace selvarin::ui
