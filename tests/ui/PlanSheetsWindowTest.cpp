// The keep-copy and organisation confirmation sheets and the finish check in
// the real application's window, offscreen, over a shoot of RAW+JPEG pairs
// written by the test: a page decided with the tiles' own buttons, the
// keep-copy sheet opened from the sidebar's button and confirmed, the kept
// folder checked byte for byte against the originals, the finish check
// after it, and the organisation sheet, opened from the settings' entry,
// cancelled with every file where it was and then confirmed. Screenshots of
// both sheets, the settings with the organisation entry and the finish check.
#include "output/store/FileOperations.h"
#include "ui/AppWindowRig.h"

#include "model/ReviewState.h"
#include "support/PhotoFixtures.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/shell/FinishCheckView.h"
#include "ui/sheets/OrganizationSheet.h"
#include "ui/sheets/OutputSheet.h"
#include "ui/settings/SettingsSheet.h"
#include "ui/comparison/WorkspaceView.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/sheets/OrganizationSheetModel.h"
#include "workspace/sheets/OutputSheetModel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

using selvarin::ReviewState;
using selvarin::platform::Uuid;

// The files in `folder` (and below it when `deep`) with their bytes.
std::map<fs::path, std::vector<std::uint8_t>> contentsUnder(const fs::path& folder, bool deep) {
    std::map<fs::path, std::vector<std::uint8_t>> files;
    if (!fs::exists(folder)) return files;
    auto add = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file()) files[entry.path()] = selvarin::fixtures::readFileBytes(entry.path());
    };
    if (deep) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) add(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder)) add(entry);
    }
    return files;
}

class SheetsRig : public selvarin::testing::AppWindowRig {
public:
    SheetsRig() {
        app.session().setSimpleInterface(false);
        pump();
        closeSheets();
    }

    // Four exposures of one second, the first three as RAW+JPEG pairs: one comparison group.
    fs::path writeShoot() {
        const fs::path folder = photos.path() / "撮影_秋祭り";
        fs::create_directories(folder);
        for (int i = 0; i < 4; ++i) {
            selvarin::fixtures::PhotoFixtureOptions options;
            options.width = 600;
            options.height = 400;
            options.pattern = selvarin::fixtures::FixturePattern::photographic;
            options.seed = 11;
            options.frame = i;
            options.dateTimeOriginal = "2024:10:12 15:20:00";
            options.subSecTimeOriginal = std::to_string(100 + i * 200);
            options.model = "ILCE-7M3";
            const std::string stem = "DSC0" + std::to_string(3000 + i);
            if (i < 3) selvarin::fixtures::writeArwFixture(folder / (stem + ".ARW"), options);
            selvarin::fixtures::writeJpegFixture(folder / (stem + ".JPG"), options);
        }
        return folder;
    }

    void open(const fs::path& folder) {
        store().opening().openChosenFolder(folder);
        ASSERT_TRUE(settle([&] { return store().core().project().has_value()
                                && !store().core().openRequest().isOpeningProject; }));
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        closeSheets();
        ASSERT_NE(root().workspace(), nullptr);
    }

