// The guidance and help screens in the real window: the getting-started guide
// of a fresh start and its guided actions, each reaching the screen it names;
// the help centre opening a topic, following a link inside a guide, its status
// screen, release page and support page with the diagnostics export. Each is
// saved as a screenshot in the light and the dark appearance.
#include "ui/AppWindowRig.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"

#include "help/HelpTopics.h"
#include "help/SupportContact.h"
#include "help/StorageDiagnostics.h"
#include "help/SupportDiagnosticsExport.h"
#include "help/store/HelpDesk.h"
#include "store/core/StoreCore.h"
#include "store/storage/StorageSwitching.h"
#include "support/ShootPhotos.h"
#include "ui/sheets/RecordTransferDialogs.h"
#include "ui/shell/MainMenus.h"
#include "ui/help/GettingStartedSheet.h"
#include "ui/agent/GroupingAssistanceView.h"
#include "ui/help/HelpCenterSheet.h"
#include "workspace/shell/ShellSeams.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <fstream>
#include <iterator>

namespace selvarin::testing {
namespace {

QFileDialog* openFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

class HelpScreensRig : public AppWindowRig {
public:
    ui::GettingStartedSheet* guide() { return qobject_cast<ui::GettingStartedSheet*>(root().presentedSheet()); }
    ui::HelpCenterSheet* help() { return qobject_cast<ui::HelpCenterSheet*>(root().presentedSheet()); }
    HelpDesk& desk() { return *store().helpDesk(); }

    QPushButton* guideButton(const char* name) {
        return guide() ? guide()->findChild<QPushButton*>(QString::fromUtf8(name)) : nullptr;
    }
    void showGuide() {
        root().model().showGettingStarted = true;
        root().refresh();
        pump();
    }
    void openHelp(HelpTopic topic) {
        app.session().setHelpInitialTopic(topic);
        app.session().setShowingHelpCenter(true);
        ASSERT_TRUE(settle([&] { return help() != nullptr; }));
    }
    void closeHelp() {
        app.session().setShowingHelpCenter(false);
        ASSERT_TRUE(settle([&] { return root().presentedSheet() == nullptr; }));
    }
    void setDark(bool dark) {
        app.session().setAppearanceMode(dark ? SelvarinAppearance::dark : SelvarinAppearance::light);
        pump();
    }
    // The sheet up now as `name`, then the same sheet made anew in the dark.
    void lightAndDark(const std::string& name, const std::function<void()>& reopen) {
        setDark(false);
        reopen();
        sheetScreenshot(name);
        setDark(true);
        reopen();
        sheetScreenshot(name + "-dark");
        setDark(false);
        reopen();
    }
};

TEST(GettingStartedWindow, AFreshStartOpensTheGuideWhoseActionsReachTheScreensTheyName) {
    HelpScreensRig rig;
    ASSERT_NE(rig.store().helpDesk(), nullptr);
    // The first launch shows the guide itself, not a notice that a screen is missing.
    ASSERT_NE(rig.guide(), nullptr);
    EXPECT_EQ(rig.guide()->objectName(), "sheet.gettingStarted");
    EXPECT_EQ(rig.guide()->section(), GettingStartedSection::start);
    EXPECT_TRUE(rig.guide()->findChildren<QLabel*>("welcome.title").size() == 1);
    auto* dataLocation = rig.guide()->findChild<QLabel*>("welcome.dataLocation");
    ASSERT_NE(dataLocation, nullptr);
    EXPECT_EQ(dataLocation->textFormat(), Qt::PlainText);
    EXPECT_EQ(dataLocation->text().toStdString(), GettingStartedGuideModel::kLocalDataLocation);
    ASSERT_NE(rig.guideButton("welcome.openPhotos"), nullptr);
    EXPECT_TRUE(rig.guideButton("welcome.openPhotos")->isEnabled());
    EXPECT_TRUE(rig.guideButton("welcome.sample")->isEnabled());
    // The data folder switch is offered: the guide's button is the settings' switch.
    QPushButton* storage = rig.guideButton("welcome.storage");
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(storage->isEnabled());
    EXPECT_NE(storage->toolTip().toStdString(), HelpDesk::kStorageSwitchUnavailable);
    rig.guide()->findChild<QToolButton*>("welcome.storageOptions")->click();
    rig.pump();
    EXPECT_TRUE(storage->isVisible());
    rig.lightAndDark("getting-started", [&] {
        rig.closeSheets();
        rig.showGuide();
    });
    ASSERT_NE(rig.guide(), nullptr);
    // The connections say where each page is in both interfaces.
    rig.lightAndDark("getting-started-connections", [&] {
        rig.closeSheets();
        rig.showGuide();
        rig.guide()->showSection(GettingStartedSection::connections);
        rig.pump();
    });
    ASSERT_NE(rig.guide(), nullptr);
    bool namesBoth = false;
    for (QLabel* label : rig.guide()->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("詳細表示は「設定を開く → Lightroom連携 → 初回のプラグイン設定」")))
            namesBoth = label->isVisible();
    EXPECT_TRUE(namesBoth) << "the guide names only the simple header's way to the Lightroom page";

