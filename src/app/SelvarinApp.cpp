#include "app/SelvarinApp.h"

#include "agent/AgentLightroomSyncMethod.h"
#include "agent/store/AgentLink.h"
#include "app/LightroomLinkSetup.h"
#include "app/AgentAppearanceMethod.h"
#include "app/AgentLinkSetup.h"
#include "app/JapaneseFileDialogs.h"
#include "app/QtDiagnosticsPanel.h"
#include "app/QtFaceReviewDialogs.h"
#include "app/QtFolderChooser.h"
#include "app/QtMainQueue.h"
#include "app/QtOpenPanel.h"
#include "app/QuitSignals.h"
#include "app/StoreBridge.h"
#include "app/StoreMenuCommands.h"
#include "faces/DlibFaceDetection.h"
#include "faces/store/FaceReview.h"
#include "faces/FaceReviewStorage.h"
#include "help/store/HelpDesk.h"
#include "output/store/FileOperations.h"
#include "platform/FilePreferenceStore.h"
#include "platform/Folders.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/PosixFileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/SystemInfo.h"
#include "project/ScanImageSource.h"
#include "project/ScanWorkers.h"
#include "storage/locations/AppServices.h"
#include "storage/switching/InterruptedStorageWork.h"
#include "store/AppStore.h"
#include "lightroom/store/LightroomLink.h"
#include "store/groups/ScanRegrouping.h"
#include "store/display/LoupeDisplayController.h"
#include "app/LoupeDisplayHooks.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"
#include "ui/loupe/QtLoupeScreens.h"
#include "ui/sheets/RecordTransferDialogs.h"
#include "ui/sheets/RecordTransferProgressWindow.h"
#include "ui/shell/WindowSlices.h"
#include "ui/storage/StorageSwitchWindowDialogs.h"
#include "ui/keys/WorkspaceKeyFilter.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/lightroom/LightroomInteractionFilter.h"
#include "workspace/loupe/LoupeSeams.h"
#include "workspace/loupe/LoupeZoomCycleSetting.h"
#include "workspace/canvas/PhotoCanvasServices.h"
#include "workspace/sheets/RecordTransferSheetModel.h"
#include "workspace/shell/ShellSeams.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QDesktopServices>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>
#include <QFont>
#include <QFontDatabase>

#include <cstdio>
#include <optional>

namespace selvarin::app {
namespace {

// There is no log file: problems before the window can show them go to stderr.
void report(const std::string& message) {
    std::fprintf(stderr, "Selvarin: %s\n", message.c_str());
}

// The process's one preference store, which every part of the program shares
// through the services; nothing else opens the preferences file.
std::shared_ptr<platform::PreferenceStore> openPreferences(const platform::Folders& folders,
                                                          platform::FileSystem& files) {
    try {
        auto store = std::make_shared<platform::FilePreferenceStore>(folders.preferencesFile(), files);
        if (store->damagedFileKeptAt()) {
            report("設定ファイルが壊れていたため、別名で保管して新しい設定で始めます: " +
                   store->damagedFileKeptAt()->string());
        }
        return store;
    } catch (const Error& error) {
        // The session runs on defaults held in memory; the file on disk is left untouched.
        report(error.message() + " 設定はこのセッションの間だけ保持されます。");
        return std::make_shared<platform::InMemoryPreferenceStore>();
    }
}

}  // namespace

QString applyJapaneseFont(QApplication& application) {
    const QString family = QString::fromLatin1(kJapaneseFontFamily);
    if (QFontDatabase::families().contains(family)) {
        QFont font = application.font();
        font.setFamilies({family});
        application.setFont(font);
    }
    return QApplication::font().family();
}

std::unique_ptr<QTranslator> installQtJapanese(QApplication& application) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    application.installTranslator(translator.get());
    return translator;
}

