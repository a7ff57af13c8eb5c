/*
 * Turns the store's state into the plain values the comparison toolbar shows, row by row, and
 * turns the user's choices back into store calls. Values are built afresh on each call, so a
 * caller has to ask again after an action to see its effect. Choices travel as integers and are
 * matched against the known values before an enum setting is written. The loupe size and photo
 * scale go through a preview while dragged and a commit at the end, which takes the live value if
 * there is one. The model's own state here is the position popover's open flag and its size text.
 */
#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/facemode/FaceMode.h"
#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/decisions/ReviewDecisions.h"
#include "workspace/comparison/LoupeDestinationMenu.h"
#include "workspace/comparison/PhotoInfoOverlay.h"
#include "workspace/loupe/LoupeRegion.h"
#include "workspace/settings/SettingsSheetModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace selvarin {

namespace {

// Gives no text while key hints are off, so the switch takes effect wherever a toggle's hint comes
// from here.
std::optional<std::string> hint(const WorkspaceSeams& seams, const char* key) {
    if (!seams.interface.showsShortcutHints()) return std::nullopt;
    return std::string(key);
}

std::string integer(std::int64_t n) { return std::to_string(n); }

}  // namespace

// Returns a copy: a value taken from it does not follow later changes in the store.
ProjectSettings WorkspaceToolbarModel::displaySettings() const { return store_.core.displaySettings(); }

void WorkspaceToolbarModel::updateSettings(const std::function<void(ProjectSettings&)>& change) {
    store_.display.updateSettings(change);
}

// --- Header row ---------------------------------------------------------------------------

ToolbarHeader WorkspaceToolbarModel::header() {
    ToolbarHeader h;
    const GroupRecord* group = store_.core.selectedGroup();
    h.title = group ? group->title : ToolbarHeader::kNoGroupTitle;
    const CurrentGroupCounts& current = store_.comparison.currentGroupCounts();
    const ShotReviewCounts& counts = current.counts;
    // The first number counts the visible photos and the second the group's total, so the two can
    // differ.
    h.counts = integer(static_cast<std::int64_t>(store_.core.visibleAssets().size())) + " / " + integer(counts.total) +
               " ショット · 採用 " + integer(counts.kept) + " · 不採用 " + integer(counts.rejected) + " · 残り " +
               integer(counts.pending);
    if (seams_.interface.showsShortcutHints())
        h.keyLine = store_.commands.cullingShortcutHint(CullingShortcutAction::pick) + " 採用 · " +
                    store_.commands.cullingShortcutHint(CullingShortcutAction::reject) +
                    " 不採用 · 0 全不採用 · Ctrl+Z Undo";
    // A policy of 0 means an automatic count; any other value is the count itself, so 4 reads
    // 比較：4枚.
    const std::int64_t policy = store_.core.workflowInForce().comparisonPolicy;
    h.countTitle = policy == 0 ? std::string("比較：自動") : "比較：" + integer(policy) + "枚";
    // The same rule for 0 applies to the menu's entries, and the entry equal to the policy is the
    // marked one.
    for (const std::int64_t n : store_.comparison.comparisonCountChoices())
        h.countChoices.push_back({n == 0 ? std::string("自動") : integer(n) + "枚", n, n == policy});
    const ComparisonPresentation presentation = store_.core.workflowInForce().comparisonPresentation;
    for (const auto& [value, title] : {std::pair{ComparisonPresentation::detailLoupe, "拡大"},
                                       std::pair{ComparisonPresentation::wholeFrames, "全体"}})
        h.presentations.push_back({title, static_cast<std::int64_t>(value), value == presentation});
    h.refreshTitle = controls_.loupeRefreshTitle();
    // The key is read whether or not hints are on, because the help text names it either way; only
    // the button's own key label depends on the switch.
    const std::string key = controls_.focusKey();
    if (seams_.interface.showsShortcutHints()) h.focusKey = key;
    h.focusHelp = "集中モード（" + key + "）：余計なパネルを隠して比較する";
    h.infoTitle = std::string("情報：") + PhotoInfoOverlay::modeName(store_.display.state().photoInfoOverlayMode);
    // Without a selected group there is nothing to finish or restart, so both items keep their
    // defaults.
    if (group) {
        h.finish = controls_.finishButton();
        // The toolbar's fixed help replaces the controls' text only when no unseen photos
        // overflow; from 1 on, the controls' own help stays.
        if (h.finish && current.unseenOverflow < 1) h.finish->help = ToolbarHeader::kFinishHelp;
        h.restart = true;
    }
    return h;
}

