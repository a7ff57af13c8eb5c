#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/facemode/FaceMode.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/loupe/LoupeRegion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace selvarin {

namespace {

std::optional<std::string> hint(const WorkspaceSeams& seams, const char* key) {
    if (!seams.interface.showsShortcutHints()) return std::nullopt;
    return std::string(key);
}

std::string integer(std::int64_t n) { return std::to_string(n); }

}  // namespace

ProjectSettings WorkspaceToolbarModel::displaySettings() const { return store_.core.displaySettings(); }

void WorkspaceToolbarModel::updateSettings(const std::function<void(ProjectSettings&)>& change) {
    store_.display.updateSettings(change);
}

// --- Navigation row -------------------------------------------------------------------

ToolbarButton WorkspaceToolbarModel::overviewButton() const {
    return {"一覧ボード", "rectangle.grid.3x2",
            "この選別セッションの写真を一覧で確認。写真をクリックすると該当候補を開きます",
            reviewOverviewAllowed(store_, false)};
}

ToolbarButton WorkspaceToolbarModel::previousButton() const { return {"前の候補へ", "chevron.left", "", true}; }

ToolbarButton WorkspaceToolbarModel::nextButton() const { return {"次の候補へ", "chevron.right", "", true}; }

void WorkspaceToolbarModel::showOverview() { showOverviewBoard(store_, false); }

void WorkspaceToolbarModel::previous() { store_.navigation.moveGroup(-1); }

void WorkspaceToolbarModel::next() { store_.navigation.moveGroup(1); }

// --- Loupe row ---------------------------------------------------------------------------

ToolbarToggle WorkspaceToolbarModel::syncLoupe() const {
    return {"同期虫眼鏡", setting(&ProjectSettings::loupeEnabled), true, hint(seams_, "L"), ""};
}

ToolbarMagnificationGroup WorkspaceToolbarModel::magnification() const {
    const double stored = displaySettings().magnification;
    ToolbarMagnificationGroup group;
    for (const double v : LoupeMagnification::standardPresets)
        group.buttons.push_back({v, std::to_string(LoupeMagnificationText::presetPercent(v)) + "%", stored == v});
    group.lowZoom = LoupeLowZoomMenuModel::of(stored);
    return group;
}

void WorkspaceToolbarModel::commitMagnification(double value) { store_.display.commitMagnification(value); }

ToolbarToggle WorkspaceToolbarModel::positionLock() const {
    // The lock's key is Shift+Space (Space alone steps the magnification).
    return {"位置固定", lock_.loupeLocked(), true, hint(seams_, LoupeControlBarModel::kLockKey),
            std::string(LoupeControlBarModel::kLockKey) + "で固定・解除"};
}

void WorkspaceToolbarModel::setPositionLock(bool on) { store_.display.setLoupeLocked(on); }

ToolbarButton WorkspaceToolbarModel::dockButton() const { return {"写真を覆わないドック", "", "", true}; }

void WorkspaceToolbarModel::dock() {
    store_.viewEdits.updateWorkflow([](FocusWorkflowRecord& workflow) { workflow.destination = LoupeDestination::docked; });
}

ToolbarButton WorkspaceToolbarModel::resetPlacementButton() const {
    return {"虫眼鏡を戻す", "arrow.counterclockwise", "虫眼鏡を写真外の初期位置へ戻す（Ctrl+Zで戻せます）", true};
}

void WorkspaceToolbarModel::resetPlacement() { store_.display.commitLoupePlacement(kDefaultPlacement); }

std::optional<AlignmentBanner> WorkspaceToolbarModel::alignmentBanner() const {
    if (!store_.navigation.state().anchorEditing) return std::nullopt;
    return AlignmentBanner{};
}

void WorkspaceToolbarModel::finishAlignment() { store_.navigation.setAnchorEditing(false); }

ToolbarToggle WorkspaceToolbarModel::abToggle() const {
    const auto& view = store_.core.view();
    const bool enabled = view.selectedAssetIDs.size() == 2 && !view.viewFastBestMode;
    return {"A/B比較", view.viewABMode, enabled, std::nullopt,
            enabled ? "表示中の2枚を交互に見比べます" : "表示中がちょうど2枚のとき（高速選択の外で）使えます"};
}

void WorkspaceToolbarModel::setAB(bool) { store_.viewEdits.toggleABMode(); }

