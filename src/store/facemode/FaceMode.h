// Face mode on comparison pages: the loupe follows one person's eyes across
// the shown photos. The faces are found off the main thread, once per
// distinct page, on the face queue; results that come back for a page no
// longer asked for are dropped. The user's face choices and hand-set eye
// points are kept per page in the companion record, each change one undoable
// step through the store's commit path. None of these reports an error to
// its caller. Built over the review navigation and the loupe and display
// slices; the slices below those reach it through the core's followers.
// Published as `faceMode`. Main thread only.
#pragma once

#include "imaging/ImageWorkQueue.h"
#include "model/AssetRecord.h"
#include "model/FacePageMemory.h"
#include "model/NormalizedPoint.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/links/FaceDetection.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class ImageWork;
class LoupeDisplay;
class ReviewNavigation;
class StoreCore;

// What face mode found on the shown photos and the run that finds it. The
// current person and the installed page key are the view's.
struct FaceModeState {
    static constexpr const char* kOff = "顔確認 OFF";
    // The latest results, per shown photo, each in face order (published: faceMode).
    std::map<platform::Uuid, std::vector<DetectedFace>> detectedFaces;
    // The user's face choices for the current person on the shown photos (published: faceMode).
    std::map<platform::Uuid, std::int64_t> manualFaceChoices;
    std::string faceStatus = kOff;  // published: faceMode
    imaging::ImageJobHandle faceOperation;  // the latest run (plain)
};

// The token and the page key of the latest run (plain).
struct FaceRunState {
    // Face detection started under another value is dropped when it reports.
    platform::Uuid faceRequest = platform::Uuid::random();
    std::optional<std::string> faceWorkSignature;  // what the last face run covered
};

class FaceMode {
public:
    FaceMode(StoreCore& core, LoupeDisplay& loupe, ImageWork& images, DisplaySettings& display,
             ReviewNavigation& navigation, FaceAnalysis analysis);
    // A run under way stops before its next photo; its result finds no slice.
    ~FaceMode();
    FaceMode(const FaceMode&) = delete;
    FaceMode& operator=(const FaceMode&) = delete;

    const FaceModeState& state() const noexcept { return state_; }
    const FaceRunState& run() const noexcept { return work_; }

    // The page's reference photo: the view's reference photo when shown, else
    // the first shown photo; none when nothing is shown.
    std::optional<platform::Uuid> faceReferenceID() const;
    // The faces found on the reference photo; the persons of the page.
    std::vector<DetectedFace> referenceFaces() const;
    // Turns face mode on (loupe at 1:1 on the eyes, detection asked) or off
    // (the run under way abandoned). Nothing without a project.
    void setFaceMode(bool on);
    // Asks for the faces of the shown page unless its key is the latest run's
    // (`force`: always). Nothing during the single-shot inspection, outside
    // face mode, without an open folder or without a face analysis.
    void detectVisibleFaces(bool force);
    // Installs `key` as the page whose results are shown, with its person and face choices.
    void restoreFaceMemory(const std::string& key);
    // Steps the current person `step` places, wrapping round the reference photo's faces.
    void movePerson(std::int64_t step);
    // Another project opens: the run under way is abandoned and every result,
    // choice and page key of the open one forgotten.
    void forgetFaceWork();
    // "<person>:<asset UUID>".
    std::string choiceKey(const platform::Uuid& assetID) const;
    // "<person>:<shot UUID>:<eye target>"; none without a project or an asset of that ID.
    std::optional<std::string> eyeKey(const platform::Uuid& assetID) const;

    // The current person's face on the photo: the user's choice, else an
    // automatic match that holds both ways on a photo with as many faces as
    // the reference photo.
    std::optional<DetectedFace> faceForAsset(const platform::Uuid& assetID) const;
    // The same face's points, as the loupe aligns on them; none without one.
    std::optional<FacePoints> facePointsForAsset(const platform::Uuid& assetID) const;
    std::optional<NormalizedPoint> manualEyePoint(const platform::Uuid& assetID) const;
    // Where the photo's loupe looks: its eye point moved by the loupe's offset
    // from the reference photo's eye, in pixels. Reads sizes only from the
    // image cache's dimension cache; never decodes.
    std::optional<NormalizedPoint> eyeDisplayPoint(const platform::Uuid& assetID) const;
    std::string faceCaption(const platform::Uuid& assetID) const;
    // The page-memory edits, each one undoable step. Touch the disk.
    void chooseFace(std::optional<std::int64_t> faceID, const platform::Uuid& assetID);
    void setEyePoint(const NormalizedPoint& point, const platform::Uuid& assetID);
    void clearEyePoint(const platform::Uuid& assetID);
    void selectEyeNear(const NormalizedPoint& point, const platform::Uuid& assetID);
    // Commits `pages` as the companion record's face pages, one undo step `label`.
    void commitFacePages(std::map<std::string, FacePageMemory> pages, const std::string& label,
                         const ProjectRecord& project);

private:
    // Rebuilds manualFaceChoices from the installed page's memory.
    void restoreCurrentFaceChoices();
    // The results of the run `token` for page `key` of `projectID` under `context`, back on the main thread.
    void deliverFaces(const platform::Uuid& token, const platform::Uuid& projectID,
                      const std::shared_ptr<ActiveProjectContext>& context,
                      std::map<platform::Uuid, std::vector<DetectedFace>> faces, const std::string& key,
                      std::int64_t failures);
    void setDetectedFaces(std::map<platform::Uuid, std::vector<DetectedFace>> faces);
    void setManualFaceChoices(std::map<platform::Uuid, std::int64_t> choices);
    void setFaceStatus(std::string text);
    // The photo's file in the open folder; none without one.
    std::optional<std::filesystem::path> faceFileURL(const AssetRecord& asset) const;
    // The shown page's key; none without a face analysis or an open folder.
    std::optional<std::string> shownFacePageKey() const;
    // The hand-set eye point, else the matched face's point for the eye target.
    std::optional<NormalizedPoint> facePagePoint(const platform::Uuid& assetID) const;
    // The installed page's memory: its choices and eye points (empty when none).
    FacePageMemory installedFacePage() const;
    imaging::ImageWorkQueue& faceQueue();

    StoreCore& core_;
    LoupeDisplay& loupeDisplay_;
    ImageWork& images_;
    DisplaySettings& display_;
    ReviewNavigation& navigation_;
    FaceAnalysis analysis_;
    FaceModeState state_;
    FaceRunState work_;
    // Scheduled work holds this weakly and does nothing once the slice is gone.
    std::shared_ptr<FaceMode*> alive_;
    std::unique_ptr<imaging::OperationWorkQueue> ownFaceQueue_;  // made on first use; stopped first
};

}  // namespace selvarin