    ReviewState review(const Uuid& assetID) {
        for (const auto& asset : store().core().project()->assets)
            if (asset.id == assetID) return asset.review;
        return ReviewState::unreviewed;
    }
    // The shots on the page now, by their presented photo.
    std::vector<Uuid> shownAssets() {
        std::vector<Uuid> ids;
        for (const auto& slot : store().core().presentation().presentation.slots) ids.push_back(slot.assetID);
        return ids;
    }
    // Decides a shown photo with its tile's own keep or reject button.
    void decide(const Uuid& assetID, bool keep) {
        // Enter on a page may already have decided the rest of it.
        if (review(assetID) == (keep ? ReviewState::keep : ReviewState::reject)) return;
        const QString name = QString::fromStdString("photo." + assetID.text() + (keep ? ".keep" : ".reject"));
        auto* button = root().findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        pump();
        const ReviewState wanted = keep ? ReviewState::keep : ReviewState::reject;
        if (review(assetID) != wanted) {
            // A staged choice is saved with Enter, as the key guide says.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(root().workspace(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(root().workspace(), &release);
            pump();
        }
        ASSERT_TRUE(settle([&] { return review(assetID) == wanted; })) << store().core().save().activity;
    }
    QPushButton* sidebarButton(const char* name) {
        return root().sidebar()->findChild<QPushButton*>(QString::fromUtf8(name));
    }
    template <class Sheet>
    Sheet* sheet() {
        pump();
        return qobject_cast<Sheet*>(root().presentedSheet());
    }
    // Opens the settings from the sidebar and presses their "整理予定を確認…",
    // until the organisation sheet is up; `screenshot` names a picture of the settings first.
    void prepareOrganizationFromSettings(const std::string& screenshot = "") {
        QPushButton* settings = sidebarButton("sidebar.settings");
        ASSERT_NE(settings, nullptr);
        settings->click();
        pump();
        QDialog* up = root().presentedSheet();
        ASSERT_NE(up, nullptr);
        ASSERT_EQ(up->objectName(), "sheet.settings");
        auto* entry = up->findChild<QPushButton*>("settings.prepareOrganization");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), QStringLiteral("整理予定を確認…"));
        ASSERT_TRUE(entry->isEnabled());
        EXPECT_FALSE(up->findChild<QLabel*>("settings.files.sampleNote")->isVisibleTo(up));
        if (!screenshot.empty()) {
            auto* settingsSheet = qobject_cast<selvarin::ui::SettingsSheet*>(up);
            ASSERT_NE(settingsSheet, nullptr);
            settingsSheet->reveal(entry);
            sheetScreenshot(screenshot);
        }
        entry->click();
        ASSERT_TRUE(settle([&] { return sheet<selvarin::ui::OrganizationSheet>() != nullptr; }))
            << store().core().save().errorMessage.value_or("");
    }
    QString textOf(QWidget* parent, const char* name) {
        auto* label = parent->findChild<QLabel*>(QString::fromUtf8(name));
        return label ? label->text() : QString();
    }
};

