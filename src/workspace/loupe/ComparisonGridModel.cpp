/*
 * Works out what the floating-loupe comparison page shows and passes its actions on to the store.
 * comparisonAssets picks the photos; isPortraitSet, table and tileFrames turn their number, shape
 * and area into frames, and tiles fills in texts and marks for the same photos in the same order.
 * The lens functions give each tile its inputs and callbacks over one shared loupe state. Apart
 * from the twin lookup nothing is kept between calls, so results must be fetched again after the
 * store changes.
 */
#include "workspace/loupe/ComparisonGridModel.h"

#include "store/decisions/ExplicitDecisionDraft.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/images/ImageWork.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/comparison/TileActionsModel.h"
#include "workspace/loupe/WorkflowDisplayPoint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

namespace selvarin {
namespace {

bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives "arw" for "a/IMG_1.ARW" and an empty string for a name without an extension. The unsigned
// char parameter matters, since std::tolower is undefined for most negative values.
std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

// With 10 cells, offset 200 and width 300: floor((200 - 6 - 106) / 112) + 1 = 1 and ceil((500 - 6)
// / 112) - 1 = 4, so first is 1, end is 5 and the content is 1126 wide.
FilmstripWindow FilmstripWindow::of(std::size_t count, double offset, double width) {
    FilmstripWindow window;
    // Returning here also keeps the unsigned count - 1 below from wrapping round.
    if (count == 0) return window;
    window.contentWidth = 2 * kMargin + static_cast<double>(count) * (kCellWidth + 2 * kCellPadding) +
                          static_cast<double>(count - 1) * kSpacing;
    const double cell = kCellWidth + 2 * kCellPadding;
    // Cell i covers [margin + i × stride, + cell); it shows when it reaches past
    // the left edge and starts before the right one.
    const double firstReaching = std::floor((offset - kMargin - cell) / kStride) + 1;
    // The floor + 1 above and the ceil - 1 here leave out a cell that only touches an edge: at
    // offset 112, cell 0, which ends at 112, is not counted.
    const double lastStarting = std::ceil((offset + width - kMargin) / kStride) - 1;
    const double last = std::min(lastStarting, static_cast<double>(count) - 1);
    const double first = std::max(firstReaching, 0.0);
    // An empty range still gets a position within the strip: scrolled past the right end, first
    // and end both equal count. The negated test also catches a NaN width.
    if (!(width > 0) || last < first) {
        window.first = window.end = static_cast<std::size_t>(std::clamp(first, 0.0, static_cast<double>(count)));
        return window;
    }
    window.first = static_cast<std::size_t>(first);
    window.end = static_cast<std::size_t>(last) + 1;
    return window;
}

// Null when there is no index or the ID has no record in it, so callers must check before use.
const AssetRecord* ComparisonGridModel::asset(const platform::Uuid& id) const {
    const WorkflowQueue::AssetIndex* index = store_.core.assetIndex();
    return index ? index->find(id) : nullptr;
}

// A/B mode narrows the list only when exactly two photos are visible; otherwise all of them are
// returned. The first photo stands in both when no active ID is set and when the ID names neither
// photo, so A/B mode never ends up with an empty grid here.
std::vector<AssetRecord> ComparisonGridModel::comparisonAssets() const {
    std::vector<AssetRecord> visible = store_.core.visibleAssets();
    const ScreenViewState& view = store_.core.view();
    if (!view.viewABMode || visible.size() != 2) return visible;
    const platform::Uuid active = view.viewABActiveAssetID.value_or(visible.front().id);
    const auto found = std::find_if(visible.begin(), visible.end(), [&active](const AssetRecord& a) { return a.id == active; });
    return {found == visible.end() ? visible.front() : *found};
}

// A single square or wide photo is enough to make the whole set not portrait.
bool ComparisonGridModel::isPortraitSet(const std::vector<AssetRecord>& assets) const {
    const auto& project = store_.core.project();
    if (assets.empty() || !project) return false;
    const std::filesystem::path root(project->projectRootPath);
    for (const AssetRecord& a : assets) {
        const imaging::PixelSize size = store_.images.imageCache().cachedPixelSize(root / a.currentRelativePath);
        if (size.width >= size.height) return false;
    }
    return true;
}

// Up to three portrait photos stand in one row; in the other layouts the height is halved from
// three photos on. Six landscape photos at height 800 get 3 columns and (800 - 16) / 2 = 392.
// Seven or more keep that two-row height, so their third row runs below the area.
ComparisonGridTable ComparisonGridModel::table(std::size_t n, bool portrait, double height) {
    // Comparisons with NaN are false, so it needs its own test to end at the minimum.
    const auto atLeast = [](double v) { return std::isnan(v) || v < kMinimumTileHeight ? kMinimumTileHeight : v; };
    const auto count = static_cast<std::int64_t>(n);
    if (portrait && n >= 1 && n <= 3) return {count, atLeast(height - 16)};
    std::int64_t columns = 3;
    if (n == 1) columns = 1;
    else if (n <= 4) columns = 2;  // none, two, and three or four landscape (four portrait) photos
    return {columns, atLeast((height - 16) / (n > 2 ? 2 : 1))};
}

// Six landscape photos in 1000 × 800: each tile is floor((1000 - 10 - 10) / 3) = 326 wide and 392
// high, and index 4 (column 1, row 1) starts at x = 5 + 331 = 336 and y = 5 + 397 = 402.
std::vector<Rect> ComparisonGridModel::tileFrames(std::size_t count, bool portrait, const Size& area,
                                                  double minimumHeight) {
    const ComparisonGridTable grid = table(count, portrait, area.height);
    const double spacing = kSpacing;
    const std::int64_t columns = std::max<std::int64_t>(grid.columns, 1);
    // The floor of 10 keeps widths positive in a very narrow area, where the tiles then reach past
    // the right edge.
    const double cell = std::max(std::floor((area.width - 2 * spacing - static_cast<double>(columns - 1) * spacing) /
                                            static_cast<double>(columns)),
                                 10.0);
    const double height = std::floor(std::max(grid.tileHeight, minimumHeight));
    std::vector<Rect> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto column = static_cast<double>(static_cast<std::int64_t>(i) % columns);
        const auto row = static_cast<double>(static_cast<std::int64_t>(i) / columns);
        frames.push_back(Rect{spacing + column * (cell + spacing), spacing + row * (height + spacing), cell, height});
    }
    return frames;
}

// In the example of tileFrames the lowest edge is 402 + 392 = 794 and the result 799, just inside
// the 800 offered.
double ComparisonGridModel::contentHeight(const std::vector<Rect>& frames) {
    double bottom = 0;
    for (const Rect& f : frames) bottom = std::max(bottom, f.maxY());
    return frames.empty() ? 0 : bottom + kSpacing;
}

// Rounded up because tileFrames rounds the height down: a whole number passes through that
// unchanged, while a fraction would cost the lens part of its room.
double ComparisonGridModel::minimumTileHeight(double chrome) const {
    const double lens = FloatingLoupeLens::homeViewHeight(store_.core.displaySettings().loupeSize);
    return std::max(kMinimumTileHeight, std::ceil(chrome + lens));
}

ComparisonGridRows ComparisonGridModel::rows() const {
    ComparisonGridRows rows;
    const ScreenViewState& view = store_.core.view();
    const bool focus = store_.commands.state().focusMode;
    rows.quickNote = !focus && view.viewFastBestMode;
    // The bar appears whenever a reference ID is set; if no record is found for it, the text ends
    // after the prefix.
    if (view.viewReferenceAssetID) {
        ComparisonReferenceBar bar;
        bar.text = "基準固定: ";
        if (const AssetRecord* reference = asset(*view.viewReferenceAssetID)) bar.text += reference->originalName;
        bar.abButtons = view.viewABMode;
        rows.referenceBar = bar;
    }
    const std::vector<AssetRecord> visible = store_.core.visibleAssets();
    // The order matters: a position in abRow is the index that chooseAB takes into the visible
    // photos.
    if (view.viewABMode && visible.size() == 2) rows.abRow = {visible[0].id, visible[1].id};
    rows.filmstrip = !focus;
    rows.selectionBar = interface_.simpleInterface();
    return rows;
}

// Rebuilding the lookup dereferences the project, which is why tiles returns early without one.
// Although const, the method writes the mutable cache, so calls must not run at the same time.
bool ComparisonGridModel::hasTwin(const AssetRecord& a) const {
    const std::uint64_t files = store_.core.filesGeneration();
    if (!twins_ || twins_->filesGeneration != files) {
        twins_.reset();  // the old lookup goes before the new one is made
        Twins made{files, {}};
        for (const AssetRecord& file : store_.core.project()->assets) {
            const std::string extension = lowerExtension(file.currentRelativePath);
            if (extension != "arw" && extension != "jpg" && extension != "jpeg") continue;
            auto& ids = made.byShot[file.shotID];
            // Two distinct IDs are enough: whichever photo asks, at least one of them is another
            // file. Further IDs are dropped, and a repeated ID does not count as a second file.
            if (ids.empty() || (ids.size() == 1 && ids.front() != file.id)) ids.push_back(file.id);
        }
        twins_ = std::move(made);
    }
    const auto found = twins_->byShot.find(a.shotID);
    if (found == twins_->byShot.end()) return false;
    const std::vector<platform::Uuid>& ids = found->second;
    // An entry gets its first ID as soon as it is created, so front() is valid. If a shot's only
    // listed file is a JPEG, that JPEG gets false here, while a file of another kind in the same
    // shot gets true.
    return ids.size() > 1 || ids.front() != a.id;
}

const char* FloatingTile::buttonSymbol(ReviewState state) {
    switch (state) {
        case ReviewState::keep: return "checkmark";
        case ReviewState::reject: return "xmark";
        case ReviewState::hold: return "pause";
        case ReviewState::unreviewed: break;
    }
    return "circle.dotted";
}

std::vector<FloatingTile> ComparisonGridModel::tiles() const {
    std::vector<FloatingTile> out;
    const auto& project = store_.core.project();
    if (!project) return out;
    const ScreenViewState& view = store_.core.view();
    const std::vector<AssetRecord> shown = comparisonAssets();
    const std::vector<AssetRecord> visible = store_.core.visibleAssets();
    // Read once before the loop, so that all tiles of one call are built from the same settings.
    const ProjectSettings settings = store_.core.displaySettings();
    const std::set<platform::Uuid>& rotation = store_.display.state().displayRotationSelection;
    const bool simple = interface_.simpleInterface();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const AssetRecord& a = shown[i];
        FloatingTile t;
        t.assetID = a.id;
        t.slot = static_cast<std::int64_t>(i);
        const auto at = std::find_if(visible.begin(), visible.end(), [&a](const AssetRecord& v) { return v.id == a.id; });
        // Counted among all visible photos, whereas slot counts the tiles: when A/B mode shows the
        // second photo, slot is 0 and number is 2.
        t.number = at == visible.end() ? 1 : static_cast<std::int64_t>(at - visible.begin()) + 1;
        t.name = a.originalName;
        t.nameToolTip = a.captureTime.raw.value_or("撮影日時不明");
        if (!a.outputRecords.empty()) t.words.push_back({"出力済み", TileWordColour::cyan});
        if (a.decisionOrigin == DecisionOrigin::singleton) t.words.push_back({"単独・自動採用", TileWordColour::accent});
        if (a.pairingUnresolved.value_or(false)) t.words.push_back({"RAW/JPEG未確定", TileWordColour::orange});
        if (hasTwin(a)) t.words.push_back({"RAW + JPEG", TileWordColour::accent});
        if (view.viewActiveAssetID == a.id) t.words.push_back({"判定対象", TileWordColour::orange});
        if (settings.syncMode == SyncMode::anchor && !store_.navigation.anchor(a.id))
            t.words.push_back({"この位置は未設定", TileWordColour::orange});
        if (!simple) t.referenceTitle = view.viewReferenceAssetID == a.id ? "固定中" : "固定";
        if (view.viewBatchMode && !view.viewExplicitBatchMode) {
            t.pendingKeepOn = view.viewPendingKeepIDs.contains(a.id);
            t.pendingKeep = t.pendingKeepOn ? "採用候補 ✓（Enterで確定）" : "採用候補に追加";
        }
        t.decision = a.review;
        t.decisionWord = reviewWord(a.review);
        t.borderWidth = a.review == ReviewState::unreviewed ? 1 : 3;
        t.rotationMark = rotation.contains(a.id);
        t.activeBadge = view.viewActiveAssetID == a.id;
        t.badge = PhotoGridModel::badge(store_.staged, a.id, true);
        t.stateBar = !simple;
        t.compactStateButtons = shown.size() >= 6;
        t.decisionMenuItems = simple;
        t.rotationMenu = PhotoGridModel::rotationMenu(store_.display, a.id, shown.size());
        t.overlay = PhotoInfoOverlay::of(store_.core, store_.display, a, t.slot + 1);
        out.push_back(std::move(t));
    }
    return out;
}

