#include "ui/sheets/FileOperationSheetControls.h"

#include "ui/widgets/QtStrings.h"

#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui::FileOperationSheetControls {

QLabel* label(const QString& value, QWidget* parent) {
    auto* made = new QLabel(value, parent);
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(true);
    return made;
}

QLabel* title(const QString& value, QWidget* parent) {
    auto* made = label(value, parent);
    QFont font = made->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    made->setFont(font);
    return made;
}

// A read-only list in the caption size of the monospaced face; its text can
// be selected and copied, and it scrolls when long.
QPlainTextEdit* list(const QString& value, QWidget* parent) {
    auto* made = new QPlainTextEdit(parent);
    made->setReadOnly(true);
    made->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    made->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(parent->font().pointSizeF() * 0.85);
    made->setFont(font);
    made->setPlainText(value);
    return made;
}

QPushButton* button(const char* text, const char* name, QWidget* parent) {
    auto* made = new QPushButton(qs(text), parent);
    made->setObjectName(name);
    made->setAutoDefault(false);
    return made;
}

void stack(QDialog& dialog, QVBoxLayout* layout, double spacing, double margin, double width, double height) {
    const int pad = static_cast<int>(margin);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(static_cast<int>(spacing));
    dialog.setMinimumSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace selvarin::ui::FileOperationSheetControls
