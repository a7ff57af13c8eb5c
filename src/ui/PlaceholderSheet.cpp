#include "ui/PlaceholderSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

PlaceholderSheet::PlaceholderSheet(const QString& title, const QString& objectName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout_ = layout;
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    line_ = new QLabel(QString::fromUtf8(kNotYetAvailable), this);
    line_->setObjectName("placeholder.line");
    line_->setProperty("secondary", true);
    layout->addWidget(line_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QString::fromUtf8(kClose), this);
    close->setObjectName("placeholder.close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    setMinimumWidth(480);
}

void PlaceholderSheet::addSection(QWidget* section) {
    section->setParent(this);
    // Above the row of the close button, the last item.
    layout_->insertWidget(layout_->count() - 1, section);
    line_->setText(QString::fromUtf8(kOthersNotYetAvailable));
}

}  // namespace selvarin::ui