// Follows the order of the group's representative photos. IDs without a record are skipped, so a
// cell's position can be lower than its ID's position in that list; use the cell's assetID to
// identify the photo.
std::vector<FilmstripCell> ComparisonGridModel::filmstrip() const {
    std::vector<FilmstripCell> cells;
    const GroupRecord* group = store_.core.selectedGroup();
    if (!group) return cells;
    const auto& extension = store_.core.open().extensionRecord;
    const ComparisonPositionSet* positions = store_.navigation.activePositionSet();
    const auto& chosen = store_.core.view().selectedAssetIDs;
    for (const platform::Uuid& id : store_.navigation.representativeAssetIDs(*group)) {
        const AssetRecord* a = asset(id);
        if (!a) continue;
        FilmstripCell cell;
        cell.assetID = id;
        cell.name = a->originalName;
        // The first match wins: an excluded photo that was also seen reads as excluded, and the
        // decision shows only when neither applies.
        if (extension && contains(extension->excludedComparisonAssetIDs, id)) cell.label = "比較外";
        else if (positions && contains(positions->seenAssetIDs, id)) cell.label = "見た";
        else cell.label = reviewWord(a->review);
        cell.chosen = contains(chosen, id);
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::optional<NormalizedPoint> ComparisonGridModel::displayPoint(const AssetRecord& a) const {
    return sharedLoupePoint(store_.core, store_.navigation, store_.loupe.liveLoupe(), store_.faceMode,
                            store_.images.imageCache(), a.id);
}

std::string ComparisonGridModel::imageKey(const AssetRecord& a) const {
    for (const PresentationSlot& slot : store_.core.presentation().presentation.slots)
        if (slot.assetID == a.id) return slot.fingerprint;
    std::string fingerprint = store_.core.sourceFingerprint(a);
    // Without the ID, all files that cannot be examined would share the single key "missing".
    return fingerprint == "missing" ? "missing:" + a.id.text() : fingerprint;
}

FloatingLensInputs ComparisonGridModel::lensInputs(const AssetRecord& a, std::int64_t slot, std::int64_t count) const {
    const ProjectSettings settings = store_.core.displaySettings();
    const LiveLoupeState& live = store_.loupe.liveLoupe();
    FloatingLensInputs in;
    in.loupeEnabled = settings.loupeEnabled;
    in.locked = settings.loupeLocked;
    // A live size or photo scale, where set, wins over the saved one. Placement and magnification
    // have no such override here and come from the settings alone.
    in.loupeSize = live.size().value_or(settings.loupeSize);
    in.photoScale = live.photoScale().value_or(settings.photoScale);
    in.exposure = store_.display.displayedExposure();
    in.placement = settings.loupePlacement;
    in.home = settings.loupePlacement == kDefaultLoupePlacement;
    in.displayPoint = displayPoint(a);
    in.anchor = store_.navigation.anchor(a.id);
    in.anchorEditing = store_.navigation.state().anchorEditing;
    in.slot = slot;
    in.slotCount = count;
    in.shape = settings.loupeShape;
    in.magnification = settings.magnification;
    return in;
}

// The copied slices are references, so the callbacks see the current store and stay valid only as
// long as the slices do. One TileActionsModel serves the anchor, activate and feature callbacks
// and lives until the last of them is gone.
FloatingLensCallbacks ComparisonGridModel::lensCallbacks(const platform::Uuid& assetID) const {
    const ComparisonGridSlices store = store_;
    const auto tiles = std::make_shared<TileActionsModel>(TileActionsSlices::of(store_), interface_);
    FloatingLensCallbacks c;
    c.onHover = [store, assetID](const NormalizedPoint& p) {
        // The hovered point is first converted to the shared reference point, given which photo it
        // lies on; if there is none, the hover is dropped.
        if (const auto shared = store.loupe.loupeReferencePoint(p, assetID)) store.loupe.deliverHover(*shared);
    };
    c.onAnchor = [tiles, assetID](const NormalizedPoint& p) { tiles->anchor(p, assetID); };
    c.onActivate = [tiles, assetID] { tiles->activate(assetID); };
    c.onLoupeSizePreview = [store](double size) { store.display.previewLoupeSize(size); };
    c.onLoupeSizeCommit = [store](double size) { store.display.commitLoupeSize(size); };
    c.onLoupePlacementPreview = [store](const NormalizedPoint& p) { store.display.previewLoupePlacement(p); };
    c.onLoupePlacementCommit = [store](const NormalizedPoint& p) { store.display.commitLoupePlacement(p); };
    c.onMagnificationPreview = [store](double m) { store.display.previewMagnification(m); };
    c.onMagnificationCommit = [store](double m) { store.display.commitMagnification(m); };
    c.onFeatureSelect = [tiles, assetID](const NormalizedPoint& p) { tiles->featureSelect(p, assetID); };
    // Reads the settings at each call, so the lens gets the placement in force then, not the one
    // from when its inputs were made.
    c.resolvePlacement = [store]() -> std::pair<NormalizedPoint, bool> {
        const NormalizedPoint placement = store.core.displaySettings().loupePlacement;
        return {placement, placement == kDefaultLoupePlacement};
    };
    // resolvePoint holds a bare pointer to this model, so the model must outlive the callback. It
    // captures the ID rather than the record and looks it up on each call, so a photo that has
    // left the index gives no point.
    const ComparisonGridModel* self = this;
    c.resolvePoint = [self, assetID]() -> std::optional<NormalizedPoint> {
        const AssetRecord* a = self->asset(assetID);
        return a ? self->displayPoint(*a) : std::nullopt;
    };
    return c;
}

void ComparisonGridModel::nextCandidate() { store_.comparison.moveComparisonPage(1); }

// An index beyond the visible photos does nothing, which covers a set that shrank after the row
// was built.
void ComparisonGridModel::chooseAB(std::size_t index) {
    const std::vector<AssetRecord> visible = store_.core.visibleAssets();
    if (index < visible.size()) store_.viewEdits.chooseABAsset(visible[index].id);
}

// The clicked photo is made active after the toggle, whichever way the toggle went.
void ComparisonGridModel::filmstripClick(const platform::Uuid& assetID) {
    store_.viewEdits.toggleVisible(assetID);
    store_.navigation.setActiveAsset(assetID);
}

// The staged decisions take a position, counted in selectedAssetIDs and not among the tiles. An ID
// that is not selected does nothing.
void ComparisonGridModel::togglePendingKeep(const platform::Uuid& assetID) {
    const auto& ids = store_.core.view().selectedAssetIDs;
    const auto found = std::find(ids.begin(), ids.end(), assetID);
    if (found != ids.end()) store_.staged.togglePendingKeep(found - ids.begin());
}

void ComparisonGridModel::reference(const platform::Uuid& assetID) { store_.viewEdits.setReferenceAsset(assetID); }

// The list stays empty unless the item is for all shown photos. It comes from comparisonAssets, so
// with A/B mode narrowed to one tile it holds just that photo and the hidden one is not passed on.
void ComparisonGridModel::rotate(const TileMenuItem& item) {
    std::vector<platform::Uuid> shown;
    if (item.allShown)
        for (const AssetRecord& a : comparisonAssets()) shown.push_back(a.id);
    PhotoGridModel::rotate(store_.display, item, shown);
}

}  // namespace selvarin
