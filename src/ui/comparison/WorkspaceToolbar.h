// The comparison toolbar's rows, drawn from the toolbar model: navigation,
// the loupe row with its position popover, the adjustment row and, in face
// mode, the face status row. Every control forwards to the model; the
// toolbar follows the store's changes on its own. Main thread only.
#pragma once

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
class StoreCore;
class WorkspaceToolbarModel;
}  // namespace selvarin

namespace selvarin::ui {

class LoupeLowZoomMenu;

class WorkspaceToolbar final : public QWidget {
    Q_OBJECT
public:
    // `store` and `model` must outlive the toolbar.
    WorkspaceToolbar(StoreCore& core, WorkspaceToolbarModel& model, QWidget* parent = nullptr);
    ~WorkspaceToolbar() override;
    void refresh();

    // The controls, by the text they show (buttons and toggles) or their role.
    QAbstractButton* button(const QString& title) const;
    QSlider* photoSizeSlider() const { return photoSize_; }
    QSlider* exposureSlider() const { return exposure_; }
    QFrame* alignmentPopover() const { return popover_; }
    QComboBox* positionPicker() const { return positions_; }
    QLineEdit* positionName() const { return positionName_; }
    QLineEdit* sizeField() const { return sizeField_; }
    QSlider* sizeSlider() const { return sizeSlider_; }
    // The loupe row's magnification buttons (100 %, 200 %, 400 %) and its low-magnification menu.
    const std::vector<QToolButton*>& magnificationButtons() const { return magnifications_; }
    LoupeLowZoomMenu* lowZoomMenu() const { return lowZoom_; }

private:
    void buildPopover();
    void refreshPopover();

    StoreCore& core_;
    WorkspaceToolbarModel& model_;
    std::uint64_t observer_ = 0;
    bool refreshing_ = false;

    QToolButton* sync_ = nullptr;
    QWidget* magnificationGroup_ = nullptr;
    std::vector<QToolButton*> magnifications_;
    LoupeLowZoomMenu* lowZoom_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* alignment_ = nullptr;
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
