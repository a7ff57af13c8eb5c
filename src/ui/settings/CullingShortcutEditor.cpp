/*
 * Ties one text field to the draft held by model_. Typing, Return, focus changes and hiding are
 * each reported to the model, and store changes come in through storeChanged(). After each of
 * these, refresh() copies the draft's text and error back into the widgets, so the model decides
 * what the field ends up showing.
 */
#include "ui/settings/CullingShortcutEditor.h"

#include "model/RecordJson.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/appearance/ThemePalette.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace selvarin::ui {

CullingShortcutEditor::CullingShortcutEditor(WorkspaceCommands& commands, CullingShortcutAction action, QWidget* parent)
    : QWidget(parent), model_(commands, action) {
    const QString id = QStringLiteral("settings.shortcut.") + qs(std::string(rawValue(action)));
    setObjectName(id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(qs(model_.label()), this);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(id + QStringLiteral(".label"));
    label->setFixedWidth(CullingShortcutEditorModel::kLabelWidth);
    row->addWidget(label, 0, Qt::AlignVCenter);
    field_ = new QLineEdit(this);
    field_->setObjectName(id + QStringLiteral(".field"));
    field_->setPlaceholderText(qs(CullingShortcutEditorModel::kPlaceholder));
    field_->setAccessibleName(qs(model_.accessibilityLabel()));
    field_->installEventFilter(this);
    // textEdited comes only from the user's typing. The setText() in refresh() does not emit it,
    // so writing the draft back cannot start another edit.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.edit(text.toStdString());
        refresh();
    });
    row->addWidget(field_, 1, Qt::AlignVCenter);
    column->addLayout(row);
    error_ = plainLabel(this, "", false, true);
    error_->setObjectName(id + QStringLiteral(".error"));
    scaleFont(error_, 0.85);
    column->addWidget(error_);
    refresh();
}

bool CullingShortcutEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        // The main Return key and the one on the keypad have different codes, so both are checked.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return commits the row; it does not reach the sheet's default button.
            model_.submit();
            refresh();
            return true;
        }
    }
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The event is only observed here and still goes on to the field, which needs it for its
        // cursor and selection.
        model_.setFocused(event->type() == QEvent::FocusIn);
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void CullingShortcutEditor::hideEvent(QHideEvent* event) {
    // Leaving the sheet commits what is typed.
    model_.disappear();
    refresh();
    QWidget::hideEvent(event);
}

void CullingShortcutEditor::storeChanged() {
    model_.storeChanged();
    refresh();
}

void CullingShortcutEditor::refresh() {
    const CullingShortcutDraft& draft = model_.draft();
    const QString text = qs(draft.text);
    // setText() moves the cursor to the end, so an unchanged text is left alone; otherwise typing
    // in the middle of the field would throw the cursor back on each key.
    if (field_->text() != text) field_->setText(text);
    error_->setVisible(draft.error.has_value());
    error_->setText(qs(draft.error.value_or("")));
    // Styled again only in another colour: a new style sheet is parsed and the label polished anew.
    if (const QColor caution = currentTheme()(SelvarinColorRole::caution); caution != errorColor_) {
        // The stored colour is invalid until the first call, so the first refresh() sets the
        // style.
        errorColor_ = caution;
        error_->setStyleSheet(QStringLiteral("color: %1;").arg(caution.name()));
    }
}

}  // namespace selvarin::ui
