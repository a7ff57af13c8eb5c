/*
 * Turns the magnification, workflow and dock state into the strings, flags and widths a loupe
 * control bar displays, and passes user actions on to the store operations. The plain models are
 * rebuilt on request from the current state, so a caller has to ask again after a change; the
 * subscription in the live reading is what signals a new live magnification. Buttons, menu and
 * details take their value from that reading, while the end of a slider edit reads the live state
 * directly. A slider edit therefore runs as previews first, then a commit of whatever the live
 * state holds.
 */
#include "workspace/loupe/LoupeControlBarModel.h"

#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "workspace/loupe/LoupeRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace selvarin {

// Truncates rather than rounds: 0.29 * 100 is just under 29 in binary floating point and gives 28,
// where zoomLabel gives 29.
std::int64_t LoupeMagnificationText::presetPercent(double value) {
    return static_cast<std::int64_t>(value * 100);
}

std::string LoupeMagnificationText::zoomLabel(double value) {
    // llround has no defined result for NaN or infinity, so these get a dash before the
    // conversion.
    if (!std::isfinite(value)) return "—%";
    return std::to_string(static_cast<std::int64_t>(std::llround(value * 100))) + "%";
}

std::string LoupeMagnificationText::percent(double value) {
    // Halves can differ from zoomLabel: 0.125 makes 12.5, which llround takes to 13, while "%.0f"
    // in the default rounding mode prints 12. snprintf cuts a longer text to the buffer and still
    // terminates it.
    char text[48];
    std::snprintf(text, sizeof text, "%.0f%%", value * 100);
    return text;
}

// --- The live reading -------------------------------------------------------------

LoupeLiveMagnification::LoupeLiveMagnification(const StoreCore& core,
                                               LoupeDisplay& loupe) : core_(core), loupe_(loupe) {
    // The listener captures this, which is why the reading can't be copied and must unsubscribe on
    // destruction. Live changes that leave the magnification alone stop at the comparison. The new
    // value is stored before the callback runs, so a callback that asks effective() already gets
    // it.
    listener_ = loupe_.liveLoupe().subscribe([this](const LiveLoupeState& live) {
        if (seen_ == live.magnification()) return;
        seen_ = live.magnification();
        if (onChange_) onChange_();
    });
}

LoupeLiveMagnification::~LoupeLiveMagnification() { loupe_.liveLoupe().unsubscribe(listener_); }

double LoupeLiveMagnification::effective() const {
    // Empty until a notification has brought a magnification, and again once one reports none; the
    // live state and then the stored setting answer in that case.
    if (seen_) return *seen_;
    return loupe_.liveLoupe().magnification().value_or(core_.displaySettings().magnification);
}

// --- The low-magnification menu ----------------------------------------------------

LoupeLowZoomMenuModel LoupeLowZoomMenuModel::of(double current) {
    LoupeLowZoomMenuModel menu;
    const auto& standard = LoupeMagnification::standardPresets;
    // Exact equality, unlike the 0.005 tolerance of the preset buttons: at 1.003 a preset of 1 is
    // highlighted, yet this title shows the percentage.
    const bool onStandard = std::find(standard.begin(), standard.end(), current) != standard.end();
    menu.title = onStandard ? "低倍率" : LoupeMagnificationText::percent(current);
    for (const double v : LoupeMagnification::widePresets)
        menu.items.push_back({v, std::to_string(LoupeMagnificationText::presetPercent(v)) + "%で広く見る"});
    menu.accessibilityValue = LoupeMagnificationText::percent(current);
    return menu;
}

// --- Fitting the bar into its width -----------------------------------------------------

double LoupeBarFit::width(const LoupeBarFit& fit, const LoupeBarWidths& w) {
    // With presets 200, low zoom 60, lock symbol 20, details 24, no cycle and the default spacing
    // and margins, four pieces make 304 + 16 + 4 * 6 = 344.
    double total = w.margins;
    int pieces = 0;
    const auto add = [&](double piece) {
        total += piece;
        ++pieces;
    };
    add(fit.narrowPresets ? w.presetsNarrow : w.presets);
    if (fit.lowZoom) add(w.lowZoom);
    // A missing cycle menu must not be added as a zero-width piece, since it would still cost a
    // gap.
    if (fit.cycle && w.cycle > 0) add(w.cycle);
    add(fit.lockTitle && w.lockFull > 0 ? w.lockFull : w.lockSymbol);
    add(w.details);
    // The flexible space between the menus and the lock counts one more gap.
    return total + w.spacing * pieces;
}

LoupeBarFit LoupeBarFit::in(double available, const LoupeBarWidths& w) {
    LoupeBarFit fit;
    // Without a usable full width the result must not promise a title, although width() would fall
    // back to the symbol by itself.
    fit.lockTitle = w.lockFull > 0;
    if (width(fit, w) <= available) return fit;
    fit.lockTitle = false;
    if (width(fit, w) <= available) return fit;
    // Earlier reductions stay in force as later ones are tried. Taking the widths 200, 60, 20 and
    // 24 from above, 300 available is too little for 344, but dropping the menu leaves 244 + 16 +
    // 18 = 278, so the search ends here.
    fit.lowZoom = false;
    if (width(fit, w) <= available) return fit;
    fit.cycle = false;
    if (width(fit, w) <= available) return fit;
    fit.narrowPresets = true;
    // Returned without a width check, so the bar can still be wider than the space available.
    return fit;
}

