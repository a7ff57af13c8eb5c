// The settings' panel of the external keep-copy as its own window, offscreen,
// over the real store of a shoot whose records live in an external data
// folder: hidden without a run to show, the stop button while a run is in
// progress, and after a cancelled run its status line and a resume button
// that prepares the run again; after the resumed run its completed status
// and destination. Screenshots of the panel while running, cancelled and done.
#include "output/ExternalStoreRig.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "ui/settings/ExternalCopyStatusSection.h"
#include "ui/sheets/OperationRecoverySheet.h"
#include "ui/appearance/ThemePalette.h"
#include "output/OperationRecoverySheetModel.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

class ExternalCopyStatusWindow : public testing::QtTest {
protected:
    std::optional<testing::ExternalStoreRig> s;
    std::unique_ptr<QWidget> window;
    ui::ExternalCopyStatusSection* section = nullptr;
    std::optional<testing::TempFolder> scratch;

    void SetUp() override {
        QtTest::SetUp();
        s.emplace();
        window = std::make_unique<QWidget>();
        window->setObjectName("main");
        auto* column = new QVBoxLayout(window.get());
        section = new ui::ExternalCopyStatusSection(s->store->core(), s->store->core(), s->operations().external(), window.get());
        column->addWidget(section);
        column->addStretch(1);
        window->resize(560, 220);
        window->show();
        pump();
    }
    void TearDown() override {
        window.reset();
        s.reset();
        QtTest::TearDown();
    }
    void pump() {
        s->rig.loop.runUntilIdle();
        QApplication::processEvents();
    }
    void screenshot(const std::string& name) {
        pump();
        fs::path folder;
        if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
            folder = dir;
            fs::create_directories(folder);
        } else {
            if (!scratch) scratch.emplace();
            folder = scratch->path();
        }
        const fs::path path = folder / (name + ".png");
        ASSERT_TRUE(window->grab().toImage().save(QString::fromStdString(path.string()), "PNG"));
        std::cout << "screenshot: " << path << "\n";
    }
    QPushButton* button(const QString& name) { return section->findChild<QPushButton*>(name); }
    QLabel* label(const char* name) { return section->findChild<QLabel*>(QString::fromUtf8(name)); }
    // The one shown of the widgets named `name` under `parent` (a redraw leaves its old ones until they are deleted).
    template <class W>
    static W* shown(QWidget* parent, const char* name) {
        for (W* candidate : parent->findChildren<W*>(QString::fromUtf8(name)))
            if (candidate->isVisibleTo(parent)) return candidate;
        return nullptr;
    }
    std::vector<QPushButton*> resumeButtons() {
        std::vector<QPushButton*> out;
        for (auto* candidate : section->findChildren<QPushButton*>())
            if (candidate->objectName().startsWith("settings.externalCopy.resume.") && candidate->isVisibleTo(section))
                out.push_back(candidate);
        return out;
    }
};

TEST_F(ExternalCopyStatusWindow, ARunIsStoppedFromThePanelAndResumedFromItsButton) {
    // Nothing to show yet but the title: no status, no destination, no buttons.
    EXPECT_TRUE(section->isVisibleTo(window.get()));
    EXPECT_EQ(section->title(), QStringLiteral("外部出力先への採用コピー"));
    EXPECT_FALSE(label("settings.externalCopy.status")->isVisibleTo(section));
    EXPECT_TRUE(resumeButtons().empty());

    s->prepare(std::nullopt, s->external.destinationFolder);
    s->operations().executeOutput();
    pump();
    QPushButton* cancel = button("settings.externalCopy.cancel");
    ASSERT_TRUE(cancel->isVisibleTo(section));
    EXPECT_EQ(cancel->text(), QStringLiteral("採用コピーを中断"));
    EXPECT_EQ(label("settings.externalCopy.status")->text(), QStringLiteral("採用コピー・SHA検証中…"));
    screenshot("external-copy-status-running");
    cancel->click();
    s->runAll(s->runs);
    pump();

    EXPECT_FALSE(cancel->isVisibleTo(section));
    EXPECT_EQ(label("settings.externalCopy.status")->text().toStdString(),
              ExternalCopyFailure::messageFor(ExternalCopyFailure::Case::cancelled));
    auto resumes = resumeButtons();
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_EQ(resumes.front()->text(), QStringLiteral("未完了 3件を同じ出力先で再開…"));
    EXPECT_TRUE(resumes.front()->isEnabled());
    screenshot("external-copy-status-cancelled");
    // While any file operation runs (an organisation, say) the resume waits.
    s->store->core().setFileOperationRunning(true);
    pump();
    ASSERT_EQ(resumeButtons().size(), 1u);
    EXPECT_FALSE(resumeButtons().front()->isEnabled());
    // The reason stands beside the disabled button.
    QLabel* reason = shown<QLabel>(section, "settings.externalCopy.resumeReason");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text().toStdString(), ExternalCopyRun::kBusyRefusal);
    screenshot("external-copy-status-waiting");
    resumeButtons().front()->click();
    EXPECT_TRUE(s->preparations.empty());
    s->store->core().setFileOperationRunning(false);
    pump();
    resumes = resumeButtons();
    ASSERT_EQ(resumes.size(), 1u);
    ASSERT_TRUE(resumes.front()->isEnabled());
    EXPECT_EQ(shown<QLabel>(section, "settings.externalCopy.resumeReason"), nullptr);

    // The resume button prepares the same run again and asks for its destination.
    resumes.front()->click();
    s->runAll(s->preparations);
    EXPECT_EQ(s->answerPanel(s->external.destinationFolder), ExternalCopyRun::kChooseAgainMessage);
    ASSERT_TRUE(s->operations().state().outputPlan);
    s->execute();
    pump();
    EXPECT_EQ(label("settings.externalCopy.status")->text(), QStringLiteral("採用コピー・SHA検証・外部Dataへの結果保存が完了しました。"));
    EXPECT_TRUE(label("settings.externalCopy.lastPath")->isVisibleTo(section));
    EXPECT_TRUE(label("settings.externalCopy.lastPath")->text().startsWith(QStringLiteral("最後の完了出力先：")));
    EXPECT_TRUE(resumeButtons().empty());
    screenshot("external-copy-status-done");
}

