// The report sheet of interrupted keep-copies in the real application's
// window, offscreen, over real journals in a fresh data folder: the
// sidebar's entry with no project open, the rows of every state at the next
// open, the disclosure, the safe resume and the re-check; screenshots of the
// sheet in each state ($SELVARIN_SCREENSHOT_DIR, else a folder of the test's own).
#include "output/store/FileOperations.h"
#include "app/SelvarinApp.h"
#include "ui/AppWindowRig.h"

#include "output/JournalReconciliation.h"
#include "output/LocalOperationJournal.h"
#include "output/OperationRecoverySheetModel.h"
#include "platform/Folders.h"
#include "platform/Sha256.h"
#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/shell/MainWindow.h"
#include "ui/sheets/OperationRecoverySheet.h"
#include "ui/shell/RootView.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using selvarin::AppStore;
using selvarin::OutputRecoveryReport;
using selvarin::OutputTransactionJournal;
using selvarin::OutputTransactionPhase;
using selvarin::OutputTransactionStep;
using selvarin::testing::TempFolder;
using State = OutputRecoveryReport::State;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class SheetRig : public selvarin::testing::AppWindowRig {
public:
    SheetRig() { closeSheets(); }

    selvarin::ui::OperationRecoverySheet* sheet() {
        pump();
        return qobject_cast<selvarin::ui::OperationRecoverySheet*>(root().presentedSheet());
    }
    void screenshot(const std::string& name) { sheetScreenshot(name); }

    // Opens a shoot of two JPEG exposures, the first kept.
    void openShoot() {
        const fs::path folder = photos.path() / "撮影_秋";
        fs::create_directories(folder);
        selvarin::fixtures::PhotoFixtureOptions options;
        options.dateTimeOriginal = "2024:10:01 09:00:00";
        selvarin::fixtures::writeJpegFixture(folder / "DSC02000.JPG", options);
        options.dateTimeOriginal = "2024:10:01 11:00:00";
        options.seed = 9;
        selvarin::fixtures::writeJpegFixture(folder / "DSC02001.JPG", options);
        store().opening().openChosenFolder(folder);
        ASSERT_TRUE(settle([&] { return store().core().project().has_value()
                                && !store().core().openRequest().isOpeningProject; }));
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        closeSheets();
        selvarin::ProjectRecord project = *store().core().project();
        project.assets[0].review = selvarin::ReviewState::keep;
        ASSERT_TRUE(store().core().commitProjectDomainMutation(project, store().core().open().v12Record, std::nullopt,
                                                               std::nullopt));
        pump();
    }

    // A journal of the open project with one step per asset index, each in `phase`.
    OutputTransactionJournal journal(const std::vector<std::pair<std::size_t, OutputTransactionPhase>>& steps) {
        const selvarin::ProjectRecord& project = *store().core().project();
        OutputTransactionJournal out;
        out.operationID = selvarin::platform::Uuid::random();
        out.projectID = project.projectID;
        out.projectRootPath = project.projectRootPath;
        out.projectRevision = project.revision;
        out.mode = "JPEG優先";
        out.projectSnapshot = project;
        out.createdAt = selvarin::platform::Date::now();
        out.updatedAt = out.createdAt;
        for (const auto& [index, phase] : steps) {
            const auto& asset = project.assets[index];
            OutputTransactionStep step;
            step.assetID = asset.id;
            step.sourceRelativePath = asset.currentRelativePath;
            step.stagingRelativePath = project.recordsRelativePath + "/output-staging/" + out.operationID.text() +
                                       "/" + asset.originalName;
            step.destinationRelativePath = project.selectedRelativePath + "/" + asset.originalName;
            step.expectedBytes = asset.byteSize;
            if (phase != OutputTransactionPhase::planned)
                step.sha256 = selvarin::platform::sha256Hex(bytesOf(root(asset.currentRelativePath)));
            step.phase = phase;
            out.steps.push_back(step);
        }
        return out;
    }
    fs::path root(const std::string& relative) {
        return fs::path(store().core().project()->projectRootPath) / relative;
    }
    using AppWindowRig::root;
    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories(root(relative).parent_path());
        std::ofstream(root(relative), std::ios::binary) << bytes;
    }
    void save(const OutputTransactionJournal& journal) {
        selvarin::LocalOperationJournal::saveOutput(store().fileOperations().outputServices(), journal);
    }
    // Removes every journal so that the next state stands alone.
    void clearJournals() {
        fs::remove_all(store().fileOperations().outputServices().dataRoot() / selvarin::LocalOperationJournal::kFolder);
    }
    // The sheet's headline and footer texts, and its buttons, of row `index`.
    QWidget* row(int index) {
        auto* s = sheet();
        if (!s) return nullptr;
        auto* rows = s->findChild<QWidget*>("operationRecovery.rows");
        int seen = 0;
        for (QObject* child : rows->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || !widget->property("recoveryRow").toBool() || widget->isHidden()) continue;
            if (seen++ == index) return widget;
        }
        return nullptr;
    }

};

