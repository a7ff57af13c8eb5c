#include "ui/help/ReleaseInformationView.h"

#include "help/ReleaseInformationPage.h"
#include "help/store/HelpDesk.h"
#include "platform/JsonTree.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/help/HelpWidgets.h"
#include "ui/help/SupportContactView.h"
#include "ui/widgets/QtStrings.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

// The channel this program was built for (a build from source is a local development one).
SelvarinDistribution::Channel builtChannel() {
#ifdef SELVARIN_DISTRIBUTION_CHANNEL
    return fromRawValue<SelvarinDistribution::Channel>(SELVARIN_DISTRIBUTION_CHANNEL)
        .value_or(SelvarinDistribution::Channel::localDevelopment);
#else
    return SelvarinDistribution::Channel::localDevelopment;
#endif
}

}  // namespace

ReleaseInformationView::ReleaseInformationView(HelpDesk& desk, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      information_(desk.informationDictionary(), builtChannel()) {
    using Page = ReleaseInformationPage;
    setObjectName(Page::kIdentifier);
    QVBoxLayout* column = scrollingColumn(this, 18);
    QWidget* content = column->parentWidget();
    column->addWidget(plainLabel(qs(Page::kTitle), {1.45, true}, content));
    auto* version = plainLabel(qs(Page::versionLine(information_)), {1.08, false, true}, content);
    version->setObjectName("release.version");
    column->addWidget(version);
    auto* channel = plainLabel(qs(Page::channelLine(information_)), {0.95}, content);
    channel->setObjectName("release.channel");
    column->addWidget(channel);
    auto* status = plainLabel(qs(std::string(information_.status())), {1.0}, content);
    status->setObjectName("release.status");
    column->addWidget(status);
    if (Page::showsUpdateButton(information_)) {
        update_ = new QPushButton(qs(Page::updateButtonTitle(information_)), content);
        update_->setObjectName("release.update");
        update_->setAutoDefault(false);
        connect(update_, &QPushButton::clicked, this, [this] { Page::openUpdatePage(information_, desk_); });
        column->addWidget(update_, 0, Qt::AlignLeft);
        column->addWidget(plainLabel(qs(Page::kOpenNote), {0.85, false, false, true}, content));
    }
    column->addWidget(dividerLine(content));
    contact_ = new SupportContactView(desk_, content);
    column->addWidget(contact_);
    column->addWidget(dividerLine(content));
    column->addWidget(plainLabel(qs(Page::kBeforeUpdating), {1.0}, content));
    column->addWidget(plainLabel(qs(Page::kNothingAutomatic), {0.85, false, false, true}, content));
    column->addStretch(1);
    refresh();
}

void ReleaseInformationView::refresh() {
    if (update_) update_->setEnabled(ReleaseInformationPage::canOpenUpdatePage(desk_));
    contact_->refresh();
}

}  // namespace selvarin::ui
