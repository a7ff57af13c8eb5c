/*
 * Turns photos in quarter steps, keeps the selection of photos to turn, and builds the information
 * text laid over a photo. Turns and the overlay corner go through updateSettings, while the
 * selection and the overlay mode live in state_ and are published through core_.assign as
 * workspace changes. Toggle and range selection share one anchor photo, and ranges follow the slot
 * order of the current presentation. displayRotationTargets narrows the selection to what is
 * shown, giving a list in the form rotateDisplay takes.
 */
#include "store/display/DisplaySettings.h"

#include "model/MetadataReader.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplayRotation.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kOneTurned = "表示を90°回転（元写真は未変更）";

std::vector<platform::Uuid> shownAssetIDs(const PresentationSnapshot& presentation) {
    std::vector<platform::Uuid> ids;
    for (const auto& slot : presentation.slots) ids.push_back(slot.assetID);
    return ids;
}

}  // namespace

void DisplaySettings::forgetDrawnMarks() { core_.inspectionCoordinator().clearDrawn(); }

SettingsUpdate DisplaySettings::rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise) {
    if (assetIDs.empty()) return SettingsUpdate::unchanged;
    // The whole list is turned inside one update, so it is stored or refused as a unit. An ID
    // listed twice is turned twice.
    const SettingsUpdate update = updateSettings([&](ProjectSettings& settings) {
        for (const auto& id : assetIDs) {
            const auto found = settings.displayRotationSteps.find(id);
            const std::int64_t steps = found == settings.displayRotationSteps.end() ? 0 : found->second;
            // Truncating remainder: a negative count from a damaged record stays negative.
            const std::int64_t turned = (steps + (clockwise ? 1 : 3)) % 4;
            // Upright is stored as no entry, which stepsOf reads back as 0. Adding 3 stands for
            // one step back without going below zero: 0 counterclockwise gives 3, and 3 clockwise
            // gives 4 % 4 = 0, which erases the entry.
            if (turned == 0) {
                settings.displayRotationSteps.erase(id);
            } else {
                settings.displayRotationSteps[id] = turned;
            }
        }
    });
    // Runs whatever the update came to; only the message below depends on the outcome.
    forgetDrawnMarks();
    // Only a turn that was stored is announced; a refused commit reports itself.
    if (!tookEffect(update)) return update;
    core_.setActivity(assetIDs.size() == 1 ? std::string(kOneTurned)
                                     : "表示中" + std::to_string(assetIDs.size()) + "枚を90°回転（元写真は未変更）");
    return update;
}

std::int64_t DisplaySettings::displayRotationSteps(const platform::Uuid& assetID) const {
    return display_rotation::stepsOf(core_.project(), assetID);
}

void DisplaySettings::setDisplayRotationSelection(std::set<platform::Uuid> ids) {
    core_.assign(state_.displayRotationSelection, std::move(ids), StoreChange::workspace);
}

// Written straight to the state, unlike the selection, so moving the anchor publishes no change.
void DisplaySettings::setDisplayRotationSelectionAnchor(std::optional<platform::Uuid> assetID) {
    state_.displayRotationSelectionAnchorAssetID = std::move(assetID);
}

void DisplaySettings::toggleDisplayRotationSelection(const platform::Uuid& assetID) {
    std::set<platform::Uuid> selection = state_.displayRotationSelection;
    // erase returns 0 when the photo was not selected, and only then is it inserted. The work is
    // done on a copy so that the published set changes only through the setter.
    if (!selection.erase(assetID)) selection.insert(assetID);
    setDisplayRotationSelection(std::move(selection));
    // The anchor moves here even when the photo was just taken out of the selection.
    state_.displayRotationSelectionAnchorAssetID = assetID;
}