void WorkspaceToolbarModel::chooseComparisonCount(std::int64_t count) { store_.viewEdits.setComparisonCount(count); }

// The integer is checked after the cast, so a value that is neither of the two presentations
// changes nothing.
void WorkspaceToolbarModel::choosePresentation(std::int64_t presentation) {
    const auto chosen = static_cast<ComparisonPresentation>(presentation);
    if (chosen != ComparisonPresentation::detailLoupe && chosen != ComparisonPresentation::wholeFrames) return;
    store_.viewEdits.updateWorkflow([chosen](FocusWorkflowRecord& w) { w.comparisonPresentation = chosen; });
    store_.loupe.resetLiveHover();
}

// Passes the window seam along, as the displays to list are known only there.
std::vector<MenuItem> WorkspaceToolbarModel::destinations() const {
    return LoupeDestinationMenu::items(&seams_.window, LoupeDestinationMenu::kHeaderNoDisplay);
}

void WorkspaceToolbarModel::chooseDestination(const std::string& id) {
    LoupeDestinationMenu::choose(id, &seams_.window, store_.viewEdits);
}

void WorkspaceToolbarModel::refreshLoupe() { store_.loupe.refreshLoupe(); }

void WorkspaceToolbarModel::toggleFocusMode() { store_.commands.toggleFocusMode(); }

// Looks the group up at the moment of the click and does nothing if none is selected.
void WorkspaceToolbarModel::restart() {
    if (const GroupRecord* group = store_.core.selectedGroup()) store_.decisions.restartSelection({group->id});
}

// --- Navigation row -------------------------------------------------------------------

ToolbarButton WorkspaceToolbarModel::overviewButton() const {
    return {"一覧ボード", "rectangle.grid.3x2",
            "この選別セッションの写真を一覧で確認。写真をクリックすると該当候補を開きます",
            reviewOverviewAllowed(store_.overview, false)};
}

// This button and the next one are always enabled; the move itself is left to the navigation.
ToolbarButton WorkspaceToolbarModel::previousButton() const { return {"前の候補へ", "chevron.left", "", true}; }

ToolbarButton WorkspaceToolbarModel::nextButton() const { return {"次の候補へ", "chevron.right", "", true}; }

void WorkspaceToolbarModel::showOverview() { showOverviewBoard(store_.overview, false); }

void WorkspaceToolbarModel::previous() { store_.navigation.moveGroup(-1); }

void WorkspaceToolbarModel::next() { store_.navigation.moveGroup(1); }

// --- Loupe row ---------------------------------------------------------------------------

ToolbarToggle WorkspaceToolbarModel::syncLoupe() const {
    return {"同期虫眼鏡", setting(&ProjectSettings::loupeEnabled), true, hint(seams_, "L"), ""};
}

// Builds the choices from the settings sheet's own table, so both places offer the same shapes
// under the same titles.
std::vector<ToolbarChoice> WorkspaceToolbarModel::shapes() const {
    const LoupeShape shape = setting(&ProjectSettings::loupeShape);
    std::vector<ToolbarChoice> choices;
    for (const auto& [value, title] : SettingsSheetModel::kLoupeShapes)
        choices.push_back({title, static_cast<std::int64_t>(value), value == shape});
    return choices;
}

// Writes the table's own value, not the cast integer, so an unknown number matches no entry and
// leaves the setting as it was.
void WorkspaceToolbarModel::chooseShape(std::int64_t shape) {
    for (const auto& [value, title] : SettingsSheetModel::kLoupeShapes)
        if (static_cast<std::int64_t>(value) == shape) setSetting(&ProjectSettings::loupeShape, value);
}

// Reads the stored magnification once, so the preset buttons and the low-zoom menu agree. A preset
// is marked only on exact equality; a value between two presets marks none.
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

