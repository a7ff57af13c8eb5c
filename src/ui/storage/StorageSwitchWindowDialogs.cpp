#include "ui/storage/StorageSwitchWindowDialogs.h"

#include "ui/storage/FolderPanelMessage.h"
#include "ui/storage/StorageConflictSheet.h"

#include <QFileDialog>

#include <memory>

namespace selvarin::ui {

void StorageSwitchWindowDialogs::chooseDataFolder(const DataFolderPanel& panel,
                                                  std::function<void(std::optional<std::filesystem::path>)> chosen) {
    auto* dialog = new QFileDialog(window_);
    dialog->setObjectName("storagePanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(panel.prompt));
    showPanelMessage(*dialog, QString::fromStdString(panel.message));
    auto reply = std::make_shared<std::function<void(std::optional<std::filesystem::path>)>>(std::move(chosen));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [reply](const QString& folder) {
        if (auto call = std::exchange(*reply, {})) call(std::filesystem::path(folder.toStdString()));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [reply](int) {
        if (auto call = std::exchange(*reply, {})) call(std::nullopt);
    });
    dialog->open();
}

void StorageSwitchWindowDialogs::askStorageConflict(const StorageConflictQuestion& question,
                                                    std::function<void(bool)> answered) {
    auto* sheet = new StorageConflictSheet(question, std::move(answered), window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
}

}  // namespace selvarin::ui
