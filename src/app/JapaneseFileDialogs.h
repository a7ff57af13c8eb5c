// Qt's own file dialogs in Japanese where Qt's catalogue leaves English: a
// folder's kind, the dates and the sizes of the file list. Every file dialog
// the application shows through Qt's widgets gets, before it is first shown,
// a file list that writes these columns in the application's locale (Japanese,
// QLocale's default). Dialogs drawn by the desktop are the desktop's. Main
// thread only.
#pragma once

#include <QIdentityProxyModel>

#include <memory>

class QApplication;

namespace selvarin::app {

// The file list of one dialog over its file system model: a folder's kind is
// Qt's Japanese "Folder" of the dialog, a date and a size are written in the
// default locale. Every other column and role is the model's own.
class JapaneseFileList : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// Makes Japanese the default locale and gives every file dialog of
// `application` a JapaneseFileList until the returned object is destroyed.
std::unique_ptr<QObject> installJapaneseFileDialogs(QApplication& application);

}  // namespace selvarin::app
