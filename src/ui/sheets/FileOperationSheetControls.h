// The controls both confirmation sheets of the file operations build: a
// wrapping plain-text label, the bold title, the read-only list in the
// caption size of the monospaced face, a button that is never the default,
// and the sheet's margins, spacing and least size. Main thread only.
#pragma once

class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace selvarin::ui::FileOperationSheetControls {

QLabel* label(const QString& value, QWidget* parent);
QLabel* title(const QString& value, QWidget* parent);
// Its text can be selected and copied, and it scrolls when long.
QPlainTextEdit* list(const QString& value, QWidget* parent);
QPushButton* button(const char* text, const char* name, QWidget* parent);
void stack(QDialog& dialog, QVBoxLayout* layout, double spacing, double margin, double width, double height);

}  // namespace selvarin::ui::FileOperationSheetControls
