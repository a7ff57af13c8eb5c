// Face mode's matching half: which face on each shown photo is the current
// person, where each photo's loupe looks, the captions, and the page-memory
// edits (face choices and hand-set eye points), each one undoable step.
#include "store/AppStore.h"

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

const AssetRecord* firstAsset(const ProjectRecord& project, const platform::Uuid& id) {
    const auto found = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& asset) { return asset.id == id; });
    return found == project.assets.end() ? nullptr : &*found;
}

}  // namespace

// Starting point for the page edits below: the stored choices and eye points of the installed
// page, with the person the view shows now instead of the stored one. Without a key or a stored
// page, the choices and eye points are empty. The page holds the entries of all its persons, so an
// edit has to carry it over whole or the other persons' entries are lost.
FacePageMemory AppStore::installedFacePage() const {
    FacePageMemory page;
    page.personIndex = view_.personIndex;
    if (!view_.faceMemoryKey || !open_.v12Record || !open_.v12Record->facePages) return page;
    const auto entry = open_.v12Record->facePages->find(*view_.faceMemoryKey);
    if (entry == open_.v12Record->facePages->end()) return page;
    page.choices = entry->second.choices;
    page.eyePoints = entry->second.eyePoints;
    return page;
}

// A face chosen by hand comes first, then the automatic pairing with the current person on the
// reference photo. The result is none as soon as the pairing is doubtful, and the caption then
// asks for a choice.
std::optional<DetectedFace> AppStore::faceForAsset(const platform::Uuid& assetID) const {
    const auto entry = faceMode_.detectedFaces.find(assetID);
    const std::vector<DetectedFace> faces =
        entry == faceMode_.detectedFaces.end() ? std::vector<DetectedFace>{} : entry->second;
    if (const auto chosen = faceMode_.manualFaceChoices.find(assetID); chosen != faceMode_.manualFaceChoices.end()) {
        const auto face = std::find_if(faces.begin(), faces.end(),
                                       [&](const DetectedFace& f) { return f.id == chosen->second; });
        // A chosen id that is not among the detected faces gives none; it does not fall back to
        // automatic matching.
        return face == faces.end() ? std::nullopt : std::optional<DetectedFace>(*face);
    }
    const std::vector<DetectedFace> reference = referenceFaces();
    // personIndex is a position in the reference photo's face list. That list is empty until a
    // detection has been delivered, so index 0 can be out of range too.
    if (view_.personIndex < 0 || view_.personIndex >= static_cast<std::int64_t>(reference.size()))
        return std::nullopt;
    const DetectedFace& person = reference[static_cast<std::size_t>(view_.personIndex)];
    if (faceReferenceID() == assetID) return person;
    // Automatic pairing is tried only between photos with equally many faces. With three people on
    // the reference and two here, the photo stays unmatched until a face is chosen by hand.
    if (faces.size() != reference.size()) return std::nullopt;
    const auto matched = FaceDetection::match(person, faces);
    if (!matched) return std::nullopt;
    // Only a pairing that holds both ways counts.
    const auto back = FaceDetection::match(*matched, reference);
    if (back && back->id == person.id) return matched;
    return std::nullopt;
}

// Looks the point up under the current person, the photo's shot and the current eye target.
// Switching the eye target therefore hides a hand-set point without deleting it, and switching
// back shows it again.
std::optional<NormalizedPoint> AppStore::manualEyePoint(const platform::Uuid& assetID) const {
    if (!view_.faceMemoryKey || !open_.v12Record || !open_.v12Record->facePages) return std::nullopt;
    const auto entry = open_.v12Record->facePages->find(*view_.faceMemoryKey);
    if (entry == open_.v12Record->facePages->end() || !entry->second.eyePoints) return std::nullopt;
    const auto key = eyeKey(assetID);
    if (!key) return std::nullopt;
    const auto point = entry->second.eyePoints->find(*key);
    if (point == entry->second.eyePoints->end()) return std::nullopt;
    return point->second;
}

