#include "ui/sheets/OutputSheet.h"

#include "ui/sheets/FileOperationSheetControls.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/sheets/OutputSheetModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

using namespace FileOperationSheetControls;

OutputSheet::OutputSheet(std::unique_ptr<OutputSheetModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    using M = OutputSheetModel;
    setObjectName("sheet.outputPlan");
    setWindowTitle(qs(M::kTitle));
    auto* layout = new QVBoxLayout(this);
    stack(*this, layout, M::kSpacing, M::kMargin, M::kMinimumWidth, M::kMinimumHeight);
    auto* heading = title(qs(M::kTitle), this);
    heading->setObjectName("output.title");
    layout->addWidget(heading);
    pending_ = label(QString(), this);
    pending_->setObjectName("output.pending");
    layout->addWidget(pending_);
    back_ = button(M::kBackToInspection, "output.backToInspection", this);
    layout->addWidget(back_, 0, Qt::AlignLeft);
    summary_ = label(QString(), this);
    summary_->setObjectName("output.summary");
    layout->addWidget(summary_);
    names_ = list(QString(), this);
    names_->setObjectName("output.names");
    layout->addWidget(names_, 1);
    auto* note = label(qs(M::kNote), this);
    note->setObjectName("output.note");
    note->setProperty("secondary", true);
    layout->addWidget(note);
    destination_ = label(QString(), this);
    destination_->setObjectName("output.destination");
    destination_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(destination_);
    auto* row = new QHBoxLayout;
    auto* cancel = button(M::kCancel, "output.cancel", this);
    auto* naming = button(M::kNaming, "output.naming", this);
    confirm_ = button(M::kConfirmKeptOnly, "output.confirm", this);
    confirm_->setProperty("prominent", true);
    row->addWidget(cancel);
    row->addWidget(naming);
    row->addStretch(1);
    row->addWidget(confirm_);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, [this] { model_->cancel(); });
    connect(naming, &QPushButton::clicked, this, [this] { model_->setNames(); });
    connect(back_, &QPushButton::clicked, this, [this] { model_->backToInspection(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { model_->confirm(); });
    refresh();
}

OutputSheet::~OutputSheet() = default;

void OutputSheet::refresh() {
    const std::optional<OutputSheetContent> content = model_->content();
    if (!content) return;  // the plan is gone: the root view closes the sheet
    pending_->setText(qs(content->pendingLine));
    summary_->setText(qs(content->summary));
    if (names_->toPlainText() != qs(content->nameList)) names_->setPlainText(qs(content->nameList));
    destination_->setVisible(content->destinationLine.has_value());
    destination_->setText(content->destinationLine ? qs(*content->destinationLine) : QString());
    confirm_->setText(qs(content->confirmTitle));
    confirm_->setEnabled(content->confirmEnabled);
}

}  // namespace selvarin::ui
