#include "ui/lightroom/LightroomSyncStatusPanel.h"

#include "lightroom/store/LightroomLink.h"
#include "store/core/StoreObservation.h"
#include "ui/widgets/KeptSheet.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

LightroomSyncStatusPanel::LightroomSyncStatusPanel(lightroom::LightroomLink& link, QWidget* parent)
    : QWidget(parent), link_(link), model_(link) {
    setObjectName("lightroom.syncDetails");
    setAccessibleName(QStringLiteral("lightroom.syncDetails"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    symbol_ = new QLabel(this);
    symbol_->setObjectName("lightroom.syncDetails.symbol");
    head->addWidget(symbol_);
    title_ = plainLabel(this, "lightroom.syncDetails.title", false, true);
    scaleFont(title_, 1.1, true);
    head->addWidget(title_, 1);
    column->addLayout(head);

    detail_ = selectable(plainLabel(this, "lightroom.syncDetails.detail", false, true));
    scaleFont(detail_, 0.9);
    column->addWidget(detail_);
    counts_ = plainLabel(this, "lightroom.syncDetails.counts", false, false);
    scaleFont(counts_, 0.9);
    column->addWidget(counts_);
    button_ = new QPushButton(this);
    button_->setObjectName("lightroom.syncDetails.reflect");
    connect(button_, &QPushButton::clicked, this, [this] { model_.press(buttonIncludesUnregistered_); });
    column->addWidget(button_, 0, Qt::AlignLeft);
    note_ = plainLabel(this, "lightroom.syncDetails.note", true, true);
    scaleFont(note_, 0.8);
    column->addWidget(note_);

    block_ = new QWidget(this);
    block_->setObjectName("lightroom.syncDetails.confirmation");
    auto* blockColumn = new QVBoxLayout(block_);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(4);
    blockTitle_ = plainLabel(block_, "lightroom.syncDetails.confirmation.title", true, true);
    scaleFont(blockTitle_, 0.9, true);
    blockColumn->addWidget(blockTitle_);
    blockCounts_ = plainLabel(block_, "lightroom.syncDetails.confirmation.counts", true, false);
    scaleFont(blockCounts_, 0.9);
    blockColumn->addWidget(blockCounts_);
    blockTime_ = plainLabel(block_, "lightroom.syncDetails.confirmation.time", true, false);
    scaleFont(blockTime_, 0.8);
    blockColumn->addWidget(blockTime_);
    blockCatalog_ = selectable(plainLabel(block_, "lightroom.syncDetails.confirmation.catalog", true, true));
    scaleFont(blockCatalog_, 0.8);
    blockColumn->addWidget(blockCatalog_);
    column->addWidget(block_);

    QPointer<LightroomSyncStatusPanel> self(this);
    observer_ = link_.observation().subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

LightroomSyncStatusPanel::~LightroomSyncStatusPanel() { link_.observation().unsubscribe(observer_); }

void LightroomSyncStatusPanel::refresh() {
    const lightroom::LightroomSyncStatusPanelContent content = model_.content();
    // The waiting symbol is drawn with the circling arrows of the symbol set.
    const bool confirmed = content.symbol == "checkmark.circle.fill";
    symbol_->setPixmap(symbolPixmap(confirmed ? qs(content.symbol) : QStringLiteral("arrow.triangle.2.circlepath"), 18,
                                    currentTheme()(confirmed ? SelvarinColorRole::accent
                                                             : SelvarinColorRole::secondaryText),
                                    devicePixelRatioF()));
    title_->setText(qs(content.title));
    detail_->setText(qs(content.detail));
    counts_->setVisible(content.counts.has_value());
    counts_->setText(qs(content.counts.value_or("")));
    button_->setText(qs(content.buttonLabel));
    button_->setEnabled(content.buttonEnabled);
    button_->setToolTip(qs(content.buttonReason));
    buttonIncludesUnregistered_ = content.buttonIncludesUnregistered;
    note_->setText(qs(content.note));
    block_->setVisible(content.confirmation.has_value());
    if (content.confirmation) {
        const lightroom::LightroomConfirmationBlock& block = *content.confirmation;
        blockTitle_->setText(qs(block.title));
        blockCounts_->setText(qs(block.counts));
        const QDateTime checked =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(block.checkedAt.secondsSince1970() * 1000.0));
        const QLocale locale;
        blockTime_->setText(QStringLiteral("確認時刻  ") + locale.toString(checked.date(), QLocale::ShortFormat) +
                            QStringLiteral("  ") + locale.toString(checked.time(), QLocale::ShortFormat));
        blockCatalog_->setText(qs(block.catalog));
    }
}

}  // namespace selvarin::ui