// A hand-set point wins over the detected face, so a photo whose face is unmatched can still be
// aligned. This is the anchor that eyeDisplayPoint shifts.
std::optional<NormalizedPoint> AppStore::facePagePoint(const platform::Uuid& assetID) const {
    if (const auto manual = manualEyePoint(assetID)) return manual;
    const auto face = faceForAsset(assetID);
    if (!face) return std::nullopt;
    return targetPoint(*face, displaySettings().eyeTarget);
}

// Carries the loupe's offset from the reference photo's eye over to this photo's eye, so that all
// frames look at the same spot relative to the eye. Whenever a part of that is unknown, the
// photo's own anchor is returned unshifted. For the reference photo itself the scale is 1 and the
// result is the loupe point.
std::optional<NormalizedPoint> AppStore::eyeDisplayPoint(const platform::Uuid& assetID) const {
    const auto point = facePagePoint(assetID);
    if (!point || !project_) return point;
    const ProjectSettings settings = displaySettings();
    const std::optional<NormalizedPoint> loupe = settings.loupeLocked ? settings.loupePoint : liveLoupe_.point();
    if (!loupe) return point;
    const auto referenceID = faceReferenceID();
    if (!referenceID) return point;
    const auto referencePoint = facePagePoint(*referenceID);
    if (!referencePoint) return point;
    const AssetRecord* reference = firstAsset(*project_, *referenceID);
    const AssetRecord* asset = firstAsset(*project_, assetID);
    // The context test also covers the two dereferences below: faceFileURL is empty only without
    // an active context.
    if (!reference || !asset || !open_.activeContext || !imageCache_) return point;
    // Only what the cache already knows: an unknown size counts as 1 × 1.
    const imaging::PixelSize referenceSize = imageCache_->cachedPixelSize(*faceFileURL(*reference));
    const imaging::PixelSize size = imageCache_->cachedPixelSize(*faceFileURL(*asset));
    // Turns an offset in fractions of the reference photo into the same number of pixels on this
    // one. An offset of 0.10 on a reference 6000 pixels wide is 600 pixels; on a photo 3000 wide
    // that is 0.10 × 6000 / 3000 = 0.20. The lower bound of 1 keeps the division from meeting
    // zero.
    const auto scale = [](int from, int to) {
        return static_cast<double>(std::max(1, from)) / static_cast<double>(std::max(1, to));
    };
    return NormalizedPoint{point->x + (loupe->x - referencePoint->x) * scale(referenceSize.width, size.width),
                           point->y + (loupe->y - referencePoint->y) * scale(referenceSize.height, size.height)};
}

std::string AppStore::faceCaption(const platform::Uuid& assetID) const {
    const EyeTarget target = displaySettings().eyeTarget;
    if (manualEyePoint(assetID)) return std::string(kManualPrefix) + targetWord(target);
    const auto face = faceForAsset(assetID);
    if (!face) return kUnmatchedCaption;
    // Face ids count from zero in the caption's terms: id 0 reads "顔1".
    std::string caption = kFacePrefix + std::to_string(face->id + 1);
    // Marks a face that was only paired by position. A choice made by hand and the reference photo
    // itself need no such warning.
    if (!faceMode_.manualFaceChoices.contains(assetID) && faceReferenceID() != assetID) caption += kCandidateSuffix;
    if (target != EyeTarget::face && !targetPoint(*face, target)) caption += kNoEyeSuffix;
    return caption;
}

