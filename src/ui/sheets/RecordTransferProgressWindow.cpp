#include "ui/sheets/RecordTransferProgressWindow.h"

#include "store/transfer/RecordTransfer.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/sheets/RecordTransferSheetModel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace selvarin::ui {

RecordTransferProgressWindow::RecordTransferProgressWindow(StoreObservation& observation, const StoreCore& core,
                                                           const RecordTransfer& transfer, QWidget* parent)
    : QWidget(parent, Qt::Tool), observation_(observation), core_(core), transfer_(transfer) {
    setObjectName("transferProgress");
    setWindowTitle(QStringLiteral("Selvarin"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(360);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);
    layout->addWidget(bar_);
    layout->addWidget(count_);
    constexpr StoreChanges watched = bit(StoreChange::recordTransfer) | bit(StoreChange::fileOperation) |
                                     bit(StoreChange::activity);
    observer_ = observation_.subscribe([this](StoreChanges changes) {
        if (changes & watched) refresh();
    });
    refresh();
}

RecordTransferProgressWindow::~RecordTransferProgressWindow() { observation_.unsubscribe(observer_); }

void RecordTransferProgressWindow::refresh() {
    const TransferProgressContent content = transferProgressOf(core_, transfer_);
    if (!content.shown) {
        hide();
        return;
    }
    title_->setText(qs(content.title));
    count_->setText(qs(content.count));
    count_->setVisible(!content.count.empty());
    bar_->setRange(0, content.total);
    bar_->setValue(content.done);
    if (!isVisible()) show();
}

}  // namespace selvarin::ui
