// The logic of the face review sheet, headless: its view state (the chosen
// photo and face, the reason filter, the pending-only switch, the metadata
// filter with the file-name search, the two footer toggles and the
// whole-photo switch), the texts, enablement and lists of the header, the
// photo list with its navigation, the photo detail with its face cards and
// policy block, the footer with the proposal, its apply and undo, and the
// agent menu. It keeps no store state: every value is read from the store's
// slices when asked, the list is recomputed by refresh(), and every change
// goes through a store operation. Nothing of it outlives the sheet. Main
// thread only.
#pragma once

#include "faces/FaceReviewCatalog.h"
#include "faces/sheet/FaceReviewAgentMenu.h"
#include "model/BrowsePreset.h"
#include "model/FaceReviewFilter.h"
#include "model/PhotoBrowseFilter.h"
#include "model/SelvarinTheme.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class FaceReview;
class ReviewNavigation;
class ReviewDecisions;
class StoreCore;

// The slices the sheet works over; they outlive the sheet. `agent` none: the
// link shows as off with no folder and its commands stay disabled.
struct FaceReviewSheetSlices {
    StoreCore& core;
    FaceReview& review;
    ReviewDecisions& decisions;
    ReviewNavigation& navigation;
    FaceReviewAgentMenu* agent = nullptr;
};

