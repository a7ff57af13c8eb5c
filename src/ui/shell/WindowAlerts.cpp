/*
 * Brings three message boxes into line with the root view model each time refresh() runs. A box is
 * created when the model asks for it and none is tracked, and closed when the model withdraws the
 * request. The user's answer travels back through the box's finished signal, while a close made by
 * refresh() first cuts that connection so that it does not count as an answer. The boxes delete
 * themselves on closing, and the QPointer members then become null.
 */
#include "ui/shell/WindowAlerts.h"

#include "ui/widgets/QtStrings.h"
#include "workspace/shell/RootViewModel.h"

#include <QPushButton>

namespace selvarin::ui {

void WindowAlerts::refresh() {
    const std::optional<std::string> error = model_.errorAlert();
    if (error && !errorBox_) {
        auto* box = new QMessageBox(QMessageBox::Warning, qs(RootViewModel::kErrorTitle), qs(*error), QMessageBox::Ok,
                                    owner_.window());
        box->setObjectName("alert.error");
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this] {
            model_.acknowledgeError();
            acknowledged_();
        });
        errorBox_ = box;
        // open() returns at once, unlike exec(), so refresh() goes on to the other alerts.
        box->open();
    } else if (error && errorBox_) {
        // A changed error replaces the text of the box already up instead of stacking a second
        // one.
        errorBox_->setText(qs(*error));
    } else if (!error && errorBox_) {
        // Closing emits finished, which would otherwise acknowledge an error the user never
        // answered.
        errorBox_->disconnect(this);
        errorBox_->close();
    }

    const std::optional<RecentProjectAlert> recent = model_.recentProjectAlert();
    // A different id means another alert, so a change from A to B closes A's box here and opens
    // B's below, in the same call.
    if (recentBox_ && (!recent || recent->id != recentAlertID_)) {
        recentBox_->disconnect(this);
        recentBox_->close();
        // Deletion on close is deferred, so the pointer is cleared by hand; otherwise the check
        // below would still see the old box.
        recentBox_ = nullptr;
    }
    if (recent && !recentBox_) {
        using Answer = RootViewModel::RecentProjectAnswer;
        auto* box = new QMessageBox(QMessageBox::Warning, qs(RecentProjectAlert::kTitle), qs(RecentProjectAlert::kTitle),
                                    QMessageBox::NoButton, owner_.window());
        box->setObjectName("alert.recentProject");
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(qs(recent->message));
        QPushButton* again = box->addButton(qs(RecentProjectAlert::kChooseAgain), QMessageBox::AcceptRole);
        again->setObjectName("alert.recentProject.chooseAgain");
        QPushButton* cancel = box->addButton(qs(RecentProjectAlert::kCancel), QMessageBox::RejectRole);
        cancel->setObjectName("alert.recentProject.cancel");
        QPushButton* retry = box->addButton(qs(RecentProjectAlert::kRetry), QMessageBox::ActionRole);
        retry->setObjectName("alert.recentProject.retry");
        box->setDefaultButton(again);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box, again, retry] {
            const QAbstractButton* clicked = box->clickedButton();
            // Only the two compared buttons have answers of their own. Whatever else ends the box,
            // such as Escape, counts as cancel.
            model_.answerRecentProjectAlert(clicked == again   ? Answer::chooseAgain
                                             : clicked == retry ? Answer::retry
                                                                : Answer::cancel);
        });
        recentBox_ = box;
        // Remembered so that the next refresh() can tell whether this box still belongs to the
        // model's alert.
        recentAlertID_ = recent->id;
        box->open();
    }

    const bool regroup = model_.showsRegroupConfirmation();
    if (regroup && !regroupBox_) {
        auto* box = new QMessageBox(QMessageBox::Question, qs(RootViewModel::kRegroupTitle),
                                    qs(RootViewModel::kRegroupTitle), QMessageBox::NoButton, owner_.window());
        box->setObjectName("dialog.regroup");
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(qs(RootViewModel::kRegroupMessage));
        QPushButton* confirm = box->addButton(qs(RootViewModel::kRegroupConfirm), QMessageBox::DestructiveRole);
        box->addButton(qs(RootViewModel::kRegroupCancel), QMessageBox::RejectRole);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box, confirm] {
            // Regrouping needs the confirm button itself; any other way of closing the box
            // cancels.
            if (box->clickedButton() == confirm) {
                model_.confirmRegroup();
            } else {
                model_.cancelRegroup();
            }
        });
        regroupBox_ = box;
        box->open();
    } else if (!regroup && regroupBox_) {
        // Without this, closing from here would call cancelRegroup() although the user chose
        // nothing.
        regroupBox_->disconnect(this);
        regroupBox_->close();
    }
}

}  // namespace selvarin::ui
