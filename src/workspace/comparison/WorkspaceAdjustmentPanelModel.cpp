/*
 * Supplies the adjustment panel with option lists, shown values and the operations behind them,
 * read from and written to the store's slices. Pickers built from option lists work by index: an
 * options method builds the labels with the current one marked, and the matching choose method
 * looks the index up in the same table or list and ignores one past its end. Sliders go through a
 * preview while they move and are committed at the end, and the value shown prefers a live preview
 * to the stored one.
 */
#include "workspace/comparison/WorkspaceAdjustmentPanelModel.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/core/InspectionCoordinator.h"
#include "store/decisions/StagedDecisions.h"
#include "store/facemode/FaceMode.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/groups/GroupEdits.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/comparison/LoupeDestinationMenu.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/loupe/DockLoupeLayout.h"
#include "workspace/loupe/LoupeRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace selvarin {

namespace {

// Labels come out in table order, which is what lets a choose method use an option's index on the
// same table. A current value that the table lacks leaves no option marked.
template <class T, std::size_t N>
std::vector<AdjustmentOption> options(const std::array<std::pair<T, const char*>, N>& table, const T& current) {
    std::vector<AdjustmentOption> made;
    for (const auto& [value, label] : table) made.push_back({label, value == current});
    return made;
}

// The order of the entries in this and the following tables is both the order of the picker and
// the meaning of its index; reordering changes the two together.
constexpr std::array<std::pair<DockSide, const char*>, 3> kSides{{
    {DockSide::automatic, "自動"}, {DockSide::bottom, "下"}, {DockSide::right, "右"}}};
constexpr std::array<std::pair<ViewportShape, const char*>, 3> kShapes{{
    {ViewportShape::adaptiveRectangle, "枠いっぱい"}, {ViewportShape::square, "正方形"}, {ViewportShape::circle, "円"}}};
constexpr std::array<std::pair<ComparisonPresentation, const char*>, 2> kPresentations{{
    {ComparisonPresentation::wholeFrames, "全体"}, {ComparisonPresentation::detailLoupe, "拡大して比較"}}};
constexpr std::array<std::pair<SyncMode, const char*>, 2> kSyncModes{{
    {SyncMode::coordinate, "同一座標"}, {SyncMode::anchor, "手動アンカー"}}};
constexpr std::array<std::pair<bool, const char*>, 2> kDecisionModes{{{false, "番号で即決"}, {true, "選んでEnter"}}};

std::string percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", value * 100);
    return text;
}

}  // namespace

const char* sectionLabel(WorkspaceAdjustmentSection section) {
    switch (section) {
        case WorkspaceAdjustmentSection::loupe: return "虫眼鏡";
        case WorkspaceAdjustmentSection::layout: return "配置";
        case WorkspaceAdjustmentSection::photograph: return "写真";
        case WorkspaceAdjustmentSection::faces: return "顔・位置";
        case WorkspaceAdjustmentSection::comparison: return "比較";
    }
    return "";
}

WorkspaceAdjustmentPanelModel::WorkspaceAdjustmentPanelModel(const WorkspaceAdjustmentSlices& store,
                                                             std::function<bool()> showsShortcutHints,
                                                             WorkspaceWindowSeam* window)
    : store_(store), showsShortcutHints_(std::move(showsShortcutHints)), window_(window) {}

// --- Loupe ---------------------------------------------------------------------------------

bool WorkspaceAdjustmentPanelModel::loupeEnabled() const { return store_.core.displaySettings().loupeEnabled; }

void WorkspaceAdjustmentPanelModel::setLoupeEnabled(bool on) {
    store_.display.updateSettings([on](ProjectSettings& settings) { settings.loupeEnabled = on; });
}

std::optional<std::string> WorkspaceAdjustmentPanelModel::loupeKeyHint() const {
    // An empty function counts as hints being shown; only one that answers false hides the key.
    if (showsShortcutHints_ && !showsShortcutHints_()) return std::nullopt;
    return "L";
}

