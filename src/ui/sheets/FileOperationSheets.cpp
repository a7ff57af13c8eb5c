#include "ui/sheets/FileOperationSheets.h"

#include "ui/widgets/QtStrings.h"
#include "workspace/sheets/OrganizationSheetModel.h"
#include "workspace/sheets/OutputSheetModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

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

}  // namespace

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
