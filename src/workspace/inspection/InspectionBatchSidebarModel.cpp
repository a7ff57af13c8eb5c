/*
 * Builds the display values of a batch sidebar: a progress panel, the cells of the page on display
 * and the list of batches. content() gathers the catalog, the workflow, the navigation state and
 * the project root at each call, then fills the three parts in that order. The batch rows pass
 * through a cache kept between calls, so a row is made again only when one of the inputs compared
 * for it has changed. Clicks go straight to the inspection slice, and their effect appears when
 * content() is next called.
 */
#include "workspace/inspection/InspectionBatchSidebarModel.h"

#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"
#include "storage/access/ActiveProjectContext.h"

#include <algorithm>

namespace selvarin {

namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

}  // namespace

// Counts come from the whole catalog, not from the rows a search leaves, so filtering the list
// does not change the progress. With 12 rows and 5 completed, the lines read 5 / 12 and 7 batches
// remaining.
InspectionProgressPanelContent InspectionProgressPanelContent::of(const InspectionSidebarCatalog& catalog) {
    InspectionProgressPanelContent out;
    const auto pages = static_cast<std::int64_t>(catalog.rows.size());
    if (const InspectionSidebarCatalog::Row* current = catalog.current()) {
        out.title = catalog.sessionCompleted ? "最後のバッチ" : "今のバッチ";
        out.position = number(current->number) + " / " + number(pages);
        out.decisions = "この" + number(static_cast<std::int64_t>(current->shotIDs.size())) + "枚：" +
                        current->decisions();
    } else {
        // Without a current row, the text separates a catalog with no batches from one whose
        // batches are simply not on display.
        out.emptyLine = pages == 0 ? "確認するバッチはありません" : "表示中のバッチなし";
    }
    out.done = catalog.completed();
    // The bar's total is at least 1, so an empty catalog does not give a range of zero; the texts
    // still show the real count of 0.
    out.barTotal = std::max<std::int64_t>(pages, 1);
    out.completedLine = "確認完了 " + number(out.done) + " / " + number(pages) + "バッチ";
    out.remainingLine =
        "残り " + number(catalog.remainingShots()) + "枚・" + number(pages - out.done) + "バッチ";
    std::int64_t held = 0;
    for (const auto& row : catalog.rows) held += row.held;
    // The line stays unset when no photo is held.
    if (held >= 1) out.heldLine = "うち保留 " + number(held) + "枚";
    return out;
}

// The project is tested first, so the workflow is not asked for while no project is open.
bool InspectionBatchSidebarModel::shown() const { return core_.project() && core_.workflowInForce().singletonReview; }