// Shared last step of the three edits below. `pages` is the complete new map, not a difference,
// and replaces the stored one. The edit goes into a copy of the history, and the view is refreshed
// only after the commit has succeeded.
void AppStore::commitFacePages(std::map<std::string, FacePageMemory> pages, const std::string& label,
                               const ProjectRecord& project) {
    ProjectV12Record history = companionForNewStep(project);
    FastUndoEntry entry = FastUndoEntry::recorded(label, {}, {}, view_.selectedGroupID, view_.selectedGroupID,
                                                  view_.selectedAssetIDs, view_.selectedAssetIDs);
    // Taken before `history.facePages` is overwritten; afterwards the state to undo to would be
    // gone from this copy.
    entry.beforeFacePages = history.facePages.value_or(std::map<std::string, FacePageMemory>{});
    entry.afterFacePages = pages;
    history.facePages = std::move(pages);
    const std::size_t dropped = recordUndoStep(history, std::move(entry));
    if (!commitProjectDomainMutation(project, std::move(history), std::nullopt, std::nullopt)) return;
    noteTrimmedHistory(dropped);
    // Reads the page back from the record, so that the person and the face choices in memory
    // follow what was just committed.
    if (view_.faceMemoryKey) restoreFaceMemory(*view_.faceMemoryKey);
    clearLiveLoupePoint();
}

// Ties a face to the current person on one photo; no id returns the photo to automatic matching.
// The photo must be among the selected ones and the id among its detected faces, otherwise nothing
// is recorded. The memory key is empty while a detection runs, so an edit in that time is refused
// too.
void AppStore::chooseFace(std::optional<std::int64_t> faceID, const platform::Uuid& assetID) {
    if (!view_.faceMemoryKey || !project_) return;
    if (std::find(view_.selectedAssetIDs.begin(), view_.selectedAssetIDs.end(), assetID) ==
        view_.selectedAssetIDs.end())
        return;
    if (faceID) {
        const auto entry = faceMode_.detectedFaces.find(assetID);
        if (entry == faceMode_.detectedFaces.end() ||
            std::none_of(entry->second.begin(), entry->second.end(),
                         [&](const DetectedFace& face) { return face.id == *faceID; }))
            return;
    }
    std::map<std::string, FacePageMemory> pages =
        open_.v12Record ? open_.v12Record->facePages.value_or(std::map<std::string, FacePageMemory>{})
                        : std::map<std::string, FacePageMemory>{};
    FacePageMemory page = installedFacePage();
    if (faceID) {
        page.choices[choiceKey(assetID)] = *faceID;
    } else {
        page.choices.erase(choiceKey(assetID));  // back to automatic matching
    }
    // Hand-set points take precedence in facePagePoint. Left in place, an old one would keep the
    // loupe on the earlier face and hide the new choice.
    if (page.eyePoints) {
        if (const AssetRecord* asset = firstAsset(*project_, assetID)) {
            // Every hand-set eye point of this person on this shot goes, for every eye target.
            const std::string prefix = std::to_string(view_.personIndex) + ":" + asset->shotID.text() + ":";
            // The prefix has to agree with the keys that FacePageMemory::eyePointKey builds. Its
            // colons keep person 1 from also matching the entries of person 12.
            std::erase_if(*page.eyePoints, [&](const auto& point) { return point.first.starts_with(prefix); });
        }
    }
    page.personIndex = view_.personIndex;
    pages[*view_.faceMemoryKey] = std::move(page);
    commitFacePages(std::move(pages), kChooseFaceLabel, *project_);
}

// Sets or replaces the point for the current person, shot and eye target only; points for the
// other targets stay. An asset that is not in the project has no key, and nothing is recorded.
void AppStore::setEyePoint(const NormalizedPoint& point, const platform::Uuid& assetID) {
    if (!project_ || !view_.faceMemoryKey) return;
    const auto key = eyeKey(assetID);
    if (!key) return;
    std::map<std::string, FacePageMemory> pages =
        open_.v12Record ? open_.v12Record->facePages.value_or(std::map<std::string, FacePageMemory>{})
                        : std::map<std::string, FacePageMemory>{};
    FacePageMemory page = installedFacePage();
    if (!page.eyePoints) page.eyePoints.emplace();
    (*page.eyePoints)[*key] = point;
    page.personIndex = view_.personIndex;
    pages[*view_.faceMemoryKey] = std::move(page);
    commitFacePages(std::move(pages), kSetEyePointLabel, *project_);
}