// --- The position popover ------------------------------------------------------------------

void WorkspaceToolbarModel::setShowAlignment(bool on) {
    if (on && !showAlignment_) {
        const double size = displaySettings().loupeSize;
        if (std::isfinite(size)) sizeDraft_ = integer(static_cast<std::int64_t>(size));
    }
    showAlignment_ = on;
}

AlignmentPopover WorkspaceToolbarModel::alignment() const {
    AlignmentPopover p;
    const auto& extension = store_.core.open().extensionRecord;
    if (extension)
        for (const ComparisonPositionSet& set : extension->positionSets) p.sets.push_back({set.id, set.name});
    const ComparisonPositionSet* active = store_.navigation.activePositionSet();
    p.selection = active ? active->id : platform::Uuid::random();
    p.name = active ? active->name : "";
    p.syncModes = {{SyncMode::coordinate, "同一座標"}, {SyncMode::anchor, "手動アンカー"}};
    p.syncMode = displaySettings().syncMode;
    p.anchorEditing = {"クリックでアンカー設定", store_.navigation.state().anchorEditing, true, std::nullopt, ""};
    p.addSet = {"位置を追加", "", "", !extension || extension->positionSets.size() <= 2};
    p.deleteSet = {"位置を削除", "", "", extension && extension->positionSets.size() >= 2};
    p.resetAnchors = {"アンカー解除", "", "", true};
    p.size = {store_.loupe.liveLoupe().size().value_or(displaySettings().loupeSize), 80, 2000, kInitialLoupeSize, "",
              "", ""};
    p.sizeDraft = sizeDraft_;
    return p;
}

void WorkspaceToolbarModel::choosePositionSet(const platform::Uuid& id) { store_.viewEdits.choosePositionSet(id); }

void WorkspaceToolbarModel::renamePositionSet(const std::string& name) {
    store_.viewEdits.renameActivePositionSet(name);
}

void WorkspaceToolbarModel::addPositionSet() { store_.viewEdits.addPositionSet(); }

void WorkspaceToolbarModel::setAnchorEditing(bool on) { store_.navigation.setAnchorEditing(on); }

void WorkspaceToolbarModel::deletePositionSet() { store_.viewEdits.deleteActivePositionSet(); }

void WorkspaceToolbarModel::resetAnchors() { store_.viewEdits.resetAnchors(); }

void WorkspaceToolbarModel::loupeSizeChanged(double size) { store_.display.previewLoupeSize(size); }

void WorkspaceToolbarModel::loupeSizeEnded() {
    store_.display.commitLoupeSize(store_.loupe.liveLoupe().size().value_or(displaySettings().loupeSize));
}

std::optional<double> WorkspaceToolbarModel::number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin == '+' || *begin == '-') return std::nullopt;
    auto format = std::chars_format::general;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        format = std::chars_format::hex;
        begin += 2;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, format);
    // An overflowing number reads as infinite, which the callers refuse in turn.
    if (error == std::errc::result_out_of_range) return std::nullopt;
    if (error != std::errc{} || stop != end) return std::nullopt;
    return negative ? -value : value;
}

void WorkspaceToolbarModel::applySizeDraft() {
    const auto value = number(sizeDraft_);
    if (!value || !std::isfinite(*value)) return;
    store_.display.commitLoupeSize(*value);
}

// --- Adjustment row --------------------------------------------------------------------------

ToolbarSlider WorkspaceToolbarModel::photoSize() const {
    const double shown = store_.loupe.liveLoupe().photoScale().value_or(displaySettings().photoScale);
    return {shown, 0.5, 1.5, 1.0, "photo", "比較写真の表示サイズ。元ファイル・EXIF・書き出しには影響しません。",
            "写真 " + integer(static_cast<std::int64_t>(shown * 100)) + "%"};
}

void WorkspaceToolbarModel::photoSizeChanged(double scale) { store_.display.previewPhotoScale(scale); }

void WorkspaceToolbarModel::photoSizeEnded() {
    store_.display.commitPhotoScale(store_.loupe.liveLoupe().photoScale().value_or(displaySettings().photoScale));
}

ToolbarSlider WorkspaceToolbarModel::exposure() const {
    return {store_.loupe.liveLoupe().exposure().value_or(store_.display.displayedExposure()), -3, 3, 0, "sun.max",
            "画面表示だけを明暗補正します。元写真・EXIF・出力は変えません。", controls_.brightnessText()};
}