TEST(PlanSheetsWindow, TheOutputSheetCopiesExactlyTheKeptShotsAndTheFinishCheckShowsThem) {
    SheetsRig rig;
    const fs::path shoot = rig.writeShoot();
    ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
    const auto originals = contentsUnder(shoot, false);
    ASSERT_EQ(originals.size(), 7u);

    // Keep the first and third shots, reject the second and fourth, from the tiles.
    ASSERT_TRUE(rig.settle([&] { return rig.shownAssets().size() == 4; })) << rig.shownAssets().size();
    const std::vector<Uuid> page = rig.shownAssets();
    ASSERT_NO_FATAL_FAILURE(rig.decide(page[0], true));
    ASSERT_NO_FATAL_FAILURE(rig.decide(page[1], false));
    ASSERT_NO_FATAL_FAILURE(rig.decide(page[2], true));
    ASSERT_NO_FATAL_FAILURE(rig.decide(page[3], false));
    rig.closeSheets();  // a finished page may offer its completion
    ASSERT_TRUE(rig.store().core().view().viewPendingKeepIDs.empty());
    ASSERT_TRUE(rig.store().core().view().viewPendingRejectIDs.empty());

    std::set<Uuid> keptShots;
    std::set<std::string> keptFiles, rejectedFiles;
    for (const auto& asset : rig.store().core().project()->assets) {
        if (asset.review == ReviewState::keep) {
            keptShots.insert(asset.shotID);
            keptFiles.insert(asset.currentRelativePath);
        } else {
            ASSERT_EQ(asset.review, ReviewState::reject) << asset.originalName;
            rejectedFiles.insert(asset.currentRelativePath);
        }
    }
    ASSERT_EQ(keptShots.size(), 2u);
    ASSERT_EQ(keptFiles.size() + rejectedFiles.size(), 7u);

    // The sidebar's keep-copy button prepares the plan, which brings up its sheet.
    QPushButton* exportKept = rig.sidebarButton("sidebar.export");
    ASSERT_NE(exportKept, nullptr);
    ASSERT_TRUE(exportKept->isEnabled());
    exportKept->click();
    ASSERT_TRUE(rig.settle([&] { return rig.sheet<selvarin::ui::OutputSheet>() != nullptr; }))
        << rig.store().core().save().activity << " / " << rig.store().core().save().errorMessage.value_or("");
    auto* output = rig.sheet<selvarin::ui::OutputSheet>();
    const selvarin::OutputPlan plan = *rig.store().fileOperations().state().outputPlan;
    EXPECT_EQ(output->objectName(), "sheet.outputPlan");
    EXPECT_GE(output->width(), 720);
    EXPECT_GE(output->height(), 430);
    EXPECT_EQ(rig.textOf(output, "output.title"), QStringLiteral("採用コピーの確認"));
    EXPECT_EQ(rig.textOf(output, "output.pending"), QStringLiteral("単独の拡大未確認：0ショット"));
    EXPECT_EQ(rig.textOf(output, "output.summary"),
              QString::fromStdString("モード: " + plan.mode + "／実ファイル " + std::to_string(plan.items.size()) +
                                     "件／保留 0／未判定 0"));
    EXPECT_EQ(output->findChild<QPlainTextEdit*>("output.names")->toPlainText(),
              QString::fromStdString(selvarin::OutputSheetModel::nameList(plan)));
    EXPECT_FALSE(output->findChild<QLabel*>("output.destination")->isVisibleTo(output));
    // The way back to the single-shot check is open.
    EXPECT_TRUE(output->findChild<QPushButton*>("output.backToInspection")->isEnabled());
    auto* confirm = output->findChild<QPushButton*>("output.confirm");
    EXPECT_EQ(confirm->text(), QStringLiteral("採用だけをコピー"));
    // The plan copies kept files only, and every kept shot.
    std::set<Uuid> plannedShots;
    for (const auto& item : plan.items) {
        EXPECT_TRUE(keptFiles.contains(item.source)) << item.source;
        for (const auto& asset : rig.store().core().project()->assets)
            if (asset.currentRelativePath == item.source) plannedShots.insert(asset.shotID);
    }
    EXPECT_EQ(plannedShots, keptShots);
    rig.sheetScreenshot("plan-sheets-output");

    // The confirm takes the plan: the sheet closes and the copy runs in the background.
    confirm->click();
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().isFileOperationRunning(); }));
    EXPECT_FALSE(rig.store().core().save().errorMessage) << *rig.store().core().save().errorMessage;
    EXPECT_FALSE(rig.store().fileOperations().state().outputPlan);

    // The kept folder holds exactly the planned copies, byte for byte the originals.
    const fs::path projectRoot = rig.store().core().project()->projectRootPath;
    const fs::path keptFolder = projectRoot / rig.store().core().project()->selectedRelativePath;
    const auto copies = contentsUnder(keptFolder, true);
    ASSERT_EQ(copies.size(), plan.items.size());
    for (const auto& item : plan.items) {
        const auto copy = copies.find(keptFolder / item.destinationName);
        ASSERT_NE(copy, copies.end()) << item.destinationName;
        EXPECT_EQ(copy->second, selvarin::fixtures::readFileBytes(projectRoot / item.source)) << item.source;
    }
    // The originals are as they were.
    for (const auto& [path, bytes] : originals) EXPECT_EQ(selvarin::fixtures::readFileBytes(path), bytes) << path;

    // The finish check, from the sidebar: every kept shot copied, one tile per kept shot.
    QPushButton* finish = rig.sidebarButton("sidebar.finishCheck");
    ASSERT_NE(finish, nullptr);
    finish->click();
    rig.pump();
    ASSERT_TRUE(rig.store().navigation().state().showingFinishCheck);
    selvarin::ui::FinishCheckView* check = rig.root().finishCheck();
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->isVisible());
    EXPECT_EQ(rig.textOf(check, "finishCheck.title"), QStringLiteral("採用セットの仕上げチェック"));
    EXPECT_EQ(rig.textOf(check, "finishCheck.summary"),
              QString::fromStdString(rig.store().inspection().inspectionSummary()));
    EXPECT_TRUE(check->findChild<QPushButton*>("finishCheck.inspection")->isEnabled());
    EXPECT_EQ(rig.textOf(check, "finishCheck.groupCounts"), QStringLiteral("採用 2 / 保留 0 / 未判定 0"));
    EXPECT_EQ(rig.textOf(check, "finishCheck.keptWithoutCopy"), QStringLiteral("採用したうち未出力：0ショット"));
    EXPECT_NE(check->findChild<QLabel*>("finishCheck.noDifference"), nullptr);
    const auto tiles = check->findChildren<QPushButton*>("finishCheck.tile");
    EXPECT_EQ(tiles.size(), 2);
    // A checklist item typed into the field and added.
    auto* draft = check->findChild<QLineEdit*>("finishCheck.draft");
    ASSERT_NE(draft, nullptr);
    draft->setText(QStringLiteral("  集合写真 "));
    check->findChild<QPushButton*>("finishCheck.add")->click();
    rig.pump();
    EXPECT_EQ(draft->text(), QString());
    EXPECT_EQ(rig.store().core().open().extensionRecord->checklistItems.size(), 1u);
    EXPECT_EQ(rig.store().core().open().extensionRecord->checklistItems[0].title, "集合写真");
    // The thumbnails of the tiles in view arrive from the image cache.
    ASSERT_TRUE(rig.settle([&] { return check->thumbnailsShown() == 2; })) << check->thumbnailsShown();
    rig.screenshot("plan-sheets-finish-check");
    // Scrolled down to the contact sheet.
    auto* scroll = check->findChild<QScrollArea*>("finishCheck.scroll");
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    rig.screenshot("plan-sheets-finish-check-contact");

    // A contact tile goes back to the comparison with that photo active.
    tiles[0]->click();
    rig.pump();
    EXPECT_FALSE(rig.store().navigation().state().showingFinishCheck);
}

