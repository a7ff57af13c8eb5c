// The folder dialog of the real application speaks Japanese: Qt's own texts
// come from its Japanese catalogue, which the application installs; and
// every folder question of the store (the keep-copy's destination, its
// resume, the shoot to open) stands whole inside the dialog under the short
// title "フォルダを選択".
#include "ui/AppWindowRig.h"
#include "ui/PanelMessageChecks.h"

#include "output/ExternalCopyRun.h"
#include "store/AppStore.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QAbstractProxyModel>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace selvarin::testing {
namespace {

QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

TEST(FolderDialogWindow, TheFolderDialogIsInJapanese) {
    AppWindowRig rig;
    rig.closeSheets();
    rig.store().opening().chooseProject();
    rig.pump();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Reject), QStringLiteral("キャンセル"));
    EXPECT_NE(dialog->labelText(QFileDialog::LookIn), QStringLiteral("Look in:"));
    EXPECT_NE(dialog->labelText(QFileDialog::FileName), QStringLiteral("Directory:"));
    rig.save(dialog->grab().toImage(), "folder-dialog");
    dialog->reject();
    rig.pump();
}

// The file list says what a folder is and when it changed in Japanese too,
// where Qt's catalogue leaves "Folder" and the C locale's English months.
TEST(FolderDialogWindow, TheFileListNamesFoldersAndDatesInJapanese) {
    AppWindowRig rig;
    rig.closeSheets();
    const std::filesystem::path inside = rig.photos.path() / "撮影A";
    std::filesystem::create_directories(inside / "DCIM");
    std::FILE* file = std::fopen((inside / "メモ.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(std::string(3000, 'x').c_str(), file);
    std::fclose(file);
    rig.store().opening().chooseProject();
    rig.pump();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(QString::fromStdString(inside.string()));
    QAbstractItemModel* list = dialog->proxyModel();
    ASSERT_NE(list, nullptr) << "the dialog shows Qt's own file list";
    auto* files = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    const QModelIndex folder = dialog->proxyModel()->mapFromSource(files->index(QString::fromStdString(inside.string())));
    ASSERT_TRUE(rig.settle([&] { return list->rowCount(folder) == 2; }));
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    for (int row = 0; row < 2; ++row) {
        const QString name = list->index(row, 0, folder).data().toString();
        const QString kind = list->index(row, 2, folder).data().toString();
        const QString date = list->index(row, 3, folder).data().toString();
        const QDateTime changed = files->lastModified(dialog->proxyModel()->mapToSource(list->index(row, 0, folder)));
        EXPECT_EQ(date, japanese.toString(changed, QLocale::ShortFormat)) << name.toStdString();
        for (const char* month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
            EXPECT_FALSE(date.contains(QLatin1String(month))) << date.toStdString();
        if (name == QStringLiteral("DCIM")) EXPECT_EQ(kind, QStringLiteral("フォルダ"));
        else EXPECT_FALSE(list->index(row, 1, folder).data().toString().isEmpty());
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        rig.pump();
        // The room the cell's text gets: the column less the item's margins.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        EXPECT_EQ(view->fontMetrics().elidedText(date, view->textElideMode(), view->columnWidth(3) - 2 * margin), date)
            << "the date is cut off";
    }
    for (const auto appearance : {SelvarinAppearance::light, SelvarinAppearance::dark}) {
        rig.app.session().setAppearanceMode(appearance);
        rig.pump();
        rig.save(dialog->grab().toImage(),
                 appearance == SelvarinAppearance::light ? "folder-dialog-list-light" : "folder-dialog-list-dark");
    }
    rig.app.session().setAppearanceMode(SelvarinAppearance::light);
    dialog->reject();
    rig.pump();
}

struct FolderQuestion {
    const char* name;
    const char* question;
};

// The store asks for a folder as the keep-copy does for its destination and
// for the destination of a run to resume (and the opening for its shoot,
// through its own menu item): a short title, the question inside.
TEST(FolderDialogWindow, EveryFolderQuestionStandsWholeInsideTheDialog) {
    AppWindowRig rig;
    rig.closeSheets();
    for (const FolderQuestion& q : {FolderQuestion{"keep-copy-destination", ExternalCopyRun::kChooseMessage},
                                    FolderQuestion{"keep-copy-resume", ExternalCopyRun::kChooseAgainMessage}}) {
        SCOPED_TRACE(q.name);
        std::optional<std::optional<std::filesystem::path>> answer;
        rig.store().core().links().input().chooseFolder(q.question, rig.photos.path(),
                                                        [&](std::optional<std::filesystem::path> chosen) { answer = chosen; });
        rig.pump();
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectWholePanelMessage(rig, *dialog, q.question, std::string("folder-dialog-") + q.name));
        dialog->reject();
        ASSERT_TRUE(rig.settle([&] { return answer.has_value(); })) << "the question is answered when the dialog closes";
        EXPECT_FALSE(answer->has_value());
    }
    rig.store().opening().chooseProject();
    rig.pump();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectWholePanelMessage(rig, *dialog, "撮影案件フォルダを選択（この操作だけでは移動・改名しません）",
                                                    "folder-dialog-shoot"));
    dialog->reject();
    rig.pump();
}

}  // namespace
}  // namespace selvarin::testing