QString headlineOf(QWidget* row) { return row->findChild<QLabel*>("operationRecovery.headline")->text(); }

TEST(OperationRecoverySheet, TheSidebarEntryShowsTheWaitingJournalsWithNoProjectOpen) {
    SheetRig rig;
    // A journal left by an earlier run, of a project not open now.
    OutputTransactionJournal journal;
    journal.operationID = selvarin::platform::Uuid::random();
    journal.projectID = selvarin::platform::Uuid::random();
    journal.projectRootPath = (rig.photos.path() / "別の案件").string();
    journal.mode = "RAW優先";
    journal.projectSnapshot = selvarin::ProjectRecord::makeNew(journal.projectRootPath, selvarin::platform::Date::now());
    rig.save(journal);
    auto* entry = rig.root().sidebar()->findChild<QPushButton*>("sidebar.checkLastExport");
    ASSERT_NE(entry, nullptr);
    entry->click();
    ASSERT_NE(rig.sheet(), nullptr);
    QWidget* row = rig.row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(headlineOf(row), QStringLiteral("前回の書き出しが途中で終了しました"));
    EXPECT_EQ(row->findChild<QPushButton*>("operationRecovery.resume"), nullptr);
    // The details open on request, with the report's own title and lines.
    row->findChild<QToolButton*>("operationRecovery.details")->click();
    rig.pump();
    row = rig.row(0);
    auto* lines = row->findChild<QWidget*>("operationRecovery.detailLines");
    ASSERT_NE(lines, nullptr);
    const auto labels = lines->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), QString::fromStdString("未完了の採用コピー " + journal.operationID.text().substr(0, 8)));
    EXPECT_TRUE(labels[1]->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_GE(rig.sheet()->width(), 680);
    EXPECT_GE(rig.sheet()->height(), 420);
    rig.screenshot("operation-recovery-waitingForProject");

    rig.sheet()->findChild<QPushButton*>("operationRecovery.close")->click();
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    EXPECT_EQ(rig.store().fileOperations().state().pendingRecoveryReports.size(), 1u);
}

