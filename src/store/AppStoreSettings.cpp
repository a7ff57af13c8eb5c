/*
 * Applies a settings change as one step, splitting it between the project record and this
 * machine's view and display preferences. Every edit here runs through updateSettings, which
 * commits the project's share with an undo entry before it touches the view. The returned
 * SettingsUpdate tells a refused commit from a change that was only local.
 */
#include "store/AppStore.h"

namespace selvarin {

namespace {

constexpr const char* kSettingsStepLabel = "案件設定・明示的な表示補正";
constexpr const char* kRotationReset = "表示回転を戻しました（元写真は未変更）";

}  // namespace

SettingsUpdate AppStore::updateSettings(const std::function<void(ProjectSettings&)>& change) {
    environment_.mainQueue->assertMainThread("AppStore::updateSettings");
    if (!project_) return SettingsUpdate::noProject;
    const ProjectSettings old = displaySettings();
    ProjectSettings changed = old;
    change(changed);
    normalizeSettingsChange(old, changed, project_->settings.timeWindowSeconds);
    // Runs after the caller's change, so a loupe point set in that same change is dropped too.
    if (changed.syncMode != old.syncMode || changed.eyeTarget != old.eyeTarget) {
        resetLiveHover();
        changed.loupePoint.reset();
    }
    if (changed == old) return SettingsUpdate::unchanged;

    bool committed = false;
    const ProjectSettings stored = withProjectFields(project_->settings, changed);
    // Only a difference in the project's own fields costs an undo step and a commit; a purely
    // local change skips to the view updates and returns applied.
    if (stored != project_->settings) {
        ProjectRecord record = editableProject();
        const ProjectSettings before = record.settings;
        record.settings = stored;
        ProjectV12Record history = companionForNewStep(record);
        FastUndoEntry entry = FastUndoEntry::recorded(kSettingsStepLabel, {}, {}, view_.selectedGroupID,
                                                      view_.selectedGroupID, view_.selectedAssetIDs,
                                                      view_.selectedAssetIDs);
        entry.beforeSettings = before;
        entry.afterSettings = stored;
        const std::size_t dropped = recordUndoStep(history, std::move(entry));
        // A refusal returns before the selection and local preferences are written, so they never
        // run ahead of the record.
        if (!commitProjectDomainMutation(std::move(record), std::move(history), std::nullopt, std::nullopt))
            return SettingsUpdate::refused;
        noteTrimmedHistory(dropped);
        committed = true;
    }

    if (changed.visibleAssetIDs != old.visibleAssetIDs) setSelectedAssetIDs(changed.visibleAssetIDs);
    if (changed.referenceAssetID != old.referenceAssetID) setViewReferenceAssetID(changed.referenceAssetID);
    setLocalDisplayPreferences(LocalDisplayPreferences::from(changed));
    persistLocalViewResume();
    forgetDrawnMarks();
    presentationChanged(false);
    return committed ? SettingsUpdate::committed : SettingsUpdate::applied;
}

SettingsUpdate AppStore::setGroupingTimeWindow(double seconds) {
    return updateSettings([seconds](ProjectSettings& settings) { settings.timeWindowSeconds = seconds; });
}

SettingsUpdate AppStore::resetDisplayRotation(const std::set<platform::Uuid>& assetIDs) {
    const SettingsUpdate update = updateSettings([&](ProjectSettings& settings) {
        for (const auto& id : assetIDs) settings.displayRotationSteps.erase(id);
    });
    // An unchanged result goes on: with nothing to erase, the marks are still forgotten and the
    // message still shown.
    if (update == SettingsUpdate::noProject || update == SettingsUpdate::refused) return update;
    forgetDrawnMarks();
    setActivity(kRotationReset);
    return update;
}

void AppStore::OwnSettings::updateVisibleAssetIDs(const std::vector<platform::Uuid>& ids) {
    // The result is dropped, so the caller does not learn of a refusal.
    store_.updateSettings([&](ProjectSettings& settings) { settings.visibleAssetIDs = ids; });
}

}  // namespace selvarin