    // "写真フォルダを開く…": the guide goes, then the folder question comes.
    rig.guide()->showSection(GettingStartedSection::start);
    rig.guideButton("welcome.openPhotos")->click();
    EXPECT_TRUE(rig.desk().gettingStartedActionPending());
    ASSERT_TRUE(rig.settle([] { return openFileDialog() != nullptr; }));
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    EXPECT_FALSE(rig.desk().gettingStartedActionPending());
    openFileDialog()->reject();
    rig.pump();
    EXPECT_FALSE(rig.store().core().project().has_value());

    // "データとキャッシュの保存先…": the guide goes, then the data folder switch asks for its folder.
    rig.showGuide();
    rig.guide()->findChild<QToolButton*>("welcome.storageOptions")->click();
    rig.pump();
    rig.guideButton("welcome.storage")->click();
    ASSERT_TRUE(rig.settle([] { return openFileDialog() != nullptr; }));
    ASSERT_NE(openFileDialog()->findChild<QLabel*>("panelMessage"), nullptr);
    EXPECT_EQ(openFileDialog()->findChild<QLabel*>("panelMessage")->text().toStdString(), StorageSwitching::kPanelMessage);
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    openFileDialog()->reject();
    rig.pump();
    EXPECT_FALSE(rig.store().core().project().has_value());

    // "前の版の保存記録を取り込む…": the records transfer asks for the backup to read.
    rig.showGuide();
    rig.guide()->showSection(GettingStartedSection::transfer);
    QPushButton* import = rig.guideButton("welcome.importRecords");
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isEnabled());
    import->click();
    ASSERT_TRUE(rig.settle([&] { return rig.app.transferDialogs().shownPanel() != nullptr; }));
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);
    rig.app.transferDialogs().shownPanel()->reject();
    rig.pump();

    // "サンプルを試す": the sample project opens once the guide is gone.
    rig.showGuide();
    rig.guideButton("welcome.sample")->click();
    ASSERT_TRUE(rig.settle([&] {
        return rig.store().core().project().has_value() && !rig.store().core().openRequest().isOpeningProject;
    }));
    EXPECT_TRUE(rig.store().core().isBundledSample());
    EXPECT_FALSE(rig.desk().gettingStartedActionPending());
    rig.closeSheets();

    // With a project open the guide ends on "選別に戻る", and importing waits.
    rig.showGuide();
    ASSERT_NE(rig.guide(), nullptr);
    EXPECT_EQ(rig.guideButton("welcome.openPhotos"), nullptr);
    ASSERT_NE(rig.guideButton("welcome.backToCulling"), nullptr);
    rig.guide()->showSection(GettingStartedSection::transfer);
    EXPECT_FALSE(rig.guideButton("welcome.importRecords")->isEnabled());
    rig.sheetScreenshot("getting-started-project-open");
    rig.guideButton("welcome.backToCulling")->click();
    rig.pump();
    EXPECT_EQ(rig.root().presentedSheet(), nullptr);

    // "保存・復旧の説明を開く": the guide goes and the help centre opens at saving and recovery.
    rig.showGuide();
    rig.guide()->showSection(GettingStartedSection::connections);
    rig.guideButton("welcome.savingHelp")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.help() != nullptr; }));
    EXPECT_EQ(rig.help()->model().selected(), HelpTopic::recovery);
    rig.closeHelp();
}