// After a restart the report sheet offers the unfinished run at once, with
// the resume button of the settings' panel; light and dark.
TEST_F(ExternalCopyStatusWindow, AfterARestartTheReportSheetOffersTheRunAndItsButtonResumesIt) {
    s->leaveAStoppedRun();
    window.reset();  // the panel goes with the store it shows
    s->start();
    pump();
    ASSERT_TRUE(s->operations().state().showingOperationRecovery);
    for (const bool dark : {false, true}) {
        ui::ThemeColors colors;
        colors.dark = dark;
        ui::setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
        auto sheet = std::make_unique<ui::OperationRecoverySheet>(
            std::make_unique<OperationRecoverySheetModel>(s->store->core(), s->operations(), s->operations().external()),
            nullptr);
        sheet->resize(700, 440);
        sheet->show();
        pump();
        auto* resume = sheet->findChild<QPushButton*>("operationRecovery.resume");
        ASSERT_NE(resume, nullptr) << "the sheet offers no resume";
        EXPECT_EQ(resume->text(), QStringLiteral("未完了 3件を同じ出力先で再開…"));
        EXPECT_TRUE(resume->isEnabled());
        auto* details = sheet->findChild<QToolButton*>("operationRecovery.details");
        ASSERT_NE(details, nullptr);
        details->click();
        pump();
        const fs::path folder = std::getenv("SELVARIN_SCREENSHOT_DIR") ? fs::path(std::getenv("SELVARIN_SCREENSHOT_DIR"))
                                                                          : fs::temp_directory_path();
        fs::create_directories(folder);
        const fs::path path = folder / (std::string("external-copy-restart-offer-") + (dark ? "dark" : "light") + ".png");
        ASSERT_TRUE(sheet->grab().toImage().save(QString::fromStdString(path.string()), "PNG"));
        std::cout << "screenshot: " << path << "\n";
        if (!dark) {
            // While another file operation runs the button waits, its reason beside it.
            s->store->core().setFileOperationRunning(true);
            pump();
            sheet->refresh();
            pump();
            auto* waiting = shown<QPushButton>(sheet.get(), "operationRecovery.resume");
            ASSERT_NE(waiting, nullptr);
            EXPECT_FALSE(waiting->isEnabled());
            auto* reason = shown<QLabel>(sheet.get(), "operationRecovery.resumeReason");
            ASSERT_NE(reason, nullptr);
            EXPECT_EQ(reason->text().toStdString(), ExternalCopyRun::kBusyRefusal);
            const fs::path waitingShot = folder / "external-copy-restart-offer-waiting.png";
            ASSERT_TRUE(sheet->grab().toImage().save(QString::fromStdString(waitingShot.string()), "PNG"));
            std::cout << "screenshot: " << waitingShot << "\n";
            s->store->core().setFileOperationRunning(false);
            pump();
            sheet->refresh();
            pump();
        }
        if (dark) {
            shown<QPushButton>(sheet.get(), "operationRecovery.resume")->click();
            pump();
            EXPECT_FALSE(s->operations().state().showingOperationRecovery);
            s->runAll(s->preparations);
            EXPECT_EQ(s->answerPanel(s->external.destinationFolder), ExternalCopyRun::kChooseAgainMessage);
            EXPECT_TRUE(s->operations().state().outputPlan);
        }
    }
    ui::setCurrentTheme(ui::ThemeColors{});
    application().setPalette(ui::ThemeColors{}.palette());
    application().setStyleSheet(QString());
}

}  // namespace
}  // namespace selvarin