std::vector<double> WorkspaceAdjustmentPanelModel::magnificationValues() const {
    std::vector<double> values(LoupeMagnification::presets.begin(), LoupeMagnification::presets.end());
    // A stored magnification that is no preset is added at the end, so the picker can still show
    // it as chosen. The comparison is exact, so a value a hair off a preset gets its own entry.
    const double stored = store_.core.displaySettings().magnification;
    if (std::find(values.begin(), values.end(), stored) == values.end()) values.push_back(stored);
    return values;
}

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::magnificationOptions() const {
    const double stored = store_.core.displaySettings().magnification;
    std::vector<AdjustmentOption> made;
    for (double value : magnificationValues()) {
        const bool preset = std::find(LoupeMagnification::presets.begin(), LoupeMagnification::presets.end(), value) !=
                            LoupeMagnification::presets.end();
        // A preset reads the integer part of its percentage; another value is rounded.
        const std::string label =
            preset ? std::to_string(static_cast<long long>(value * 100)) + "%" : percent(value);
        made.push_back({label, value == stored});
    }
    return made;
}

void WorkspaceAdjustmentPanelModel::chooseMagnification(std::size_t index) {
    // The list is made again at the choice. Preset indexes stay the same, but the extra last entry
    // stands for whatever magnification is stored now, and is gone if that is a preset.
    const std::vector<double> values = magnificationValues();
    if (index < values.size()) store_.display.commitMagnification(values[index]);
}

std::string WorkspaceAdjustmentPanelModel::destinationTitle() const {
    return LoupeDestinationMenu::title(store_.core.workflowInForce().destination);
}

std::vector<MenuItem> WorkspaceAdjustmentPanelModel::destinationMenu() const {
    return LoupeDestinationMenu::items(window_, LoupeDestinationMenu::kPanelNoDisplay);
}

void WorkspaceAdjustmentPanelModel::chooseDestination(const std::string& id) {
    LoupeDestinationMenu::choose(id, window_, store_.viewEdits);
}

std::string WorkspaceAdjustmentPanelModel::refreshTitle() const {
    return store_.core.workflowInForce().destination == LoupeDestination::secondaryDisplay ? "虫眼鏡を再接続"
                                                                                           : "虫眼鏡を再描画";
}

void WorkspaceAdjustmentPanelModel::refreshLoupe() { store_.loupe.refreshLoupe(); }

// --- Layout -----------------------------------------------------------------------------------

bool WorkspaceAdjustmentPanelModel::automaticFraction() const {
    return !DockLoupeLayout::inForce(store_.core).fraction.has_value();
}

void WorkspaceAdjustmentPanelModel::setAutomaticFraction(bool on) {
    DockLoupeLayout::update(store_.core, DockLoupeLayout::automaticFraction(on));
}

double WorkspaceAdjustmentPanelModel::fractionShown() const {
    // The preview comes first, so the slider follows the drag, then the layout's own fraction; in
    // automatic mode without a preview the slider stands at kFractionReset.
    if (const auto& preview = store_.display.state().dockFractionPreview) return *preview;
    return DockLoupeLayout::inForce(store_.core).fraction.value_or(kFractionReset);
}

void WorkspaceAdjustmentPanelModel::previewFraction(double value) {
    // A value for which fractionPreview gives none leaves the previous preview as it was.
    if (const auto preview = DockLoupeLayout::fractionPreview(value)) store_.display.setDockFractionPreview(preview);
}

void WorkspaceAdjustmentPanelModel::commitFraction(double value) {
    DockLoupeLayout::commitDockFraction(store_.core, store_.display, value, std::nullopt);
}

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::sideOptions() const {
    return options(kSides, DockLoupeLayout::inForce(store_.core).side);
}

void WorkspaceAdjustmentPanelModel::chooseSide(std::size_t index) {
    if (index < kSides.size()) DockLoupeLayout::update(store_.core, DockLoupeLayout::side(kSides[index].first));
}

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::shapeOptions() const {
    return options(kShapes, DockLoupeLayout::inForce(store_.core).displayShape());
}

