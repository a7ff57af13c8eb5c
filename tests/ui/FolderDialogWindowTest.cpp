// The folder dialog of the real application speaks Japanese: Qt's own texts
// come from its Japanese catalogue, which the application installs.
#include "ui/AppWindowRig.h"

#include "store/AppStore.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace selvarin::testing
