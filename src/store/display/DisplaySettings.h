// The display settings: the one path of every settings change, the display
// adjustments (previewed on the live loupe while a control is dragged, stored
// through the settings path on commit), the display rotation of photos and
// its selection, and the photo information overlay. The turns and the
// adjustments are applied only when drawing; the photo files are never
// changed. Published as `workspace` and through the settings. Main thread only.
#pragma once

#include "model/AssetRecord.h"
#include "model/NormalizedPoint.h"
#include "model/ProjectSettings.h"
#include "model/SettingsEnums.h"
#include "platform/Uuid.h"
#include "store/display/SettingsMutation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class ImageWork;
class LoupeDisplay;
class StoreCore;

// The photos picked for turning, the overlay mode (memory only), and the
// Space key's magnification cycle.
struct DisplaySettingsState {
    std::set<platform::Uuid> displayRotationSelection;                     // published: workspace
    std::optional<platform::Uuid> displayRotationSelectionAnchorAssetID;  // plain
    PhotoInfoOverlayMode photoInfoOverlayMode = PhotoInfoOverlayMode::off;  // published: workspace
    // The docked loupe split shown while its divider is dragged (published: workspace).
    std::optional<double> dockFractionPreview;
    // The Space key's cycle in force (LoupeZoomCycle), read from this
    // computer's preferences when the store is made (plain).
    std::vector<double> loupeZoomCycle;
};

class DisplaySettings {
public:
    DisplaySettings(StoreCore& core, LoupeDisplay& loupe, ImageWork& images);
    DisplaySettings(const DisplaySettings&) = delete;
    DisplaySettings& operator=(const DisplaySettings&) = delete;

    const DisplaySettingsState& state() const noexcept { return state_; }

    // --- The settings path -----------------------------------------------------------

    // The one path of every settings change. Runs `change` once on a copy of
    // the settings in effect (not at all without a project), normalises it and
    // sends each field where it lives: the fifteen display fields to this
    // computer's display preferences, the shown and reference photos to the
    // selection, and the nine project fields to one undoable commit labelled
    // "案件設定・明示的な表示補正", made first: when the commit is refused,
    // nothing else of the call is applied. Then saves the view position and
    // refreshes the screen. Says what the call came to, so that no caller
    // announces a change that was refused. Touches the disk when it commits.
    SettingsUpdate updateSettings(const std::function<void(ProjectSettings&)>& change);
    // The grouping time window in seconds (kept within 0 … 30).
    SettingsUpdate setGroupingTimeWindow(double seconds);
    // Stores `ids` as the settings' shown photos (a display-only field kept
    // in this computer's view state).
    void updateVisibleAssetIDs(const std::vector<platform::Uuid>& ids);
    // Empties the inspection coordinator's drawn marks: no shot counts as seen at original size.
    void forgetDrawnMarks();
    // Locks the loupe on the live loupe point (none without one) or unlocks
    // it, through the settings path; the toggle flips the lock the same way.
    void setLoupeLocked(bool on);
    void toggleLoupeLock();

    // --- Display rotation and the photo information overlay -----------------------

    // Turns the photos upright again (a project change) and says so when it took effect.
    SettingsUpdate resetDisplayRotation(const std::set<platform::Uuid>& assetIDs);
    // Turns each photo a quarter turn (an undoable settings change) and says so
    // when it took effect. Nothing for an empty list.
    SettingsUpdate rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise);
    void toggleDisplayRotationSelection(const platform::Uuid& assetID);
    void selectDisplayRotationRange(const platform::Uuid& assetID, bool adding);
    void setDisplayRotationSelection(std::set<platform::Uuid> ids);
    // A plain click: the photo becomes the anchor of range selections.
    void setDisplayRotationSelectionAnchor(std::optional<platform::Uuid> assetID);
    // The shown part of the selection when it holds `contextAssetID` and more, else that photo alone.
    std::vector<platform::Uuid> displayRotationTargets(const platform::Uuid& contextAssetID) const;
    // The quarter turns the photo is shown with (0 … 3 for a sound record).
    std::int64_t displayRotationSteps(const platform::Uuid& assetID) const;
    void cyclePhotoInfoOverlay();
    // The overlay text of a shown photo in the current mode; none when off.
    std::optional<std::string> photoInfoOverlayText(const AssetRecord& asset, std::int64_t number) const;
    SettingsUpdate setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner);

    // --- Display adjustments -----------------------------------------------------------
    // While a control is dragged its value goes only to the live loupe state;
    // the commit stores it through updateSettings and clears the live value.
    // Nothing is saved while dragging.

    void previewLoupeSize(double size);
    void previewLoupePlacement(const NormalizedPoint& placement);
    void previewPhotoScale(double scale);
    void previewMagnification(double magnification);
    void setExposurePreview(std::optional<double> exposure);
    void commitLoupeSize(double size);
    void commitLoupePlacement(const NormalizedPoint& placement);
    void commitPhotoScale(double scale);
    void commitMagnification(double magnification);
    // The docked loupe split shown while its divider is dragged (the commit is the layout's).
    void setDockFractionPreview(std::optional<double> fraction);
    // The exposure the photos are drawn with, in stops.
    double displayedExposure() const;
    void commitExposure(double exposure);
    void setExposureAppliesToAllGroups(bool on);

    // --- The Space key's magnification cycle -----------------------------------------

    // Replaces the cycle when `values` make a valid one (LoupeZoomCycle::normalized)
    // and stores it in this computer's preferences; else nothing.
    void setLoupeZoomCycle(const std::vector<double>& values);
    // Moves the loupe to the next magnification of the cycle, from the live
    // magnification when a drag is in progress; nothing without a project.
    void cycleLoupeMagnification();

private:
    // The cycle stored in the preferences of `core`'s environment; the default without any.
    static std::vector<double> storedLoupeZoomCycle(const StoreCore& core);

    StoreCore& core_;
    LoupeDisplay& loupeDisplay_;
    ImageWork& images_;
    DisplaySettingsState state_;
};

}  // namespace selvarin
