// The overview board's texts, controls, tiles and lightbox.
#include "workspace/board/OverviewBoardModel.h"

#include "model/OverviewBoardFilter.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

// Turns the state of the board, the navigation and the core into the texts, flags and image
// requests the views draw, and passes the views' actions back to the board or the navigation.
// Nothing is cached: each getter reads the referenced objects again, so a view has to ask anew
// after a change. Whether the board is in its intake purpose decides the titles, the reason line
// and whether tiles react to clicks. The order of this table is shared by sortOptions(), which
// lists it, and chooseSortOrder(), which indexes it.
constexpr OverviewSortOrder kOrders[] = {OverviewSortOrder::chronological, OverviewSortOrder::group,
                                         OverviewSortOrder::filename};

// The switch has no default, so a compiler that checks enum switches can point out a new state;
// the last return covers a value outside the enumerators.
std::string decisionText(ReviewState review) {
    switch (review) {
        case ReviewState::keep: return "採用";
        case ReviewState::reject: return "不採用";
        case ReviewState::hold: return "保留";
        case ReviewState::unreviewed: return "未判定";
    }
    return "未判定";
}

}  // namespace

// Only references are kept, so all three objects must outlive the model.
OverviewBoardModel::OverviewBoardModel(OverviewBoard& board, ReviewNavigation& navigation, StoreCore& core)
    : board_(board), navigation_(navigation), core_(core) {}

bool OverviewBoardModel::isIntake() const { return board_.state().purpose == OverviewBoardPurpose::intake; }
std::string OverviewBoardModel::title() const { return isIntake() ? kIntakeTitle : kSessionTitle; }
std::string OverviewBoardModel::closeTitle() const { return isIntake() ? kIntakeClose : kSessionClose; }

std::vector<std::string> OverviewBoardModel::aiFilterOptions() const {
    std::vector<std::string> out;
    for (const auto& [filter, raw] : RawTextEnum<VisualCullFilter>::cases) out.emplace_back(raw);
    return out;
}

// The order of the tests sets which reason wins: a busy face review hides the singleton reason,
// and the pending text is what remains when neither applies. Empty means that there is nothing to
// explain.
std::optional<std::string> OverviewBoardModel::reasonText() const {
    if (isIntake() || navigation_.canNavigateFromReviewOverview()) return std::nullopt;
    if (navigation_.faceReviewBusy()) return std::string(kFaceBusyReason);
    if (core_.workflowInForce().singletonReview) return std::string(kInspectionReason);
    return std::string(kPendingReason);
}

std::vector<std::string> OverviewBoardModel::categoryOptions() const {
    std::vector<std::string> out;
    for (const auto& [filter, raw] : RawTextEnum<OverviewBoardFilter>::cases) out.emplace_back(raw);
    return out;
}

void OverviewBoardModel::chooseCategory(const std::string& category) {
    // Copying the whole browse value first keeps its other parts, such as the review chip in its
    // metadata, when the category changes.
    BrowsePresetValue value = board_.state().browse;
    value.category = category;
    board_.setBrowse(value);
}

std::vector<std::string> OverviewBoardModel::sortOptions() const {
    std::vector<std::string> out;
    for (const auto order : kOrders) out.emplace_back(rawText(order));
    return out;
}

OverviewSortOrder OverviewBoardModel::sortOrder() const { return navigation_.state().overviewSortOrder; }

void OverviewBoardModel::chooseSortOrder(std::size_t index) {
    // An index past the table leaves the order as it was; with three orders, 3 is the first one
    // ignored.
    if (index >= std::size(kOrders)) return;
    navigation_.setOverviewSortOrder(kOrders[index]);
}

double OverviewBoardModel::thumbnailSize() const { return navigation_.state().overviewThumbnailSize; }

std::string OverviewBoardModel::thumbnailLabel() const {
    const double size = thumbnailSize();
    // lround has no defined result for NaN or infinity, so these read as 0. A size of 149.6 reads
    // as 150.
    return "写真 " + std::to_string(std::isfinite(size) ? static_cast<long long>(std::lround(size)) : 0);
}

void OverviewBoardModel::setThumbnailSize(double size) { navigation_.setOverviewThumbnailSize(std::round(size)); }
void OverviewBoardModel::resetThumbnailSize() { navigation_.setOverviewThumbnailSize(kOverviewThumbnailDefault); }

std::string OverviewBoardModel::countsText() const {
    const GlobalDecisionSummary counts = board_.counts();
    // Per file, as the board shows them; the unit says so beside the windows' shot counts.
    return "全 " + std::to_string(counts.total) + " ファイル · 採用 " + std::to_string(counts.adopted) + " · 不採用 " +
           std::to_string(counts.rejected) + " · 残り " + std::to_string(counts.remaining);
}

// Texts and tones repeat what decisionText() and tone() return for each state, so a change there
// must be made here too. The automatic keep has no entry of its own and shares the keep tone.
std::vector<OverviewLegendItem> OverviewBoardModel::legend() {
    return {{"採用", "checkmark.circle.fill", OverviewReviewTone::keep},
            {"不採用", "xmark.circle.fill", OverviewReviewTone::reject},
            {"保留", "pause.circle.fill", OverviewReviewTone::hold},
            {"未判定", "circle", OverviewReviewTone::unreviewed}};
}

// No rows while a snapshot is loading does not count as empty; otherwise the message that nothing
// matches would show before the rows arrive.
bool OverviewBoardModel::showsEmptyState() const { return board_.visibleRows().empty() && !showsLoading(); }

