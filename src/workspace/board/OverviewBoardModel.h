// What the overview board's screen shows and what its controls do, over the
// board's store slice: the header, the control block (AI filter, review
// chips, the reason photos cannot be opened, scope, sort order, tile size,
// counts and legend), the empty state, the intake board's buttons, each
// tile's texts and the lightbox's header, arrows and footer. The Qt views only
// draw this and forward to it. Main thread only.
#pragma once

#include "model/PhotoBrowseFilter.h"
#include "store/board/OverviewBoard.h"
#include "workspace/board/OverviewImageLoader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ReviewNavigation;
class StoreCore;

// The colour a decision is drawn in: mint, orange, purple or grey.
enum class OverviewReviewTone { keep, reject, hold, unreviewed };

struct OverviewLegendItem {
    std::string text;
    std::string symbol;
    OverviewReviewTone tone = OverviewReviewTone::unreviewed;
    friend bool operator==(const OverviewLegendItem&, const OverviewLegendItem&) = default;
};

// One tile's texts and enablement.
struct OverviewTileContent {
    std::string status;  // "自動採用", "採用", "不採用", "保留" or "未判定"
    OverviewReviewTone tone = OverviewReviewTone::unreviewed;
    std::string groupTitle;
    std::string originalName;
    std::optional<std::string> aiLine;  // "AI #" rank "・" verdict "：" reason
    std::string aiHelp;                 // the full reason
    bool thumbnailButton = false;       // the thumbnail opens the lightbox
    bool groupEnabled = false;          // the label and background open the group
    std::string photoIdentifier;        // "overview.photo." + asset ID
    std::string groupIdentifier;        // "overview.group." + asset ID
    std::string thumbnailLabel;         // original name + "を拡大"
    std::string backgroundLabel;        // group title + "を比較画面で開く"
    friend bool operator==(const OverviewTileContent&, const OverviewTileContent&) = default;
};

struct OverviewLightboxContent {
    std::string title;     // the original name, "写真" without a row
    std::string subtitle;  // group ・ decision ・ position / count
    bool previousEnabled = false;
    bool nextEnabled = false;
    std::optional<OverviewImageRequest> request;
    friend bool operator==(const OverviewLightboxContent&, const OverviewLightboxContent&) = default;
};

class OverviewBoardModel {
public:
    static constexpr const char* kIntakeTitle = "一覧ボード";
    static constexpr const char* kSessionTitle = "採否一覧";
    static constexpr const char* kIntakeClose = "閉じる";
    static constexpr const char* kSessionClose = "比較に戻る";
    static constexpr const char* kAIFilterTitle = "AI比較";
    static constexpr const char* kCategoryTitle = "表示";
    static constexpr const char* kSortTitle = "並び順";
    static constexpr const char* kSortHelp =
        "日時が不明な写真は末尾にファイル名順で表示します。候補グループ順は比較画面の候補の並びです";
    static constexpr const char* kSortIdentifier = "overview.sortOrder";
    static constexpr const char* kEmptyTitle = "この条件に一致する写真はありません";
    static constexpr const char* kEmptyDetail = "写真は全て残っています。条件をリセットして確認できます。";
    static constexpr const char* kEmptyReset = "絞り込みをリセット";
    static constexpr const char* kCancel = "キャンセル";
    static constexpr const char* kStartSingle = "1枚の写真選別を始める";
    static constexpr const char* kStartDuplicate = "重複写真の選別を始める";
    static constexpr const char* kFaceBusyReason = "AI解析中も一覧は確認できます。解析終了後に写真を開けます。";
    static constexpr const char* kInspectionReason =
        "単独チェックの草案は保持しています。一覧は閲覧用です。「比較に戻る」で単独チェックを続けられます。";
    static constexpr const char* kPendingReason =
        "未確定の選別は保持しています。写真を開くには「比較に戻る」で確定または取消してください。";
    static constexpr const char* kThumbnailHelp = "クリックして拡大。← →で前後へ、枠外またはEscで一覧へ";
    static constexpr const char* kGroupHelp = "この候補グループを比較画面で開く。採否は変更しません";
    static constexpr const char* kLightboxClose = "一覧に戻る";
    static constexpr const char* kLightboxCloseHelp = "Esc・写真の枠外をクリック";
    static constexpr const char* kLightboxHint = "← → 前後の写真　Esc・枠外で一覧へ";
    static constexpr const char* kLightboxBackdrop = "一覧に戻る背景";

    OverviewBoardModel(OverviewBoard& board, ReviewNavigation& navigation, StoreCore& core);

    OverviewBoard& board() const noexcept { return board_; }
    bool isIntake() const;
    std::string title() const;
    std::string closeTitle() const;

    // The review board's AI filter, review chips and reason line; none on the intake board.
    bool showsReviewControls() const { return !isIntake(); }
    std::vector<std::string> aiFilterOptions() const;
    std::optional<std::string> reasonText() const;
    std::vector<std::string> categoryOptions() const;
    std::string category() const { return board_.state().browse.category; }
    void chooseCategory(const std::string& category);
    BrowseReview review() const { return board_.state().browse.metadata.review; }

    std::vector<std::string> sortOptions() const;
    OverviewSortOrder sortOrder() const;
    void chooseSortOrder(std::size_t index);

    double thumbnailSize() const;
    std::string thumbnailLabel() const;  // "写真 " and the size as a whole number
    void setThumbnailSize(double size);
    void resetThumbnailSize();

    std::string countsText() const;
    static std::vector<OverviewLegendItem> legend();

    bool showsLoading() const { return board_.state().snapshotLoading; }
    bool showsEmptyState() const;

    // The tile of `row`; `highlighted` adds nothing to its texts.
    OverviewTileContent tile(const OverviewBoardRow& row) const;
    // The tile's request for a thumbnail `size` points wide at `scale`; none without a folder.
    std::optional<OverviewImageRequest> tileRequest(const OverviewBoardRow& row, double scale) const;
    // A thumbnail click opens the lightbox; elsewhere on the tile opens its group (when allowed).
    void inspect(const OverviewBoardRow& row);
    void openGroup(const OverviewBoardRow& row);

    OverviewLightboxContent lightbox() const;
    // The open project's revision, 0 without one: a tile's inspections of another are past looks.
    std::int64_t revision() const;

    static std::string statusText(const OverviewBoardEntry& entry);
    static OverviewReviewTone tone(ReviewState review);
    static std::string verdictLabel(const std::string& verdict);

private:
    OverviewBoard& board_;
    ReviewNavigation& navigation_;
    StoreCore& core_;
};

}  // namespace selvarin
