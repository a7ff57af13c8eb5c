// The two operations the Lightroom settings page starts by hand: saving the
// bundled plug-in into a folder the user picks, and exporting the open
// project's decision document to a ".tsv" file the user names, for the
// plug-in's import menu. It owns the export's published state (busy and the
// last outcome line) and reaches everything else (the open project, its
// folder context, the settings, the panels, the error message, a background
// thread) through its host, so that the store can plug it in as it is.
// The export builds the document off the main thread and writes it only if
// nothing changed meanwhile. Main thread only; work it started that
// finishes after it is gone is dropped.
#pragma once

#include "lightroom/LightroomLinkSettings.h"
#include "model/ProjectRecord.h"
#include "platform/MainQueue.h"
#include "platform/FileSystem.h"
#include "storage/access/ActiveProjectContext.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::lightroom {

// The export's published state.
struct LightroomExportState {
    bool busy = false;   // from an accepted export until its outcome is known
    std::string status;  // the last outcome of an export or a plug-in copy; empty at first

    friend bool operator==(const LightroomExportState&, const LightroomExportState&) = default;
};

// A folder panel: folders only, new folders may be made in it.
struct LightroomFolderPanel {
    std::string title;
    std::string message;  // shown in the panel below its folders; none when empty
    friend bool operator==(const LightroomFolderPanel&, const LightroomFolderPanel&) = default;
};

// A save panel for one file of the allowed extensions, proposing a name.
struct LightroomSavePanel {
    std::string title;
    std::vector<std::string> allowedExtensions;
    std::string proposedName;
    friend bool operator==(const LightroomSavePanel&, const LightroomSavePanel&) = default;
};

// Called on the main thread when a panel ends: the chosen path, or none when cancelled.
using LightroomPanelDone = std::function<void(std::optional<std::filesystem::path>)>;

class LightroomManualExports {
public:
    // What the operations work with. Every member must be set; each is called
    // on the main thread only, except `files`, which the background work uses.
    struct Host {
        platform::MainQueue* mainQueue = nullptr;
        platform::FileSystem* files = nullptr;
        // The application's resource folder, none when it has none.
        std::function<std::optional<std::filesystem::path>()> resourceFolder;
        // The open project (none: null) and its folder context (none: null).
        std::function<const ProjectRecord*()> project;
        std::function<std::shared_ptr<ActiveProjectContext>()> activeContext;
        std::function<bool()> isBundledSample;
        std::function<bool()> isOpeningProject;
        std::function<bool()> isFileOperationRunning;
        // The user's link settings.
        std::function<LightroomLinkSettings()> settings;
        // Shows the error the window shows (the store's error message).
        std::function<void(const std::string& message)> showError;
        // Told after every change of state().
        std::function<void()> stateChanged;
        // Show a panel and return at once.
        std::function<void(const LightroomFolderPanel&, LightroomPanelDone)> chooseFolder;
        std::function<void(const LightroomSavePanel&, LightroomPanelDone)> chooseFile;
        // Runs work off the main thread.
        std::function<void(platform::Work)> runInBackground;
    };

    // Throws std::invalid_argument when a member of `host` is missing.
    explicit LightroomManualExports(Host host);
    ~LightroomManualExports();
    LightroomManualExports(const LightroomManualExports&) = delete;
    LightroomManualExports& operator=(const LightroomManualExports&) = delete;

    const LightroomExportState& state() const noexcept { return state_; }

    // Whether the export may start now: a project is open with its folder
    // context, it is not the sample project, no project is opening, no file
    // operation runs and no export runs. The settings page's button follows it.
    bool canExport() const;

    // Saves the bundled plug-in: refuses at once without it
    // (LightroomLinkFailure::missingPlugin), asks for a folder, copies it
    // there off the main thread (never over anything) and sets the status
    // "プラグインを保存しました：" and its path, or shows the refusal.
    // Ignored while a plug-in panel or copy is under way.
    void saveLightroomPlugin();

    // Exports the decision document: silently nothing unless canExport();
    // asks for the file; refuses an unsafe one; otherwise busy, the running
    // status, the document built off the main thread, and written once the
    // project, its context and the destination are found unchanged. Ends busy
    // with the done status, or with "書き出し未完了" and the failure shown.
    // Ignored while its panel is open.
    void exportLightroomDecisions();

private:
    struct Export;

    void setState(bool busy, std::string status);
    void finishExport(const std::shared_ptr<Export>& job);

    Host host_;
    LightroomExportState state_;
    bool exportPanelOpen_ = false;
    bool pluginSaving_ = false;
    // Reset when this object goes: results of its work check it before they apply.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace selvarin::lightroom