// Changes only the destination in the workflow; whether the loupe is enabled at all is a separate
// setting that stays as it is.
void WorkspaceToolbarModel::dock() {
    store_.viewEdits.updateWorkflow([](FocusWorkflowRecord& workflow) { workflow.destination = LoupeDestination::docked; });
}

// Either a stored placement other than the default or a live placement is enough to enable the
// button.
ToolbarButton WorkspaceToolbarModel::resetPlacementButton() const {
    // Where the lenses stand at their first place already, the reset would change nothing.
    const bool away = !(setting(&ProjectSettings::loupePlacement) == kDefaultPlacement) ||
                      store_.loupe.liveLoupe().placement().has_value();
    return {"虫眼鏡を戻す", "arrow.counterclockwise", "虫眼鏡を写真外の初期位置へ戻す（Ctrl+Zで戻せます）", away};
}

void WorkspaceToolbarModel::resetPlacement() { store_.display.commitLoupePlacement(kDefaultPlacement); }

// The banner stands exactly while anchors are being edited, so finishAlignment removes it by
// ending that mode.
std::optional<AlignmentBanner> WorkspaceToolbarModel::alignmentBanner() const {
    if (!store_.navigation.state().anchorEditing) return std::nullopt;
    return AlignmentBanner{};
}

void WorkspaceToolbarModel::finishAlignment() { store_.navigation.setAnchorEditing(false); }

// Needs exactly two selected photos and no fast selection. The on state is reported independently,
// so the toggle can be on and disabled at once.
ToolbarToggle WorkspaceToolbarModel::abToggle() const {
    const auto& view = store_.core.view();
    const bool enabled = view.selectedAssetIDs.size() == 2 && !view.viewFastBestMode;
    return {"A/B比較", view.viewABMode, enabled, std::nullopt,
            enabled ? "表示中の2枚を交互に見比べます" : "表示中がちょうど2枚のとき（高速選択の外で）使えます"};
}

void WorkspaceToolbarModel::setAB(bool) { store_.viewEdits.toggleABMode(); }

// --- The position popover ------------------------------------------------------------------

void WorkspaceToolbarModel::setShowAlignment(bool on) {
    // Only the step from closed to open refills the text, so a repeated call does not overwrite
    // what the user is typing. A stored size of 320.7 becomes 320. A non-finite size is skipped,
    // as its conversion to an integer would be undefined.
    if (on && !showAlignment_) {
        const double size = displaySettings().loupeSize;
        if (std::isfinite(size)) sizeDraft_ = integer(static_cast<std::int64_t>(size));
    }
    showAlignment_ = on;
}

// Describes the whole popover in one value. Without an extension record the list of sets is empty,
// adding is allowed and deleting is not.
AlignmentPopover WorkspaceToolbarModel::alignment() const {
    AlignmentPopover p;
    const auto& extension = store_.core.open().extensionRecord;
    if (extension)
        for (const ComparisonPositionSet& set : extension->positionSets) p.sets.push_back({set.id, set.name});
    const ComparisonPositionSet* active = store_.navigation.activePositionSet();
    // With no active set a fresh random id stands in, so that no listed set appears selected.
    p.selection = active ? active->id : platform::Uuid::random();
    p.name = active ? active->name : "";
    p.syncModes = {{SyncMode::coordinate, "同一座標"}, {SyncMode::anchor, "手動アンカー"}};
    p.syncMode = displaySettings().syncMode;
    p.anchorEditing = {"クリックでアンカー設定", store_.navigation.state().anchorEditing, true, std::nullopt, ""};
    // Adding stays possible up to two sets, so the third is the last one this button allows.
    p.addSet = {"位置を追加", "", "", !extension || extension->positionSets.size() <= 2};
    // Deleting needs at least two sets, so the button cannot remove the last one.
    p.deleteSet = {"位置を削除", "", "", extension && extension->positionSets.size() >= 2};
    p.resetAnchors = {"アンカー解除", "", "", true};
    // Shows the size being dragged if there is one, otherwise the stored size; the limits are 80
    // and 2000.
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

// Commits the last previewed size. If no preview was made, the stored size is committed again.
void WorkspaceToolbarModel::loupeSizeEnded() {
    store_.display.commitLoupeSize(store_.loupe.liveLoupe().size().value_or(displaySettings().loupeSize));
}

// Reads the whole text as one number or gives none: 12.5 and +12.5 give 12.5, -0x10 gives -16,
// while an empty text, 12px or a leading space is refused. The sign and the hexadecimal prefix are
// taken off by hand because std::from_chars accepts neither a plus nor 0x.
std::optional<double> WorkspaceToolbarModel::number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    // Refuses a sign on its own and a second sign; without this, +-5 would pass, since
    // std::from_chars takes a minus itself.
    if (begin == end || *begin == '+' || *begin == '-') return std::nullopt;
    auto format = std::chars_format::general;
    // Needs at least one character after the prefix. A bare 0x is read as decimal, stops at the x
    // and is refused below.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        format = std::chars_format::hex;
        begin += 2;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, format);
    // An overflowing number reads as infinite, which the callers refuse in turn.
    if (error == std::errc::result_out_of_range) return std::nullopt;
    // A parse that stops before the end means trailing characters, so part of a text is never
    // taken for the number.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return negative ? -value : value;
}

