#include "ui/help/SupportContactView.h"

#include "help/SupportContact.h"
#include "help/store/HelpDesk.h"
#include "ui/help/HelpWidgets.h"
#include "ui/widgets/QtStrings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

SupportContactView::SupportContactView(HelpDesk& desk, QWidget* parent) : QWidget(parent), desk_(desk) {
    setObjectName(SupportContactItem::kIdentifier);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    open_ = new QPushButton(qs(SupportContactItem::kOpenTitle), this);
    open_->setObjectName(SupportContactItem::kOpenIdentifier);
    open_->setToolTip(qs(SupportContactItem::kOpenTooltip));
    open_->setAutoDefault(false);
    connect(open_, &QPushButton::clicked, this, [this] { SupportContactItem::open(desk_); });
    layout->addWidget(open_, 0, Qt::AlignLeft);
    // The address itself, for a browser that does not open; or that the build has none.
    address_ = plainLabel(QString(), {0.85, false, false, true, true}, this);
    address_->setObjectName("selvarin.supportContact.address");
    layout->addWidget(address_);
    layout->addWidget(plainLabel(qs(SupportContactItem::kNote), {0.85, false, false, true}, this));
    refresh();
}

void SupportContactView::refresh() {
    const std::optional<std::string> address = desk_.supportContactAddress();
    open_->setEnabled(SupportContactItem::canOpen(desk_));
    open_->setToolTip(qs(address ? SupportContactItem::kOpenTooltip : SupportContact::kNone));
    address_->setText(address ? qs(SupportContact::kAddressPrefix) + qs(*address) : qs(SupportContact::kNone));
}

}  // namespace selvarin::ui
