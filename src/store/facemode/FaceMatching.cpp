// Face mode's matching half: which face on each shown photo is the current
// person, where each photo's loupe looks, the captions, and the page-memory
// edits (face choices and hand-set eye points), each one undoable step.
#include "store/facemode/FaceMode.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/images/ImageWork.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

constexpr const char* kChooseFaceLabel = "人物の対応を変更";
constexpr const char* kSetEyePointLabel = "同じ目の手動位置を変更";
constexpr const char* kClearEyePointLabel = "手動の目位置を解除";
constexpr const char* kSelectEyeLabel = "確認する目を選択";
constexpr const char* kUnmatchedCaption = "対応未確認・顔を選択／手動位置合わせ";
constexpr const char* kManualPrefix = "手動指定・";
constexpr const char* kFacePrefix = "顔";
constexpr const char* kCandidateSuffix = "・位置の候補（本人未確認）";
constexpr const char* kNoEyeSuffix = "／目未検出・手動指定してください";
// A click this far from every eye, or farther, chooses none.
constexpr double kEyeClickDistance = 0.045;

// The face's point for the eye target; none when it has no such point.
std::optional<NormalizedPoint> targetPoint(const DetectedFace& face, EyeTarget target) {
    switch (target) {
    case EyeTarget::face:
        return NormalizedPoint{face.bounds.midX(), face.bounds.midY()};
    case EyeTarget::both:
        return face.eyes;
    case EyeTarget::imageLeft:
        return face.imageLeftEye;
    case EyeTarget::imageRight:
        return face.imageRightEye;
    }
    return std::nullopt;
}

const char* targetWord(EyeTarget target) {
    switch (target) {
    case EyeTarget::face:
        return "顔全体";
    case EyeTarget::both:
        return "両目";
    case EyeTarget::imageLeft:
        return "画面左の目";
    case EyeTarget::imageRight:
        return "画面右の目";
    }
    return "";
}

// The pointer leads into the given project's asset list and is valid only while that list is; null
// when no asset has the ID.
const AssetRecord* firstAsset(const ProjectRecord& project, const platform::Uuid& id) {
    const auto found = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& asset) { return asset.id == id; });
    return found == project.assets.end() ? nullptr : &*found;
}

}  // namespace

// Gives a copy of the page in view for an edit to start from, so that choices and eye points the
// edit does not touch survive when the whole page is written back. The person index comes from the
// view, not from the stored page. With no stored page the rest is empty.
FacePageMemory FaceMode::installedFacePage() const {
    FacePageMemory page;
    page.personIndex = core_.view().personIndex;
    if (!core_.view().faceMemoryKey || !core_.open().v12Record || !core_.open().v12Record->facePages) return page;
    const auto entry = core_.open().v12Record->facePages->find(*core_.view().faceMemoryKey);
    if (entry == core_.open().v12Record->facePages->end()) return page;
    page.choices = entry->second.choices;
    page.eyePoints = entry->second.eyePoints;
    return page;
}

// Tries three sources in order: the face chosen by hand, the person's own face if this is the
// reference photo, then automatic matching against the reference photo's faces.
std::optional<DetectedFace> FaceMode::faceForAsset(const platform::Uuid& assetID) const {
    const auto entry = state_.detectedFaces.find(assetID);
    const std::vector<DetectedFace> faces =
        entry == state_.detectedFaces.end() ? std::vector<DetectedFace>{} : entry->second;
    if (const auto chosen = state_.manualFaceChoices.find(assetID); chosen != state_.manualFaceChoices.end()) {
        const auto face = std::find_if(faces.begin(), faces.end(),
                                       [&](const DetectedFace& f) { return f.id == chosen->second; });
        // A hand-made choice whose face is not among the detected ones gives none. It does not
        // fall back to matching, which could show a different person under the user's choice.
        return face == faces.end() ? std::nullopt : std::optional<DetectedFace>(*face);
    }
    const std::vector<DetectedFace> reference = referenceFaces();
    // The person index is a position in the reference photo's face list, so it must be checked
    // before it is used below. An empty list fails for every index.
    if (core_.view().personIndex < 0 || core_.view().personIndex >= static_cast<std::int64_t>(reference.size()))
        return std::nullopt;
    const DetectedFace& person = reference[static_cast<std::size_t>(core_.view().personIndex)];
    if (faceReferenceID() == assetID) return person;
    // Matching is tried only between photos with the same number of faces: three on the reference
    // and two here gives none at once.
    if (faces.size() != reference.size()) return std::nullopt;
    const auto matched = FaceDetection::match(person, faces);
    if (!matched) return std::nullopt;
    // Only a pairing that holds both ways counts.
    const auto back = FaceDetection::match(*matched, reference);
    // If person 0 is matched to face 2 here, but face 2 is matched back to person 1, the pairing
    // is dropped and the photo counts as unmatched.
    if (back && back->id == person.id) return matched;
    return std::nullopt;
}

