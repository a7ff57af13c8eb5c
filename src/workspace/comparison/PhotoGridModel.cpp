/*
 * Turns the store's presented slots into tile values and sends the tiles' actions back to the
 * store. tiles() reads the workflow, interface and selection state before its loop, then fills
 * each tile along one of two branches: with singletonReview set it looks things up by shot ID,
 * otherwise by asset ID. Both branches leave a state, and the colour, frame width and badge symbol
 * follow from it. Rotation items made by rotationMenu() carry their own targets and come back
 * through rotate(). No tile is kept here, so each call reflects the store at that moment.
 */
#include "workspace/comparison/PhotoGridModel.h"

#include "model/DecisionLook.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

// Rounds the row count up: 5 slots in 2 columns give (5 + 1) / 2 = 3 rows, and a height of 300
// gives tiles of 300 / 3 - 4 = 96. A column count below 1 becomes 1, which also keeps the division
// valid, and no slots still give one row. Once the minimum height applies, the rows together can
// exceed `height`: 10 rows in 200 would be 16 each and are raised to 30.
PhotoGridGeometry PhotoGridGeometry::of(std::size_t slots, std::int64_t columns, double height) {
    PhotoGridGeometry g;
    g.columns = std::max<std::int64_t>(columns, 1);
    const auto n = static_cast<std::int64_t>(slots);
    g.rows = std::max<std::int64_t>((n + g.columns - 1) / g.columns, 1);
    g.tileHeight = std::max(height / static_cast<double>(g.rows) - kSpacing, kMinimumTileHeight);
    return g;
}

// Splits a packed red-green-blue number into its bytes: 0x336699 gives 51, 102, 153. Without a
// tile colour the three channels stay 0 and only the grey flag carries meaning, so a caller must
// test `systemGray` first.
DecisionColour PhotoGridModel::colour(ReviewState state) {
    const std::optional<std::uint32_t> hex = decisionLook(state).tileColour;
    if (!hex) return {0, 0, 0, true};
    return {int(*hex >> 16 & 0xFF), int(*hex >> 8 & 0xFF), int(*hex & 0xFF), false};
}

// There is no default case, so a compiler can point out a state added later; unreviewed falls out
// of the switch to the plain circle.
const char* PhotoGridModel::symbol(ReviewState state) {
    switch (state) {
        case ReviewState::keep: return "checkmark.circle.fill";
        case ReviewState::reject: return "xmark.circle.fill";
        case ReviewState::hold: return "pause.circle.fill";
        case ReviewState::unreviewed: break;
    }
    return "circle";
}

// The saved state is overwritten before label() is called, so the word and the state agree for an
// absent photo. A pending decision is untouched by this and still wins over the reset value.
DecisionBadge PhotoGridModel::badge(const StagedDecisions& staged, const platform::Uuid& assetID, bool found) {
    ReviewPresentation rp = staged.reviewPresentation(assetID);
    if (!found) rp.saved = ReviewState::unreviewed;
    DecisionBadge b;
    b.state = rp.pending.value_or(rp.saved);
    b.word = rp.label();
    b.symbol = symbol(b.state);
    return b;
}