void DisplaySettings::selectDisplayRotationRange(const platform::Uuid& assetID, bool adding) {
    const std::vector<platform::Uuid> shown = shownAssetIDs(core_.presentation().presentation);
    const auto target = std::find(shown.begin(), shown.end(), assetID);
    if (target == shown.end()) return;
    // Without an anchor, or with one that is no longer shown, the range shrinks to the clicked
    // photo alone.
    auto anchor = target;
    if (const auto& id = state_.displayRotationSelectionAnchorAssetID) {
        const auto found = std::find(shown.begin(), shown.end(), *id);
        if (found != shown.end()) anchor = found;
    }
    // Orders the two ends so that a range can run either way; high + 1 makes the later end
    // inclusive. With A B C D shown, anchor D and a click on B select B, C and D.
    const auto [low, high] = std::minmax(anchor, target);
    std::set<platform::Uuid> selection(low, high + 1);
    if (adding) selection.insert(state_.displayRotationSelection.begin(), state_.displayRotationSelection.end());
    setDisplayRotationSelection(std::move(selection));
    // An existing anchor stays put, so a further range click pivots on the same photo instead of
    // on the last one clicked.
    if (!state_.displayRotationSelectionAnchorAssetID) state_.displayRotationSelectionAnchorAssetID = assetID;
}

// Selected photos that are not shown are left out. With A, B and X selected and X not shown,
// context A gives A and B, while context C gives C alone. The result comes in ID order, not slot
// order, because it passes through a set.
std::vector<platform::Uuid> DisplaySettings::displayRotationTargets(const platform::Uuid& contextAssetID) const {
    std::set<platform::Uuid> shownSelection;
    for (const auto& slot : core_.presentation().presentation.slots)
        if (state_.displayRotationSelection.count(slot.assetID)) shownSelection.insert(slot.assetID);
    if (shownSelection.count(contextAssetID) && shownSelection.size() > 1)
        return std::vector<platform::Uuid>(shownSelection.begin(), shownSelection.end());
    return {contextAssetID};
}

void DisplaySettings::cyclePhotoInfoOverlay() {
    const auto next = static_cast<std::int64_t>(state_.photoInfoOverlayMode) + 1;
    // The remainder wraps 3 + 1 back to 0; a number that maps to no mode falls back to off.
    core_.assign(state_.photoInfoOverlayMode,
                 selvarin::photoInfoOverlayMode(next % 4).value_or(PhotoInfoOverlayMode::off),
           StoreChange::workspace);
}

std::optional<std::string> DisplaySettings::photoInfoOverlayText(const AssetRecord& asset, std::int64_t number) const {
    const PhotoInfoOverlayMode mode = state_.photoInfoOverlayMode;
    if (mode == PhotoInfoOverlayMode::off) return std::nullopt;
    if (mode == PhotoInfoOverlayMode::number) return std::to_string(number);
    std::shared_ptr<const DisplayExifBox> cached;
    if (core_.open().activeContext)
        cached =
            MetadataReader::cachedDisplayInfo((core_.open().activeContext->root() / asset.currentRelativePath).string());
    // With no open context or no cached entry, an empty info stands in, so the fallbacks below
    // supply the text.
    const DisplayExifInfo info = cached ? cached->value() : DisplayExifInfo{};
    if (mode == PhotoInfoOverlayMode::exif) {
        // The cached capture time wins, then the raw one in the asset record, then a fixed text.
        const std::string capture = info.capture ? *info.capture : asset.captureTime.raw.value_or("撮影日時不明");
        return "EXIF\n" + capture + "\n" + info.exposure.value_or("露出情報なし");
    }
    // The camera comes from the asset record, but the lens only from the cached info, so the lens
    // line can show its fallback while the camera is known.
    return "CAMERA / LENS\n" + asset.cameraModel.value_or("カメラ情報なし") + "\n" + info.lens.value_or("レンズ情報なし");
}

SettingsUpdate DisplaySettings::setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) {
    return updateSettings([corner](ProjectSettings& settings) { settings.photoInfoOverlayCorner = corner; });
}

}  // namespace selvarin