SelvarinApp::SelvarinApp(int& argc, char** argv, const platform::Folders& folders, SelvarinAppParts parts)
    : application_(std::make_unique<QApplication>(argc, argv)), qtJapanese_(installQtJapanese(*application_)),
      fileDialogs_(installJapaneseFileDialogs(*application_)) {
    QApplication::setApplicationName("Selvarin");
    QApplication::setOrganizationName("Selvarin");
    QApplication::setApplicationVersion(SELVARIN_VERSION);
    // The desktop entry's name, so the desktop shows the installed icon and
    // groups the windows under the application.
    QApplication::setDesktopFileName("app.selvarin.Selvarin");
    applyJapaneseFont(*application_);
    mainQueue_ = std::make_unique<QtMainQueue>();
    files_ = std::make_shared<platform::PosixFileSystem>();
    auto preferences = openPreferences(folders, *files_);
    services_ = std::make_unique<AppServices>(AppServices::systemParts(folders, files_, std::move(preferences)));
    interruptedWork_ = std::make_unique<platform::SerialQueue>("Selvarin.interrupted-work");
    interruptedWork_->async([services = services_.get()] {
        InterruptedStorageWork::settle(services->storage(), services->files(), services->bookmarks());
    });
    // Scans read photos through the resolver of the open folders, one photo per
    // core at a time; the image cache's decode width is for the screen's images.
    scanWorkers_ = std::make_unique<ScanWorkers>();
    scanImages_ = std::make_unique<DecoderScanImageSource>(services_->resolver());
    folderChooser_ = std::make_unique<QtFolderChooser>();
    AppStoreHooks hooks;
    hooks.input = folderChooser_.get();
    loupeHooks_ = std::make_unique<LoupeDisplayHooks>();
    hooks.loupe = loupeHooks_.get();
    AppStore::Environment environment = AppStore::Environment::of(*services_, *mainQueue_, hooks);
    // The face reports live in the application's support folder; the analysis
    // reads the photos through the store's image cache on the face review's own queue.
    FaceReview::Parts faceReview;
    faceReview.storage = std::make_shared<FaceReviewStorage>(
        FaceReviewStorage::Services{services_->folders(), &services_->files()});
    faceReview.dialogs = std::make_shared<QtFaceReviewDialogs>();
    faceReview.worker = std::move(parts.faceReviewWorker);
    FaceReview::plugInto(environment, std::move(faceReview));
    FileOperations::plugInto(environment);
    environment.opening.scan = ScanServices{&services_->resolver(), &services_->resolver(), scanImages_.get(),
                                            scanWorkers_.get(), services_->now()};
    environment.opening.folderAccess = services_->access();
    environment.regrouping.grouping = scanRegrouping(*scanImages_, *scanWorkers_);
    canvas_ = std::make_unique<PhotoCanvasServices>(environment.persistence.access, *mainQueue_,
                                                    platform::physicalMemoryBytes(), environment.preparedPreviews,
                                                    std::move(parts.willDecodePhoto));
    canvas_->plugInto(environment);
    // The Lightroom link holds back while the agent link runs an operation,
    // and the agent's "lightroom_sync" starts its explicit hand-over.
    lightroomSync_ = std::make_shared<AgentLightroomSyncMethod>();
    lightroom::LightroomLink::plugInto(
        environment,
        lightroomLinkServices(*services_,
                              [this] {
                                  const AgentLink* agent = store_ ? store_->agentLink() : nullptr;
                                  const auto& service = agent ? agent->linkSwitch().automationService() : nullptr;
                                  return service && service->activeID().has_value();
                              }),
        [this](lightroom::LightroomLink& link) {
            lightroom_ = &link;
            lightroomSync_->attach([&link](const platform::Uuid& operationID) {
                return link.beginExplicitLightroomSync(operationID, false).revision;
            });
        });
    // The agent link drives the running application: its slice answers the
    // link's requests over the store and decodes sheets through the canvas's cache.
    try {
        agentAppearance_ = std::make_shared<AgentAppearanceMethod>(services_->preferences());
        AgentLinkSliceServices agent = agentLinkServices(*services_, *mainQueue_, canvas_->cache(), agentAppearance_);
        agent.link.methods.lightroomSync = lightroomSync_;
        agent.windowStatus = [window = std::move(agent.windowStatus), this](AgentStatusInputs& inputs) {
            if (window) window(inputs);
            if (lightroom_) addLightroomStatus(*lightroom_, inputs);
        };
        AgentLink::plugInto(environment, std::move(agent));
    } catch (const std::exception& error) {
        report(std::string("ChatGPT連携を準備できません: ") + error.what());
    }
    environment.faceDetection = std::make_shared<DlibFaceDetection>(
        DlibFaceDetection::Services{environment.persistence.access, &services_->files()});
    environment.resourceFolder = []() -> std::optional<std::filesystem::path> {
        try {
            return platform::Folders::resourceFolder();
        } catch (const platform::FolderError&) {
            return std::nullopt;  // an uninstalled build without resources has no sample project
        }
    };
    // A keep-copy plan waits while a sheet or modal window is up; the kept
    // folder is shown in the desktop's file manager.
    environment.fileOperationRunners.windowBusy = [] { return ui::WorkspaceKeyFilter::hasModalWindowOrSheet(); };
    environment.fileOperationRunners.reveal = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    // The record recovery chooses its backup file and its kept folder in open panels of their own.
    environment.recovery.showOpenPanel = [](const RecoveryOpenPanel& panel, RecoveryOpenPanelDone done) {
        showOpenPanel(panel, std::move(done));
    };
    // The record transfers ask the window's panels and alerts; a restored
    // catalog is adopted by the data folder service itself.
    transferDialogs_ = std::make_unique<ui::RecordTransferDialogs>();
    environment.transfer.dialogs = transferDialogs_.get();
    // The guidance and help screens' desk: the data folder service, the
    // diagnostics folder in an open panel of its own with its message, the
    // desktop's browser for https addresses, and the data folder switch.
    HelpDeskServices help;
    help.storage = &services_->storage();
    help.folders = &services_->folders();
    help.showFolderPanel = [](const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen) {
        showDiagnosticsFolderPanel(panel, std::move(chosen));
    };
    help.openURL = [](const std::string& url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    };
    help.chooseExternalStorage = [this] { store_->storageSwitching().chooseExternalStorage(); };
    help.lightroomStatus = [this] {
        const lightroom::LightroomLink* link = store_->lightroomLink();
        if (!link) return std::make_pair(false, false);
        return std::make_pair(link->state().autoEnabled, link->lightroomSyncAssessment().confirmation.has_value());
    };
    HelpDesk::plugInto(environment, std::move(help));
    store_ = std::make_unique<AppStore>(std::move(environment));
    // The switch of the data folder asks for its folder and its conflict question in the window.
    storageDialogs_ = std::make_unique<ui::StorageSwitchWindowDialogs>();
    store_->storageSwitching().setDialogs(storageDialogs_.get());
    loupeControls_ = std::make_unique<StoreLoupeDisplayControls>(store_->display(), store_->loupe(),
                                                                 store_->loupe().liveLoupe());
    zoomCycle_ = std::make_unique<LoupeZoomCycleSetting>(store_->display());
    loupeDisplay_ = std::make_unique<LoupeDisplayController>(store_->core(), store_->viewEdits());
    loupeHooks_->attachDisplay(loupeDisplay_.get());
    // The menus' tokens and the workspace's keys both end in the store's command router.
    menuCommands_ = std::make_unique<StoreMenuCommands>(store_->commands());
    keyFilter_ = std::make_unique<ui::WorkspaceKeyFilter>(store_->core(), store_->commands());
    folderChooser_->attach(*keyFilter_);
    application_->installEventFilter(keyFilter_.get());
    if (lightroom_) {
        lightroomFilter_ = std::make_unique<ui::LightroomInteractionFilter>(*lightroom_);
        application_->installEventFilter(lightroomFilter_.get());
    }
    session_ = std::make_unique<ShellSession>(store_->core(), store_->commands(), store_->fileOperations(),
                                              &services_->preferences(), *mainQueue_);
    if (agentAppearance_) agentAppearance_->attach(session_.get());
    ui::WorkspaceViewServices workspace;
    workspace.canvas = canvas_.get();
    workspace.controls = loupeControls_.get();
    workspace.zoomCycle = zoomCycle_.get();
    workspace.lightroom = lightroom_;
    workspace.loupeDisplay = loupeDisplay_.get();
    window_ = std::make_unique<ui::MainWindow>(WindowSlices::of(*store_), *session_, *services_, *mainQueue_,
                                               menuCommands_.get(), &workspace);
    window_->root().setAgentLink(store_->agentLink());
    transferDialogs_->setWindow(window_.get());
    storageDialogs_->setWindow(window_.get());
    // The loupe grid goes onto another display out of the workspace's dock, and back.
    loupeScreens_ = std::make_unique<ui::QtLoupeScreens>(window_.get(), *loupeDisplay_, [this]() -> QWidget* {
        ui::WorkspaceView* view = window_->root().workspace();
        return view ? static_cast<QWidget*>(view->loupes()) : nullptr;
    });
    loupeDisplay_->attach(loupeScreens_.get());
    window_->setHelpDesk(store_->helpDesk());
    new ui::RecordTransferProgressWindow(store_->core(), store_->core(), store_->transfer(), window_.get());
    bridge_ = std::make_unique<StoreBridge>(store_->core(), *session_);
    QObject::connect(bridge_.get(), &StoreBridge::changed, window_.get(),
                     [this](quint32 changes) {
                         window_->storeChanged(changes);
                         loupeScreens_->storeChanged();
                     });
    QObject::connect(window_.get(), &ui::MainWindow::quitRequested, window_.get(), [this] { quit(); });
    quitSignals_ = std::make_unique<QuitSignals>();
    QObject::connect(application_.get(), &QCoreApplication::aboutToQuit, [this] {
        window_->applicationWillTerminate();
        flushPreferences();
    });
}