InspectionBatchSidebarContent InspectionBatchSidebarModel::content() const {
    InspectionBatchSidebarContent out;
    const auto& nav = navigation_.state();
    // A search looks in the files' names; without one the catalog leaves them.
    const InspectionSidebarCatalog& catalog = inspection_.inspectionSidebarCatalog(
        nav.groupSearch.empty() ? InspectionSidebarCatalog::Names::left : InspectionSidebarCatalog::Names::listed);
    out.progress = InspectionProgressPanelContent::of(catalog);
    out.currentID = catalog.currentID;

    const bool keyboard = commands_.workspaceKeyboardAvailable();
    const auto& context = core_.open().activeContext;
    // Without an active context there is no root, so cells get no URL, do not load, and rows get
    // no thumbnail.
    const std::optional<std::filesystem::path> root =
        context ? std::optional<std::filesystem::path>(context->root()) : std::nullopt;

    // The page on display.
    const auto& slots = core_.presentation().presentation.slots;
    const ProjectReviewCatalog* review = core_.reviewCatalog();
    if (!slots.empty() && core_.project()) {
        // Set before the cells are built: a page whose photos are all unknown to the catalog still
        // counts as shown, with no cells.
        out.showsPage = true;
        const FocusWorkflowRecord& flow = core_.workflowInForce();
        std::optional<platform::Uuid> loupeShot = inspection_.state().inspectionLoupeShotID;
        // The inspection state's loupe shot wins, and the session's selected shot stands in for
        // it. If both are empty, the comparison below matches no slot and no cell is current.
        if (!loupeShot && flow.inspectionSession) loupeShot = flow.inspectionSession->selectedShotID;
        for (const PresentationSlot& slot : slots) {
            const AssetRecord* asset = review ? review->asset(slot.assetID, core_.project()->assets) : nullptr;
            if (!asset) continue;  // a photo the catalog does not know shows no cell
            InspectionPageCell cell;
            cell.shotID = slot.shotID;
            cell.assetID = slot.assetID;
            cell.number = number(slot.number);
            if (root) cell.url = *root / asset->currentRelativePath;
            cell.fingerprint = slot.fingerprint;
            cell.loads = cell.url.has_value() && slot.fingerprint != "missing";
            cell.current = loupeShot == slot.shotID;
            cell.enabled = keyboard;
            cell.help = asset->originalName + "を虫眼鏡で表示。採否は変えません";
            cell.accessibilityLabel = "写真" + number(slot.number) + " " + asset->originalName;
            out.cells.push_back(std::move(cell));
        }
    }

    // The pages, filtered as the sidebar's search and switch say.
    const bool rowsEnabled = keyboard && !navigation_.faceReviewBusy() && !core_.hasExplicitDecisions();
    const std::vector<const InspectionSidebarCatalog::Row*> listed = catalog.visible(nav.groupSearch, nav.onlyPendingGroups);
    out.rows.reserve(listed.size());
    // Kept rows of batches no longer in the session go when they outnumber its own.
    if (keptRoot_ != root || keptRows_.size() > 2 * catalog.rows.size() + 64) {
        keptRows_.clear();
        keptRoot_ = root;
    }
    for (const InspectionSidebarCatalog::Row* shown : listed) {
        const InspectionSidebarCatalog::Row& row = *shown;
        const bool current = catalog.currentID == row.id;
        const bool last = current && catalog.sessionCompleted;
        // Must compare every changing value that makeRow uses; one left out would leave an
        // outdated row on display. The representatives' presence is compared first, so the
        // dereference after it is reached only when both exist.
        const auto madeFrom = [&](const RowInputs& in) {
            return in.number == row.number && in.shots == row.shotIDs.size() && in.kept == row.kept &&
                   in.rejected == row.rejected && in.unreviewed == row.unreviewed && in.held == row.held &&
                   in.unavailable == row.unavailable && in.confirmed == row.confirmed && in.current == current &&
                   in.last == last && in.enabled == rowsEnabled &&
                   in.representative.has_value() == row.representative.has_value() &&
                   (!in.representative || *in.representative == row.representative->currentRelativePath);
        };
        auto found = keptRows_.find(row.id);
        if (found == keptRows_.end() || !madeFrom(found->second.inputs)) {
            // The values are given by position, so their order must follow the fields of
            // RowInputs.
            RowInputs inputs{row.number, row.shotIDs.size(), row.kept, row.rejected, row.unreviewed, row.held,
                             row.unavailable, row.confirmed, current, last, rowsEnabled, std::nullopt};
            if (row.representative) inputs.representative = row.representative->currentRelativePath;
            InspectionBatchRow made = makeRow(row, inputs, root);
            // Replaces an outdated entry under the same ID or adds a new one, and points found at
            // it for the copy below.
            found = keptRows_.insert_or_assign(row.id, KeptRow{std::move(inputs), std::move(made)}).first;
        }
        out.rows.push_back(found->second.row);
    }
    return out;
}

// Takes the current, last and enabled marks and the thumbnail's path from inputs, and the rest
// from the catalog row.
InspectionBatchRow InspectionBatchSidebarModel::makeRow(const InspectionSidebarCatalog::Row& row,
                                                        const RowInputs& inputs,
                                                        const std::optional<std::filesystem::path>& root) {
    InspectionBatchRow r;
    r.id = row.id;
    r.identifier = "sidebar.inspection.batch." + row.id.text();
    r.title = "バッチ " + number(row.number);
    const auto shots = static_cast<std::int64_t>(row.shotIDs.size());
    r.count = "· " + number(shots) + "枚";
    r.current = inputs.current;
    if (r.current) r.tag = inputs.last ? "最後" : "表示中";
    r.state = row.state();
    r.confirmed = row.confirmed;
    if (inputs.representative && root) r.thumbnail = *root / *inputs.representative;
    r.enabled = inputs.enabled;
    const std::string decisions = row.decisions();
    r.help = decisions + "。クリックでこのバッチへ戻ります。採否は変えません";
    r.accessibilityLabel = "バッチ " + number(row.number) + "、" + number(shots) + "枚、" + decisions + "、" +
                           (row.confirmed ? "確認済み" : "確認未完了") + (r.current ? "、表示中" : "");
    return r;
}

void InspectionBatchSidebarModel::selectShot(const platform::Uuid& shotID) {
    inspection_.selectOnlyInspectionShot(shotID);
}

// When the catalog's current ID moves, the old and the new current row both differ from their kept
// inputs, so those two are rebuilt if listed.
void InspectionBatchSidebarModel::selectBatch(const platform::Uuid& batchID) {
    inspection_.selectInspectionSidebarBatch(batchID);
}

}  // namespace selvarin
