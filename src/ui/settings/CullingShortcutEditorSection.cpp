/*
 * Stacks the key summary, the editor rows and the focus shortcut picker in one group box and keeps
 * them in step with the store. Each editor row works through its own model, while the picker
 * writes its choice straight to the commands. A store notification runs sheetReopened(), which
 * updates the rows first and then the summary and the picker through refresh(). Notifications are
 * skipped while the sheet is parked, and reopening it runs the same method.
 */
#include "ui/settings/CullingShortcutEditorSection.h"

#include "ui/settings/CullingShortcutEditor.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "workspace/settings/CullingShortcutEditorModel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

QLabel* note(QWidget* parent, const char* objectName, const char* text) {
    QLabel* label = plainLabel(parent, objectName, true, true);
    label->setText(qs(text));
    scaleFont(label, 0.85);
    return label;
}

}  // namespace

CullingShortcutEditorSection::CullingShortcutEditorSection(StoreObservation& observation, WorkspaceCommands& commands,
                                                           QWidget* parent)
    : QGroupBox(qs(CullingShortcutSectionTexts::kTitle), parent), observation_(observation), commands_(commands) {
    setObjectName("settings.shortcuts");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    summary_ = plainLabel(this, "settings.shortcuts.summary", true, true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family comes from the system's fixed font; the size follows the label's normal
    // font, reduced to 0.85.
    mono.setPointSizeF(summary_->font().pointSizeF() * 0.85);
    summary_->setFont(mono);
    column->addWidget(summary_);
    for (CullingShortcutAction action : CullingShortcutEditorModel::kOrder) {
        auto* row = new CullingShortcutEditor(commands_, action, this);
        rows_.push_back(row);
        column->addWidget(row);
    }
    column->addWidget(note(this, "settings.shortcuts.commitNote", CullingShortcutSectionTexts::kCommitNote));
    column->addWidget(note(this, "settings.shortcuts.defaultsNote", CullingShortcutSectionTexts::kDefaultsNote));

    auto* focusRow = new QHBoxLayout;
    auto* focusTitle = new QLabel(qs(FocusShortcutPickerModel::kTitle), this);
    focusTitle->setTextFormat(Qt::PlainText);
    focusTitle->setFixedWidth(CullingShortcutEditorModel::kLabelWidth);
    focusRow->addWidget(focusTitle);
    focus_ = new QComboBox(this);
    focus_->setObjectName("settings.focusShortcut");
    focus_->setAccessibleName(qs(FocusShortcutPickerModel::kTitle));
    for (const auto& [shortcut, label] : FocusShortcutPickerModel::kOptions)
        focus_->addItem(qs(label), static_cast<int>(shortcut));
    // activated is emitted for the user's choice and not for setCurrentIndex(), so refresh() can
    // move the picker without writing the shortcut back. The value is read from the item's data,
    // which makes the order of the options free to change.
    connect(focus_, &QComboBox::activated, this, [this](int index) {
        FocusShortcutPickerModel::choose(commands_, static_cast<FocusModeShortcut>(focus_->itemData(index).toInt()));
        refresh();
    });
    focusRow->addWidget(focus_, 1);
    column->addLayout(focusRow);
    column->addWidget(note(this, "settings.shortcuts.focusNote", CullingShortcutSectionTexts::kFocusNote));

    QPointer<CullingShortcutEditorSection> self(this);
    // refresh() alone does not reach the editor rows, so the notification goes through
    // sheetReopened().
    observer_ = observation_.subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->sheetReopened();
    });
    refresh();
}

void CullingShortcutEditorSection::sheetReopened() {
    for (CullingShortcutEditor* row : rows_) row->storeChanged();
    refresh();
}

CullingShortcutEditorSection::~CullingShortcutEditorSection() { observation_.unsubscribe(observer_); }

void CullingShortcutEditorSection::refresh() {
    summary_->setText(qs(CullingShortcutSectionTexts::keySummary(commands_)));
    // findData() gives -1 for a shortcut that is not among the options, and the picker then shows
    // no choice.
    const int index = focus_->findData(static_cast<int>(FocusShortcutPickerModel::chosen(commands_)));
    if (focus_->currentIndex() != index) focus_->setCurrentIndex(index);
}

}  // namespace selvarin::ui
