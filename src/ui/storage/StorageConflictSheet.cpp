#include "ui/storage/StorageConflictSheet.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

constexpr int kWidth = 560;

}  // namespace

StorageConflictSheet::StorageConflictSheet(const StorageConflictQuestion& question,
                                           std::function<void(bool)> answered, QWidget* parent)
    : QDialog(parent), answered_(std::move(answered)) {
    setObjectName("sheet.storageConflict");
    setWindowTitle(QStringLiteral("Selvarin"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    QLabel* message = plainLabel(this, "conflict.message", false, true);
    message->setText(qs(question.message));
    scaleFont(message, 1.2, true);
    column->addWidget(message);
    QLabel* sides = plainLabel(this, "conflict.informative", false, true);
    sides->setText(qs(question.informativeText));
    sides->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(sides);

    auto* row = new QHBoxLayout;
    auto* previous = new QPushButton(qs(question.keepPrevious), this);
    previous->setObjectName("conflict.keepPrevious");
    previous->setAutoDefault(false);
    auto* both = new QPushButton(qs(question.keepBoth), this);
    both->setObjectName("conflict.keepBoth");
    both->setProperty("prominent", true);
    both->setDefault(true);
    row->addWidget(previous);
    row->addStretch(1);
    row->addWidget(both);
    column->addLayout(row);
    connect(both, &QPushButton::clicked, this, [this] { answer(true); });
    connect(previous, &QPushButton::clicked, this, [this] { answer(false); });
    connect(this, &QDialog::finished, this, [this](int) { answer(false); });
}

StorageConflictSheet::~StorageConflictSheet() { answer(false); }

void StorageConflictSheet::answer(bool keepBoth) {
    if (!answered_) return;
    auto answered = std::exchange(answered_, {});
    if (keepBoth || isVisible()) close();
    answered(keepBoth);
}

}  // namespace selvarin::ui
