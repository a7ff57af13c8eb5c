#include "ui/lightroom/LightroomPanels.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>

namespace selvarin::ui::LightroomPanels {

void chooseFolder(const lightroom::LightroomFolderPanel& panel, lightroom::LightroomPanelDone done) {
    QTimer::singleShot(0, qApp, [title = qs(panel.title), done = std::move(done)] {
        const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, QDir::homePath(),
                                                                 QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty()) return done(std::nullopt);
        done(std::filesystem::path(chosen.toStdString()));
    });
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
