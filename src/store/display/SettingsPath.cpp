/*
 * Runs project settings changes through one path, updateSettings, which the setters here call with
 * a small edit function. The edit works on a copy of the settings in effect; the copy is
 * normalised and compared, its project fields are committed as an undoable step if they differ
 * from the record, and the view and local display fields are applied after that. The result tells
 * callers such as resetDisplayRotation how far the change got.
 */
#include "store/display/DisplaySettings.h"

#include "platform/MainQueue.h"
#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"

namespace selvarin {

namespace {

constexpr const char* kSettingsStepLabel = "案件設定・明示的な表示補正";
constexpr const char* kRotationReset = "表示回転を戻しました（元写真は未変更）";

}  // namespace

DisplaySettings::DisplaySettings(StoreCore& core, LoupeDisplay& loupe, ImageWork& images)
    : core_(core), loupeDisplay_(loupe), images_(images) {
    state_.loupeZoomCycle = storedLoupeZoomCycle(core_);
}

SettingsUpdate DisplaySettings::updateSettings(const std::function<void(ProjectSettings&)>& change) {
    core_.environment().mainQueue->assertMainThread("DisplaySettings::updateSettings");
    if (!core_.project()) return SettingsUpdate::noProject;
    const ProjectSettings old = core_.displaySettings();
    ProjectSettings changed = old;
    change(changed);
    normalizeSettingsChange(old, changed, core_.project()->settings.timeWindowSeconds);
    // A loupe point belongs to the sync mode and eye target it was found under, so a change of
    // either drops it, even one that the edit itself has just set.
    if (changed.syncMode != old.syncMode || changed.eyeTarget != old.eyeTarget) {
        loupeDisplay_.resetLiveHover();
        changed.loupePoint.reset();
    }
    // Compared after normalising: with 30 seconds in effect, a request for 45 becomes 30 and
    // counts as unchanged.
    if (changed == old) return SettingsUpdate::unchanged;

    bool committed = false;
    const ProjectSettings stored = withProjectFields(core_.project()->settings, changed);
    // The comparison is with the project record, not with the settings in effect, so a change of
    // display fields alone makes no undo step.
    if (stored != core_.project()->settings) {
        ProjectRecord record = core_.editableProject();
        const ProjectSettings before = record.settings;
        record.settings = stored;
        ProjectV12Record history = core_.companionForNewStep(record);
        FastUndoEntry entry = FastUndoEntry::recorded(kSettingsStepLabel, {}, {}, core_.view().selectedGroupID,
                                                      core_.view().selectedGroupID, core_.view().selectedAssetIDs,
                                                      core_.view().selectedAssetIDs);
        // Both sides of the step hold complete settings, not just the fields that changed.
        entry.beforeSettings = before;
        entry.afterSettings = stored;
        const std::size_t dropped = core_.recordUndoStep(history, std::move(entry));
        // The commit comes before the selection, the reference photo and the local display
        // preferences are set, so a refusal leaves those three as they were.
        if (!core_.commitProjectDomainMutation(std::move(record), std::move(history), std::nullopt, std::nullopt))
            return SettingsUpdate::refused;
        // The count comes from recordUndoStep but is reported only once the commit has gone
        // through.
        core_.noteTrimmedHistory(dropped);
        committed = true;
    }

    if (changed.visibleAssetIDs != old.visibleAssetIDs) core_.setSelectedAssetIDs(changed.visibleAssetIDs);
    if (changed.referenceAssetID != old.referenceAssetID) core_.setViewReferenceAssetID(changed.referenceAssetID);
    core_.setLocalDisplayPreferences(LocalDisplayPreferences::from(changed));
    core_.persistLocalViewResume();
    forgetDrawnMarks();
    core_.presentationChanged(false);
    return committed ? SettingsUpdate::committed : SettingsUpdate::applied;
}

SettingsUpdate DisplaySettings::setGroupingTimeWindow(double seconds) {
    return updateSettings([seconds](ProjectSettings& settings) { settings.timeWindowSeconds = seconds; });
}

SettingsUpdate DisplaySettings::resetDisplayRotation(const std::set<platform::Uuid>& assetIDs) {
    const SettingsUpdate update = updateSettings([&](ProjectSettings& settings) {
        for (const auto& id : assetIDs) settings.displayRotationSteps.erase(id);
    });
    // An unchanged result goes on to the message as well; only a missing project or a refused
    // commit stops here.
    if (update == SettingsUpdate::noProject || update == SettingsUpdate::refused) return update;
    forgetDrawnMarks();
    core_.setActivity(kRotationReset);
    return update;
}

void DisplaySettings::updateVisibleAssetIDs(const std::vector<platform::Uuid>& ids) {
    updateSettings([&](ProjectSettings& settings) { settings.visibleAssetIDs = ids; });
}

void DisplaySettings::setLoupeLocked(bool on) {
    const std::optional<NormalizedPoint> livePoint = loupeDisplay_.liveLoupe().point();
    updateSettings([on, &livePoint](ProjectSettings& settings) {
        settings.loupeLocked = on;
        // Locking stores the live point as it was before the update, or none if the loupe had no
        // point. Unlocking leaves the stored point in place.
        if (on) settings.loupePoint = livePoint;
    });
}

void DisplaySettings::toggleLoupeLock() { setLoupeLocked(!core_.displaySettings().loupeLocked); }

}  // namespace selvarin
