#include "ui/lightroom/LightroomPanels.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace selvarin::ui::LightroomPanels {

void chooseFolder(const lightroom::LightroomFolderPanel& panel, lightroom::LightroomPanelDone done) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), qs(panel.title), QDir::homePath());
    dialog->setObjectName("lightroom.folderPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own panel, so that the message can stand in it.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!panel.message.empty()) {
        auto* message = new QLabel(qs(panel.message), dialog);
        message->setObjectName("lightroom.folderPanel.message");
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    auto answer = std::make_shared<lightroom::LightroomPanelDone>(std::move(done));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& chosen) {
        if (!*answer) return;
        auto reply = std::move(*answer);
        *answer = nullptr;
        reply(std::filesystem::path(chosen.toStdString()));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answer](int) {
        if (!*answer) return;
        auto reply = std::move(*answer);
        *answer = nullptr;
        reply(std::nullopt);
    });
    dialog->open();
}

void chooseFile(const lightroom::LightroomSavePanel& panel, lightroom::LightroomPanelDone done) {
    QStringList patterns;
    for (const std::string& extension : panel.allowedExtensions) patterns << QStringLiteral("*.") + qs(extension);
    const QString filter = QStringLiteral("タブ区切りテキスト (") + patterns.join(' ') + QStringLiteral(")");
    QTimer::singleShot(0, qApp, [title = qs(panel.title), name = qs(panel.proposedName), filter, done = std::move(done)] {
        const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                            QDir::home().filePath(name), filter);
        if (chosen.isEmpty()) return done(std::nullopt);
        done(std::filesystem::path(chosen.toStdString()));
    });
}

}  // namespace selvarin::ui::LightroomPanels
