/*
 * Shows the state of the external copy as its model reports it and passes the stop and resume
 * buttons on to that model. refresh() takes one snapshot of the content, sets the fixed widgets
 * from it, and rebuilds the resume rows only when the snapshot differs from the one in shown_.
 * Store notifications trigger it unless the sheet is parked, in which case sheetReopened() draws
 * the state later.
 */
#include "ui/settings/ExternalCopyStatusSection.h"

#include "output/ExternalCopyRun.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

ExternalCopyStatusSection::ExternalCopyStatusSection(StoreObservation& observation, StoreCore& core,
                                                     ExternalKeepCopy& external, QWidget* parent)
    : QGroupBox(qs(ExternalCopyRun::kPanelTitle), parent), observation_(observation), model_(core, external) {
    setObjectName("settings.externalCopy");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    status_ = plainLabel(this, "settings.externalCopy.status", false, true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(status_);
    lastPath_ = plainLabel(this, "settings.externalCopy.lastPath", true, true);
    lastPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scaleFont(lastPath_, 0.85);
    column->addWidget(lastPath_);
    cancel_ = new QPushButton(qs(ExternalCopyRun::kCancelButton), this);
    cancel_->setObjectName("settings.externalCopy.cancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancel(); });
    column->addWidget(cancel_, 0, Qt::AlignLeft);
    // The layout starts empty; refresh() fills it with one row per entry.
    resumes_ = new QVBoxLayout;
    resumes_->setSpacing(6);
    column->addLayout(resumes_);

    QPointer<ExternalCopyStatusSection> self(this);
    observer_ = observation_.subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

ExternalCopyStatusSection::~ExternalCopyStatusSection() { observation_.unsubscribe(observer_); }

void ExternalCopyStatusSection::resume(const platform::Uuid& journalID) {
    // The preparation puts nothing up while a sheet is open, so the settings
    // sheet closes first (it deletes this section only later).
    if (auto* sheet = qobject_cast<QDialog*>(window())) sheet->reject();
    model_.resume(journalID);
}

void ExternalCopyStatusSection::refresh() {
    const ExternalCopyStatusContent content = model_.content();
    // A hidden section still goes through the rest, so its contents are up to date when the model
    // shows it again.
    setVisible(content.visible);
    status_->setVisible(content.status.has_value());
    status_->setText(qs(content.status.value_or("")));
    lastPath_->setVisible(content.lastPath.has_value());
    lastPath_->setText(qs(content.lastPath.value_or("")));
    cancel_->setVisible(content.showsCancel);
    // With equal content the resume buttons stay the same objects, so a press or the keyboard
    // focus on one of them survives the refresh.
    if (content == shown_ && resumeButtons_.size() == content.resumes.size()) return;
    shown_ = content;
    for (QWidget* row : resumeRows_) {
        // Deletion waits for the event loop, so the old row is hidden now; otherwise it would keep
        // its place in the layout beside the new ones.
        row->hide();
        row->deleteLater();  // its button may be the one being clicked
    }
    // The widgets belong to their Qt parents and these lists only point to them, so both are
    // emptied before the deferred deletion runs.
    resumeRows_.clear();
    resumeButtons_.clear();
    for (const auto& entry : content.resumes) {
        // The button, and beside a disabled one why it cannot act now.
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* button = new QPushButton(qs(entry.label), row);
        button->setObjectName(QString::fromStdString("settings.externalCopy.resume." + entry.journalID.text()));
        button->setEnabled(entry.enabled);
        // The entry belongs to this call's local content, so the click handler needs its own copy
        // of the id.
        const platform::Uuid id = entry.journalID;
        connect(button, &QPushButton::clicked, this, [this, id] { resume(id); });
        line->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* reason = plainLabel(row, "settings.externalCopy.resumeReason", true, true);
        reason->setText(qs(entry.reason));
        reason->setVisible(!entry.enabled && !entry.reason.empty());
        scaleFont(reason, 0.85);
        line->addWidget(reason, 1);
        resumes_->addWidget(row);
        resumeRows_.push_back(row);
        resumeButtons_.push_back(button);
    }
}

}  // namespace selvarin::ui