namespace FaceReviewSheetText {
inline constexpr const char* kTitle = "顔・目元の参考解析";
inline constexpr const char* kTitleSymbol = "person.crop.rectangle.stack";
inline constexpr const char* kStop = "解析を停止";
inline constexpr const char* kAnalyze = "写真を解析";
inline constexpr const char* kPropose = "数値から参考提案";
inline constexpr const char* kClose = "閉じる";
inline constexpr const char* kNote =
    "このコンピュータで顔検出。目の開きは輪郭からの試験的推定です。未検出の人・見えない目は「開眼」とみなしません。元写真は変えません。";
inline constexpr const char* kSearch = "ファイル名で探す";
inline constexpr const char* kPreviousHelp = "前の写真（Ctrl+Alt+↑）";
inline constexpr const char* kPreviousLabel = "前の確認写真";
inline constexpr const char* kNextHelp = "次の写真（Ctrl+Alt+↓）";
inline constexpr const char* kNextLabel = "次の確認写真";
inline constexpr const char* kNothingListed = "該当する写真はありません";
inline constexpr const char* kNotAnalyzedRow = "未解析";
inline constexpr const char* kProposalPrefix = "AI提案：";

// The photo detail.
inline constexpr const char* kUndecided = "未判定";
inline constexpr const char* kReasonsTitle = "確認する理由";
inline constexpr const char* kNoReasons = "現在の解析に要確認の理由はありません。表情や構図は全体写真でも確認してください。";
inline constexpr const char* kWholePhoto = "全体写真と顔の位置も見る";
inline constexpr const char* kAnalyzeHint =
    "「写真を解析」で、全写真の顔と目元をこのコンピュータで調べます。写真や採否は変更しません。";
inline constexpr const char* kNumbersNote = "番号はこの写真内の位置です。人物の本人識別ではありません。";
inline constexpr const char* kNoFacesFound =
    "顔を検出できませんでした。人がいない・全員が開眼しているという意味ではありません。";
inline constexpr const char* kTooManyFaces = "顔数が処理上限を超えています。全員の評価は完了していません。";
inline constexpr const char* kProposalBoxTitle = "AIの提案（未反映）";
inline constexpr const char* kScoreNote = "点数は正解率や開眼の確率ではありません。";

// A face card.
inline constexpr const char* kCardHelp =
    "精細度は輪郭の変化量。ノイズや顔の大きさの影響もある比較用の値で、ピントの確率ではありません";
inline constexpr const char* kExcluded = "基準から除外";
inline constexpr const char* kMenuSymbol = "ellipsis.circle";
inline constexpr const char* kMenuHelp = "目元の確認・訂正・採否基準からの除外";
inline constexpr const char* kEyeRowHelp = "左右は元画像の画面に向かって左・右です";
inline constexpr const char* kLeft = "左";
inline constexpr const char* kRight = "右";
inline constexpr const char* kClearConfirmation = "人の確認を解除（推定に戻す）";
inline constexpr const char* kExclude = "この顔を採否基準から外す（背景など）";
inline constexpr const char* kInclude = "この顔を採否基準に戻す";
inline constexpr const char* kUnknownQuality = "撮影品質：不明";
inline constexpr const char* kPhotoHelp = "元画像の向きで解析・表示。比較用の露出・表示回転は適用しません";

// The policy block.
inline constexpr const char* kPolicyTitle = "この候補の人数・表現の設定";
inline constexpr const char* kExpectedNote =
    "人数を指定すると、見落としの可能性がある写真を要確認に残します。最大検出数だけでは、写っている全員の検出を保証できません。";
inline constexpr const char* kAllowClosedEyes = "この候補では、閉じた目の表現も採用候補にする";

// The footer.
inline constexpr const char* kIncludeHolds = "保留も反映";
inline constexpr const char* kIncludeRejects = "不採用の提案も反映";
inline constexpr const char* kApply = "未判定へ提案を反映";
inline constexpr const char* kZeroKeeps =
    "追加の採用候補は0ショットです。判断が難しい写真は未確認のまま残し、全体写真でも見返してください。";
inline constexpr const char* kApplyNote =
    "既存の採否は上書きせず、RAW/JPEGをまとめて1回で保存。Ctrl+Zで取り消せます。Lightroom自動連携がONなら保存後に連携します。";
inline constexpr const char* kSingletonNotice = "単独チェック中の草案を守るため、提案の反映は通常比較に戻ってから行います。";
inline constexpr const char* kReturnToComparison = "通常比較に戻る";
inline constexpr const char* kUndo = "提案の反映を取り消す（Ctrl+Z）";
inline constexpr const char* kUndoLabelPrefix = "AI提案を承認";

// The agent menu.
inline constexpr const char* kAgentMenu = "ChatGPT・AI連携";
inline constexpr const char* kAgentLine1 = "起動時に接続。許可したライブラリ内の案件を操作できます";
inline constexpr const char* kAgentLine2 =
    "チャットで「類似グループ全体を見直して」。全写真を一次確認し、必要な組だけ詳細比較。まとめて取消できます";
inline constexpr const char* kAutoConnect = "起動時に自動接続";
inline constexpr const char* kAddLibrary = "写真ライブラリを追加…";
inline constexpr const char* kChooseFolder = "ChatGPT連携フォルダを選ぶ…";
inline constexpr const char* kExportPackage = "連携パッケージを取り出す…";
inline constexpr const char* kPackageCulling = "選別・保存用";
inline constexpr const char* kStopAgent = "ChatGPT連携を停止";
inline constexpr const char* kStartAgent = "ChatGPTに接続";
inline constexpr const char* kExportJson = "解析・提案テンプレートJSONを保存…";
inline constexpr const char* kImportJson = "AIの選別提案JSONを読み込む…";
// Why the two items whose parts this build does not have are disabled.
inline constexpr const char* kNoAgentLink = "ChatGPT連携を準備できませんでした";
}  // namespace FaceReviewSheetText

// The lines of one row of the photo list.
struct FaceReviewRowLines {
    std::string name;                    // the photo's original name
    std::string detail;                  // its decision, then "検出N人" or "未解析"
    std::optional<std::string> issue;    // the first issue's message
    std::optional<std::string> proposal; // "AI提案：" and the decision's title
    bool proposalKeeps = false;          // the proposal keeps the shot (drawn in the keep colour)
    friend bool operator==(const FaceReviewRowLines&, const FaceReviewRowLines&) = default;
};

// The policy values shown for one photo's group.
struct FaceReviewPolicyValues {
    std::int64_t expectedFaces = 0;
    bool allowClosedEyes = false;
    std::int64_t picksPerGroup = 1;
    friend bool operator==(const FaceReviewPolicyValues&, const FaceReviewPolicyValues&) = default;
};

