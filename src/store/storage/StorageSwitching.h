// The store's switch of where the records live: choosing an external data
// folder and switching to it, the question asked when the chosen folder
// holds other records (keeping both), the import of a project's older
// records that an open offered, and the data location's status as the
// settings show it. Every step that touches the disk runs on the record
// transfers' worker with the storage-busy flag set; the answers come back
// on the main thread. After a switch that failed or was given up, the
// image work stopped for it starts again while a project is open; a
// waiting inspection-draft save is written before a switch, never dropped.
// Main thread only.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "store/opening/StorageMigrationOffer.h"
#include "store/core/PortableSavePause.h"
#include "storage/files/AtomicRecordWriter.h"
#include "store/storage/StorageSwitchDialogs.h"
#include "store/transfer/RecordTransferServices.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class DataFolderSwitch;
class ImageWork;
class InspectionReview;
class ProjectOpening;
class RecordRecovery;
class StoreCore;
class TransferWorker;

// Published under StoreChange::storageMessage.
struct StorageSwitchingState {
    // The data location as last read from the disk; none before the first read.
    struct Location {
        std::string displayPath;  // ExternalStorage::displayPath
        std::string status;       // the one-line status
        bool configured = false;  // an external data folder is selected, failed or being adopted

        friend bool operator==(const Location&, const Location&) = default;
    };
    std::optional<Location> location;
    bool refreshing = false;  // a read of the location is under way
};

class StorageSwitching {
public:
    static constexpr const char* kPanelMessage =
        "空の保存用フォルダ、または以前のSelvarinCatalog保存先を選んでください。写真フォルダは選ばないでください。";
    static constexpr const char* kPanelPrompt = "データ保存先にする";
    static constexpr const char* kSwitching = "旧記録を保全し、コピー・関連画像の照合・切替を実行中…";
    static constexpr const char* kSwitched =
        "外部保存先を設定しました。旧記録は元の場所に保持しています。他の旧案件は開いたときに取込みを確認します。";
    static constexpr const char* kConflictCancelled = "保存先の変更を取り消しました。今までの保存先で選別を続けられます。";
    static constexpr const char* kSavingBoth = "両方の記録を残して、今の作業を別保存中…";
    static constexpr const char* kSavedBothPrefix = "両方を保持しました。今の作業の保存先：";
    static constexpr const char* kSavedBothSuffix = "。以前の記録も元の場所に残っています。";
    static constexpr const char* kSaveBothFailed = "別保存を完了できませんでした。今の作業と元の記録は保持しています。\n";
    static constexpr const char* kMigrating = "旧記録のコピーと関連画像を検証中…";
    static constexpr const char* kMigrated = "旧記録をコピー・照合しました。元の記録は変更していません。";
    static constexpr const char* kLocalStatus =
        "未選択：従来の保存方式。写真の構造を保つには外部保存先を選択してください。";
    static constexpr const char* kActiveStatus =
        "Data：選別・編集・履歴・表示位置 ／ PreviewCache：再生成できるプレビュー";

    // The slices must outlive this one; the file calls, data folder
    // service, bookmarks and worker are the record transfers' (from the
    // core's environment): without them nothing is switched.
    // Without complete `services` no switch can start.
    StorageSwitching(StoreCore& core, RecordTransferServices services, ProjectOpening& opening,
                     RecordRecovery& recovery, ImageWork& images, InspectionReview& inspection);
    ~StorageSwitching();
    StorageSwitching(const StorageSwitching&) = delete;
    StorageSwitching& operator=(const StorageSwitching&) = delete;

    const StorageSwitchingState& state() const noexcept { return state_; }
    // The window's panel and question; none (the default): no folder is
    // ever chosen and a conflict keeps the previous place. Must outlive the slice.
    void setDialogs(StorageSwitchDialogs* dialogs) noexcept { dialogs_ = dialogs; }
    // Told of every record write of a switch, on the worker (tests stop it there).
    void setCheckpoint(AtomicRecordCheckpointHook checkpoint) { checkpoint_ = std::move(checkpoint); }
    // Whether the application gave what a switch needs.
    bool available() const noexcept { return worker_ != nullptr; }

    // Refused silently while a save is unconfirmed, an open is under way or
    // the storage is busy; otherwise asks for a folder and switches to it.
    void chooseExternalStorage();
    // The switch to `folder` (`testOnly` as ExternalStorage::select).
    void setExternalStorage(const std::filesystem::path& folder, bool testOnly);
    // The question after a switch refused for differing records; normally
    // reached from setExternalStorage only.
    void resolveStorageConflict(const std::filesystem::path& folder, std::optional<ProjectRecord> project,
                                std::optional<ProjectExtensionRecord> extra, std::optional<ProjectV12Record> history,
                                std::optional<LocalViewResume> view, bool testOnly);
    // Imports the offer's records into the external data folder and opens
    // its folder again; refused silently while the storage is busy.
    void acceptStorageMigration(const StorageMigrationOffer& offer);
    // Reads the data location's path and status again (off the main thread).
    void refreshLocation();

private:
    struct Copies;

    void runSwitch(const std::filesystem::path& folder, Copies copies, bool testOnly);
    // `recordsMoved`: the records live in the chosen folder now, so the
    // portable save that waited for the switch is not made.
    void endBusy(bool restartImageWork, bool recordsMoved = false);
    void restartImageWork();
    void fail(const std::exception_ptr& error);

    StoreCore& core_;
    RecordTransferServices services_;
    ProjectOpening& opening_;
    RecordRecovery& recovery_;
    ImageWork& images_;
    InspectionReview& inspection_;
    StorageSwitchingState state_;
    PortableSavePause savePause_;  // held while a switch runs
    StorageSwitchDialogs* dialogs_ = nullptr;
    AtomicRecordCheckpointHook checkpoint_;
    std::shared_ptr<StorageSwitching*> alive_;
    std::shared_ptr<DataFolderSwitch> switch_;
    std::shared_ptr<TransferWorker> worker_;
};

}  // namespace selvarin