std::optional<FacePoints> FaceMode::facePointsForAsset(const platform::Uuid& assetID) const {
    const std::optional<DetectedFace> face = faceForAsset(assetID);
    if (!face) return std::nullopt;
    return FacePoints{NormalizedPoint{face->bounds.midX(), face->bounds.midY()}, face->eyes, face->imageLeftEye,
                      face->imageRightEye};
}

// Any missing level, from the memory key down to the entry itself, means no hand-set point, and
// the callers then turn to the detected face.
std::optional<NormalizedPoint> FaceMode::manualEyePoint(const platform::Uuid& assetID) const {
    if (!core_.view().faceMemoryKey || !core_.open().v12Record
        || !core_.open().v12Record->facePages) return std::nullopt;
    const auto entry = core_.open().v12Record->facePages->find(*core_.view().faceMemoryKey);
    if (entry == core_.open().v12Record->facePages->end() || !entry->second.eyePoints) return std::nullopt;
    const auto key = eyeKey(assetID);
    if (!key) return std::nullopt;
    const auto point = entry->second.eyePoints->find(*key);
    if (point == entry->second.eyePoints->end()) return std::nullopt;
    return point->second;
}

std::optional<NormalizedPoint> FaceMode::facePagePoint(const platform::Uuid& assetID) const {
    // The hand-set point comes first, so it also works on a photo where no face was matched.
    if (const auto manual = manualEyePoint(assetID)) return manual;
    const auto face = faceForAsset(assetID);
    if (!face) return std::nullopt;
    return targetPoint(*face, core_.displaySettings().eyeTarget);
}

// Moves this photo's eye point by the offset between the loupe and the reference photo's eye
// point, so that all photos follow the loupe together. When the loupe, the reference or the
// project is missing, the plain eye point is returned.
std::optional<NormalizedPoint> FaceMode::eyeDisplayPoint(const platform::Uuid& assetID) const {
    const auto point = facePagePoint(assetID);
    if (!point || !core_.project()) return point;
    const ProjectSettings settings = core_.displaySettings();
    // A locked loupe uses the stored point, even if that is none; the live point counts only while
    // unlocked.
    const std::optional<NormalizedPoint> loupe =
        settings.loupeLocked ? settings.loupePoint : loupeDisplay_.liveLoupe().point();
    if (!loupe) return point;
    const auto referenceID = faceReferenceID();
    if (!referenceID) return point;
    const auto referencePoint = facePagePoint(*referenceID);
    if (!referencePoint) return point;
    const AssetRecord* reference = firstAsset(*core_.project(), *referenceID);
    const AssetRecord* asset = firstAsset(*core_.project(), assetID);
    if (!reference || !asset || !core_.open().activeContext) return point;
    // Only what the cache already knows: an unknown size counts as 1 × 1.
    const imaging::PixelSize referenceSize = images_.imageCache().cachedPixelSize(*faceFileURL(*reference));
    const imaging::PixelSize size = images_.imageCache().cachedPixelSize(*faceFileURL(*asset));
    const auto scale = [](int from, int to) {
        // Raising both sides to at least 1 rules out a division by zero.
        return static_cast<double>(std::max(1, from)) / static_cast<double>(std::max(1, to));
    };
    // With widths of 4000 for the reference and 2000 here, a loupe 0.02 right of the reference eye
    // is 80 pixels away, which is 0.04 on this photo. On the reference photo itself the scale is 1
    // and the eye point cancels out, leaving the loupe point.
    return NormalizedPoint{point->x + (loupe->x - referencePoint->x) * scale(referenceSize.width, size.width),
                           point->y + (loupe->y - referencePoint->y) * scale(referenceSize.height, size.height)};
}

std::string FaceMode::faceCaption(const platform::Uuid& assetID) const {
    const EyeTarget target = core_.displaySettings().eyeTarget;
    // Tested before the face lookup, as in facePagePoint, so the caption names the source that the
    // point really comes from.
    if (manualEyePoint(assetID)) return std::string(kManualPrefix) + targetWord(target);
    const auto face = faceForAsset(assetID);
    if (!face) return kUnmatchedCaption;
    // Face ids are shown from 1: id 0 is captioned as face 1.
    std::string caption = kFacePrefix + std::to_string(face->id + 1);
    // The candidate note marks faces found by matching alone; a hand-made choice and the reference
    // photo's own person go without it.
    if (!state_.manualFaceChoices.contains(assetID) && faceReferenceID() != assetID) caption += kCandidateSuffix;
    // A face target uses the middle of the bounds, which every face has, so only the eye targets
    // can lack a point.
    if (target != EyeTarget::face && !targetPoint(*face, target)) caption += kNoEyeSuffix;
    return caption;
}

