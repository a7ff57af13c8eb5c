/*
 * Builds the whole dialog in its constructor, a column of heading, message and button row, and
 * wires the one button to QDialog::reject, so that closing it gives the same Rejected result as
 * pressing Escape.
 */
#include "ui/sheets/ScreenFaultSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

ScreenFaultSheet::ScreenFaultSheet(const QString& title, const QString& objectName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, this);
    // Plain text keeps markup characters in a title from being read as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    // Scaled from the inherited size, so a 12 pt font gives a heading of 16.2 pt.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* line = new QLabel(QString::fromUtf8(kCannotShow), this);
    line->setObjectName("screenFault.line");
    line->setTextFormat(Qt::PlainText);
    line->setProperty("secondary", true);
    layout->addWidget(line);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QString::fromUtf8(kClose), this);
    close->setObjectName("screenFault.close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    setMinimumWidth(480);
}

}  // namespace selvarin::ui
