#include "ui/storage/ExternalStorageSettingsView.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using Content = ExternalStorageSettingsContent;

QLabel* caption(QWidget* parent, const char* name, bool selectable) {
    QLabel* label = plainLabel(parent, name, true, true);
    scaleFont(label, 0.85);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

ExternalStorageSettingsView::ExternalStorageSettingsView(StoreObservation& observation, StoreCore& core,
                                                         RecordRecovery& recovery, StorageSwitching& switching,
                                                         QWidget* parent)
    : QGroupBox(qs(Content::kTitle), parent), observation_(observation), model_(core, recovery, switching) {
    setObjectName("settings.externalStorage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    path_ = plainLabel(this, "settings.externalStorage.path", false, true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path_);
    status_ = caption(this, "settings.externalStorage.status", false);
    column->addWidget(status_);
    recovery_ = new QPushButton(qs(Content::kRecoveryButton), this);
    recovery_->setObjectName("settings.externalStorage.recovery");
    connect(recovery_, &QPushButton::clicked, this, [this] { model_.checkRecovery(); });
    column->addWidget(recovery_, 0, Qt::AlignLeft);
    choose_ = new QPushButton(qs(Content::kChooseButton), this);
    choose_->setObjectName("settings.externalStorage.choose");
    connect(choose_, &QPushButton::clicked, this, [this] { model_.chooseExternalStorage(); });
    column->addWidget(choose_, 0, Qt::AlignLeft);
    message_ = caption(this, "settings.externalStorage.message", true);
    column->addWidget(message_);
    auto* older = caption(this, "settings.externalStorage.olderVersions", false);
    older->setText(qs(Content::kOlderVersionCaption));
    column->addWidget(older);
    auto* photos = caption(this, "settings.externalStorage.photoFolders", false);
    photos->setText(qs(Content::kPhotoFolderCaption));
    column->addWidget(photos);

    QPointer<ExternalStorageSettingsView> self(this);
    observer_ = observation_.subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

ExternalStorageSettingsView::~ExternalStorageSettingsView() { observation_.unsubscribe(observer_); }

void ExternalStorageSettingsView::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    model_.appeared();
}

void ExternalStorageSettingsView::refresh() {
    const Content content = model_.content();
    path_->setText(qs(content.path));
    status_->setText(qs(content.status));
    status_->setVisible(!content.status.empty());
    recovery_->setEnabled(content.recoveryEnabled);
    choose_->setEnabled(content.chooseEnabled);
    message_->setText(qs(content.storageMessage));
    message_->setVisible(!content.storageMessage.empty());
}

}  // namespace selvarin::ui
