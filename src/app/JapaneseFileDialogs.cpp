#include "app/JapaneseFileDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

namespace selvarin::app {
namespace {

// QFileSystemModel's columns.
constexpr int kSizeColumn = 1;
constexpr int kKindColumn = 2;
constexpr int kDateColumn = 3;

// Hands each file dialog its Japanese file list as it is polished, before it is first shown.
class FileDialogWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->proxyModel())
                dialog->setProxyModel(new JapaneseFileList(dialog));
        } else if (event->type() == QEvent::Show) {
            // Once the dialog has laid out its list: the dates get the room
            // they take written out, whole.
            auto* dialog = qobject_cast<QFileDialog*>(watched);
            auto* list = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            if (list && qobject_cast<JapaneseFileList*>(dialog->proxyModel())) {
                const QString widest =
                    QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
                const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
                const int width = list->fontMetrics().horizontalAdvance(widest) + 2 * margin + 8;
                if (list->header()->sectionSize(kDateColumn) < width) list->header()->resizeSection(kDateColumn, width);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QVariant JapaneseFileList::data(const QModelIndex& index, int role) const {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
        case kSizeColumn:
            if (files->isDir(source)) break;
            return QLocale().formattedDataSize(files->size(source));
        case kKindColumn:
            // Qt's Japanese catalogue has the word in the dialog's own texts only.
            if (files->isDir(source)) return QCoreApplication::translate("QFileDialog", "Folder");
            break;
        case kDateColumn: return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default: break;
    }
    return QIdentityProxyModel::data(index, role);
}

std::unique_ptr<QObject> installJapaneseFileDialogs(QApplication& application) {
    QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Numbers stay as the windows write them, without group separators.
    japanese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(japanese);
    auto watch = std::make_unique<FileDialogWatch>();
    application.installEventFilter(watch.get());
    return watch;
}

}  // namespace selvarin::app
