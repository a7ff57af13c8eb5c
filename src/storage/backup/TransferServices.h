// What the record-transfer actions (StateTransferActions, CatalogBackupActions)
// reach outside themselves: the application state they read and the fields
// they report through (TransferHost, implemented by the store), the panels
// and alerts they ask (TransferDialogs, implemented by the window), the
// switch to a restored catalog (CatalogAdoption, implemented by the data
// folder service), the thread their file steps run on (TransferWorker) and
// the storage services of those steps. The actions call the host and the
// dialogs on the main thread only; the adoption and every file step run on
// the worker.
#pragma once

#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/PreferenceStore.h"
#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "storage/backup/CatalogHandoff.h"
#include "storage/backup/StateBackupFormat.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/locations/RecentProjectRegistry.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The store's side of the transfers. Every member is called on the main
// thread. The store implements it over its published fields:
// - canTransferSavedRecords: canTransferSavedRecords(TransferConditions) of
//   its state now (TransferGate.h);
// - hasOpenProject: a project is open; isOpeningProject: an open is under way;
// - isFileOperationRunning / setFileOperationRunning: the storage-busy flag,
//   true while a transfer works (it is one of the gate's conditions, so no
//   second transfer starts meanwhile);
// - openProjectFolder: the root of the open project's folder grant, if any;
// - recentProjects / setRecentProjects: the recent-projects list shown;
// - setErrorMessage: the error text the window shows;
// - setActivity: the status text;
// - setStorageMessage: the data-location message;
// - setTransferProgress: how far the running step has gone (none: no step
//   runs), for a progress indicator beside the status text.
class TransferHost {
public:
    virtual ~TransferHost() = default;

    virtual bool canTransferSavedRecords() const = 0;
    virtual bool hasOpenProject() const = 0;
    virtual bool isOpeningProject() const = 0;
    virtual bool isFileOperationRunning() const = 0;
    virtual std::optional<std::filesystem::path> openProjectFolder() const = 0;
    virtual std::vector<RecentProjectEntry> recentProjects() const = 0;

    virtual void setRecentProjects(std::vector<RecentProjectEntry> entries) = 0;
    virtual void setErrorMessage(std::string message) = 0;
    virtual void setActivity(std::string text) = 0;
    virtual void setStorageMessage(std::string text) = 0;
    virtual void setFileOperationRunning(bool running) = 0;
    virtual void setTransferProgress(std::optional<StateMigration::Progress> progress) = 0;
};

// A standard open panel choosing one item.
struct LocationPanel {
    std::string message;
    bool chooseFiles = false;
    bool chooseFolders = true;
    bool canCreateFolders = false;

    friend bool operator==(const LocationPanel&, const LocationPanel&) = default;
};

// An application-modal alert with two buttons, the first of which continues.
// `scrollingText`, when present, is shown below the texts in a scroll view of
// 620 by 240 points (vertical scroller, bezel border) holding a selectable,
// not editable text of the 12-point system font that wraps at the view's
// width and grows downwards.
struct ConfirmationAlert {
    std::string message;
    std::string informativeText;  // empty: none
    std::optional<std::string> scrollingText;
    std::string confirmButton;
    std::string cancelButton;

    friend bool operator==(const ConfirmationAlert&, const ConfirmationAlert&) = default;
};

// The window's side: each request is answered once, on the main thread,
// through its callback; the window may answer later (the actions wait
// without blocking the main thread).
class TransferDialogs {
public:
    virtual ~TransferDialogs() = default;

    // `chosen` gets the chosen item, or none when the panel was closed
    // without a choice or gave no location.
    virtual void chooseLocation(const LocationPanel& panel,
                                std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
    // `answered` gets true only for the first button.
    virtual void confirm(const ConfirmationAlert& alert, std::function<void(bool confirmed)> answered) = 0;
};

// The switch of the application's external data folder to a restored
// catalog once its receipt is made: it repeats the receipt's checks, makes
// the restored folder the saved choice and installs it in the data folder
// service. Called on the worker thread; throws what refuses the switch.
class CatalogAdoption {
public:
    virtual ~CatalogAdoption() = default;
    virtual void adoptRestoredCatalog(const CatalogHandoff::Receipt& receipt) = 0;
};

// Runs the actions' file steps off the main thread, one at a time in the
// order given. The work reports its own failures; nothing escapes it.
class TransferWorker {
public:
    virtual ~TransferWorker() = default;
    virtual void run(platform::Work work) = 0;
};

// The application's worker: the serial queue "Selvarin.storage-transfer".
// The destructor finishes the work already queued.
class QueueTransferWorker final : public TransferWorker {
public:
    void run(platform::Work work) override;

private:
    platform::SerialQueue queue_{"Selvarin.storage-transfer"};
};

// Everything the actions are built on; all must outlive them.
struct TransferServices {
    platform::FileSystem& files;
    ExternalStorage& storage;
    platform::PreferenceStore& preferences;  // the preferences a state backup carries and an import sets
    const platform::BookmarkService& bookmarks;  // starts access to the folders the user chose
    platform::MainQueue& main;
    TransferWorker& worker;
    std::function<platform::Date()> now;  // names a state backup folder
    ExternalStorage::FreeSpaceProbe freeSpace = ExternalStorage::fileSystemFreeSpace;
};

// The recent-projects list of the current data root as the window shows it:
// the registry's file read and decoded, newest first (entries opened at the
// same moment keep their order). No data root, a read failure or a damaged
// file give an empty list. Reads the disk; any thread but the main one.
std::vector<RecentProjectEntry> recentProjectsNewestFirst(ExternalStorage& storage, platform::FileSystem& files);

}  // namespace selvarin