void WorkspaceToolbarModel::exposureEditingChanged(bool editing) {
    if (!editing) controls_.brightnessEnded();
}

ToolbarToggle WorkspaceToolbarModel::exposureForAll() const {
    return {"次の候補にも適用", setting(&ProjectSettings::applyExposureToAllGroups), true, std::nullopt,
            "ON：以後の候補にも同じ表示露出を適用。OFF：今の候補だけに保存します。"};
}

void WorkspaceToolbarModel::setExposureForAll(bool on) { store_.display.setExposureAppliesToAllGroups(on); }

std::optional<BatchControls> WorkspaceToolbarModel::batch() const {
    const auto& view = store_.core.view();
    if (!view.viewBatchMode || view.viewExplicitBatchMode) return std::nullopt;
    BatchControls b;
    const std::int64_t maximum = store_.core.comparisonMaximum();
    const std::int64_t policy = store_.core.workflow().comparisonPolicy;
    const std::int64_t range = policy == 0 ? maximum : std::max<std::int64_t>(std::min(policy, maximum), 1);
    b.caption = view.viewPendingRejectAll ? "0：全不採用を予約" : "1〜" + integer(range) + "で選択 ／ 0：全不採用";
    const std::int64_t pending = store_.staged.visiblePendingCount();
    b.commit.title = view.viewPendingRejectAll ? "全て不採用を確定して次へ ↵" : integer(pending) + "枚を確定して次へ ↵";
    b.commit.enabled = pending != 0 || view.viewPendingRejectAll;
    b.rejectUnchosen = {"未選択を不採用", controls_.rejectUnchosenOn(), true, std::nullopt,
                        "ON：このページで確認して選ばなかった写真を不採用にします。OFF：未判定のまま残します。"};
    return b;
}

void WorkspaceToolbarModel::commitBatch() { store_.decisions.commitBatch(); }

void WorkspaceToolbarModel::setRejectUnchosen(bool on) { store_.decisions.setRejectUnchosen(on); }

ToolbarToggle WorkspaceToolbarModel::faceMode() const {
    return {"顔・目元", store_.core.view().viewFaceMode, true, std::nullopt, ""};
}

void WorkspaceToolbarModel::setFaceMode(bool on) { store_.faceMode.setFaceMode(on); }

std::optional<FaceControls> WorkspaceToolbarModel::faceControls() const {
    if (!store_.core.view().viewFaceMode) return std::nullopt;
    const auto faces = store_.faceMode.referenceFaces();
    const bool any = !faces.empty();
    FaceControls c;
    c.previous = {"←", "", "", any};
    c.next = {"→", "", "", any};
    c.person = "人 " + integer(any ? store_.core.view().personIndex + 1 : 0) + "/" +
               integer(static_cast<std::int64_t>(faces.size()));
    return c;
}

void WorkspaceToolbarModel::movePerson(std::int64_t step) { store_.faceMode.movePerson(step); }

std::optional<FaceStatusRow> WorkspaceToolbarModel::faceStatus() const {
    if (!store_.core.view().viewFaceMode) return std::nullopt;
    return FaceStatusRow{store_.faceMode.state().faceStatus, {"再検出", "", "", true}};
}

void WorkspaceToolbarModel::redetectFaces() { store_.faceMode.detectVisibleFaces(true); }

// --- The legacy comparison page and the filmstrip -------------------------------------------------

std::vector<ABChoice> WorkspaceToolbarModel::abChoices() const {
    std::vector<ABChoice> out;
    if (!store_.core.view().viewABMode) return out;
    const auto& ids = store_.core.view().selectedAssetIDs;
    for (std::size_t i = 0; i < ids.size(); ++i) out.push_back({i == 0 ? "A を表示" : "B を表示", ids[i]});
    return out;
}

void WorkspaceToolbarModel::chooseAB(const platform::Uuid& assetID) { store_.viewEdits.chooseABAsset(assetID); }

void WorkspaceToolbarModel::legacyNext() { store_.comparison.moveComparisonPage(1); }

void WorkspaceToolbarModel::filmstripClick(const platform::Uuid& assetID) {
    store_.viewEdits.toggleVisible(assetID);
    store_.navigation.setActiveAsset(assetID);
}

}  // namespace selvarin