// --- The bar -----------------------------------------------------------------------------

LoupeControlBarModel::LoupeControlBarModel(StoreCore& core, WorkspaceCommands& commands, DisplaySettings& display,
                                           LoupeDisplay& loupe, LoupeDisplayControls& controls,
                                           DockLoupeOperations& dock,
                                           const WorkspaceInterfaceSeam& interface)
    : core_(core),
      commands_(commands),
      display_(display),
      loupe_(loupe),
      controls_(controls),
      dock_(dock),
      interface_(interface),
      reading_(core, loupe) {}

std::vector<LoupePresetButton> LoupeControlBarModel::standardPresets() const {
    const double current = effectiveMagnification();
    std::vector<LoupePresetButton> out;
    for (const double v : LoupeMagnification::standardPresets) {
        const std::string percent = std::to_string(LoupeMagnificationText::presetPercent(v));
        LoupePresetButton b;
        b.value = v;
        b.title = percent + "%";
        // Half a percentage point either way, so a slider value such as 1.004 still lights the
        // button for 1.
        b.highlighted = std::abs(current - v) < 0.005;
        b.help = v == 1 ? "原寸に戻す（100%）" : "虫眼鏡を" + percent + "%にする";
        b.accessibility = "虫眼鏡の倍率 " + percent + "パーセント";
        out.push_back(std::move(b));
    }
    return out;
}

std::optional<std::string> LoupeControlBarModel::dockLockKeyHint() const {
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    if (!flow.singletonReview) return std::string(kLockKey);
    const auto slot = dock_.activeDockLoupeSlot();
    if (!slot || !flow.inspectionSession || !flow.inspectionSession->currentBatchID) return std::nullopt;
    const InspectionSession& session = *flow.inspectionSession;
    const auto batch = std::find_if(session.batches.begin(), session.batches.end(),
                                    [&session](const InspectionBatch& b) { return b.id == *session.currentBatchID; });
    // A current batch id that matches no batch gives no hint; this has to be settled before the
    // iterator is dereferenced below.
    if (batch == session.batches.end()) return std::nullopt;
    std::optional<platform::Uuid> target = session.selectedShotID;
    // The selection takes precedence; the batch's first shot stands in only when nothing is
    // selected, and front() needs the check for an empty list.
    if (!target && !batch->shotIDs.empty()) target = batch->shotIDs.front();
    if (target != slot->shotID) return std::nullopt;
    return std::string(kLockKey);
}

LoupeLockButton LoupeControlBarModel::lockButton() const {
    LoupeLockButton b;
    b.locked = dock_.dockLoupeLocked();
    b.title = b.locked ? "固定中" : "追従";
    b.symbol = b.locked ? "lock.fill" : "cursorarrow.motionlines";
    const bool hints = interface_.showsShortcutHints();
    if (const auto key = dockLockKeyHint(); hints && key && !key->empty()) b.keyHint = *key;
    // Depends on the hints setting alone, so the limit stays at 125 even when no key hint is
    // found.
    b.maximumWidth = hints ? 125 : 80;
    b.accessibility = b.locked ? "位置の固定を解除" : "虫眼鏡の位置を固定";
    b.help = b.locked ? "固定を解除して写真上のポインターに追従" : "現在の位置で固定";
    return b;
}

LoupeDetailControls LoupeControlBarModel::details() const {
    LoupeDetailControls d;
    const double current = effectiveMagnification();
    d.zoomLabel = LoupeMagnificationText::zoomLabel(current);
    d.sliderValue = current;
    for (const double v : LoupeMagnification::widePresets)
        d.wide.push_back({v, std::to_string(LoupeMagnificationText::presetPercent(v)) + "%"});
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    // The eye wording needs face mode outside single-shot review; in review the title is the
    // centre one even with face mode on.
    d.centreTitle = core_.view().viewFaceMode && !flow.singletonReview ? "目元に戻す" : "中央に戻す";
    d.refreshTitle = flow.destination == LoupeDestination::secondaryDisplay ? "虫眼鏡を再接続" : "虫眼鏡を再描画";
    return d;
}

void LoupeControlBarModel::commitPreset(double value) { controls_.commitMagnification(value); }

void LoupeControlBarModel::sliderChanged(double value) { controls_.previewMagnification(value); }

void LoupeControlBarModel::sliderEditingChanged(bool editing) {
    // The start of an edit changes nothing; only its end commits.
    if (editing) return;
    const double value = loupe_.liveLoupe().magnification().value_or(core_.displaySettings().magnification);
    // A NaN or infinite value is dropped here instead of being committed.
    if (std::isfinite(value)) controls_.commitMagnification(value);
}

void LoupeControlBarModel::sliderReset() {
    // The preview has to come first, because the commit takes its value from the live state and
    // not from an argument. The editing pair then imitates a complete drag, of which only the
    // closing call acts.
    sliderChanged(LoupeDetailControls::kSliderReset);
    sliderEditingChanged(true);
    sliderEditingChanged(false);
}

void LoupeControlBarModel::toggleLock() {
    if (core_.workflowInForce().singletonReview)
        if (const auto slot = dock_.activeDockLoupeSlot()) return commands_.lockInspection(slot->shotID);
    display_.toggleLoupeLock();
}

void LoupeControlBarModel::resetCentre() { dock_.resetDockLoupeCenter(); }

void LoupeControlBarModel::refreshLoupe() { loupe_.refreshLoupe(); }

}  // namespace selvarin
