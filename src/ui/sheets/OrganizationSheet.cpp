#include "ui/sheets/OrganizationSheet.h"

#include "ui/sheets/FileOperationSheetControls.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/sheets/OrganizationSheetModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

using namespace FileOperationSheetControls;

OrganizationSheet::OrganizationSheet(std::unique_ptr<OrganizationSheetModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    using M = OrganizationSheetModel;
    setObjectName("sheet.organizationPlan");
    setWindowTitle(qs(M::kTitle));
    auto* layout = new QVBoxLayout(this);
    stack(*this, layout, M::kSpacing, M::kMargin, M::kMinimumWidth, M::kMinimumHeight);
    const OrganizationPlan plan = model_->plan().value_or(OrganizationPlan{});
    auto* heading = title(qs(M::kTitle), this);
    heading->setObjectName("organization.title");
    layout->addWidget(heading);
    auto* warning = label(qs(M::kWarning), this);
    warning->setObjectName("organization.warning");
    warning->setStyleSheet(QStringLiteral("color: #E5362B;"));
    layout->addWidget(warning);
    auto* summary = label(qs(M::summary(plan)), this);
    summary->setObjectName("organization.summary");
    layout->addWidget(summary);
    auto* moves = list(qs(M::moveList(plan)), this);
    moves->setObjectName("organization.moves");
    layout->addWidget(moves, 1);
    auto* row = new QHBoxLayout;
    auto* cancel = button(M::kCancel, "organization.cancel", this);
    auto* confirm = button(M::kConfirm, "organization.confirm", this);
    confirm->setProperty("prominent", true);
    confirm->setProperty("destructive", true);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(confirm);
    layout->addLayout(row);
    // The plan's presence closes the sheet: both buttons only act on the store.
    connect(cancel, &QPushButton::clicked, this, [this] { model_->cancel(); });
    connect(confirm, &QPushButton::clicked, this, [this] { model_->confirm(); });
}

OrganizationSheet::~OrganizationSheet() = default;

}  // namespace selvarin::ui