TEST(HelpCentreWindow, OpensATopicFollowsALinkAndShowsItsPages) {
    HelpScreensRig rig;
    rig.closeSheets();
    std::vector<std::string> opened;
    rig.desk().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // The help menu's contact item and the simple header's diagnostics item reach the desk.
    // A build from source sets no contact address: the menu's item says so and stays off.
    EXPECT_EQ(rig.root().helpSeam().supportContactURL(), std::nullopt);
    QAction* menuContact = rig.window().menus().action("help.contact");
    ASSERT_NE(menuContact, nullptr);
    rig.window().menus().refresh();
    EXPECT_FALSE(menuContact->isEnabled());
    EXPECT_EQ(menuContact->toolTip().toStdString(), SupportContact::kNone);
    rig.openHelp(HelpTopic::start);
    ui::HelpCenterSheet* help = rig.help();
    EXPECT_EQ(help->objectName(), "sheet.helpCenter");
    EXPECT_EQ(help->size(), QSize(HelpCenterModel::kWidth, HelpCenterModel::kHeight));
    auto* startEntry = help->findChild<QPushButton*>("help.topic.FIRST-STEPS");
    ASSERT_NE(startEntry, nullptr);
    EXPECT_EQ(startEntry->accessibleDescription(), QStringLiteral("表示中"));
    ASSERT_FALSE(help->guide()->document()->isEmpty());
    EXPECT_FALSE(help->model().document().unavailable);

    // A link inside the guide, clicked where it is drawn, shows its topic.
    const std::string target = "selvarin-help://guide/SAVE-AND-RECOVERY";
    const std::vector<std::string> links = help->guide()->linkTargets();
    ASSERT_NE(std::find(links.begin(), links.end(), target), links.end());
    int position = -1;
    for (QTextBlock block = help->guide()->document()->begin(); block.isValid() && position < 0; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref().toStdString() == target) {
                position = it.fragment().position() + 1;
                break;
            }
    ASSERT_GE(position, 0);
    QTextCursor cursor(help->guide()->document());
    cursor.setPosition(position);
    help->guide()->setTextCursor(cursor);
    help->guide()->ensureCursorVisible();
    rig.pump();
    const QPoint point = help->guide()->cursorRect(cursor).center();
    QTest::mouseClick(help->guide()->viewport(), Qt::LeftButton, {}, point);
    rig.pump();
    EXPECT_EQ(help->model().selected(), HelpTopic::recovery);
    EXPECT_EQ(help->guide()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(help->findChild<QPushButton*>("help.topic.SAVE-AND-RECOVERY")->accessibleDescription(),
              QStringLiteral("表示中"));
    EXPECT_TRUE(startEntry->accessibleDescription().isEmpty());
    // A link to anything but a guide opens nothing, here or in the browser.
    help->followLink("https://selvarin.app/");
    EXPECT_EQ(help->model().selected(), HelpTopic::recovery);
    EXPECT_TRUE(opened.empty());
    rig.lightAndDark("help-centre-guide", [&] {
        rig.closeHelp();
        rig.openHelp(HelpTopic::recovery);
    });
    EXPECT_EQ(rig.help()->guide()->verticalScrollBar()->value(), 0);

    // The status screen: the save line as the application shows it and the
    // records folders looked at, here this computer's and the open folder's.
    rig.closeHelp();
    std::filesystem::create_directories(rig.home.path() / "data" / "Ostrelle" / "Projects");
    rig.openForReview(writeThreePhotoShoot(rig.photos.path(), "撮影_夏", "2024:06:15 10:30:00"));
    rig.lightAndDark("help-status", [&] {
        rig.closeHelp();
        rig.openHelp(HelpTopic::start);
        rig.help()->select(std::nullopt);
        ASSERT_TRUE(rig.settle([&] {
            return !rig.help()->status()->screen().reader().isLoading() &&
                   !rig.help()->status()->screen().reader().rows().empty();
        }));
    });
    help = rig.help();
    EXPECT_EQ(help->model().pane(), HelpPane::status);
    ASSERT_EQ(help->status()->screen().reader().rows().size(), 2u);
    EXPECT_EQ(help->status()->screen().reader().rows()[1].id, "portable");
    EXPECT_TRUE(help->status()->screen().reader().rows()[0].freeBytes.has_value());
    // The fresh folder's records folder is not made yet: it waits for the
    // first save, told with the photo folder's free space, not as a folder
    // that cannot be reached.
    ASSERT_FALSE(rig.store().core().save().lastPortableRevision) << "no save to the folder yet";
    const StorageDiagnosticRow& portable = help->status()->screen().reader().rows()[1];
    EXPECT_EQ(portable.detail, StorageDiagnostics::kAwaitingFirstSave);
    EXPECT_TRUE(portable.freeBytes.has_value());
    auto* portableBlock = help->findChild<QWidget*>("helpDiagnostics.row.1");
    ASSERT_NE(portableBlock, nullptr);
    EXPECT_EQ(portableBlock->findChild<QLabel*>("detail")->text().toStdString(), StorageDiagnostics::kAwaitingFirstSave);
    auto* save = help->findChild<QLabel*>("helpDiagnostics.saveStatus");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), rig.store().core().saveStatus());
    EXPECT_EQ(save->textFormat(), Qt::PlainText);
    EXPECT_FALSE(help->findChild<QLabel*>("helpDiagnostics.checkedAt")->text().isEmpty());
    EXPECT_FALSE(help->findChild<QLabel*>("helpDiagnostics.agentStatus")->text().isEmpty());
    // The Lightroom section is the link's own panel: its counts of the open
    // project, its hand-over button and its note, drawn again every two seconds.
    ui::LightroomSyncStatusPanel* lightroom = help->status()->lightroomPanel();
    ASSERT_NE(lightroom, nullptr) << "the Lightroom section shows a title and a line only";
    EXPECT_TRUE(lightroom->isVisible());
    EXPECT_FALSE(lightroom->findChild<QLabel*>("lightroom.syncDetails.counts")->text().isEmpty());
    EXPECT_TRUE(lightroom->findChild<QPushButton*>("lightroom.syncDetails.reflect")->isVisible());
    EXPECT_FALSE(lightroom->findChild<QLabel*>("lightroom.syncDetails.note")->text().isEmpty());
    ASSERT_NE(help->status()->lightroomRedraw(), nullptr);
    EXPECT_TRUE(help->status()->lightroomRedraw()->isActive());
    EXPECT_EQ(std::chrono::milliseconds(help->status()->lightroomRedraw()->interval()),
              HelpDiagnosticsScreen::kLightroomRedraw);
    for (QWidget* up = lightroom->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(lightroom);
            break;
        }
    }
    rig.pump();
    for (const bool dark : {false, true}) {
        rig.setDark(dark);
        rig.sheetScreenshot(dark ? "help-status-lightroom-dark" : "help-status-lightroom");
    }
    rig.setDark(false);
    help->findChild<QPushButton*>("helpDiagnostics.supportGuide")->click();
    rig.pump();
    EXPECT_EQ(help->model().selected(), HelpTopic::support);

    // The support page: the guide, the contact and the diagnostics export.
    rig.lightAndDark("help-support", [&] {
        rig.closeHelp();
        rig.openHelp(HelpTopic::support);
    });
    help = rig.help();
    auto* contact = help->findChild<QWidget*>("help.support")->findChild<QPushButton*>(SupportContactItem::kOpenIdentifier);
    ASSERT_NE(contact, nullptr);
    ASSERT_TRUE(contact->isVisible());
    // Without an address in the build the button stays off and the page says there is none.
    EXPECT_FALSE(contact->isEnabled());
    EXPECT_EQ(contact->toolTip().toStdString(), SupportContact::kNone);
    auto* address = help->findChild<QWidget*>("help.support")->findChild<QLabel*>("selvarin.supportContact.address");
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(address->text().toStdString(), SupportContact::kNone);
    contact->click();
    EXPECT_TRUE(opened.empty());

    help->findChild<QPushButton*>("help.support.diagnostics")->click();
    ASSERT_TRUE(rig.settle([] { return openFileDialog() != nullptr; }));
    QFileDialog* panel = openFileDialog();
    EXPECT_EQ(panel->windowTitle().toStdString(), SupportDiagnosticsExport::kPanelTitle);
    auto* message = panel->findChild<QLabel*>("diagnosticsPanel.message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), SupportDiagnosticsExport::kPanelMessage);
    rig.save(panel->grab().toImage(), "help-diagnostics-panel");
    TempFolder destination;
    Q_EMIT panel->fileSelected(QString::fromStdString(destination.path().string()));
    panel->close();
    ASSERT_TRUE(rig.settle([&] { return rig.store().core().save().activity == SupportDiagnosticsExport::kSaved; }));
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(destination.path())) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    std::ifstream in(written[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"schemaVersion\" : 1"), std::string::npos);
    EXPECT_EQ(text.find(destination.path().string()), std::string::npos);
    EXPECT_EQ(text.find(rig.home.path().string()), std::string::npos);
    EXPECT_EQ(text.find("撮影_夏"), std::string::npos);
    EXPECT_EQ(text.find(rig.photos.path().string()), std::string::npos);
    EXPECT_NE(text.find("\"photoCount\" : 3"), std::string::npos);

    // The release page reads the installed release information.
    help->select(HelpTopic::release);
    rig.pump();
    auto* version = help->findChild<QLabel*>("release.version");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->isVisible());
    EXPECT_TRUE(version->text().startsWith(QStringLiteral("Selvarin ")));
    // A build from source is a local development build, and says so.
    EXPECT_EQ(help->findChild<QLabel*>("release.channel")->text(), QStringLiteral("配布区分：ローカル開発候補"));
    EXPECT_EQ(help->findChild<QPushButton*>("release.update"), nullptr);
    rig.sheetScreenshot("help-release");

    // The grouping topic is the grouping assistance page, made afresh each time it is shown.
    help->select(HelpTopic::grouping);
    rig.pump();
    ui::GroupingAssistanceView* grouping = help->groupingPage();
    ASSERT_NE(grouping, nullptr);
    EXPECT_TRUE(grouping->isVisible());
    EXPECT_TRUE(grouping->copyButton()->isEnabled()) << "a project is open and nothing is under way";
    grouping->copyButton()->click();
    rig.pump();
    EXPECT_EQ(grouping->copyMessage(), QString::fromUtf8(GroupingAssistanceContent::kCopied));
    rig.sheetScreenshot("help-grouping");
    help->select(HelpTopic::release);
    help->select(HelpTopic::grouping);
    rig.pump();
    ASSERT_NE(help->groupingPage(), nullptr);
    EXPECT_TRUE(help->groupingPage()->copyMessage().isEmpty()) << "shown again, the page starts without an outcome";

    // Escape closes the sheet as "閉じる" does.
    QTest::keyClick(help, Qt::Key_Escape);
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    EXPECT_FALSE(rig.store().commands().state().showingHelpCenter);
}

}  // namespace
}  // namespace selvarin::testing
