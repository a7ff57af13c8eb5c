// The application object: the Qt application, the main queue on its event
// loop, the services (with the user preferences), the central store and the
// one main window. Main thread only.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

class QApplication;
class QObject;
class QTranslator;

namespace selvarin {
class AppServices;
class FaceReviewWorker;
class AppStore;
class DecoderScanImageSource;
class ScanWorkers;
class PhotoCanvasServices;
class StoreLoupeDisplayControls;
class LoupeDisplayController;
class LoupeZoomCycleSetting;
class ShellSession;
class AgentLightroomSyncMethod;
namespace lightroom {
class LightroomLink;
}
}  // namespace selvarin

namespace selvarin::platform {
class FileSystem;
class Folders;
class MainQueue;
class PreferenceStore;
class SerialQueue;
}  // namespace selvarin::platform

namespace selvarin::ui {
class MainWindow;
class QtLoupeScreens;
class RecordTransferDialogs;
class StorageSwitchWindowDialogs;
class WorkspaceKeyFilter;
}

namespace selvarin::app {

class AgentAppearanceMethod;
class LoupeDisplayHooks;
class QtFolderChooser;
class StoreMenuCommands;
class QuitSignals;
class StoreBridge;

// The font family the interface draws Japanese text with.
inline constexpr const char* kJapaneseFontFamily = "Noto Sans CJK JP";

// Makes the application font a Japanese one when that family is installed, so
// kanji get their Japanese forms on every platform plug-in (offscreen too).
// Gives the family now in use.
QString applyJapaneseFont(QApplication& application);

// Qt's own texts in Japanese (the file dialogs' buttons, columns and menus):
// the "qtbase_ja" catalogue of Qt's translations folder installed on
// `application`; none when the catalogue is missing (Qt's English then).
std::unique_ptr<QTranslator> installQtJapanese(QApplication& application);

// Parts a test puts in place of the application's own; each none: the application's.
struct SelvarinAppParts {
    // Where the face review's file steps and the analysis's photo after photo
    // run; none: the face review's own queue "Selvarin.face-review".
    std::shared_ptr<FaceReviewWorker> faceReviewWorker;
    // Tests only: called on the decoding thread just before the image cache
    // decodes a photo file (a test holds the decodes there).
    std::function<void(const std::filesystem::path&)> willDecodePhoto;
};

class SelvarinApp {
public:
    // Builds the application's services over `folders` (the process's own
    // come from the environment; tests give a folder of their own), opening
    // the one preference store of its preferences file. `argc` and `argv`
    // must outlive the object (Qt keeps them).
    SelvarinApp(int& argc, char** argv, const platform::Folders& folders, SelvarinAppParts parts = {});
    ~SelvarinApp();
    SelvarinApp(const SelvarinApp&) = delete;
    SelvarinApp& operator=(const SelvarinApp&) = delete;

    // Shows the window and runs the event loop until quit; gives the exit code.
    int exec();
    // Ends the event loop once the store's quit check allows it; the
    // inspection positions are kept and the preferences flushed on the way
    // out. False when the quit was refused.
    bool quit();

    ui::MainWindow& window();
    platform::MainQueue& mainQueue();
    platform::PreferenceStore& preferences();
    AppServices& services();
    AppStore& store();
    ShellSession& session();
    // The record transfers' panels and alerts, which the tests answer.
    ui::RecordTransferDialogs& transferDialogs();

private:
    void flushPreferences();

    // Destroyed in reverse order: the signal handlers and the window first, the
    // Qt application last.
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QTranslator> qtJapanese_;  // Qt's own texts; removed before the application goes
    std::unique_ptr<QObject> fileDialogs_;      // the file dialogs' Japanese file lists
    std::unique_ptr<platform::MainQueue> mainQueue_;
    // The file calls the preference store writes through, also while the
    // services go (it flushes then); so held here, before them.
    std::shared_ptr<platform::FileSystem> files_;
    std::unique_ptr<AppServices> services_;
    // Settles, once at start, what a killed earlier run left half done in the
    // data locations; goes before the services (it finishes that work first).
    std::unique_ptr<platform::SerialQueue> interruptedWork_;
    // What opens and regroups scan with; they outlive the store.
    std::unique_ptr<ScanWorkers> scanWorkers_;
    std::unique_ptr<DecoderScanImageSource> scanImages_;
    std::unique_ptr<QtFolderChooser> folderChooser_;
    std::unique_ptr<LoupeDisplayHooks> loupeHooks_;  // outlives the store it is plugged into
    std::unique_ptr<PhotoCanvasServices> canvas_;  // outlives the store it is plugged into
    std::shared_ptr<AgentAppearanceMethod> agentAppearance_;  // the agent link's "appearance"; none without a link
    std::unique_ptr<ui::RecordTransferDialogs> transferDialogs_;  // outlives the store that asks it
    std::unique_ptr<ui::StorageSwitchWindowDialogs> storageDialogs_;  // outlives the store that asks it
    std::unique_ptr<AppStore> store_;
    std::unique_ptr<StoreLoupeDisplayControls> loupeControls_;
    std::unique_ptr<LoupeZoomCycleSetting> zoomCycle_;  // the Space key's cycle menu
    // The loupe window on a second display; stopped and detached before the window goes.
    std::unique_ptr<LoupeDisplayController> loupeDisplay_;
    std::unique_ptr<StoreMenuCommands> menuCommands_;
    std::unique_ptr<ui::WorkspaceKeyFilter> keyFilter_;  // installed on the application
    // The agent link's "lightroom_sync", the store's Lightroom link (owned by
    // the store) and its input tracking, installed on the application.
    std::shared_ptr<AgentLightroomSyncMethod> lightroomSync_;
    lightroom::LightroomLink* lightroom_ = nullptr;
    std::unique_ptr<QObject> lightroomFilter_;
    std::unique_ptr<ShellSession> session_;  // the window's own state beside the store
    std::unique_ptr<ui::MainWindow> window_;
    std::unique_ptr<ui::QtLoupeScreens> loupeScreens_;  // the displays as Qt gives them; goes before the window
    std::unique_ptr<StoreBridge> bridge_;  // goes before the window and the store
    std::unique_ptr<QuitSignals> quitSignals_;
};

// Runs the application over the folders of the process's environment until the
// user quits; returns the process exit code (1, with the reason on stderr, when
// those folders cannot be determined).
int runSelvarinApp(int argc, char** argv);

}  // namespace selvarin::app
