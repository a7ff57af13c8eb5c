// The comparison toolbar's alignment popover, built the first time it opens:
// the sync mode, anchor editing, the saved position sets, the loupe's size
// and its placement, drawn again from the toolbar model while it is up.
#include "ui/comparison/WorkspaceToolbar.h"

#include "ui/comparison/WorkspaceToolbarControls.h"
#include "ui/widgets/ClosingPopover.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/TitledButton.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using namespace WorkspaceToolbarControls;

// Passed both when the slider is built and when refreshPopover sets its value, so the two must
// keep using one figure to agree on the scale.
constexpr double kSizeSteps = 1;

}  // namespace

// Runs once, from refreshPopover, while popover_ is still null. It makes the widgets, takes titles
// and the list of sync modes from one reading of the model, and wires each control to a model
// call. Current selections, texts and most enabled states are not set here; refreshPopover fills
// them in straight afterwards.
void WorkspaceToolbar::buildPopover() {
    popover_ = new ClosingPopover(
        [this] {
            // When refreshPopover hides the popover, showAlignment() is already false, so this
            // test keeps that hide from writing the same state back to the model.
            if (model_.showAlignment()) model_.setShowAlignment(false);
        },
        this);
    popover_->setObjectName("toolbar.alignment");
    popover_->setAutoFillBackground(true);
    popover_->setFrameShape(QFrame::StyledPanel);
    popover_->setFixedWidth(380);
    auto* column = new QVBoxLayout(popover_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    const AlignmentPopover popover = model_.alignment();
    auto* title = new QLabel(qs(AlignmentPopover::kTitle), popover_);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    column->addWidget(title);
    auto* note = new QLabel(qs(AlignmentPopover::kNote), popover_);
    note->setFont(captionFont(note->font()));
    note->setWordWrap(true);
    column->addWidget(note);

    auto* syncRow = new QHBoxLayout;
    syncRow->addWidget(new QLabel(qs(AlignmentPopover::kSyncTitle), popover_));
    syncMode_ = new QComboBox(popover_);
    syncMode_->setObjectName(qs(AlignmentPopover::kSyncTitle));
    // The mode travels as an int in the item data, and refreshPopover looks it up with the same
    // cast, so the order of the choices does not matter.
    for (const SyncModeChoice& choice : popover.syncModes)
        syncMode_->addItem(qs(choice.title), static_cast<int>(choice.mode));
    // activated comes only from a user's choice, not from setCurrentIndex, so this handler needs
    // no refreshing_ test.
    connect(syncMode_, &QComboBox::activated, this, [this](int index) {
        model_.setSyncMode(static_cast<SyncMode>(syncMode_->itemData(index).toInt()));
    });
    syncRow->addWidget(syncMode_, 1);
    column->addLayout(syncRow);

    anchorEditing_ = new QCheckBox(qs(popover.anchorEditing.title), popover_);
    anchorEditing_->setObjectName(qs(popover.anchorEditing.title));
    // Unlike activated, toggled also fires when code calls setChecked, so changes made during a
    // refresh must be kept from going back to the model.
    connect(anchorEditing_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setAnchorEditing(on);
    });
    column->addWidget(anchorEditing_);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel(qs("保存位置"), popover_));
    positions_ = new QComboBox(popover_);
    positions_->setObjectName(qs("保存位置"));
    connect(positions_, &QComboBox::activated, this, [this](int index) {
        // Each item carries its set's id as text. Data that does not parse as an id is ignored and
        // the selection in the model stays as it was.
        const auto id = platform::Uuid::parse(positions_->itemData(index).toString().toStdString());
        if (id) model_.choosePositionSet(*id);
    });
    pickerRow->addWidget(positions_, 1);
    column->addLayout(pickerRow);

    positionName_ = new QLineEdit(popover_);
    positionName_->setObjectName(qs("位置名"));
    positionName_->setPlaceholderText(qs("位置名"));
    // textEdited reports typing but not setText, so filling the field during a refresh does not
    // count as a rename.
    connect(positionName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.renamePositionSet(text.toStdString()); });
    column->addWidget(positionName_);

    auto* buttons = new QHBoxLayout;
    addSet_ = plain(popover.addSet, popover_, [this] { model_.addPositionSet(); });
    buttons->addWidget(addSet_);
    deleteSet_ = plain(popover.deleteSet, popover_, [this] { model_.deletePositionSet(); });
    buttons->addWidget(deleteSet_);
    buttons->addWidget(plain(popover.resetAnchors, popover_, [this] { model_.resetAnchors(); }));
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Movement goes to loupeSizeChanged, and loupeSizeEnded follows once editing stops. The last
    // callback makes the same two calls in the same order, so putting back the initial size is
    // also a finished edit.
    sizeSlider_ = makeSlider(popover.size,
                         {kSizeSteps, [this](double v) { model_.loupeSizeChanged(v); },
                          [this](bool editing) {
                              if (!editing) model_.loupeSizeEnded();
                          },
                          [this] {
                              model_.loupeSizeChanged(WorkspaceToolbarModel::kInitialLoupeSize);
                              model_.loupeSizeEnded();
                          }},
                         refreshing_, popover_);
    sizeSlider_->setObjectName("toolbar.loupeSize");
    column->addWidget(sizeSlider_);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(qs(AlignmentPopover::kSizeLabel), popover_));
    sizeField_ = new QLineEdit(popover_);
    sizeField_->setObjectName(qs(AlignmentPopover::kSizeLabel));
    sizeField_->setPlaceholderText(qs(AlignmentPopover::kSizePlaceholder));
    sizeField_->setFixedWidth(static_cast<int>(AlignmentPopover::kSizeFieldWidth));
    // Typing only updates the draft; Return and the button below both apply it through the same
    // call.
    connect(sizeField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setSizeDraft(text.toStdString()); });
    connect(sizeField_, &QLineEdit::returnPressed, this, [this] { model_.applySizeDraft(); });
    sizeRow->addWidget(sizeField_);
    auto* apply = new QPushButton(qs(AlignmentPopover::kApply), popover_);
    apply->setObjectName(qs(AlignmentPopover::kApply));
    connect(apply, &QPushButton::clicked, this, [this] { model_.applySizeDraft(); });
    sizeRow->addWidget(apply);
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);
    // Appends to the column at the moment it is called, so the place of each call decides where
    // its text appears.
    const auto caption = [this, column](const char* text) {
        auto* label = new QLabel(qs(text), popover_);
        label->setFont(captionFont(label->font()));
        label->setWordWrap(true);
        label->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(label);
    };
    caption(AlignmentPopover::kSizeNote);
    auto* divider = new QFrame(popover_);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* placement = new QHBoxLayout;
    auto* placementTitle = new QLabel(qs(AlignmentPopover::kPlacementTitle), popover_);
    QFont medium = placementTitle->font();
    medium.setWeight(QFont::Medium);
    placementTitle->setFont(medium);
    placement->addWidget(placementTitle);
    placement->addStretch(1);
    popoverReset_ = plain({AlignmentPopover::kPlacementReset, "", "", true}, popover_, [this] { model_.resetPlacement(); });
    placement->addWidget(popoverReset_);
    column->addLayout(placement);
    caption(AlignmentPopover::kPlacementNote);
    caption(AlignmentPopover::kLensNote);
}

