#include "app/QtDiagnosticsPanel.h"

#include "app/QtOpenPanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>

namespace selvarin::app {

QFileDialog* showDiagnosticsFolderPanel(const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen) {
    RecoveryOpenPanel open;
    open.choosesFolders = true;
    open.message = panel.title;  // the open panel's caption
    open.prompt = panel.prompt;
    QFileDialog* dialog = showOpenPanel(open, std::move(chosen));
    auto* message = new QLabel(dialog);
    message->setObjectName("diagnosticsPanel.message");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setText(QString::fromStdString(panel.message));
    // Qt's own dialog lays itself out on a grid: the message goes under it, across.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (dialog->layout() != nullptr) {
        dialog->layout()->addWidget(message);
    }
    return dialog;
}

}  // namespace selvarin::app