// Text that is not a number leaves both the stored size and the draft untouched. The finite check
// is needed because std::from_chars also accepts inf and nan.
void WorkspaceToolbarModel::applySizeDraft() {
    const auto value = number(sizeDraft_);
    if (!value || !std::isfinite(*value)) return;
    store_.display.commitLoupeSize(*value);
}

// --- Adjustment row --------------------------------------------------------------------------

ToolbarSlider WorkspaceToolbarModel::photoSize() const {
    // The live scale wins during a drag, so the slider and its percentage move together. The
    // percentage is cut, not rounded: 0.756 reads 75%.
    const double shown = store_.loupe.liveLoupe().photoScale().value_or(displaySettings().photoScale);
    return {shown, 0.5, 1.5, 1.0, "photo", "比較写真の表示サイズ。元ファイル・EXIF・書き出しには影響しません。",
            "写真 " + integer(static_cast<std::int64_t>(shown * 100)) + "%"};
}

void WorkspaceToolbarModel::photoSizeChanged(double scale) { store_.display.previewPhotoScale(scale); }

// Stores the live scale, or the stored one again if nothing was previewed.
void WorkspaceToolbarModel::photoSizeEnded() {
    store_.display.commitPhotoScale(store_.loupe.liveLoupe().photoScale().value_or(displaySettings().photoScale));
}

ToolbarSlider WorkspaceToolbarModel::exposure() const {
    // Falls back to the exposure on display when no drag is under way; the text comes from the
    // controls model, which also ends the drag.
    return {store_.loupe.liveLoupe().exposure().value_or(store_.display.displayedExposure()), -3, 3, 0, "sun.max",
            "画面表示だけを明暗補正します。元写真・EXIF・出力は変えません。", controls_.brightnessText()};
}

// The start of an edit needs no action; only its end is passed on.
void WorkspaceToolbarModel::exposureEditingChanged(bool editing) {
    if (!editing) controls_.brightnessEnded();
}

ToolbarToggle WorkspaceToolbarModel::exposureForAll() const {
    return {"次の候補にも適用", setting(&ProjectSettings::applyExposureToAllGroups), true, std::nullopt,
            "ON：以後の候補にも同じ表示露出を適用。OFF：今の候補だけに保存します。"};
}

void WorkspaceToolbarModel::setExposureForAll(bool on) { store_.display.setExposureAppliesToAllGroups(on); }

ToolbarToggle WorkspaceToolbarModel::explicitDecisions() const {
    return {"選んでEnterで確定", store_.core.view().viewExplicitBatchMode, true, std::nullopt,
            "OFF：数字キーでその写真を採用して次へ。ON：数字またはCtrl+Shift+クリックで選び、Enterで確定します。0は全不採用です。"};
}

void WorkspaceToolbarModel::setExplicitDecisions(bool on) { store_.staged.changeExplicitDecisionMode(on, false); }

