#include "ui/sheets/PlaceholderSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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
    if (!sections_) {
        // The sections scroll, above the row of the close button (the last item).
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName("placeholder.sections");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(scroll);
        sections_ = new QVBoxLayout(content);
        sections_->setContentsMargins(0, 0, 0, 0);
        sections_->setSpacing(16);
        sections_->addStretch(1);
        scroll->setWidget(content);
        layout_->insertWidget(layout_->count() - 1, scroll, 1);
    }
    section->setParent(sections_->parentWidget());
    sections_->insertWidget(sections_->count() - 1, section);
    line_->setText(QString::fromUtf8(kOthersNotYetAvailable));
}

}  // namespace selvarin::ui