void WorkspaceAdjustmentPanelModel::chooseShape(std::size_t index) {
    if (index < kShapes.size()) DockLoupeLayout::update(store_.core, DockLoupeLayout::shape(kShapes[index].first));
}

// --- Photograph -----------------------------------------------------------------------------

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::presentationOptions() const {
    return options(kPresentations, store_.core.workflowInForce().comparisonPresentation);
}

void WorkspaceAdjustmentPanelModel::choosePresentation(std::size_t index) {
    // In single-shot review the choice is dropped without a change, although presentationOptions()
    // still lists the presentations there.
    if (index >= kPresentations.size() || store_.core.workflowInForce().singletonReview) return;
    const ComparisonPresentation presentation = kPresentations[index].first;
    store_.viewEdits.updateWorkflow([presentation](FocusWorkflowRecord& w) { w.comparisonPresentation = presentation; });
    store_.loupe.resetLiveHover();
}

// A live scale, when present, hides the stored one. photoScaleEditing() commits this same result,
// so the number shown and the number committed agree.
double WorkspaceAdjustmentPanelModel::photoScaleShown() const {
    return store_.loupe.liveLoupe().photoScale().value_or(store_.core.displaySettings().photoScale);
}

void WorkspaceAdjustmentPanelModel::previewPhotoScale(double value) { store_.display.previewPhotoScale(value); }

void WorkspaceAdjustmentPanelModel::photoScaleEditing(bool editing) {
    // The start of editing needs nothing; at the end the shown scale is committed, which is the
    // stored one again if no live scale was set.
    if (!editing) store_.display.commitPhotoScale(photoScaleShown());
}

void WorkspaceAdjustmentPanelModel::fitPhoto() { store_.display.commitPhotoScale(kPhotoScaleReset); }

double WorkspaceAdjustmentPanelModel::exposureShown() const {
    // With a live exposure of 0.5 and a displayed one of 0 this gives 0.5; a live 0 wins too,
    // since value_or looks for presence and not for zero.
    return store_.loupe.liveLoupe().exposure().value_or(store_.display.displayedExposure());
}

std::string WorkspaceAdjustmentPanelModel::exposureText() const {
    return WorkspaceControls::exposureText(exposureShown());
}

void WorkspaceAdjustmentPanelModel::previewExposure(double value) {
    // A NaN would pass through clamp unchanged, as its comparisons are all false, so it is turned
    // away first; infinities are refused too rather than clamped to an end.
    if (!std::isfinite(value)) return;
    const double v = std::clamp(value, kExposureMinimum, kExposureMaximum);
    // Compared after clamping, so dragging on beyond an end of the range stops here and the drawn
    // photos are not cleared again for the same value.
    if (store_.loupe.liveLoupe().exposure() == v) return;
    store_.core.inspectionCoordinator().clearDrawn();  // photos drawn at original size are drawn again
    store_.loupe.liveLoupe().setExposure(v);
}

void WorkspaceAdjustmentPanelModel::exposureEditing(bool editing) {
    if (!editing) store_.display.commitExposure(exposureShown());
}

bool WorkspaceAdjustmentPanelModel::exposureForAll() const {
    return store_.core.displaySettings().applyExposureToAllGroups;
}

void WorkspaceAdjustmentPanelModel::setExposureForAll(bool on) { store_.display.setExposureAppliesToAllGroups(on); }

void WorkspaceAdjustmentPanelModel::cyclePhotoInfo() { store_.display.cyclePhotoInfoOverlay(); }

// --- Faces ----------------------------------------------------------------------------------

