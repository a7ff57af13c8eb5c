/*
 * Asks for a folder in a dialog that does not block the caller, and answers questions about
 * keyboard and window state through the attached key filter. chooseFolder returns at once; the
 * path, or none on cancelling, comes later through the callback. The key queries share one
 * pointer, and while it is null they give false or none.
 */
#include "app/QtFolderChooser.h"

#include "ui/keys/WorkspaceKeyFilter.h"
#include "ui/storage/FolderPanelMessage.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>

#include <memory>

namespace selvarin::app {

void QtFolderChooser::chooseFolder(const std::string& message, const std::optional<std::filesystem::path>& start,
                                   std::function<void(std::optional<std::filesystem::path>)> chosen) {
    // Without an active window the dialog has no parent, and without a start folder Qt picks the
    // directory.
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QString(),
                                   start ? QString::fromStdString(start->string()) : QString());
    dialog->setObjectName("folderPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog, so that the question stands whole inside it under the short title.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::WindowModal);
    ui::showPanelMessage(*dialog, QString::fromStdString(message));
    // One answer per question, whichever way the dialog ends.
    auto answer = std::make_shared<std::function<void(std::optional<std::filesystem::path>)>>(std::move(chosen));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& folder) {
        if (!*answer) return;
        // Emptied before the call, so a callback that runs an event loop cannot be entered a
        // second time.
        auto call = std::move(*answer);
        *answer = nullptr;
        call(std::filesystem::path(folder.toStdString()));
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer] {
        if (!*answer) return;
        auto call = std::move(*answer);
        *answer = nullptr;
        call(std::nullopt);
    });
    dialog->open();
}

// The filter's check needs no instance; testing keys_ first keeps the answer false until attach().
bool QtFolderChooser::isEditingText() const { return keys_ && ui::WorkspaceKeyFilter::isEditingText(); }

bool QtFolderChooser::hasModalWindowOrSheet() const { return keys_ && ui::WorkspaceKeyFilter::hasModalWindowOrSheet(); }

bool QtFolderChooser::isMenuTracking() const { return keys_ && keys_->isMenuTracking(); }

std::optional<WorkflowKeyEvent> QtFolderChooser::currentKeyDownEvent() const {
    return keys_ ? keys_->currentKeyDownEvent() : std::nullopt;
}

}  // namespace selvarin::app
