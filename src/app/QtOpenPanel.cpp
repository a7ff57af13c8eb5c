/*
 * Turns a panel description into a parentless file dialog, opens it without blocking and sends its
 * outcome to one callback. The two end signals share that callback: the first to arrive takes it,
 * and on acceptance fileSelected precedes finished, so the chosen path wins over none.
 */
#include "app/QtOpenPanel.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace selvarin::app {

QFileDialog* showOpenPanel(const RecoveryOpenPanel& panel, RecoveryOpenPanelDone done) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(panel.message),
                                   panel.startFolder ? QString::fromStdString(panel.startFolder->string()) : QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A folder choice ignores allowedExtensions; for a file choice an empty list sets no filter.
    if (panel.choosesFolders) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (!panel.allowedExtensions.empty()) {
            QStringList patterns;
            for (const auto& extension : panel.allowedExtensions)
                patterns << QStringLiteral("*.") + QString::fromStdString(extension);
            // The extensions form one filter: "json" and "zip" give "*.json *.zip".
            dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        }
    }
    if (!panel.prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));

    // One answer per panel, whichever way it ends.
    auto answer = std::make_shared<RecoveryOpenPanelDone>(std::move(done));
    const auto reply = [answer](std::optional<std::filesystem::path> chosen) {
        if (!*answer) return;
        auto call = std::move(*answer);
        *answer = nullptr;
        call(std::move(chosen));
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [reply](const QString& item) { reply(std::filesystem::path(item.toStdString())); });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [reply](int) { reply(std::nullopt); });
    // Returns without waiting, which lets showDiagnosticsFolderPanel add its message label to the
    // dialog afterwards.
    dialog->open();
    return dialog;
}

}  // namespace selvarin::app
