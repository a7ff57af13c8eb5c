// A keep-copy to an external destination cut short as a kill leaves it, and
// the restart that offers it, in the real application's window offscreen over
// an external data folder. The first run opens a shoot with every photo kept
// and leaves what a run killed half way leaves: the journal with its first
// steps copied, verified and placed, the next copy half written under its
// temporary name, and a save temporary beside the journal. Nothing is killed.
// The restart reopens the shoot and offers the run in its report sheet; the
// sheet's button counts what is left, asks for the destination again in the
// folder dialog, puts the plan up and, once confirmed, finishes the copy:
// every file byte for byte its original, the journal completed, the
// temporaries gone. Screenshots of the offer, the dialog, the plan and the
// window after the copy.
#include "ui/AppWindowRig.h"

#include "model/ExternalCopyJournal.h"
#include "model/SettingsEnums.h"
#include "output/ExternalCopyRun.h"
#include "output/ExternalCopyService.h"
#include "output/OutputService.h"
#include "output/store/ExternalKeepCopy.h"
#include "output/store/FileOperations.h"
#include "platform/Sha256.h"
#include "storage/files/SecureProjectFiles.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/storage/StorageSwitching.h"
#include "support/PhotoFixtures.h"
#include "ui/SmallShoot.h"
#include "ui/sheets/OperationRecoverySheet.h"
#include "ui/sheets/OutputSheet.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace selvarin::testing {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QFileDialog* shownFolderDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// The names in `folder`, hidden ones included.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(ExternalCopyResumeWindow, TheRestartsOfferResumesAKilledCopyToItsEnd) {
    TempFolder home;
    TempFolder photos;
    TempFolder data;
    TempFolder out;
    const fs::path shoot = photos.path() / "撮影_外部";
    writeSmallShoot(shoot, 6);
    const fs::path destination = out.path() / "納品";
    fs::create_directories(destination);
    const fs::path journals = data.path() / "Data" / ExternalCopyService::kFolder;

    platform::Uuid journalID;
    std::size_t steps = 0;
    std::size_t placed = 0;
    fs::path halfWritten;
    fs::path killedSave;
    {
        AppWindowRig rig(home.path());
        rig.closeSheets();
        rig.store().storageSwitching().setExternalStorage(data.path(), false);
        ASSERT_TRUE(rig.settle([&] { return rig.store().core().externalConfigured(); }))
            << rig.store().core().save().errorMessage.value_or("");
        ASSERT_NO_FATAL_FAILURE(rig.openForReview(shoot));
        std::set<platform::Uuid> all;
        for (const AssetRecord& asset : rig.store().core().project()->assets) all.insert(asset.id);
        rig.store().decisions().setReview(ReviewState::keep, all);
        rig.pump();
        for (const AssetRecord& asset : rig.store().core().project()->assets) ASSERT_EQ(asset.review, ReviewState::keep);

        // The run as the application plans it, then cut short half way.
        FileOperations& operations = rig.store().fileOperations();
        const auto services = operations.external().services();
        ASSERT_TRUE(services);
        const ProjectRecord project = *rig.store().core().project();
        const OutputPlan plan = OutputService(operations.outputServices())
                                    .makePlan(project, outputModeForText(project.settings.outputMode), {});
        ASSERT_GE(plan.items.size(), 4u);
        const ExternalCopyService service(*services);
        ExternalCopyJournal journal =
            service.plan(plan, project, *ExternalCopyDestination::open(destination, project, false, *services));
        journalID = journal.id;
        steps = journal.steps.size();
        placed = steps / 2;
        for (std::size_t i = 0; i < placed; ++i) {
            ExternalCopyStep& step = journal.steps[i];
            const std::string bytes = bytesOf(shoot / step.item.source);
            fs::copy_file(shoot / step.item.source, destination / step.item.destinationName);
            step.sha256 = platform::sha256Hex(bytes);
            step.placed = true;
        }
        journal.phase = ExternalCopyPhase::verified;
        service.save(journal);
        // The next copy half written under its own temporary name.
        halfWritten = destination / SecureProjectFiles::ownTemporaryName(journal.id.text() + "-" + std::to_string(placed));
        const std::string next = bytesOf(shoot / journal.steps[placed].item.source);
        writeFile(halfWritten, next.substr(0, next.size() / 2));
        // A journal save cut short, left long enough ago that no write owns it.
        killedSave = journals / (".selvarin-record-" + platform::Uuid::random().text());
        writeFile(killedSave, "{\"version\":1,\"id\":");
        fs::last_write_time(killedSave, fs::file_time_type::clock::now() - std::chrono::minutes(30));
        ASSERT_TRUE(rig.app.quit());
    }

    AppWindowRig rig(home.path());
    // The restart reopens the shoot and offers the unfinished run.
    const auto offer = [&] { return qobject_cast<ui::OperationRecoverySheet*>(rig.root().presentedSheet()); };
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().project().has_value() && offer() != nullptr; }))
        << "the restart offers nothing";
    auto* resume = offer()->findChild<QPushButton*>("operationRecovery.resume");
    ASSERT_NE(resume, nullptr);
    // The label counts the copies still to make, not the journal's steps.
    EXPECT_EQ(resume->text().toStdString(), "未完了 " + std::to_string(steps - placed) + "件を同じ出力先で再開…");
    EXPECT_TRUE(resume->isEnabled());
    EXPECT_EQ(offer()->findChild<QLabel*>("operationRecovery.resumeReason"), nullptr) << "an enabled button needs no reason";
    rig.sheetScreenshot("external-copy-resume-offer");

    // The button asks for the destination again, in the folder dialog.
    resume->click();
    ASSERT_TRUE(rig.settle([&] { return shownFolderDialog() != nullptr; }))
        << "nothing followed the button: " << rig.store().core().save().activity << " / "
        << rig.store().core().save().errorMessage.value_or("");
    QFileDialog* dialog = shownFolderDialog();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr) << "the report sheet made way";
    rig.save(dialog->grab().toImage(), "external-copy-resume-destination");
    dialog->setDirectory(QString::fromStdString(destination.string()));
    rig.pump();
    static_cast<QDialog*>(dialog)->accept();

    // Then the plan, to be confirmed.
    const auto sheet = [&] { return qobject_cast<ui::OutputSheet*>(rig.root().presentedSheet()); };
    ASSERT_TRUE(rig.settle([&] { return sheet() != nullptr; }))
        << rig.store().core().save().activity << " / " << rig.store().core().save().errorMessage.value_or("");
    ASSERT_TRUE(rig.store().fileOperations().state().outputPlan);
    EXPECT_EQ(rig.store().fileOperations().state().outputPlan->generationID, journalID) << "the same run, resumed";
    rig.sheetScreenshot("external-copy-resume-plan");
    auto* confirm = sheet()->findChild<QPushButton*>("output.confirm");
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();

    // The copy runs to its end.
    ExternalKeepCopy& external = rig.store().fileOperations().external();
    ASSERT_TRUE(rig.settle([&] {
        return !rig.store().core().isFileOperationRunning() && external.state().externalCopyStatus != ExternalCopyRun::kRunning &&
               !external.state().externalCopyStatus.empty() && !external.state().externalCopyCancellation;
    }));
    EXPECT_EQ(external.state().externalCopyStatus, ExternalCopyRun::kCompleted)
        << rig.store().core().save().errorMessage.value_or("");
    EXPECT_TRUE(external.state().records.pending.empty());
    rig.screenshot("external-copy-resume-finished");

    const ExternalCopyJournal finished = decodeExternalCopyJournal(bytesOf(journals / (journalID.text() + ".json")));
    EXPECT_EQ(finished.phase, ExternalCopyPhase::completed);
    std::set<std::string> expected;
    for (const ExternalCopyStep& step : finished.steps) {
        expected.insert(step.item.destinationName);
        EXPECT_TRUE(step.placed) << step.item.destinationName;
        EXPECT_EQ(bytesOf(destination / step.item.destinationName), bytesOf(shoot / step.item.source))
            << step.item.destinationName;
    }
    EXPECT_EQ(expected.size(), steps);
    EXPECT_EQ(namesIn(destination), expected) << "the half-written copy is gone, nothing else is there";
    EXPECT_FALSE(fs::exists(halfWritten));
    EXPECT_FALSE(fs::exists(killedSave)) << "the save the kill cut short is tidied";
    // The journal and its previous copy stay: the finished run's record, and recovery's fallback.
    const fs::path previous = journals / (journalID.text() + ".previous.json");
    ASSERT_TRUE(fs::exists(previous));
    EXPECT_EQ(decodeExternalCopyJournal(bytesOf(previous)).phase, ExternalCopyPhase::awaitingRecord)
        << "the copy before the completion, which a damaged journal is recovered from";
    std::size_t outputRecords = 0;
    for (const AssetRecord& asset : rig.store().core().project()->assets) outputRecords += asset.outputRecords.size();
    EXPECT_EQ(outputRecords, steps) << "every copy recorded in the project";
}

}  // namespace
}  // namespace selvarin::testing
