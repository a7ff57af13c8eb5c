// The user's command "診断情報を保存…": the record is captured at once, a
// folder panel asks where to save it, and the export then runs on the main
// loop and reports in one line, with one fixed failure text whatever went
// wrong (the error's own text is never shown or kept). Main thread only.
//
// What the command asks of the application is SupportDiagnosticsHost: the
// store's help slice implements it (the store's fields for the record, the
// open folder and the external data folder to protect, the application's
// open panel, its status line and error message); tests give a fake.
#pragma once

#include "help/SupportDiagnostics.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

// A folder panel that chooses one folder (new folders may be made), shown
// without blocking the window.
struct DiagnosticsFolderPanel {
    std::string title;
    std::string prompt;  // the confirming button
    std::string message;

    friend bool operator==(const DiagnosticsFolderPanel&, const DiagnosticsFolderPanel&) = default;
};

// Called on the main thread when the panel closes: the chosen folder, or
// none when it was cancelled or closed without one.
using DiagnosticsFolderChosen = std::function<void(std::optional<std::filesystem::path>)>;

class SupportDiagnosticsHost {
public:
    virtual ~SupportDiagnosticsHost() = default;

    // The store's fields the record is made of, read now.
    virtual SupportDiagnosticsSource diagnosticsSource() const = 0;
    // The installed release information (Info.json of the resources).
    virtual platform::Json informationDictionary() const = 0;
    // The root of the open photo folder's access context; none without one.
    virtual std::optional<std::filesystem::path> activeProjectRoot() const = 0;
    // The external data folder as the storage service shows it (its
    // displayPath); asked only while one is configured.
    virtual std::string externalStorageDisplayPath() const = 0;
    // Shows `panel` and returns at once.
    virtual void showFolderPanel(const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen) = 0;
    virtual void setActivity(std::string text) = 0;
    virtual void setErrorMessage(std::string message) = 0;
};

class SupportDiagnosticsExport {
public:
    static constexpr const char* kPanelTitle = "診断情報の保存先";
    static constexpr const char* kPanelPrompt = "ここに保存";
    static constexpr const char* kPanelMessage =
        "アプリとOSの版、写真の件数、保存・連携の状態だけを保存します。"
        "写真・案件名・ファイル名・パス・EXIF・エラーの原文は含みません。自動送信はしません。"
        "写真・選別データとは別の、このコンピュータ内のフォルダを選んでください。";
    static constexpr const char* kSaved = "診断情報を保存しました。写真・案件名・パスは含まず、自動送信していません。";
    static constexpr const char* kFailed =
        "診断情報を保存できませんでした。写真・選別データを変更せず停止しました。別のローカル保存先を確認してください。";

    struct Services {
        SupportDiagnosticsHost* host = nullptr;    // must outlive the command
        platform::MainQueue* mainQueue = nullptr;  // must outlive the command
        platform::FileSystem* files = nullptr;     // none: the system's own
        std::function<SystemFacts()> system;       // none: SystemFacts::current
    };

    // Throws std::invalid_argument without a host or main queue.
    explicit SupportDiagnosticsExport(Services services);
    ~SupportDiagnosticsExport();
    SupportDiagnosticsExport(const SupportDiagnosticsExport&) = delete;
    SupportDiagnosticsExport& operator=(const SupportDiagnosticsExport&) = delete;

    static DiagnosticsFolderPanel panel();

    // The folders the export may not write into: the open photo folder, then
    // the external data folder while one is configured (when it is shown as a path).
    std::vector<std::filesystem::path> protectedFolders(const SupportDiagnosticsSource& source) const;

    // Captures the record, shows the panel and, once a folder is chosen,
    // exports on the main loop and reports. A panel answered after this
    // command is gone changes nothing.
    void run();

private:
    Services services_;
    std::shared_ptr<SupportDiagnosticsExport*> self_;
};

}  // namespace selvarin