// Stands only in batch mode without explicit decisions, since with those Enter confirms the choice
// instead. Caption and button both switch wording when rejecting the whole page is reserved.
std::optional<BatchControls> WorkspaceToolbarModel::batch() const {
    const auto& view = store_.core.view();
    if (!view.viewBatchMode || view.viewExplicitBatchMode) return std::nullopt;
    BatchControls b;
    const std::int64_t maximum = store_.paging.comparisonMaximum();
    const std::int64_t policy = store_.core.workflowInForce().comparisonPolicy;
    // A fixed policy is limited by what the page can hold, but not below 1: a policy of 6 with a
    // maximum of 4 gives 1〜4. The automatic policy uses the maximum as it is.
    const std::int64_t range = policy == 0 ? maximum : std::max<std::int64_t>(std::min(policy, maximum), 1);
    b.caption = view.viewPendingRejectAll ? "0：全不採用を予約" : "1〜" + integer(range) + "で選択 ／ 0：全不採用";
    const std::int64_t pending = store_.staged.visiblePendingCount();
    b.commit.title = view.viewPendingRejectAll ? "全て不採用を確定して次へ ↵" : integer(pending) + "枚を確定して次へ ↵";
    // A reserved rejection of all photos can be committed with nothing picked, so a pending count
    // of 0 alone does not disable the button.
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

// Absent outside face mode. Both arrows stay disabled until at least one reference face exists.
std::optional<FaceControls> WorkspaceToolbarModel::faceControls() const {
    if (!store_.core.view().viewFaceMode) return std::nullopt;
    const auto faces = store_.faceMode.referenceFaces();
    const bool any = !faces.empty();
    FaceControls c;
    c.previous = {"←", "", "", any};
    c.next = {"→", "", "", any};
    // The stored index starts at 0 and the text at 1: index 0 of three faces reads 人 1/3, and no
    // faces read 人 0/0.
    c.person = "人 " + integer(any ? store_.core.view().personIndex + 1 : 0) + "/" +
               integer(static_cast<std::int64_t>(faces.size()));
    return c;
}

namespace {

// The one table behind both the list and the choice, so a target added here is offered and
// accepted together.
constexpr std::pair<EyeTarget, const char*> kEyeTargets[] = {
    {EyeTarget::face, "顔全体"},
    {EyeTarget::both, "両目"},
    {EyeTarget::imageLeft, "画面左の目"},
    {EyeTarget::imageRight, "画面右の目"},
};

}  // namespace

std::vector<ToolbarChoice> WorkspaceToolbarModel::eyeTargets() const {
    const EyeTarget target = setting(&ProjectSettings::eyeTarget);
    std::vector<ToolbarChoice> choices;
    for (const auto& [value, title] : kEyeTargets)
        choices.push_back({title, static_cast<std::int64_t>(value), value == target});
    return choices;
}

// Accepts only a number found in the table; any other leaves the setting alone.
void WorkspaceToolbarModel::chooseEyeTarget(std::int64_t target) {
    for (const auto& [value, title] : kEyeTargets)
        if (static_cast<std::int64_t>(value) == target) setSetting(&ProjectSettings::eyeTarget, value);
}

void WorkspaceToolbarModel::movePerson(std::int64_t step) { store_.faceMode.movePerson(step); }

// The row and its button for a new detection are present only in face mode, even if a status text
// remains from before.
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
    // The order of the selected ids decides the letter: the first is A, and the id travels with
    // the title so that chooseAB needs no index.
    for (std::size_t i = 0; i < ids.size(); ++i) out.push_back({i == 0 ? "A を表示" : "B を表示", ids[i]});
    return out;
}

void WorkspaceToolbarModel::chooseAB(const platform::Uuid& assetID) { store_.viewEdits.chooseABAsset(assetID); }

void WorkspaceToolbarModel::legacyNext() { store_.comparison.moveComparisonPage(1); }

// The clicked photo is made the active one whichever way the toggle went.
void WorkspaceToolbarModel::filmstripClick(const platform::Uuid& assetID) {
    store_.viewEdits.toggleVisible(assetID);
    store_.navigation.setActiveAsset(assetID);
}

}  // namespace selvarin