// The footer's sum of the pending proposal.
struct FaceReviewProposalSummary {
    std::size_t shots = 0;  // every decision once
    std::size_t keeps = 0;
    bool hasReject = false;
    // "提案 " shots "ショット／採用 " keeps.
    std::string text() const;
    friend bool operator==(const FaceReviewProposalSummary&, const FaceReviewProposalSummary&) = default;
};

class FaceReviewSheetModel {
public:
    static constexpr std::int64_t kMaximumExpectedFaces = 128;
    static constexpr std::int64_t kMinimumPicks = 1;
    static constexpr std::int64_t kMaximumPicks = 5;
    static constexpr std::size_t kReasonsShown = 4;

    explicit FaceReviewSheetModel(FaceReviewSheetSlices slices);
    const FaceReviewSheetSlices& slices() const noexcept { return slices_; }

    // The sheet came on screen: the list is built and the chosen photo is the
    // main window's active photo when listed, else the first listed.
    void shown();
    // Rebuilds the listed rows from the store; when the listed photos changed,
    // the chosen photo stays while listed, else becomes the first listed (none
    // for an empty list). Call after every store change and filter edit.
    void refresh();

    // --- View state ---
    const std::optional<platform::Uuid>& assetID() const noexcept { return assetID_; }
    const std::optional<std::int64_t>& selectedFace() const noexcept { return selectedFace_; }
    FaceReviewFilter filter() const noexcept { return filter_; }
    bool pendingOnly() const noexcept { return pendingOnly_; }
    const PhotoBrowseFilter& metadata() const noexcept { return metadata_; }
    bool includeHolds() const noexcept { return includeHolds_; }
    bool includeRejects() const noexcept { return includeRejects_; }
    bool showWholePhoto() const noexcept { return showWholePhoto_; }
    // A click on a row (none: the list's selection cleared); the chosen face goes.
    void select(const std::optional<platform::Uuid>& assetID);
    void selectFace(const std::optional<std::int64_t>& face) { selectedFace_ = face; }
    void setIncludeHolds(bool on) { includeHolds_ = on; }
    void setIncludeRejects(bool on) { includeRejects_ = on; }
    void setShowWholePhoto(bool on) { showWholePhoto_ = on; }
    // The file-name field; the list is rebuilt.
    void setSearch(const std::string& text);

    // The filter button's value: scope faces, the metadata filter, category
    // "すべて", the reason's raw text and the pending-only switch; writing sets
    // the three (a reason that names no filter gives all) and rebuilds the list.
    BrowsePresetValue browseValue() const;
    void setBrowseValue(const BrowsePresetValue& value);

    // --- The photo list ---
    const std::vector<const FaceReviewRow*>& visibleRows() const noexcept { return visible_; }
    const std::vector<platform::Uuid>& ids() const noexcept { return ids_; }
    // The right pane's photo: assetID, else the main window's active photo, resolved in the list.
    std::optional<platform::Uuid> sheetCurrent() const;
    // The position's and the arrows' photo: assetID alone, resolved in the list.
    std::optional<platform::Uuid> listCurrent() const;
    bool canGoPrevious() const;
    bool canGoNext() const;
    void previous();
    void next();
    std::string positionText() const;
    // Listed " / " the project's photos " ファイル".
    std::string listCountText() const;
    static FaceReviewRowLines rowLines(const FaceReviewRow& row);

    // --- The header ---
    std::string projectName() const;
    bool busy() const;
    const std::string& status() const;
    // "要確認 N / M ファイル" over every photo, before any filter.
    std::string countsText() const;
    std::int64_t progressValue() const;
    // The project's photos, at least 1.
    std::int64_t progressTotal() const;
    bool canPropose() const;
    // The grouping repair's line for the open project; none when no plan of it is held.
    std::optional<std::string> groupingRepairLine() const;
    void analyze();
    void stop();
    void propose();
    void close();

