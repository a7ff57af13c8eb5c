/*
 * Shows the open panel as a real Qt file dialog and checks how a request is turned into the
 * dialog's settings and how its outcome comes back. The fixture prepares a folder with a JSON
 * file, a photo and a subfolder, and show() collects what the panel answers. The tests then
 * accept, reject or close the dialog from code, without running an event loop, so the answer has
 * to arrive before that call returns.
 */
#include "app/QtOpenPanel.h"

#include "support/QtTestApplication.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

namespace selvarin::app {
namespace {

class QtOpenPanelTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        std::ofstream(folder / "snapshot.json") << "{}";
        std::ofstream(folder / "photo.jpg") << "x";
        std::filesystem::create_directory(folder / "Data");
    }

    // Shows the panel and records every answer it gives.
    QFileDialog* show(const RecoveryOpenPanel& panel) {
        // The callback writes into the fixture, so the fixture has to outlive the panel.
        return showOpenPanel(panel, [this](std::optional<std::filesystem::path> chosen) { answers.push_back(chosen); });
    }

    testing::TempFolder folder;
    // A list and not a single value, so that a second answer would be noticed. An empty optional
    // stands for a cancel.
    std::vector<std::optional<std::filesystem::path>> answers;
};

TEST_F(QtOpenPanelTest, aFilePanelChoosesOneFileOfTheAllowedKindsAndAnswersOnce) {
    RecoveryOpenPanel panel;
    // Given without a dot or wildcard; the dialog turns it into the filter "*.json".
    panel.allowedExtensions = {"json"};
    panel.message = "復元候補を選択";
    panel.prompt = "確認";
    panel.startFolder = folder.path();
    QFileDialog* dialog = show(panel);

    EXPECT_EQ(dialog->parent(), nullptr);  // a window of its own
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.json"});
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QString("確認"));
    EXPECT_EQ(dialog->windowTitle(), QString("復元候補を選択"));
    // Both sides are made canonical, since the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath().toStdString(),
              std::filesystem::canonical(folder.path()).string());

    dialog->selectFile(QString::fromStdString((folder / "snapshot.json").string()));
    // QFileDialog declares accept() protected while QDialog has it public; the call is virtual, so
    // it still reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, as its button calls it
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(std::filesystem::canonical(*answers[0]), std::filesystem::canonical(folder / "snapshot.json"));
}

TEST_F(QtOpenPanelTest, aFolderPanelChoosesAFolderAndACancelAnswersNone) {
    RecoveryOpenPanel panel;
    panel.choosesFolders = true;
    panel.startFolder = folder.path();
    QFileDialog* dialog = show(panel);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    dialog->selectFile(QString::fromStdString((folder / "Data").string()));
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, as its button calls it
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(std::filesystem::canonical(*answers[0]), std::filesystem::canonical(folder / "Data"));

    // Forgets the first panel's answer, so the count below belongs to the second panel alone.
    answers.clear();
    show(panel)->reject();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
}

TEST_F(QtOpenPanelTest, closingThePanelAnswersNone) {
    QFileDialog* dialog = show(RecoveryOpenPanel{});
    // With no extensions given, either no filter or Qt's own catch-all is accepted.
    EXPECT_TRUE(dialog->nameFilters().isEmpty() || dialog->nameFilters() == QStringList{QFileDialog::tr("All Files (*)")});
    dialog->close();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
}

}  // namespace
}  // namespace selvarin::app
