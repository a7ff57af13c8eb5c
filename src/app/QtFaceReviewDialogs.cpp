/*
 * Builds a save or an open dialog for a JSON file and passes it to answerOnce, which connects the
 * answer and opens it without blocking. The dialogs have no parent and delete themselves on
 * closing, so nothing here keeps them. The chosen path, or none on cancelling, arrives later
 * through the callback.
 */
#include "app/QtFaceReviewDialogs.h"

#include <QFileDialog>
#include <QString>

#include <memory>
#include <utility>

namespace selvarin::app {
namespace {

// Opens `dialog` and gives `chosen` its one answer, whichever way it ends.
void answerOnce(QFileDialog* dialog, FaceReviewDialogs::Chosen chosen) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    // Shared because reply is copied into both connections, and the first answer must silence the
    // second.
    auto answer = std::make_shared<FaceReviewDialogs::Chosen>(std::move(chosen));
    const auto reply = [answer](std::optional<std::filesystem::path> file) {
        if (!*answer) return;
        auto call = std::move(*answer);
        *answer = nullptr;
        call(std::move(file));
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [reply](const QString& file) { reply(std::filesystem::path(file.toStdString())); });
    // Accepting emits fileSelected before finished, so this none gets through only when no file
    // was chosen.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [reply](int) { reply(std::nullopt); });
    dialog->open();
}

}  // namespace

void QtFaceReviewDialogs::chooseSaveLocation(const FaceReviewSavePanel& panel, Chosen chosen) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(panel.title));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets one: "faces" comes back as "faces.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->selectFile(QString::fromStdString(panel.proposedName));
    answerOnce(dialog, std::move(chosen));
}

void QtFaceReviewDialogs::chooseFile(const FaceReviewOpenPanel& panel, Chosen chosen) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(panel.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    answerOnce(dialog, std::move(chosen));
}

}  // namespace selvarin::app