    // --- The right pane ---
    // The row of the sheet's current photo while a folder context is open; null otherwise.
    const FaceReviewRow* detailRow() const;
    // The open folder's root; empty without a context.
    std::filesystem::path root() const;
    static std::string decisionTitle(ReviewState review);
    // "未判定", or "既存の" + the decision's title + "を保護".
    static std::string detailStatus(const AssetRecord& asset);
    // "• " + message for the first four issues; the rest behind "残りN件も見る".
    static std::vector<std::string> reasonLines(const FaceReviewRow& row);
    static std::vector<std::string> hiddenReasonLines(const FaceReviewRow& row);
    static std::optional<std::string> hiddenReasonsTitle(const FaceReviewRow& row);
    static std::string detectedText(const FaceAssetReview& analysis);  // "検出N人"
    static std::optional<std::string> failureText(const FaceAssetReview& analysis);
    // "撮影品質の参考値 S / 100", none without a score.
    static std::optional<std::string> scoreText(const FaceCullDecision& decision);

    // --- Face cards ---
    bool excluded(const AssetRecord& asset, std::int64_t face) const;
    std::optional<HumanEyeConfirmation> confirmation(const AssetRecord& asset, std::int64_t face) const;
    static std::string faceTitle(std::int64_t face);  // "顔 " + face + 1
    // "faceReview.face." + the asset's upper-case id + "." + the face's id.
    static std::string faceIdentifier(const platform::Uuid& asset, std::int64_t face);
    static std::string eyeLabel(EyeEstimate estimate);
    static SelvarinColorRole eyeRole(EyeEstimate estimate);
    static std::string confirmationText(HumanEyeConfirmation confirmation);
    static std::string qualityText(const FaceReviewFace& face);
    static std::optional<std::string> detailText(const FaceReviewFace& face);
    // The card's menu works while no analysis runs.
    bool cardMenuEnabled() const { return !busy(); }
    // Each saves the policy through the store, which drops the proposal.
    void confirmEyes(const AssetRecord& asset, std::int64_t face, HumanEyeConfirmation confirmation);
    void clearConfirmation(const AssetRecord& asset, std::int64_t face);
    void toggleExclusion(const AssetRecord& asset, std::int64_t face);

    // --- The policy block ---
    FaceReviewPolicyValues policy(const AssetRecord& asset) const;
    bool policyEnabled() const { return !busy(); }
    static std::string expectedFacesText(std::int64_t value);  // "想定人数：N（0＝候補内の最大検出数）"
    static std::string picksText(std::int64_t value);          // "候補ごとの推薦：最大Nショット"
    // Clamped to 0 … 128 and 1 … 5.
    void setExpectedFaces(const AssetRecord& asset, std::int64_t value);
    void setAllowClosedEyes(const AssetRecord& asset, bool on);
    void setPicksPerGroup(std::int64_t value);

    // --- The footer ---
    std::optional<FaceReviewProposalSummary> proposalSummary() const;
    bool applyEnabled() const;
    void apply();
    bool undoEnabled() const;
    void undo();
    bool singletonReview() const;
    void returnToComparison();

    // --- The agent menu ---
    bool hasAgentLink() const noexcept { return slices_.agent != nullptr; }
    std::string agentStatus() const;
    std::string agentFolderPath() const;
    bool agentAutoConnect() const;
    void setAgentAutoConnect(bool on);
    bool chooseFolderEnabled() const;
    void chooseAgentFolder();
    // The library button and the package item: each asks the link, none without one.
    void addAgentPhotoLibrary();
    void exportCullingPackage();
    std::string connectTitle() const;
    bool connectEnabled() const;
    void toggleConnection();
    bool jsonEnabled() const;
    void exportAgentPackage();
    void importProposal();

private:
    void setAssetID(const std::optional<platform::Uuid>& id);
    void changePolicy(const std::function<void(FaceReviewPolicy&)>& change);

    FaceReviewSheetSlices slices_;
    std::optional<platform::Uuid> assetID_;
    std::optional<std::int64_t> selectedFace_;
    FaceReviewFilter filter_ = FaceReviewFilter::all;
    bool pendingOnly_ = false;
    PhotoBrowseFilter metadata_;
    bool includeHolds_ = false;
    bool includeRejects_ = false;
    bool showWholePhoto_ = false;
    bool built_ = false;
    std::vector<const FaceReviewRow*> visible_;  // into the slice's catalog, valid until the next refresh
    std::vector<platform::Uuid> ids_;
};

}  // namespace selvarin