// Commits a complete set of pages as one undoable step. `pages` replaces the whole map, so callers
// must start from the existing pages and change only their own; a page left out would be lost.
void FaceMode::commitFacePages(std::map<std::string, FacePageMemory> pages, const std::string& label,
                               const ProjectRecord& project) {
    ProjectV12Record history = core_.companionForNewStep(project);
    FastUndoEntry entry = FastUndoEntry::recorded(label, {}, {}, core_.view().selectedGroupID,
                                                  core_.view().selectedGroupID,
                                                  core_.view().selectedAssetIDs, core_.view().selectedAssetIDs);
    // The old pages must be copied before history.facePages is overwritten, and `pages` must be
    // copied into the entry before it is moved from. In another order the step could not restore
    // the right state.
    entry.beforeFacePages = history.facePages.value_or(std::map<std::string, FacePageMemory>{});
    entry.afterFacePages = pages;
    history.facePages = std::move(pages);
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    // A refused commit returns here, so the face memory and the live loupe point stay as they
    // were.
    if (!core_.commitProjectDomainMutation(project, std::move(history), std::nullopt, std::nullopt)) return;
    core_.noteTrimmedHistory(dropped);
    if (core_.view().faceMemoryKey) restoreFaceMemory(*core_.view().faceMemoryKey);
    loupeDisplay_.clearLiveLoupePoint();
}

// Sets or, with no face ID, removes the hand-made choice of face for a selected photo. It writes
// nothing unless a page is in view and the face is among those detected on that photo.
void FaceMode::chooseFace(std::optional<std::int64_t> faceID, const platform::Uuid& assetID) {
    if (!core_.view().faceMemoryKey || !core_.project()) return;
    if (std::find(core_.view().selectedAssetIDs.begin(), core_.view().selectedAssetIDs.end(), assetID) ==
        core_.view().selectedAssetIDs.end())
        return;
    if (faceID) {
        const auto entry = state_.detectedFaces.find(assetID);
        if (entry == state_.detectedFaces.end() ||
            std::none_of(entry->second.begin(), entry->second.end(),
                         [&](const DetectedFace& face) { return face.id == *faceID; }))
            return;
    }
    std::map<std::string, FacePageMemory> pages =
        core_.open().v12Record ? core_.open().v12Record->facePages.value_or(std::map<std::string, FacePageMemory>{})
                        : std::map<std::string, FacePageMemory>{};
    FacePageMemory page = installedFacePage();
    if (faceID) {
        page.choices[choiceKey(assetID)] = *faceID;
    } else {
        page.choices.erase(choiceKey(assetID));  // back to automatic matching
    }
    // A hand-set point wins over the face in facePagePoint, so one left behind would keep the
    // loupe at the old place and hide the new choice.
    if (page.eyePoints) {
        if (const AssetRecord* asset = firstAsset(*core_.project(), assetID)) {
            // Every hand-set eye point of this person on this shot goes, for every eye target.
            const std::string prefix = std::to_string(core_.view().personIndex) + ":" + asset->shotID.text() + ":";
            std::erase_if(*page.eyePoints, [&](const auto& point) { return point.first.starts_with(prefix); });
        }
    }
    page.personIndex = core_.view().personIndex;
    // Adds the page when this key had none; the pages under other keys stay as they were.
    pages[*core_.view().faceMemoryKey] = std::move(page);
    commitFacePages(std::move(pages), kChooseFaceLabel, *core_.project());
}

void FaceMode::setEyePoint(const NormalizedPoint& point, const platform::Uuid& assetID) {
    if (!core_.project() || !core_.view().faceMemoryKey) return;
    // Without a key there is no place to store the point, so nothing is recorded.
    const auto key = eyeKey(assetID);
    if (!key) return;
    std::map<std::string, FacePageMemory> pages =
        core_.open().v12Record ? core_.open().v12Record->facePages.value_or(std::map<std::string, FacePageMemory>{})
                        : std::map<std::string, FacePageMemory>{};
    FacePageMemory page = installedFacePage();
    // The map of eye points is optional and may not exist yet; it must be created before the write
    // below.
    if (!page.eyePoints) page.eyePoints.emplace();
    (*page.eyePoints)[*key] = point;
    page.personIndex = core_.view().personIndex;
    pages[*core_.view().faceMemoryKey] = std::move(page);
    commitFacePages(std::move(pages), kSetEyePointLabel, *core_.project());
}