TEST(PlanSheetsWindow, TheOrganisationSheetListsTheMovesAndItsCancelMovesNothing) {
    SheetsRig rig;
    const fs::path shoot = rig.writeShoot();
    ASSERT_NO_FATAL_FAILURE(rig.open(shoot));
    const auto before = contentsUnder(shoot, false);

    // The settings, from the sidebar, carry the organisation's entry.
    ASSERT_NO_FATAL_FAILURE(rig.prepareOrganizationFromSettings("settings-organization-entry"));
    auto* sheet = rig.sheet<selvarin::ui::OrganizationSheet>();
    EXPECT_FALSE(rig.store().commands().state().showingSettings) << "the plan's sheet takes the settings' place";
    const selvarin::OrganizationPlan plan = *rig.store().fileOperations().state().organizationPlan;
    ASSERT_FALSE(plan.moves.empty());
    EXPECT_GE(sheet->width(), 680);
    EXPECT_GE(sheet->height(), 420);
    EXPECT_EQ(rig.textOf(sheet, "organization.title"), QStringLiteral("初回整理の確認"));
    EXPECT_EQ(rig.textOf(sheet, "organization.warning"),
              QString::fromUtf8(selvarin::OrganizationSheetModel::kWarning));
    EXPECT_EQ(rig.textOf(sheet, "organization.summary"),
              QString::fromStdString(selvarin::OrganizationSheetModel::summary(plan)));
    auto* moves = sheet->findChild<QPlainTextEdit*>("organization.moves");
    EXPECT_EQ(moves->toPlainText(), QString::fromStdString(selvarin::OrganizationSheetModel::moveList(plan)));
    EXPECT_TRUE(moves->textInteractionFlags() & Qt::TextSelectableByMouse);
    rig.sheetScreenshot("plan-sheets-organization");

    sheet->findChild<QPushButton*>("organization.cancel")->click();
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    EXPECT_FALSE(rig.store().fileOperations().state().organizationPlan);
    EXPECT_FALSE(rig.store().core().isFileOperationRunning());
    EXPECT_EQ(contentsUnder(shoot, false), before);

    // Prepared again and confirmed: each photo lands in the all-data folder with its bytes.
    ASSERT_NO_FATAL_FAILURE(rig.prepareOrganizationFromSettings());
    const selvarin::OrganizationPlan again = *rig.store().fileOperations().state().organizationPlan;
    rig.sheet<selvarin::ui::OrganizationSheet>()->findChild<QPushButton*>("organization.confirm")->click();
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    ASSERT_TRUE(rig.settle([&] { return !rig.store().core().isFileOperationRunning(); }));
    EXPECT_FALSE(rig.store().core().save().errorMessage) << *rig.store().core().save().errorMessage;
    for (const auto& move : again.moves) {
        const auto original = before.find(shoot / move.sourceRelativePath);
        if (original == before.end()) continue;  // a folder or a record moved along
        EXPECT_FALSE(fs::exists(shoot / move.sourceRelativePath)) << move.sourceRelativePath;
        EXPECT_EQ(selvarin::fixtures::readFileBytes(shoot / move.destinationRelativePath), original->second)
            << move.destinationRelativePath;
    }
    for (const auto& asset : rig.store().core().project()->assets)
        EXPECT_TRUE(fs::exists(shoot / asset.currentRelativePath)) << asset.currentRelativePath;
}

}  // namespace
