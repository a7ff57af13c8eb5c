/*
 * Turns photos in quarter steps, keeps the selection of photos to turn, and builds the text laid
 * over a photo. Rotation counts and the overlay corner are project settings, written through
 * updateSettings, while the selection, its anchor and the overlay mode live in workspace_. Range
 * selection and target lookup work on the slots now presented, so selected photos that are off the
 * page are not turned.
 */
#include "store/AppStore.h"

#include "model/MetadataReader.h"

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

void AppStore::forgetDrawnMarks() {
    inspectionCoordinator_.clearDrawn();
    inspection_.clearDrawn();
}

SettingsUpdate AppStore::rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise) {
    if (assetIDs.empty()) return SettingsUpdate::unchanged;
    const SettingsUpdate update = updateSettings([&](ProjectSettings& settings) {
        for (const auto& id : assetIDs) {
            const auto found = settings.displayRotationSteps.find(id);
            const std::int64_t steps = found == settings.displayRotationSteps.end() ? 0 : found->second;
            // Truncating remainder: a negative count from a damaged record stays negative.
            const std::int64_t turned = (steps + (clockwise ? 1 : 3)) % 4;
            // Photos back at upright lose their entry, so a missing entry means 0. A clockwise
            // turn from 3 gives (3 + 1) % 4 = 0 and erases; a counterclockwise turn from 0 gives
            // (0 + 3) % 4 = 3. An id listed twice is turned twice.
            if (turned == 0) {
                settings.displayRotationSteps.erase(id);
            } else {
                settings.displayRotationSteps[id] = turned;
            }
        }
    });
    // Runs whatever the update returned, so marks are dropped even when the turn was refused.
    forgetDrawnMarks();
    // Only a turn that was stored is announced; a refused commit reports itself.
    if (!tookEffect(update)) return update;
    setActivity(assetIDs.size() == 1 ? std::string(kOneTurned)
                                     : "表示中" + std::to_string(assetIDs.size()) + "枚を90°回転（元写真は未変更）");
    return update;
}

std::int64_t AppStore::displayRotationSteps(const platform::Uuid& assetID) const {
    if (!project_) return 0;
    const auto& steps = project_->settings.displayRotationSteps;
    const auto found = steps.find(assetID);
    return found == steps.end() ? 0 : found->second;
}

void AppStore::setDisplayRotationSelection(std::set<platform::Uuid> ids) {
    assign(workspace_.displayRotationSelection, std::move(ids), StoreChange::workspace);
}

void AppStore::setDisplayRotationSelectionAnchor(std::optional<platform::Uuid> assetID) {
    // Written directly, so unlike the selection itself, moving the anchor sends no workspace
    // change.
    workspace_.displayRotationSelectionAnchorAssetID = std::move(assetID);
}

void AppStore::toggleDisplayRotationSelection(const platform::Uuid& assetID) {
    std::set<platform::Uuid> selection = workspace_.displayRotationSelection;
    // erase returns 0 for a photo that was not selected, and only then is it inserted.
    if (!selection.erase(assetID)) selection.insert(assetID);
    setDisplayRotationSelection(std::move(selection));
    workspace_.displayRotationSelectionAnchorAssetID = assetID;
}

void AppStore::selectDisplayRotationRange(const platform::Uuid& assetID, bool adding) {
    const std::vector<platform::Uuid> shown = shownAssetIDs(presentation_.presentation);
    const auto target = std::find(shown.begin(), shown.end(), assetID);
    if (target == shown.end()) return;
    // With no anchor, or an anchor that is no longer presented, the range shrinks to the clicked
    // photo.
    auto anchor = target;
    if (const auto& id = workspace_.displayRotationSelectionAnchorAssetID) {
        const auto found = std::find(shown.begin(), shown.end(), *id);
        if (found != shown.end()) anchor = found;
    }
    // minmax returns references, which stay valid because both iterators are named locals. Both
    // point at real elements, so high + 1 is at most the end: anchor at 1 and target at 3 select
    // positions 1, 2 and 3.
    const auto [low, high] = std::minmax(anchor, target);
    std::set<platform::Uuid> selection(low, high + 1);
    if (adding) selection.insert(workspace_.displayRotationSelection.begin(), workspace_.displayRotationSelection.end());
    setDisplayRotationSelection(std::move(selection));
    // An existing anchor is kept, so repeated range selections stretch from the same photo.
    if (!workspace_.displayRotationSelectionAnchorAssetID) workspace_.displayRotationSelectionAnchorAssetID = assetID;
}

std::vector<platform::Uuid> AppStore::displayRotationTargets(const platform::Uuid& contextAssetID) const {
    std::set<platform::Uuid> shownSelection;
    for (const auto& slot : presentation_.presentation.slots)
        if (workspace_.displayRotationSelection.count(slot.assetID)) shownSelection.insert(slot.assetID);
    // The whole selection is turned only if the context photo belongs to it; otherwise that photo
    // is turned alone. The result follows id order, not page order.
    if (shownSelection.count(contextAssetID) && shownSelection.size() > 1)
        return std::vector<platform::Uuid>(shownSelection.begin(), shownSelection.end());
    return {contextAssetID};
}

void AppStore::cyclePhotoInfoOverlay() {
    // The mode is stepped as a number and wraps after 3 back to 0; a number with no matching mode
    // falls back to off.
    const auto next = static_cast<std::int64_t>(workspace_.photoInfoOverlayMode) + 1;
    assign(workspace_.photoInfoOverlayMode, selvarin::photoInfoOverlayMode(next % 4).value_or(PhotoInfoOverlayMode::off),
           StoreChange::workspace);
}

std::optional<std::string> AppStore::photoInfoOverlayText(const AssetRecord& asset, std::int64_t number) const {
    const PhotoInfoOverlayMode mode = workspace_.photoInfoOverlayMode;
    if (mode == PhotoInfoOverlayMode::off) return std::nullopt;
    if (mode == PhotoInfoOverlayMode::number) return std::to_string(number);
    std::shared_ptr<const DisplayExifBox> cached;
    if (open_.activeContext)
        cached = MetadataReader::cachedDisplayInfo((open_.activeContext->root() / asset.currentRelativePath).string());
    // Without a cached entry an empty info is used, so the overlay still appears, built from the
    // asset record and the placeholder texts.
    const DisplayExifInfo info = cached ? cached->value() : DisplayExifInfo{};
    if (mode == PhotoInfoOverlayMode::exif) {
        const std::string capture = info.capture ? *info.capture : asset.captureTime.raw.value_or("撮影日時不明");
        return "EXIF\n" + capture + "\n" + info.exposure.value_or("露出情報なし");
    }
    return "CAMERA / LENS\n" + asset.cameraModel.value_or("カメラ情報なし") + "\n" + info.lens.value_or("レンズ情報なし");
}

SettingsUpdate AppStore::setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) {
    return updateSettings([corner](ProjectSettings& settings) { settings.photoInfoOverlayCorner = corner; });
}

}  // namespace selvarin
