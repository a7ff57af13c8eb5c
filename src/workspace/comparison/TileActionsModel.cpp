/*
 * Turns one photo's record and the store's current state into the menus, buttons and marks of its
 * comparison tile, and carries out what is picked on them. The values are built by of(), whose
 * menu items carry a command and perhaps a face; run() maps that command back to store calls.
 * Clicks on the photo activate it first and then go to either anchor placing or eye picking,
 * depending on the navigation state. The model keeps no tile state, so a change shows only in
 * values built after it.
 */
#include "workspace/comparison/TileActionsModel.h"

#include "model/DecisionLook.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/facemode/FaceMode.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/groups/GroupEdits.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

bool contains(const std::vector<platform::Uuid>& ids, const platform::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

TileActions TileActionsModel::of(const AssetRecord& asset) const {
    TileActions t;
    t.assetID = asset.id;
    // Face controls are added before the simple-interface check below, so they remain available
    // there; the reference, state and photo-menu controls do not.
    if (store_.core.view().viewFaceMode) {
        TileFaceMenu menu;
        menu.title = store_.faceMode.faceCaption(asset.id);
        const auto& detected = store_.faceMode.state().detectedFaces;
        // Titles show the face ID plus one: ID 0 reads as face 1, while the action keeps 0 for
        // chooseFace.
        if (const auto found = detected.find(asset.id); found != detected.end())
            for (const DetectedFace& face : found->second)
                menu.items.push_back({"この写真の顔" + std::to_string(face.id + 1) + "を確認", TileCommand::chooseFace, face.id});
        menu.items.push_back({"位置推定に戻す", TileCommand::chooseFace, std::nullopt});
        menu.items.push_back({"選択中の目を手動指定（各写真をクリック）", TileCommand::startManualEyes, std::nullopt});
        menu.items.push_back({"この目の手動位置を解除", TileCommand::clearEyePoint, std::nullopt});
        menu.items.push_back({"手動指定を終了", TileCommand::endManualEyes, std::nullopt});
        menu.items.push_back({"自動を止めて手動位置合わせ", TileCommand::manualAlignment, std::nullopt});
        t.faceMenu = std::move(menu);
        t.faceMarks = faceMarks(asset.id);
    }
    if (interface_.simpleInterface()) return t;

    // The comparison's reference photo means nothing on an inspection page, where each shot has its own loupe.
    if (!store_.core.workflowInForce().singletonReview) {
        t.isReference = store_.core.view().viewReferenceAssetID == asset.id;
        t.referenceTitle = t.isReference ? "固定中" : "固定";
    }
    t.stateButtons.push_back({ReviewState::hold, reviewStateWord(ReviewState::hold), asset.review == ReviewState::hold ? TileTint::orange : TileTint::gray});
    t.stateButtons.push_back({ReviewState::unreviewed, reviewStateWord(ReviewState::unreviewed), TileTint::gray});

    // No active position set means the photo counts as not seen, so the item offers marking it.
    // The title only reflects the state of the moment; the command is the same toggle either way.
    const ComparisonPositionSet* set = store_.navigation.activePositionSet();
    t.photoMenu.push_back({set && contains(set->seenAssetIDs, asset.id) ? "確認済みを解除" : "この位置を確認済みにする",
                           TileCommand::toggleSeen, std::nullopt});
    const auto& extension = store_.core.open().extensionRecord;
    t.photoMenu.push_back({extension && contains(extension->excludedComparisonAssetIDs, asset.id) ? "比較に戻す"
                                                                                                 : "比較から外す",
                           TileCommand::toggleComparisonExclusion, std::nullopt});
    if (store_.navigation.pairedJPEGName(asset.id))
        t.photoMenu.push_back({"RAW/JPEGの統合を解除", TileCommand::unpairShot, std::nullopt});
    t.photoMenu.push_back({"別グループへ分割", TileCommand::separateAsset, std::nullopt});
    return t;
}

std::optional<TileFaceMarks> TileActionsModel::faceMarks(const platform::Uuid& assetID) const {
    if (!store_.core.view().viewFaceMode) return std::nullopt;
    TileFaceMarks marks;
    marks.caption = store_.faceMode.faceCaption(assetID);
    const std::optional<DetectedFace> face = store_.faceMode.faceForAsset(assetID);
    // A hand-set point wins over detection and is kept even when no face was found; only without
    // one does the eye target choose a point on the detected face.
    std::optional<NormalizedPoint> eye = store_.faceMode.manualEyePoint(assetID);
    marks.manual = eye.has_value();
    if (!eye && face) {
        switch (store_.core.displaySettings().eyeTarget) {
            case EyeTarget::face: eye = NormalizedPoint{face->bounds.midX(), face->bounds.midY()}; break;
            case EyeTarget::both: eye = face->eyes; break;
            case EyeTarget::imageLeft: eye = face->imageLeftEye; break;
            case EyeTarget::imageRight: eye = face->imageRightEye; break;
        }
    }
    // Eye and face positions are in photo form up to here; displayPoint turns them to the way the
    // tile shows the photo.
    if (eye) marks.eye = store_.loupe.displayPoint(*eye, assetID);
    if (face) {
        // The two corners turned with the photo; the box spans them.
        const NormalizedPoint a = store_.loupe.displayPoint({face->bounds.x, face->bounds.y}, assetID);
        const NormalizedPoint b = store_.loupe.displayPoint(
            {face->bounds.x + face->bounds.width, face->bounds.y + face->bounds.height}, assetID);
        // A display turn can swap which corner is lower or further left, so the box is rebuilt
        // from minima and absolute differences: corners (0.6, 0.2) and (0.4, 0.5) give x 0.4, y
        // 0.2, width 0.2 and height 0.3.
        marks.face = NormalizedRect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
    }
    return marks;
}

// The command alone picks the operation; the title is not read, and the face only by chooseFace.
void TileActionsModel::run(const platform::Uuid& assetID, const TileAction& action) {
    switch (action.command) {
        case TileCommand::chooseFace: store_.faceMode.chooseFace(action.face, assetID); return;
        case TileCommand::startManualEyes: store_.navigation.setAnchorEditing(true); return;
        case TileCommand::clearEyePoint: store_.faceMode.clearEyePoint(assetID); return;
        case TileCommand::endManualEyes: store_.navigation.setAnchorEditing(false); return;
        case TileCommand::manualAlignment:
            // Unlike startManualEyes, which turns on only anchor placing, this also leaves face
            // mode and switches the sync to anchors.
            store_.faceMode.setFaceMode(false);
            store_.display.updateSettings([](ProjectSettings& settings) { settings.syncMode = SyncMode::anchor; });
            store_.navigation.setAnchorEditing(true);
            return;
        case TileCommand::toggleSeen: store_.viewEdits.toggleSeen(assetID); return;
        case TileCommand::toggleComparisonExclusion: store_.viewEdits.toggleComparisonExclusion(assetID); return;
        case TileCommand::unpairShot: store_.groups.unpairShot(assetID); return;
        case TileCommand::separateAsset: store_.groups.separateAsset(assetID); return;
    }
}

void TileActionsModel::reference(const platform::Uuid& assetID) { store_.viewEdits.setReferenceAsset(assetID); }

void TileActionsModel::decide(const platform::Uuid& assetID, ReviewState state) {
    // Swapping the two calls would let the decision run while another photo is still the active
    // one.
    store_.navigation.setActiveAsset(assetID);
    store_.decisions.setReviewFromTile(state, assetID);
}

void TileActionsModel::click(const platform::Uuid& assetID, const std::optional<NormalizedPoint>& onImage) {
    activate(assetID);
    if (onImage) pointOnImage(assetID, *onImage);
}

// The mode is read at the moment of the click, so the same point goes to setAnchor while
// startManualEyes or manualAlignment has anchor placing on, and to selectEyeNear otherwise.
void TileActionsModel::pointOnImage(const platform::Uuid& assetID, const NormalizedPoint& point) {
    if (store_.navigation.state().anchorEditing) anchor(point, assetID);
    else featureSelect(point, assetID);
}

void TileActionsModel::activate(const platform::Uuid& assetID) { store_.navigation.setActiveAsset(assetID); }

void TileActionsModel::anchor(const NormalizedPoint& point, const platform::Uuid& assetID) {
    store_.viewEdits.setAnchor(point, assetID);
}

void TileActionsModel::featureSelect(const NormalizedPoint& point, const platform::Uuid& assetID) {
    store_.faceMode.selectEyeNear(point, assetID);
}

// Hands the size on as a preview only; this model has no commit for it, nor for the placement and
// magnification below.
void TileActionsModel::loupeSizePreview(double size) { store_.display.previewLoupeSize(size); }

void TileActionsModel::loupePlacementPreview(const NormalizedPoint& placement) {
    store_.display.previewLoupePlacement(placement);
}

void TileActionsModel::magnificationPreview(double magnification) {
    store_.display.previewMagnification(magnification);
}

}  // namespace selvarin
