#include "ui/storage/FolderPanelMessage.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <vector>

namespace selvarin::ui {

QLabel* showPanelMessage(QFileDialog& dialog, const QString& message) {
    dialog.setWindowTitle(QString::fromUtf8(dialog.fileMode() == QFileDialog::Directory ? kFolderPanelTitle
                                                                                         : kFilePanelTitle));
    auto* label = new QLabel(message, &dialog);
    label->setObjectName("panelMessage");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid) {
        // Only a dialog Qt draws has a layout to take the line.
        label->hide();
        return label;
    }
    // Every item moves one row down; the message takes the first row, across.
    struct Placed {
        QLayoutItem* item;
        int row, column, rows, columns;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    int columns = 1;
    for (const Placed& p : placed) columns = std::max(columns, p.column + p.columns);
    grid->addWidget(label, 0, 0, 1, columns);
    for (const Placed& p : placed) grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
    return label;
}

}  // namespace selvarin::ui
