// What the store asks of the features that plug into it: the second-display
// loupe, the presentation refresh, the Lightroom link, the inspection mode, the
// output runs, the image work and the window's alerts. Each feature fills in
// its own members; a member nobody has filled in does nothing and reports that
// nothing of its kind is going on. Main thread only, like the store.
#pragma once

#include "model/LocalViewResume.h"

#include <optional>

namespace selvarin {

class AppStoreFeatures {
public:
    virtual ~AppStoreFeatures() = default;

    // The second-display loupe: whether its window exists, is shown and stands
    // on the chosen display; closing it.
    virtual bool loupeDisplayHasOutput() const { return false; }
    virtual void stopLoupeDisplay() {}

    // Recomputes what is on screen from the store's state.
    virtual void presentationChanged(bool /*force*/) {}

    // The Lightroom link: the offer to complete a hand-over for the new
    // revision, the queued automatic sync, and the pause after a save whose
    // outcome is unknown (never fails).
    enum class LightroomOrigin { userEdit, open };
    virtual void offerAutomaticLightroomCompletion(LightroomOrigin /*origin*/) {}
    virtual void queueLightroomAutoSync(bool /*force*/) {}
    virtual void pauseLightroomAfterUnconfirmedSave() {}

    // The inspection mode: saving its resume position (throws the save's
    // error), its scheduled draft save, and the run on the open project.
    virtual void checkpointInspectionResume(bool /*forUpdate*/) {}
    virtual void saveInspectionDraft() {}
    virtual void endInspection() {}
    // Puts the saved run back at `shot`, else starts a new one there.
    virtual void resumeInspection(const std::optional<platform::Uuid>& /*shot*/) {}
    // The shots of the current inspection page in page order; none outside a run.
    virtual std::optional<std::vector<platform::Uuid>> inspectionBatchShotIDs() const { return std::nullopt; }

    // Output and organisation runs.
    virtual void cancelOutputPreparation(bool /*announce*/) {}
    virtual bool isFileOperationRunning() const { return false; }

    // Stops all image work of the open project.
    virtual void cancelImagePreparation() {}

    // Whether the open project is the sample shoot that ships with the application.
    virtual bool isBundledSample() const { return false; }

    // Alerts of the window. The first shows "ファイル処理中です。完了後に終了してください。"
    // and returns when it is closed; the second asks whether to quit although
    // the project folder is behind, true for "ローカル記録を残して終了".
    virtual void showFileOperationRunningAlert() {}
    virtual bool confirmQuitWithProjectFolderBehind() { return false; }
};

}  // namespace selvarin
