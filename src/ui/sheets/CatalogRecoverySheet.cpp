#include "ui/sheets/CatalogRecoverySheet.h"

#include "workspace/sheets/CatalogRecoverySheetModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

QLabel* text(const QString& value, QWidget* parent, double scale, bool selectable) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CatalogRecoverySheet::CatalogRecoverySheet(std::unique_ptr<CatalogRecoverySheetModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    using M = CatalogRecoverySheetModel;
    setObjectName("sheet.catalogRecovery");
    setWindowTitle(QString::fromUtf8(M::kTitle));
    setFixedWidth(static_cast<int>(M::kWidth));
    auto* layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(M::kMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(static_cast<int>(M::kSpacing));
    auto* title = text(QString::fromUtf8(M::kTitle), this, 1.35, false);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    auto* note = text(QString::fromStdString(model_->note()), this, 1.0, false);
    note->setObjectName("recovery.note");
    layout->addWidget(note);
    auto* photo = text(QString::fromStdString(model_->photoLine()), this, 1.0, true);
    photo->setObjectName("recovery.photo");
    layout->addWidget(photo);
    auto* candidate = text(QString::fromStdString(model_->candidateLine()), this, 0.85, true);
    candidate->setObjectName("recovery.candidate");
    layout->addWidget(candidate);
    layout->addWidget(text(QString::fromUtf8(M::kCaution), this, 0.85, false));
    auto* row = new QHBoxLayout;
    auto* dismiss = new QPushButton(QString::fromUtf8(M::kDismissTitle), this);
    dismiss->setObjectName("recovery.dismiss");
    dismiss->setAutoDefault(false);
    auto* confirm = new QPushButton(QString::fromUtf8(M::kConfirmTitle), this);
    confirm->setObjectName("recovery.confirm");
    confirm->setProperty("prominent", true);
    confirm->setAutoDefault(false);
    auto* choose = new QPushButton(QString::fromUtf8(M::kChooseTitle), this);
    choose->setObjectName("recovery.choose");
    choose->setAutoDefault(false);
    choose->setEnabled(model_->chooseEnabled());
    row->addWidget(dismiss);
    row->addWidget(choose);
    row->addStretch(1);
    row->addWidget(confirm);
    layout->addLayout(row);
    // The store closes the sheet: dropping the offer, or the install taking it.
    connect(dismiss, &QPushButton::clicked, this, [this] { model_->dismiss(); });
    connect(confirm, &QPushButton::clicked, this, [this] { model_->confirm(); });
    connect(choose, &QPushButton::clicked, this, [this] { model_->choose(); });
}

void CatalogRecoverySheet::keyPressEvent(QKeyEvent* event) {
    // No cancel: only the buttons close the sheet, through the store.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

CatalogRecoverySheet::~CatalogRecoverySheet() = default;

}  // namespace selvarin::ui