// Each state a reconciled journal can take, one at a time, as the next open
// would show it; the resumable one is resumed from its button.
TEST(OperationRecoverySheet, EveryStateIsShownAndTheSafeResumeFinishesTheCopy) {
    SheetRig rig;
    rig.openShoot();
    const auto& assets = rig.store().core().project()->assets;
    const auto refresh = [&] {
        rig.store().fileOperations().refreshOperationRecovery(std::nullopt);
        rig.pump();
    };

    {  // staged and verified: resumable
        const auto journal = rig.journal({{0, OutputTransactionPhase::verified}});
        rig.put(journal.steps[0].stagingRelativePath, bytesOf(rig.root(assets[0].currentRelativePath)));
        rig.save(journal);
        refresh();
        ASSERT_NE(rig.sheet(), nullptr);
        EXPECT_EQ(headlineOf(rig.row(0)), QStringLiteral("前回の書き出しを安全に再開できます"));
        rig.row(0)->findChild<QToolButton*>("operationRecovery.details")->click();
        rig.screenshot("operation-recovery-historyCanBeRecovered");
        auto* resume = rig.row(0)->findChild<QPushButton*>("operationRecovery.resume");
        ASSERT_NE(resume, nullptr);
        EXPECT_TRUE(resume->isEnabled());
        resume->click();
        // The resume runs in the background; the sheet says so meanwhile.
        ASSERT_TRUE(rig.settle([&] { return !rig.store().core().isFileOperationRunning(); }));
        EXPECT_FALSE(rig.store().core().save().errorMessage) << *rig.store().core().save().errorMessage;
        EXPECT_EQ(rig.store().core().save().activity, "採用コピーの実ファイルと履歴を照合して復旧しました");
        EXPECT_EQ(bytesOf(rig.root(journal.steps[0].destinationRelativePath)),
                  bytesOf(rig.root(assets[0].currentRelativePath)));
        EXPECT_EQ(rig.store().core().project()->assets[0].outputRecords.size(), 1u);
        EXPECT_EQ(rig.root().presentedSheet(), nullptr);  // nothing left: the sheet closed
        rig.clearJournals();
    }
    {  // one to place, one never started: partly
        auto journal = rig.journal({{0, OutputTransactionPhase::verified}, {1, OutputTransactionPhase::planned}});
        journal.steps[0].destinationRelativePath += "-2.JPG";
        journal.steps[0].stagingRelativePath += "-2.JPG";
        rig.put(journal.steps[0].stagingRelativePath, bytesOf(rig.root(assets[0].currentRelativePath)));
        rig.save(journal);
        refresh();
        ASSERT_NE(rig.sheet(), nullptr);
        EXPECT_EQ(headlineOf(rig.row(0)), QStringLiteral("前回の書き出しを安全に再開できます"));
        rig.screenshot("operation-recovery-partiallyRecoverable");
        rig.clearJournals();
    }
    {  // never started, its photo not kept: a retry the resume does not make
        rig.save(rig.journal({{1, OutputTransactionPhase::planned}}));
        refresh();
        ASSERT_NE(rig.sheet(), nullptr);
        EXPECT_EQ(headlineOf(rig.row(0)), QStringLiteral("前回のコピーは完了していません"));
        EXPECT_EQ(rig.row(0)->findChild<QLabel*>("operationRecovery.note")->text(),
                  QString::fromUtf8(selvarin::OperationRecoverySheetModel::kRetryNote));
        rig.screenshot("operation-recovery-retryRequired");
        // Reviewed: set aside, and the sheet closes with nothing left.
        rig.row(0)->findChild<QPushButton*>("operationRecovery.stopTracking")->click();
        rig.pump();
        EXPECT_EQ(rig.root().presentedSheet(), nullptr);
        rig.clearJournals();
    }
    {  // a file of other bytes where the copy was to go
        const auto journal = rig.journal({{0, OutputTransactionPhase::placed}});
        auto changed = journal;
        changed.steps[0].destinationRelativePath = rig.store().core().project()->selectedRelativePath + "/OTHER.JPG";
        changed.steps[0].stagingRelativePath =
            rig.store().core().project()->recordsRelativePath + "/output-staging/" + journal.operationID.text() + "/OTHER.JPG";
        rig.put(changed.steps[0].destinationRelativePath, "someone else's file");
        // And a step whose destination lies outside the kept folder: refused as it stands.
        OutputTransactionStep outside = journal.steps[0];
        outside.destinationRelativePath = "../outside/DSC02000.JPG";
        changed.steps.push_back(outside);
        rig.save(changed);
        refresh();
        ASSERT_NE(rig.sheet(), nullptr);
        EXPECT_EQ(headlineOf(rig.row(0)), QStringLiteral("前回の書き出しに確認が必要です"));
        rig.row(0)->findChild<QToolButton*>("operationRecovery.details")->click();
        rig.screenshot("operation-recovery-conflict");
        rig.clearJournals();
    }
    {  // a journal file that cannot be read, naming this project
        const fs::path folder =
            rig.store().fileOperations().outputServices().dataRoot() / selvarin::LocalOperationJournal::kFolder;
        fs::create_directories(folder);
        std::ofstream(folder / (selvarin::platform::Uuid::random().text() + ".json"))
            << R"({"schemaVersion":3,"projectID":")" << rig.store().core().project()->projectID.text() << R"("})";
        refresh();
        ASSERT_NE(rig.sheet(), nullptr);
        EXPECT_EQ(headlineOf(rig.row(0)), QStringLiteral("前回の処理記録を確認できませんでした"));
        rig.row(0)->findChild<QToolButton*>("operationRecovery.details")->click();
        rig.screenshot("operation-recovery-manualReviewRequired");
        rig.clearJournals();
    }
    {  // every file in place and recorded: told once, then closed
        const auto& project = *rig.store().core().project();
        auto journal = rig.journal({{0, OutputTransactionPhase::historyConfirmed}});
        journal.steps[0].destinationRelativePath = project.assets[0].outputRecords.at(0).outputRelativePath;
        journal.steps[0].stagingRelativePath = project.recordsRelativePath + "/output-staging/" +
                                               journal.operationID.text() + "/" +
                                               fs::path(journal.steps[0].destinationRelativePath).filename().string();
        // Its record carries this operation.
        selvarin::ProjectRecord changed = project;
        changed.assets[0].outputRecords[0].generationID = journal.operationID;
        ASSERT_TRUE(
            rig.store().core().commitProjectDomainMutation(changed, rig.store().core().open().v12Record, std::nullopt,
                                                           std::nullopt));
        rig.save(journal);
        refresh();
        ASSERT_NE(rig.sheet(), nullptr);
        EXPECT_EQ(headlineOf(rig.row(0)), QStringLiteral("前回の書き出しは完了しています"));
        EXPECT_EQ(rig.row(0)->findChild<QPushButton*>("operationRecovery.resume"), nullptr);
        EXPECT_EQ(rig.row(0)->findChild<QLabel*>("operationRecovery.note"), nullptr);
        rig.screenshot("operation-recovery-complete");
        // The re-check finds nothing left: the journal was closed, the sheet closes.
        rig.sheet()->findChild<QPushButton*>("operationRecovery.recheck")->click();
        rig.pump();
        EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    }
}