bool WorkspaceAdjustmentPanelModel::faceMode() const { return store_.core.view().viewFaceMode; }
void WorkspaceAdjustmentPanelModel::setFaceMode(bool on) { store_.faceMode.setFaceMode(on); }
bool WorkspaceAdjustmentPanelModel::anchorEditing() const { return store_.navigation.state().anchorEditing; }
void WorkspaceAdjustmentPanelModel::setAnchorEditing(bool on) { store_.navigation.setAnchorEditing(on); }

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::syncOptions() const {
    return options(kSyncModes, store_.core.displaySettings().syncMode);
}

void WorkspaceAdjustmentPanelModel::chooseSync(std::size_t index) {
    if (index >= kSyncModes.size()) return;
    const SyncMode mode = kSyncModes[index].first;
    // Changes the sync mode alone; unlike the tile's manualAlignment command, this method neither
    // leaves face mode nor starts anchor placing.
    store_.display.updateSettings([mode](ProjectSettings& settings) { settings.syncMode = mode; });
}

// --- Comparison -----------------------------------------------------------------------------

std::vector<std::int64_t> WorkspaceAdjustmentPanelModel::countValues() const {
    return store_.comparison.comparisonCountChoices();
}

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::countOptions() const {
    // A policy of 0 is the automatic choice; other values read as that many photos, so 4 becomes
    // 4枚. A policy missing from the choices leaves nothing marked.
    const std::int64_t policy = store_.core.workflowInForce().comparisonPolicy;
    std::vector<AdjustmentOption> made;
    for (std::int64_t n : countValues())
        made.push_back({n == 0 ? std::string("自動") : std::to_string(n) + "枚", n == policy});
    return made;
}

void WorkspaceAdjustmentPanelModel::chooseCount(std::size_t index) {
    // The choices are asked for again, so the index must come from options made while the store
    // offered the same choices; the bounds check guards only against a shorter list.
    const std::vector<std::int64_t> values = countValues();
    if (index < values.size()) store_.viewEdits.setComparisonCount(values[index]);
}

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::batchOptions() const {
    // The sizes are fixed, so a stored batch size outside kBatchSizes marks no option, whereas
    // magnificationOptions() adds its stored value.
    const std::int64_t size = store_.core.workflowInForce().singletonBatchSize;
    std::vector<AdjustmentOption> made;
    for (std::int64_t n : kBatchSizes) made.push_back({std::to_string(n) + "枚", n == size});
    return made;
}

void WorkspaceAdjustmentPanelModel::chooseBatch(std::size_t index) {
    if (index >= kBatchSizes.size()) return;
    const std::int64_t size = kBatchSizes[index];
    // The hook, when set, gets the size first. If it returns true, the workflow is not touched
    // here; false or no hook falls through to the plain update.
    if (resizeInspectionBatch && resizeInspectionBatch(size)) return;
    store_.viewEdits.updateWorkflow([size](FocusWorkflowRecord& w) { w.singletonBatchSize = size; });
}

std::vector<AdjustmentOption> WorkspaceAdjustmentPanelModel::decisionModeOptions() const {
    return options(kDecisionModes, store_.core.view().viewExplicitBatchMode);
}

void WorkspaceAdjustmentPanelModel::chooseDecisionMode(std::size_t index) {
    if (index < kDecisionModes.size()) store_.staged.changeExplicitDecisionMode(kDecisionModes[index].first, false);
}

bool WorkspaceAdjustmentPanelModel::separateOrientation() const {
    return store_.core.displaySettings().separateOrientationGroups;
}

void WorkspaceAdjustmentPanelModel::setSeparateOrientation(bool on) {
    store_.display.updateSettings([on](ProjectSettings& settings) { settings.separateOrientationGroups = on; });
}

// Regrouping is offered only while orientations are kept apart, as the store's settings say at
// each call.
bool WorkspaceAdjustmentPanelModel::regroupEnabled() const { return separateOrientation(); }

void WorkspaceAdjustmentPanelModel::regroup() {
    // Checked again at the press, so a button drawn before the setting was turned off does
    // nothing.
    if (regroupEnabled()) store_.groups.regroup();
}

}  // namespace selvarin