std::vector<PhotoTile> PhotoGridModel::tiles() {
    const auto& slots = core_.presentation().presentation.slots;
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    const bool single = flow.singletonReview;
    const bool simple = seams_.interface.simpleInterface();
    const bool focus = commands_.state().focusMode;
    // The photos through the catalog's index of the project's files: no pass over every file per refresh.
    const ProjectReviewCatalog* catalog = core_.project() ? core_.reviewCatalog() : nullptr;
    // Empty when no photo is active; comparing an empty optional with an ID is false, so no tile
    // is then marked as shown.
    const std::optional<platform::Uuid> active = core_.activeAssetID();
    // The loupe's own shot comes first, and the inspection session's selected shot is used only
    // when the loupe has none.
    std::optional<platform::Uuid> shownShot = inspection_.state().inspectionLoupeShotID;
    if (!shownShot && flow.inspectionSession) shownShot = flow.inspectionSession->selectedShotID;
    // Each branch below reads just one of these two sets, so the other is left empty instead of
    // being copied.
    const std::set<platform::Uuid> rotationSelection = single ? std::set<platform::Uuid>{}
                                                              : display_.state().displayRotationSelection;
    const std::set<platform::Uuid> inspectionSelection =
        single ? inspection_.state().inspectionSelectedShotIDs : std::set<platform::Uuid>{};
    const auto& view = core_.view();
    const PhotoInfoOverlayCorner corner = core_.displaySettings().photoInfoOverlayCorner;

    std::vector<PhotoTile> out;
    out.reserve(slots.size());
    for (const PresentationSlot& slot : slots) {
        PhotoTile t;
        t.slot = slot;
        // `catalog` is non-null only when there is a project, so the project is dereferenced only
        // where it exists. A slot whose asset is not found still gets a tile, without file name,
        // warning or overlay corner.
        const AssetRecord* asset = catalog ? catalog->asset(slot.assetID, core_.project()->assets) : nullptr;
        t.assetFound = asset != nullptr;
        t.number = std::to_string(slot.number);
        if (!focus && asset) t.fileName = asset->originalName;
        if (single) {
            // A shot the catalog has no effective state for, or any shot without a catalog, reads
            // as unreviewed.
            t.state = ReviewState::unreviewed;
            if (catalog)
                if (const auto it = catalog->effectiveStates.find(slot.shotID); it != catalog->effectiveStates.end())
                    t.state = it->second;
            t.badgeWord = reviewWord(t.state);
            t.shown = shownShot == slot.shotID;
            t.marked = inspectionSelection.count(slot.shotID) > 0;
        } else {
            DecisionBadge badge = PhotoGridModel::badge(staged_, slot.assetID, asset != nullptr);
            t.state = badge.state;
            t.badgeWord = std::move(badge.word);
            t.shown = active == slot.assetID;
            // Marked by the rotation selection or, in batch mode only, by being among the pending
            // keeps; leftover pending IDs outside batch mode have no effect.
            t.marked = rotationSelection.count(slot.assetID) > 0 ||
                       (view.viewBatchMode && view.viewPendingKeepIDs.count(slot.assetID) > 0);
        }
        // Needs the state chosen by the branches above, as do the frame width and the symbol.
        t.colour = colour(t.state);
        t.frameWidth = t.state == ReviewState::unreviewed ? 1 : 2.5;
        t.badgeSymbol = symbol(t.state);
        // Tests the asset's own review value, not t.state, which may hold a decision that is only
        // staged; staging a reject does not raise the warning by itself.
        t.outputWarning = asset && asset->review == ReviewState::reject && !asset->outputRecords.empty();
        // Outside batch mode the button offers the immediate choice; in batch mode it shows a tick
        // for a photo already pending and the select word for the others.
        if (!simple && !single)
            t.fastChoiceTitle = !view.viewBatchMode ? "即採用"
                                : view.viewPendingKeepIDs.count(slot.assetID) ? "✓"
                                                                               : "選択";
        if (!simple && single) {
            t.inspectionControls = true;
            // As last seen off the main thread: a refresh looks at no file.
            t.recheckNote = inspection_.knownVerdictStatus(slot.shotID) == InspectionStatus::stale;
            const auto& positions = core_.inspectionCoordinator().positions;
            const auto it = positions.find(slot.shotID);
            // A shot with no stored position shows as unlocked.
            t.lockSymbol = it != positions.end() && it->second.locked ? "lock.fill" : "lock.open";
        }
        t.inspectionDecisions = single;
        t.stateButtons = !simple && !single;
        t.decisionMenuItems = simple;
        if (asset) t.overlayCorner = corner;

        // Built for every tile in both branches; the slot count decides whether the items for all
        // shown photos appear.
        t.rotationMenu = rotationMenu(display_, slot.assetID, slots.size());
        out.push_back(std::move(t));
    }
    return out;
}

// Passes one less than the number on the tile, so tile 3 passes 2.
void PhotoGridModel::fastChoice(const PhotoTile& tile) { decisions_.numberedChoice(tile.slot.number - 1); }

void PhotoGridModel::stateButton(const PhotoTile& tile, ReviewState state) {
    navigation_.setActiveAsset(tile.slot.assetID);
    decisions_.setReviewFromTile(state, tile.slot.assetID);
}

// Dividers are default items with an empty title, which rotate() relies on to ignore them. With
// three rotation targets and four photos shown the menu has ten entries: two, a divider, two, a
// divider, two, a divider and the reset.
std::vector<TileMenuItem> PhotoGridModel::rotationMenu(const DisplaySettings& display, const platform::Uuid& assetID,
                                                      std::size_t shown) {
    std::vector<TileMenuItem> menu;
    menu.push_back({"この写真を左へ90°", {assetID}, false, false, false});
    menu.push_back({"この写真を右へ90°", {assetID}, true, false, false});
    const std::vector<platform::Uuid> targets = display.displayRotationTargets(assetID);
    // With fewer than two targets these items would do no more than the single-photo ones above.
    if (targets.size() >= 2) {
        const std::string n = std::to_string(targets.size());
        menu.push_back({});
        menu.push_back({"選択中の" + n + "枚を左へ90°", targets, false, false, false});
        menu.push_back({"選択中の" + n + "枚を右へ90°", targets, true, false, false});
    }
    if (shown >= 2) {
        menu.push_back({});
        // The asset list stays empty on purpose: `allShown` makes rotate() use the photos on
        // screen at the time of the choice.
        menu.push_back({"表示中の写真をすべて左へ90°", {}, false, false, true});
        menu.push_back({"表示中の写真をすべて右へ90°", {}, true, false, true});
    }
    menu.push_back({});
    menu.push_back({"この写真の表示回転を戻す", {assetID}, false, true, false});
    return menu;
}

// The reset is handled before the turn and looks only at the item's own assets, so `allShown` has
// no effect on it. Going through a set drops duplicate IDs.
void PhotoGridModel::rotate(DisplaySettings& display, const TileMenuItem& item, const std::vector<platform::Uuid>& shown) {
    if (item.title.empty()) return;
    if (item.reset) {
        display.resetDisplayRotation(std::set<platform::Uuid>(item.assets.begin(), item.assets.end()));
        return;
    }
    // The store reports the turn (or its refusal) in its status line.
    (void)display.rotateDisplay(item.allShown ? shown : item.assets, item.clockwise);
}

// Collects the presented photos only for an item that needs them; for the others the list stays
// empty and the static overload does not read it.
void PhotoGridModel::rotate(const TileMenuItem& item) {
    std::vector<platform::Uuid> shown;
    if (item.allShown)
        for (const PresentationSlot& s : core_.presentation().presentation.slots) shown.push_back(s.assetID);
    rotate(display_, item, shown);
}

}  // namespace selvarin
