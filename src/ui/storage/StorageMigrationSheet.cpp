#include "ui/storage/StorageMigrationSheet.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

StorageMigrationSheet::StorageMigrationSheet(std::unique_ptr<StorageMigrationSheetModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    using M = StorageMigrationSheetModel;
    setObjectName("sheet.storageMigration");
    setWindowTitle(qs(M::kTitle));
    setFixedWidth(static_cast<int>(M::kWidth));
    auto* column = new QVBoxLayout(this);
    const int padding = static_cast<int>(M::kPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(M::kSpacing));
    QLabel* title = plainLabel(this, "migration.title", false, true);
    title->setText(qs(M::kTitle));
    scaleFont(title, 1.35, true);
    column->addWidget(title);
    QLabel* body = plainLabel(this, "migration.body", false, true);
    body->setText(qs(M::kBody));
    column->addWidget(body);
    QLabel* caution = plainLabel(this, "migration.caption", true, true);
    caution->setText(qs(M::kCaption));
    scaleFont(caution, 0.85);
    column->addWidget(caution);
    QLabel* name = plainLabel(this, "migration.project", false, true);
    name->setText(qs(model_->projectName()));
    scaleFont(name, 1.0, true);
    column->addWidget(name);

    auto* row = new QHBoxLayout;
    auto* decline = new QPushButton(qs(M::kDecline), this);
    decline->setObjectName("migration.decline");
    decline->setAutoDefault(false);
    auto* accept = new QPushButton(qs(M::kAccept), this);
    accept->setObjectName("migration.accept");
    accept->setProperty("prominent", true);
    accept->setAutoDefault(false);
    row->addWidget(decline);
    row->addStretch(1);
    row->addWidget(accept);
    column->addLayout(row);
    // The store's answer closes the sheet: the offer goes, and the shell takes the sheet down.
    connect(decline, &QPushButton::clicked, this, [this] { model_->decline(); });
    connect(accept, &QPushButton::clicked, this, [this] { model_->accept(); });
}

StorageMigrationSheet::~StorageMigrationSheet() = default;

void StorageMigrationSheet::keyPressEvent(QKeyEvent* event) {
    // No dismissal of its own: Escape does not close it.
    if (event->key() == Qt::Key_Escape) return event->accept();
    QDialog::keyPressEvent(event);
}

}  // namespace selvarin::ui