// Edits a copy of the stored pages and, unlike setEyePoint, does not create a page that is
// missing. Without any stored pages it returns before recording a step.
void AppStore::clearEyePoint(const platform::Uuid& assetID) {
    if (!project_ || !view_.faceMemoryKey) return;
    const auto key = eyeKey(assetID);
    if (!key || !open_.v12Record || !open_.v12Record->facePages) return;
    std::map<std::string, FacePageMemory> pages = *open_.v12Record->facePages;
    if (const auto entry = pages.find(*view_.faceMemoryKey); entry != pages.end() && entry->second.eyePoints)
        entry->second.eyePoints->erase(*key);
    // Recorded also when nothing was removed.
    commitFacePages(std::move(pages), kClearEyePointLabel, *project_);
}

// A click in face mode picks the nearest detected eye on that photo, and with it both the face and
// the eye target. Distances are in fractions of the photo's width and height, so on a 6000 × 4000
// photo the limit of 0.045 is 270 pixels across but 180 down.
void AppStore::selectEyeNear(const NormalizedPoint& point, const platform::Uuid& assetID) {
    if (!view_.viewFaceMode || !view_.faceMemoryKey || !project_) return;
    struct Candidate {
        std::int64_t faceID;
        EyeTarget eye;
        double distance;
    };
    std::vector<Candidate> candidates;
    if (const auto entry = faceMode_.detectedFaces.find(assetID); entry != faceMode_.detectedFaces.end()) {
        for (const DetectedFace& face : entry->second) {
            if (face.imageLeftEye)
                candidates.push_back({face.id, EyeTarget::imageLeft,
                                      std::hypot(point.x - face.imageLeftEye->x, point.y - face.imageLeftEye->y)});
            if (face.imageRightEye)
                candidates.push_back({face.id, EyeTarget::imageRight,
                                      std::hypot(point.x - face.imageRightEye->x, point.y - face.imageRightEye->y)});
        }
    }
    // Stable, so that at equal distance the face detected first wins, and within one face the
    // image-left eye.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    if (candidates.empty() || !(candidates.front().distance < kEyeClickDistance)) return;
    const Candidate chosen = candidates.front();

    ProjectV12Record history = companionForNewStep(*project_);
    std::map<std::string, FacePageMemory> pages = history.facePages.value_or(std::map<std::string, FacePageMemory>{});
    FacePageMemory page = installedFacePage();
    if (faceReferenceID() == assetID) {
        // The id is used as a position in the reference photo's face list, so the two have to
        // agree. restoreFaceMemory clamps an index beyond the end.
        page.personIndex = chosen.faceID;  // the clicked face becomes the page's person
    } else {
        page.personIndex = view_.personIndex;
        // choiceKey uses the view's current person, so the clicked face is recorded as that person
        // on this photo.
        page.choices[choiceKey(assetID)] = chosen.faceID;
    }
    pages[*view_.faceMemoryKey] = page;

    FastUndoEntry entry = FastUndoEntry::recorded(kSelectEyeLabel, {}, {}, view_.selectedGroupID,
                                                  view_.selectedGroupID, view_.selectedAssetIDs,
                                                  view_.selectedAssetIDs);
    entry.beforeFacePages = history.facePages.value_or(std::map<std::string, FacePageMemory>{});
    entry.afterFacePages = pages;
    entry.beforeSettings = project_->settings;
    entry.afterSettings = project_->settings;
    history.facePages = std::move(pages);
    const std::size_t dropped = recordUndoStep(history, std::move(entry));
    if (!commitProjectDomainMutation(*project_, std::move(history), std::nullopt, std::nullopt)) return;
    noteTrimmedHistory(dropped);

    // Runs only after the page commit has succeeded; a failed commit leaves the eye target and the
    // loupe as they were. The fixed loupe point is dropped because it was placed relative to the
    // eye looked at before.
    updateSettings([eye = chosen.eye](ProjectSettings& settings) {
        settings.eyeTarget = eye;
        settings.loupePoint.reset();
    });
    resetLiveHover();
    // Comes last, so that the person and choices are reloaded with the new eye target already in
    // the settings.
    if (view_.faceMemoryKey) restoreFaceMemory(*view_.faceMemoryKey);
}

}  // namespace selvarin
