// What the recovery confirmation sheet shows and does, without drawing: its
// texts in order, its layout figures and its two buttons. Built from the store
// and the offer it shows, which stays fixed for the sheet's life; the window
// shows one sheet per offer id. Main thread only.
#pragma once

#include "storage/recovery/CatalogRecoveryOffer.h"

#include <string>

namespace selvarin {

class RecordRecovery;

class CatalogRecoverySheetModel {
public:
    // The layout: one vertical stack aligned to the leading edge.
    static constexpr double kSpacing = 14;
    static constexpr double kMargin = 24;
    static constexpr double kWidth = 680;

    // Localizable keys, shown as they are.
    static constexpr const char* kTitle = "保存記録の復旧確認";
    static constexpr const char* kCaution =
        "適用前に元のcurrent/previousと候補をSHA付きで保全します。古いrevisionの復元である場合、"
        "新しい未確定編集を元へ戻す操作になります。途中失敗は新規案件として成功扱いにしません。"
        "旧版への自動書戻しは行いません。";
    static constexpr const char* kDismissTitle = "今回は復旧しない";
    static constexpr const char* kConfirmTitle = "保全・再検証して復旧";
    // The recovery command, to choose another candidate file.
    static constexpr const char* kChooseTitle = "保存記録の復旧を確認…";

    // `store` must outlive the model.
    CatalogRecoverySheetModel(RecordRecovery& recovery, CatalogRecoveryOffer offer);

    const CatalogRecoveryOffer& offer() const noexcept { return offer_; }
    // The candidate's own description, verbatim.
    const std::string& note() const noexcept { return offer_.proposal.note; }
    // "写真：" and the photo folder's path; selectable.
    std::string photoLine() const;
    // "候補：" and the chosen file's path; caption font, selectable.
    std::string candidateLine() const;

    // Neither of the two buttons below is ever disabled and neither has a
    // keyboard shortcut; the sheet has no cancel, so Escape leaves it up.
    // Drops the offer: the sheet closes and nothing is written.
    void dismiss();
    // Confirms the offer shown.
    void confirm();
    // The recovery command from the sheet: another candidate file; disabled
    // while a project opens, a file operation runs or no external data folder is in use.
    bool chooseEnabled() const;
    void choose();

private:
    RecordRecovery& recovery_;
    CatalogRecoveryOffer offer_;
};

}  // namespace selvarin