// Brings the popover into line with the model. While the model says closed it returns before
// building anything; otherwise it builds on first use, fills the controls, and shows the popover
// last.
void WorkspaceToolbar::refreshPopover() {
    if (!model_.showAlignment()) {
        if (popover_ && popover_->isVisible()) popover_->hide();
        return;
    }
    if (!popover_) buildPopover();
    // The old value is put back at the end instead of false, so a caller that had already set the
    // flag still has it set on return.
    const bool was = refreshing_;
    refreshing_ = true;
    const AlignmentPopover p = model_.alignment();
    {
        // Clearing and refilling the box moves its current index, so its signals are held until
        // the right set is selected. If no row has the selected id, findData gives -1 and the box
        // shows no choice.
        const QSignalBlocker block(positions_);
        positions_->clear();
        for (const PositionSetRow& row : p.sets) positions_->addItem(qs(row.name), qs(row.id.text()));
        positions_->setCurrentIndex(positions_->findData(qs(p.selection.text())));
    }
    // setText moves the cursor to the end, so equal text is left alone. Typing x after "ab" in
    // "abcd" gives "abxcd"; if the model returns the same name, the cursor stays at 3 instead of
    // jumping to 5.
    if (positionName_->text() != qs(p.name)) positionName_->setText(qs(p.name));
    {
        const QSignalBlocker block(syncMode_);
        syncMode_->setCurrentIndex(syncMode_->findData(static_cast<int>(p.syncMode)));
    }
    {
        const QSignalBlocker block(anchorEditing_);
        anchorEditing_->setChecked(p.anchorEditing.on);
    }
    addSet_->setEnabled(p.addSet.enabled);
    deleteSet_->setEnabled(p.deleteSet.enabled);
    setSlider(sizeSlider_, p.size.value, kSizeSteps);
    // Compared first for the same reason as the name: a refresh in the middle of typing must not
    // move the cursor.
    if (sizeField_->text() != qs(p.sizeDraft)) sizeField_->setText(qs(p.sizeDraft));
    popoverReset_->setEnabled(model_.resetPlacementButton().enabled);
    refreshing_ = was;
    // Sized and placed only on opening, after the controls are filled, so later refreshes leave it
    // where it is. It sits 4 pixels under the alignment button's lower left corner: for a button
    // 28 high, the point (0, 32) mapped to the screen. alignment_ must exist by then.
    if (!popover_->isVisible()) {
        popover_->adjustSize();
        popover_->move(alignment_->mapToGlobal(QPoint(0, alignment_->height() + 4)));
        popover_->show();
    }
}

}  // namespace selvarin::ui
