// The sheet of an offer to bring a project's older records into the
// external data folder, without drawing: its fixed texts, the project's
// name, and the two answers: not this time (the offer goes, nothing is
// opened or written) and keep the older records and bring them in (the
// import runs and the folder opens again). Neither is ever disabled.
// Holds a copy of the offer it shows. Main thread only.
#pragma once

#include "store/opening/StorageMigrationOffer.h"

#include <string>

namespace selvarin {

class ProjectOpening;
class StorageSwitching;

class StorageMigrationSheetModel {
public:
    static constexpr const char* kTitle = "旧記録を検出しました";
    static constexpr const char* kBody =
        "選別・編集・履歴を元の場所に保持し、外部保存先のバックアップへコピーします。関連画像と内容の照合後に外部記録を"
        "開きます。失敗時は旧記録を保持して停止します。";
    static constexpr const char* kCaption = "旧版へ編集は自動同期されません。外部Dataを残して対応版で再開できます。";
    static constexpr const char* kDecline = "今回は開かない";
    static constexpr const char* kAccept = "保全して外部へ取り込む";
    static constexpr double kWidth = 580;
    static constexpr double kPadding = 24;
    static constexpr double kSpacing = 16;

    // The slices must outlive the model.
    StorageMigrationSheetModel(ProjectOpening& opening, StorageSwitching& switching, StorageMigrationOffer offer)
        : opening_(opening), switching_(switching), offer_(std::move(offer)) {}

    const platform::Uuid& offerID() const noexcept { return offer_.id; }
    const std::string& projectName() const noexcept { return offer_.project.originalProjectName; }

    void decline();
    void accept();

private:
    ProjectOpening& opening_;
    StorageSwitching& switching_;
    StorageMigrationOffer offer_;
};

}  // namespace selvarin
