/*
 * Finds faces in the photos on screen and picks from them where each shot's loupe starts. Requests
 * begin on the main thread, detection runs as a job on the face queue, and the result is posted
 * back to the main thread, where deliverFaces writes it into the inspection coordinator. The
 * coordinator's request marks prevent repeated work, and the scan request taken at the start tells
 * a result of an earlier open from a current one. The prefetch window of the inspection pages is
 * also worked out here.
 */
#include "store/inspection/InspectionReview.h"

#include "platform/MainQueue.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"

namespace selvarin {

namespace {

constexpr const char* kFaceQueueName = "Selvarin.inspection-faces";

}  // namespace

// A queue that was handed in wins; otherwise one is made on the first request and kept, so later
// jobs share it.
imaging::ImageWorkQueue& InspectionReview::faceQueue() {
    if (faces_.queue) return *faces_.queue;
    if (!ownFaceQueue_) ownFaceQueue_ = std::make_unique<imaging::OperationWorkQueue>(kFaceQueueName, 1);
    return *ownFaceQueue_;
}

void InspectionReview::prepareIndependentFaces(const std::vector<PresentationSlot>& slots) {
    // The coordinator and faceJobs_ are used here and in deliverFaces without a lock, so both must
    // stay on the main thread.
    core_.mainQueue().assertMainThread("InspectionReview::prepareIndependentFaces");
    const std::shared_ptr<ActiveProjectContext> context = core_.open().activeContext;
    if (!context || !core_.project()) return;
    const std::shared_ptr<FaceDetection> detection = faces_.detection;
    const std::filesystem::path root = context->root();
    InspectionCoordinator& coordinator = core_.inspectionCoordinator();
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    for (const PresentationSlot& slot : slots) {
        // Marked by fingerprint before the job is queued, so two slots with one fingerprint start
        // one job. A slot whose asset is not found stays unmarked and can be tried again by a
        // later call.
        if (coordinator.requestedFaces.count(slot.fingerprint)) continue;
        const AssetRecord* asset = catalog ? catalog->asset(slot.assetID, core_.project()->assets) : nullptr;
        if (!asset) continue;
        coordinator.requestedFaces.insert(slot.fingerprint);
        const std::filesystem::path url = root / asset->currentRelativePath;
        const std::weak_ptr<InspectionReview*> alive = alive_;
        platform::MainQueue* mainQueue = &core_.mainQueue();
        const platform::Uuid scanRequest = core_.openRequest().scanRequest;
        // The job holds the folder's context (and so its access) until it ends, the slice only weakly.
        faceJobs_[slot.fingerprint] = faceQueue().add(
            [url, detection, context, alive, mainQueue, scanRequest, slot](const imaging::ImageJob& job) {
                // Cancellation is looked at only before detection. A job cancelled later still
                // posts its result, and deliverFaces then decides by the scan request whether it
                // counts.
                if (job.isCancelled()) return;
                std::vector<DetectedFace> faces;
                try {
                    if (detection) faces = detection->detect(url);
                } catch (...) {
                    // An unreadable photo, one outside the folder or a failed
                    // analysis has no faces: the loupe starts in the centre.
                    faces.clear();
                }
                mainQueue->post([alive, scanRequest, slot, faces = std::move(faces)]() mutable {
                    if (const auto slice = alive.lock()) (**slice).deliverFaces(scanRequest, slot, std::move(faces));
                });
            },
            platform::OperationPriority::high);
    }
}

void InspectionReview::deliverFaces(const platform::Uuid& scanRequest, const PresentationSlot& slot,
                                    std::vector<DetectedFace> faces) {
    faceJobs_.erase(slot.fingerprint);
    // Another open since the request: its result belongs to no photo shown now.
    if (core_.openRequest().scanRequest != scanRequest) return;
    InspectionCoordinator& coordinator = core_.inspectionCoordinator();
    coordinator.faces[slot.shotID] = faces;
    // Faces are stored by shot, but a held position survives only while its fingerprint matches:
    // one held for F1 is kept when F1 reports and replaced when F2 does. A kept position ends here
    // without a notification.
    if (const auto held = coordinator.positions.find(slot.shotID);
        held != coordinator.positions.end() && held->second.fingerprint == slot.fingerprint)
        return;
    // The centre stands when no face came back. Otherwise the first face alone counts: its eyes if
    // found, else the middle of its bounds, so bounds from 0.2 to 0.6 across give x 0.4.
    IndependentLoupePosition position{slot.fingerprint, {0.5, 0.5}, false, IndependentLoupePosition::kCenterSource};
    if (!faces.empty()) {
        const DetectedFace& first = faces.front();
        if (first.eyes) {
            position.center = *first.eyes;
            position.locationSource = IndependentLoupePosition::kAutomaticSource;
        } else {
            position.center = NormalizedPoint{first.bounds.midX(), first.bounds.midY()};
            position.locationSource = IndependentLoupePosition::kFaceCenterSource;
        }
    }
    coordinator.positions[slot.shotID] = std::move(position);
    coordinator.notify(slot.shotID);
}

void InspectionReview::forgetDrawnMarks() { core_.inspectionCoordinator().clearDrawn(); }

void InspectionReview::restorePositions(const std::map<platform::Uuid, IndependentLoupePosition>& positions) {
    core_.inspectionCoordinator().restore(positions);
}

InspectionPrefetchPages InspectionReview::inspectionPrefetchWindow(const InspectionSession& session,
                                                                   std::int64_t current) const {
    const ProjectReviewCatalog* catalog = core_.project() ? core_.reviewCatalog() : nullptr;
    // The namespace must be spelled out, because inside the class the bare name finds this member
    // and hides the free function.
    return selvarin::inspectionPrefetchWindow(session, current, catalog ? &catalog->representatives : nullptr);
}

}  // namespace selvarin
