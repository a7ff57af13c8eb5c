// The operations behind a comparison tile's controls, as plain values: the
// face menu of face mode, the reference button, the hold and unreviewed
// buttons with their tint, the photo menu, and the callbacks of the tile's
// photo view. Every control calls one store operation (the decision buttons
// two: the photo becomes the active one first) and lets the store decide,
// refuse and report. A tile's values are built from the photo's record of
// the moment; the next rebuild of the page gives the current one. Main
// thread only.
#pragma once

#include "model/AssetRecord.h"
#include "model/NormalizedPoint.h"
#include "model/ReviewState.h"
#include "store/links/FaceDetection.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class DisplaySettings;
class FaceMode;
class GroupEdits;
class LoupeDisplay;
class ReviewDecisions;
class ReviewNavigation;
class StoreCore;

// The slices the tiles' operations read and write; they outlive the model.
struct TileActionsSlices {
    const StoreCore& core;
    ReviewNavigation& navigation;
    ReviewDecisions& decisions;
    ComparisonViewEdits& viewEdits;
    DisplaySettings& display;
    const LoupeDisplay& loupe;
    FaceMode& faceMode;
    GroupEdits& groups;

    // The same slices of any set that names them so (WorkspaceSlices, ComparisonGridSlices, …).
    template <class Slices>
    static TileActionsSlices of(const Slices& s) {
        return {s.core, s.navigation, s.decisions, s.viewEdits, s.display, s.loupe, s.faceMode, s.groups};
    }
};

enum class TileCommand {
    chooseFace,                 // the item's face, none: back to the position estimate
    startManualEyes,            // clicks on photos place eye points
    clearEyePoint,
    endManualEyes,
    manualAlignment,            // face mode off, anchor sync, anchor placing on
    toggleSeen,
    toggleComparisonExclusion,
    unpairShot,
    separateAsset,
};

struct TileAction {
    std::string title;
    TileCommand command = TileCommand::chooseFace;
    std::optional<std::int64_t> face;  // chooseFace only
    friend bool operator==(const TileAction&, const TileAction&) = default;
};

struct TileFaceMenu {
    std::string title;  // the store's face caption of the photo
    std::vector<TileAction> items;
    friend bool operator==(const TileFaceMenu&, const TileFaceMenu&) = default;
};

// What face mode draws over a tile's photo, in display form (after the
// display rotation), y upwards from the photo's lower left.
struct TileFaceMarks {
    std::string caption;                 // the store's face caption of the photo
    std::optional<NormalizedPoint> eye;  // where the loupe centres: the hand-set point, else the person's eye
    bool manual = false;                 // the eye point was set by hand
    std::optional<NormalizedRect> face;  // the current person's face on the photo
    friend bool operator==(const TileFaceMarks&, const TileFaceMarks&) = default;
};

// Orange for a held photo's hold button, grey otherwise.
enum class TileTint { orange, gray };

struct TileStateButton {
    ReviewState state = ReviewState::hold;
    std::string help;           // "保留", "未判定"; also the accessibility label
    TileTint tint = TileTint::gray;
    friend bool operator==(const TileStateButton&, const TileStateButton&) = default;
};

struct TileActions {
    static constexpr const char* kPhotoMenuSymbol = "ellipsis";
    static constexpr double kPhotoMenuWidth = 24;

    platform::Uuid assetID;
    std::optional<TileFaceMenu> faceMenu;       // face mode only
    std::optional<TileFaceMarks> faceMarks;     // face mode only
    std::optional<std::string> referenceTitle;  // "固定中" / "固定"; none in the simple interface
    bool isReference = false;                   // the photo is the comparison's reference ("固定中")
    std::vector<TileStateButton> stateButtons;  // hold, then unreviewed; none in the simple interface
    std::vector<TileAction> photoMenu;          // none in the simple interface
    friend bool operator==(const TileActions&, const TileActions&) = default;
};

class TileActionsModel {
public:
    // Every reference must outlive the model.
    TileActionsModel(const TileActionsSlices& store, const WorkspaceInterfaceSeam& interface)
        : store_(store), interface_(interface) {}

    TileActions of(const AssetRecord& asset) const;
    // The marks face mode draws on the photo; none outside face mode.
    std::optional<TileFaceMarks> faceMarks(const platform::Uuid& assetID) const;

    // A face-menu or photo-menu item of the photo `assetID`.
    void run(const platform::Uuid& assetID, const TileAction& action);
    void reference(const platform::Uuid& assetID);
    // The photo becomes the active one, then the tile decision.
    void decide(const platform::Uuid& assetID, ReviewState state);

    // The tile's photo view. A click on the photo makes it active and then,
    // only when it lands on the drawn image (`onImage`, normalised to it),
    // places the anchor while anchors are being placed, else picks the eye
    // near the point.
    void click(const platform::Uuid& assetID, const std::optional<NormalizedPoint>& onImage);
    void activate(const platform::Uuid& assetID);
    // A click that landed on the drawn image at `point` (photo form): the
    // anchor while anchors are being placed, else the eye near the point.
    void pointOnImage(const platform::Uuid& assetID, const NormalizedPoint& point);
    void anchor(const NormalizedPoint& point, const platform::Uuid& assetID);
    void featureSelect(const NormalizedPoint& point, const platform::Uuid& assetID);
    void loupeSizePreview(double size);
    void loupePlacementPreview(const NormalizedPoint& placement);
    void magnificationPreview(double magnification);

private:
    TileActionsSlices store_;
    const WorkspaceInterfaceSeam& interface_;
};

}  // namespace selvarin
