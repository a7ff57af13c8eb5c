// The settings' group "データとキャッシュの保存先", without drawing: where
// the records live (the data location's path and one-line status, as last
// read off the main thread), the saved-record recovery and the choice of
// an external data folder (both disabled while an open or a file
// operation runs; the recovery also while no external data folder is
// configured), the last storage message and two fixed captions. No state
// of its own. Main thread only.
#pragma once

#include <string>

namespace selvarin {

class RecordRecovery;
class StorageSwitching;
class StoreCore;

struct ExternalStorageSettingsContent {
    static constexpr const char* kTitle = "データとキャッシュの保存先";
    static constexpr const char* kRecoveryButton = "保存記録の復旧を確認…";
    static constexpr const char* kChooseButton = "外部データ保存先を選ぶ…";
    static constexpr const char* kOlderVersionCaption =
        "旧版は外部Dataの編集を読みません。旧版へ自動同期されないため、Dataを保持して対応版で再開してください。";
    static constexpr const char* kPhotoFolderCaption =
        "既存の写真側フォルダは移動・削除しません。外部保存モードでは写真側への案件保存・整理を実行しません。"
        "採用コピーは別に選んだ出力先へ作成します。旧案件は取込み前に確認します。";
    static constexpr const char* kReading = "保存先を確認中…";

    std::string path;    // selectable
    std::string status;  // caption
    bool recoveryEnabled = false;
    bool chooseEnabled = false;
    std::string storageMessage;  // caption, selectable; shown only when not empty

    friend bool operator==(const ExternalStorageSettingsContent&, const ExternalStorageSettingsContent&) = default;
};

class ExternalStorageSettingsModel {
public:
    // The slices must outlive the model.
    ExternalStorageSettingsModel(StoreCore& core, RecordRecovery& recovery, StorageSwitching& switching)
        : core_(core), recovery_(recovery), switching_(switching) {}

    ExternalStorageSettingsContent content() const;
    // The view came up: the location is read again.
    void appeared();
    // Row 3 and row 4; nothing while disabled.
    void checkRecovery();
    void chooseExternalStorage();

private:
    StoreCore& core_;
    RecordRecovery& recovery_;
    StorageSwitching& switching_;
};

}  // namespace selvarin