void FaceMode::clearEyePoint(const platform::Uuid& assetID) {
    if (!core_.project() || !core_.view().faceMemoryKey) return;
    const auto key = eyeKey(assetID);
    if (!key || !core_.open().v12Record || !core_.open().v12Record->facePages) return;
    // Works on the stored pages directly, not through installedFacePage, because a page that does
    // not exist has nothing to remove. Only the one key is erased, unlike chooseFace, which clears
    // every point under its prefix.
    std::map<std::string, FacePageMemory> pages = *core_.open().v12Record->facePages;
    if (const auto entry = pages.find(*core_.view().faceMemoryKey); entry != pages.end() && entry->second.eyePoints)
        entry->second.eyePoints->erase(*key);
    // Recorded also when nothing was removed.
    commitFacePages(std::move(pages), kClearEyePointLabel, *core_.project());
}

// Turns a click near a detected eye into a choice of both face and eye. The face goes into the
// page memory as an undoable step; the eye target is then set through updateSettings.
void FaceMode::selectEyeNear(const NormalizedPoint& point, const platform::Uuid& assetID) {
    if (!core_.view().viewFaceMode || !core_.view().faceMemoryKey || !core_.project()) return;
    struct Candidate {
        std::int64_t faceID;
        EyeTarget eye;
        double distance;
    };
    std::vector<Candidate> candidates;
    if (const auto entry = state_.detectedFaces.find(assetID); entry != state_.detectedFaces.end()) {
        // Each face adds up to two candidates, and an eye that was not detected adds none.
        for (const DetectedFace& face : entry->second) {
            if (face.imageLeftEye)
                candidates.push_back({face.id, EyeTarget::imageLeft,
                                      std::hypot(point.x - face.imageLeftEye->x, point.y - face.imageLeftEye->y)});
            if (face.imageRightEye)
                candidates.push_back({face.id, EyeTarget::imageRight,
                                      std::hypot(point.x - face.imageRightEye->x, point.y - face.imageRightEye->y)});
        }
    }
    // The stable sort settles equal distances by order of entry: the earlier face first, and its
    // left eye before its right.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    // Distances are in normalised coordinates. A click off by 0.03 in both directions is about
    // 0.042 away and counts; one off by 0.03 and 0.04 is 0.05 away and is ignored. Written as a
    // negation, the test also turns away a distance that is NaN.
    if (candidates.empty() || !(candidates.front().distance < kEyeClickDistance)) return;
    const Candidate chosen = candidates.front();

    ProjectV12Record history = core_.companionForNewStep(*core_.project());
    std::map<std::string, FacePageMemory> pages = history.facePages.value_or(std::map<std::string, FacePageMemory>{});
    FacePageMemory page = installedFacePage();
    // On the reference photo the click changes who the page is about; on another photo it only
    // records which face there is that person. faceForAsset reads the person index as a position
    // in the reference list, so a reference face's id has to equal its position.
    if (faceReferenceID() == assetID) {
        page.personIndex = chosen.faceID;  // the clicked face becomes the page's person
    } else {
        page.personIndex = core_.view().personIndex;
        page.choices[choiceKey(assetID)] = chosen.faceID;
    }
    pages[*core_.view().faceMemoryKey] = page;

    FastUndoEntry entry = FastUndoEntry::recorded(kSelectEyeLabel, {}, {}, core_.view().selectedGroupID,
                                                  core_.view().selectedGroupID, core_.view().selectedAssetIDs,
                                                  core_.view().selectedAssetIDs);
    // Taken while history still holds the old pages; the move further down replaces them.
    entry.beforeFacePages = history.facePages.value_or(std::map<std::string, FacePageMemory>{});
    entry.afterFacePages = pages;
    // Both sides hold the same settings, because the eye target is changed only after this step is
    // committed and is not part of it.
    entry.beforeSettings = core_.project()->settings;
    entry.afterSettings = core_.project()->settings;
    history.facePages = std::move(pages);
    const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
    // On refusal the eye target is not touched either, so face and eye change together or not at
    // all.
    if (!core_.commitProjectDomainMutation(*core_.project(), std::move(history), std::nullopt, std::nullopt)) return;
    core_.noteTrimmedHistory(dropped);

    // Comes after the commit. The stored loupe point is cleared here explicitly because
    // updateSettings does so itself only when the sync mode or eye target changes, and the click
    // may pick the same eye on another face.
    display_.updateSettings([eye = chosen.eye](ProjectSettings& settings) {
        settings.eyeTarget = eye;
        settings.loupePoint.reset();
    });
    // Needed for the same reason: with an unchanged eye target, updateSettings leaves the live
    // point and any queued hover in place.
    loupeDisplay_.resetLiveHover();
    if (core_.view().faceMemoryKey) restoreFaceMemory(*core_.view().faceMemoryKey);
}

}  // namespace selvarin