std::string OverviewBoardModel::statusText(const OverviewBoardEntry& entry) {
    // Both conditions are needed: an entry of singleton origin that is not a keep falls through to
    // the plain decision text. The lightbox calls decisionText() directly, so it shows such a keep
    // without the automatic wording.
    if (entry.decisionOrigin == DecisionOrigin::singleton && entry.review == ReviewState::keep) return "自動採用";
    return decisionText(entry.review);
}

OverviewReviewTone OverviewBoardModel::tone(ReviewState review) {
    switch (review) {
        case ReviewState::keep: return OverviewReviewTone::keep;
        case ReviewState::reject: return OverviewReviewTone::reject;
        case ReviewState::hold: return OverviewReviewTone::hold;
        case ReviewState::unreviewed: return OverviewReviewTone::unreviewed;
    }
    return OverviewReviewTone::unreviewed;
}

// The comparison is exact and case-sensitive; any other text, the empty one included, gets the
// last label.
std::string OverviewBoardModel::verdictLabel(const std::string& verdict) {
    if (verdict == "keep") return "採用案";
    if (verdict == "reject") return "不採用案";
    if (verdict == "uncertain") return "要確認";
    return "既存採否を保護";
}

OverviewTileContent OverviewBoardModel::tile(const OverviewBoardRow& row) const {
    const OverviewBoardEntry& entry = row.entry;
    OverviewTileContent tile;
    tile.status = statusText(entry);
    tile.tone = tone(entry.review);
    tile.groupTitle = entry.groupTitle;
    tile.originalName = entry.originalName;
    // Rank 2 with verdict "keep" gives "AI #2・採用案：" and then the reason. Without a choice aiLine
    // stays unset, which is different from an empty line.
    if (row.choice) {
        tile.aiLine = "AI #" + std::to_string(row.choice->rank) + "・" + verdictLabel(row.choice->verdict) + "：" +
                      row.choice->reason;
        tile.aiHelp = row.choice->reason;
    }
    // The two flags differ on purpose of use: enlarging needs only the review board, while opening
    // the group also needs navigation to be possible. The second is the same test as in
    // reasonText(), so on the review board a disabled group comes with a reason.
    tile.thumbnailButton = !isIntake();
    tile.groupEnabled = !isIntake() && navigation_.canNavigateFromReviewOverview();
    const std::string id = entry.assetID.text();
    tile.photoIdentifier = "overview.photo." + id;
    tile.groupIdentifier = "overview.group." + id;
    tile.thumbnailLabel = entry.originalName + "を拡大";
    tile.backgroundLabel = entry.groupTitle + "を比較画面で開く";
    return tile;
}

// The pixel width comes from the current tile size, not from the row: 150 points at scale 2 make
// 300, which pixels() raises to 320. Without a root folder the result is empty, and the loader's
// load() answers that with its no-folder message.
std::optional<OverviewImageRequest> OverviewBoardModel::tileRequest(const OverviewBoardRow& row, double scale) const {
    const auto root = board_.rootFolder();
    if (!root) return std::nullopt;
    return OverviewImageRequest{*root / row.entry.currentRelativePath, false,
                                OverviewThumbnailSizing::pixels(thumbnailSize(), scale)};
}

void OverviewBoardModel::inspect(const OverviewBoardRow& row) {
    // Tested here as well as in tile(), so a call on the intake board does nothing even if the
    // view forwards the click.
    if (isIntake()) return;
    board_.openLightbox(row.entry.assetID);
}

void OverviewBoardModel::openGroup(const OverviewBoardRow& row) {
    if (isIntake()) return;
    navigation_.openOverviewEntry(row.entry);
}

OverviewLightboxContent OverviewBoardModel::lightbox() const {
    OverviewLightboxContent content;
    const auto& selection = board_.state().lightbox;
    // With no photo selected the default content is returned: empty texts, both arrows off and no
    // request.
    if (!selection) return content;
    const auto& rows = board_.visibleRows();
    // The search runs over the visible rows, so position, count and arrows follow the current
    // filter. A selected photo that the filter hides is not found, and the content falls back to
    // the generic title without a request.
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const OverviewBoardRow& row) { return row.entry.assetID == selection->assetID; });
    const OverviewBoardRow* row = found == rows.end() ? nullptr : &*found;
    // Positions count from 1: a photo at index 4 of 12 rows reads "5 / 12". Without a row the
    // position is 1.
    const std::size_t position = row ? static_cast<std::size_t>(found - rows.begin()) + 1 : 1;
    content.title = row ? row->entry.originalName : "写真";
    content.subtitle = (row ? row->entry.groupTitle : "") + " ・ " + (row ? decisionText(row->entry.review) : "") +
                       " ・ " + std::to_string(position) + " / " + std::to_string(rows.size());
    // The neighbours are worked out from the selection, not from the row found above, but over the
    // same rows.
    content.previousEnabled = selection->neighbor(-1, rows).has_value();
    content.nextEnabled = selection->neighbor(1, rows).has_value();
    const auto root = board_.rootFolder();
    // The true marks a detail request, which makes the loader fetch a preview and then the full
    // picture. For such a request pictureJob() uses kDetailPreviewPixels and does not read the
    // 560.
    if (row && root) content.request = OverviewImageRequest{*root / row->entry.currentRelativePath, true, 560};
    return content;
}

std::int64_t OverviewBoardModel::revision() const { return core_.project() ? core_.project()->revision : 0; }

}  // namespace selvarin