SelvarinApp::~SelvarinApp() {
    // The second-display window gives the loupe grid back to the dock while both still stand.
    loupeDisplay_->attach(nullptr);
    loupeHooks_->attachDisplay(nullptr);
    // The link outlives the session it sets the appearance on.
    if (agentAppearance_) agentAppearance_->attach(nullptr);
}

int SelvarinApp::exec() {
    window_->show();
    return QApplication::exec();
}

bool SelvarinApp::quit() {
    switch (store_->core().flushBeforeTermination()) {
        case QuitDecision::quit:
            break;
        case QuitDecision::stay:
            return false;
        case QuitDecision::fileOperationRunning:
            QMessageBox::information(window_.get(), QString(), QStringLiteral("ファイル処理中です。完了後に終了してください。"));
            return false;
        case QuitDecision::askKeepLocalRecords: {
            QMessageBox box(QMessageBox::Warning, QString(),
                            QStringLiteral("このコンピュータには保存済みですが、案件フォルダには未反映です。"),
                            QMessageBox::NoButton, window_.get());
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(QStringLiteral(
                "外付け媒体などを確認して再試行できます。終了してもこのコンピュータの判定記録は保持します。"));
            QPushButton* back = box.addButton(QStringLiteral("戻る"), QMessageBox::RejectRole);
            QPushButton* keep = box.addButton(QStringLiteral("ローカル記録を残して終了"), QMessageBox::AcceptRole);
            box.setDefaultButton(back);
            box.exec();
            if (box.clickedButton() != keep) return false;
            store_->core().quitKeepingLocalRecords();
            break;
        }
    }
    // The agent link stops here, once the records are flushed (its final
    // "state.json" says it is off); the preferences keep it on for the next launch.
    if (AgentLink* agent = store_->agentLink()) agent->stopReceiver();
    QCoreApplication::quit();
    return true;
}

ui::MainWindow& SelvarinApp::window() { return *window_; }
platform::MainQueue& SelvarinApp::mainQueue() { return *mainQueue_; }
platform::PreferenceStore& SelvarinApp::preferences() { return services_->preferences(); }
AppServices& SelvarinApp::services() { return *services_; }
AppStore& SelvarinApp::store() { return *store_; }
ShellSession& SelvarinApp::session() { return *session_; }
ui::RecordTransferDialogs& SelvarinApp::transferDialogs() { return *transferDialogs_; }

void SelvarinApp::flushPreferences() {
    try {
        services_->preferences().flush();
    } catch (const Error& error) {
        report(error.message());
    }
}

int runSelvarinApp(int argc, char** argv) {
    std::optional<platform::Folders> folders;
    try {
        folders = platform::Folders::fromEnvironment();
    } catch (const Error& error) {
        report(error.message());
        return 1;
    }
    SelvarinApp app(argc, argv, *folders);
    return app.exec();
}

}  // namespace selvarin::app