// A long report: its details open drawn at once, and the resume button
// stays in view under them.
TEST(OperationRecoverySheet, ALongReportKeepsTheResumeButtonInView) {
    SheetRig rig;
    rig.openShoot();
    const auto& assets = rig.store().core().project()->assets;
    std::vector<std::pair<std::size_t, OutputTransactionPhase>> steps{{0, OutputTransactionPhase::verified}};
    for (int i = 0; i < 40; ++i) steps.emplace_back(1, OutputTransactionPhase::planned);
    auto journal = rig.journal(steps);
    for (std::size_t i = 1; i < journal.steps.size(); ++i) {
        journal.steps[i].destinationRelativePath += "-" + std::to_string(i) + ".JPG";
        journal.steps[i].stagingRelativePath += "-" + std::to_string(i) + ".JPG";
    }
    rig.put(journal.steps[0].stagingRelativePath, bytesOf(rig.root(assets[0].currentRelativePath)));
    rig.save(journal);
    rig.store().fileOperations().refreshOperationRecovery(std::nullopt);
    rig.pump();
    ASSERT_NE(rig.sheet(), nullptr);
    rig.row(0)->findChild<QToolButton*>("operationRecovery.details")->click();
    rig.pump();
    QWidget* row = rig.row(0);
    ASSERT_NE(row, nullptr);
    auto* details = row->findChild<QWidget*>("operationRecovery.detailLines");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_GT(details->height(), 0) << "the details are laid out at once";
    auto* resume = row->findChild<QPushButton*>("operationRecovery.resume");
    ASSERT_NE(resume, nullptr);
    auto* scroll = rig.sheet()->findChild<QWidget*>("operationRecovery.scroll");
    ASSERT_NE(scroll, nullptr);
    // The button's place on the sheet's list lies within what the list shows.
    auto* viewport = scroll->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);
    const QRect shown(resume->mapTo(viewport, QPoint(0, 0)), resume->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << "the resume button is pushed out of view: " << shown.y() << " of "
                                                  << viewport->height();
    rig.screenshot("operation-recovery-longReport");
}

}  // namespace
