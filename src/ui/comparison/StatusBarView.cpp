#include "ui/comparison/StatusBarView.h"

#include "ui/comparison/ComparisonPreparationStatusView.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/comparison/StatusBarModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

QLabel* line(QWidget* parent, const char* name, bool secondary) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    if (secondary) label->setProperty("secondary", true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

}  // namespace

StatusBarView::StatusBarView(StoreCore& core, ImageWork& images, StatusBarModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("statusBar");
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);
    preparation_ = new ComparisonPreparationStatusView(core, images, this);
    layout->addWidget(preparation_);
    auto* saveRow = new QHBoxLayout;
    saveRow->setSpacing(5);
    saveSymbol_ = new QLabel(this);
    saveRow->addWidget(saveSymbol_);
    save_ = line(this, StatusBarModel::kSaveIdentifier, false);
    save_->setAccessibleName(QString::fromUtf8(StatusBarModel::kSaveIdentifier));
    saveRow->addWidget(save_);
    saveRow->addStretch(1);
    counts_ = line(this, "statusBar.counts", false);
    saveRow->addWidget(counts_);
    layout->addLayout(saveRow);
    faceAnalysis_ = line(this, "statusBar.faceAnalysis", true);
    layout->addWidget(faceAnalysis_);
    auto* activityRow = new QHBoxLayout;
    activity_ = line(this, "statusBar.activity", true);
    activityRow->addWidget(activity_, 1);
    undo_ = line(this, "statusBar.undo", true);
    activityRow->addWidget(undo_);
    layout->addLayout(activityRow);
    refresh();
}

void StatusBarView::refresh() {
    const StatusBarContent content = model_.content();
    preparation_->setVisible(content.showsPreparation);
    if (content.showsPreparation) preparation_->refresh();
    saveSymbol_->setPixmap(symbolPixmap(QString::fromUtf8(StatusBarModel::kSaveSymbol), 14,
                                        currentTheme()(SelvarinColorRole::text), devicePixelRatioF()));
    save_->setText(QString::fromStdString(content.saveLine));
    counts_->setVisible(content.counts.has_value());
    counts_->setText(content.counts ? QString::fromStdString(*content.counts) : QString());
    faceAnalysis_->setVisible(content.faceAnalysis.has_value());
    faceAnalysis_->setText(content.faceAnalysis ? QString::fromStdString(*content.faceAnalysis) : QString());
    activity_->setText(QString::fromStdString(content.activity));
    undo_->setText(QString::fromStdString(content.undoHint));
}

}  // namespace selvarin::ui
