// The comparison grid of the floating-loupe arrangement without drawing:
// which photos get a tile (one in A/B mode), whether they form a portrait
// set, the columns and tile height for the height offered, the header rows
// above the grid, each tile's texts and marks, the filmstrip of the group
// below it with the cells its scroll area shows, and what each tile hands
// its floating lens: the inputs from the store and the point the lens looks
// at, so that every tile inspects the same spot. Reads the store each time
// and keeps only the shots' RAW and JPEG files, by the files' generation;
// every action is one store operation. Reads pixel sizes only from the image
// cache's records, never decodes. Main thread only.
#pragma once

#include "model/AssetRecord.h"
#include "model/NormalizedPoint.h"
#include "model/ReviewState.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/PhotoInfoOverlay.h"
#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/loupe/FloatingLoupeLens.h"
#include "workspace/loupe/LoupeSeams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class ComparisonWorkflow;
class DisplaySettings;
class FaceMode;
class GroupEdits;
class ImageWork;
class LoupeDisplay;
class ReviewDecisions;
class ReviewNavigation;
class StagedDecisions;
class StoreCore;
class WorkspaceCommands;

// The slices the grid reads and its rows, filmstrip and tiles write; they
// outlive the model. The decision, group-edit and face-mode slices serve the
// tiles' operations (TileActionsModel).
struct ComparisonGridSlices {
    const StoreCore& core;
    const WorkspaceCommands& commands;
    ComparisonWorkflow& comparison;
    ComparisonViewEdits& viewEdits;
    ReviewNavigation& navigation;
    StagedDecisions& staged;
    DisplaySettings& display;
    LoupeDisplay& loupe;
    ImageWork& images;
    FaceMode& faceMode;
    ReviewDecisions& decisions;
    GroupEdits& groups;

    // The same slices of any set that names them so (WorkspaceSlices, …).
    template <class Slices>
    static ComparisonGridSlices of(const Slices& s) {
        return {s.core,    s.commands, s.comparison, s.viewEdits, s.navigation, s.staged,
                s.display, s.loupe,    s.images,     s.faceMode,  s.decisions,  s.groups};
    }
};

struct ComparisonGridTable {
    std::int64_t columns = 1;
    double tileHeight = 120;
    friend bool operator==(const ComparisonGridTable&, const ComparisonGridTable&) = default;
};

struct ComparisonReferenceBar {
    std::string text;  // "基準固定: " and the reference photo's name
    bool abButtons = false;
    friend bool operator==(const ComparisonReferenceBar&, const ComparisonReferenceBar&) = default;
};

// The rows around the grid, each present only under its condition.
struct ComparisonGridRows {
    static constexpr const char* kQuickNote =
        "クイック採用：数字で表示中の1枚を採用し、他の表示写真を不採用にして次ページへ。未表示写真は変更せず、Ctrl+Zで戻せます。";
    static constexpr const char* kNextCandidate = "次の候補へ";
    static constexpr double kFilmstripHeight = 104;
    bool quickNote = false;
    std::optional<ComparisonReferenceBar> referenceBar;
    std::vector<platform::Uuid> abRow;  // "A を表示", "B を表示": A/B mode with exactly two photos
    bool filmstrip = false;             // outside focus mode
    bool selectionBar = false;          // the simple interface
    friend bool operator==(const ComparisonGridRows&, const ComparisonGridRows&) = default;
};

enum class TileWordColour { accent, cyan, orange };

struct TileWord {
    std::string text;
    TileWordColour colour = TileWordColour::accent;
    friend bool operator==(const TileWord&, const TileWord&) = default;
};

// One tile's texts and marks around its photo.
struct FloatingTile {
    platform::Uuid assetID;
    std::int64_t slot = 0;
    std::int64_t number = 1;  // 1-based among the shown photos, 1 when not among them
    std::string name;
    std::string nameToolTip;  // the capture time as recorded, else "撮影日時不明"
    std::vector<TileWord> words;
    std::optional<std::string> referenceTitle;  // "固定中" / "固定"; none in the simple interface
    std::optional<std::string> pendingKeep;     // number-key batch mode without explicit decisions
    bool pendingKeepOn = false;
    ReviewState decision = ReviewState::unreviewed;
    std::string decisionWord;
    double borderWidth = 1;       // 1 unreviewed, 3 otherwise
    bool rotationMark = false;    // purple, inset by 5
    bool activeBadge = false;     // "表示中"
    DecisionBadge badge;          // as the docked tiles show it: the staged decision first
    bool stateBar = false;        // hold, unreviewed, the word and the photo menu; none in the simple interface
    bool compactStateButtons = false;  // six photos or more: symbols only, 18 wide
    // The context menu of a secondary click on the photo, as the docked tiles offer it: the four decisions
    // (the simple interface) and the display rotation; the photo's items and faces come with its tile actions.
    bool decisionMenuItems = false;
    std::vector<TileMenuItem> rotationMenu;
    std::optional<PhotoInfoOverlay> overlay;  // the photo information overlay; none while it is off
    // The decision buttons' symbols: "checkmark", "xmark", "pause", "circle.dotted".
    static const char* buttonSymbol(ReviewState state);
    friend bool operator==(const FloatingTile&, const FloatingTile&) = default;
};

struct FilmstripCell {
    platform::Uuid assetID;
    std::string name;
    std::string label;  // "比較外", "見た", else the decision's word
    bool chosen = false;  // chosen for comparison: the accent background
    friend bool operator==(const FilmstripCell&, const FilmstripCell&) = default;
};

// The cells a filmstrip scroll area of some width shows at a scroll offset.
struct FilmstripWindow {
    static constexpr double kMargin = 6;
    static constexpr double kSpacing = 6;
    static constexpr double kCellWidth = 100;
    static constexpr double kCellPadding = 3;
    static constexpr double kStride = kCellWidth + 2 * kCellPadding + kSpacing;
    std::size_t first = 0;  // the first cell at least partly in view
    std::size_t end = 0;    // one past the last
    double contentWidth = 2 * kMargin;
    // The left edge of cell `index` in the strip.
    static double cellX(std::size_t index) { return kMargin + static_cast<double>(index) * kStride; }
    static FilmstripWindow of(std::size_t count, double offset, double width);
    friend bool operator==(const FilmstripWindow&, const FilmstripWindow&) = default;
};

class ComparisonGridModel {
public:
    static constexpr double kMinimumTileHeight = 120;
    static constexpr double kSpacing = 5;

    // Every reference must outlive the model.
    ComparisonGridModel(const ComparisonGridSlices& store, const WorkspaceInterfaceSeam& interface)
        : store_(store), interface_(interface) {}

    std::vector<AssetRecord> comparisonAssets() const;
    // Every photo narrower than high by its recorded size; an unrecorded size
    // counts as 1 × 1, which is not portrait.
    bool isPortraitSet(const std::vector<AssetRecord>& assets) const;
    static ComparisonGridTable table(std::size_t count, bool portrait, double height);
    // Each tile's frame in a grid area of `area` (y-down from its top-left
    // corner): the table's columns and tile height, but never lower than
    // `minimumHeight`, `kSpacing` around and between the tiles, the width
    // shared out in whole points. Rows that do not fit the area's height
    // reach below it (the page scrolls them into view).
    static std::vector<Rect> tileFrames(std::size_t count, bool portrait, const Size& area, double minimumHeight = 0);
    // The height of the grid's content for `frames`: their rows and the spacing below the last.
    static double contentHeight(const std::vector<Rect>& frames);
    // The least height of a tile whose rows around the photo take `chrome`:
    // enough for its photo view to hold the lens at its first place at the
    // size lenses start at (FloatingLoupeLens::startDiameter of the loupe
    // size in the settings) with its controls, and never below the table's
    // minimum.
    double minimumTileHeight(double chrome) const;
    ComparisonGridRows rows() const;
    std::vector<FloatingTile> tiles() const;
    std::vector<FilmstripCell> filmstrip() const;

    // What the tile of `asset` hands its lens; `slot` of `count`.
    FloatingLensInputs lensInputs(const AssetRecord& asset, std::int64_t slot, std::int64_t count) const;
    // The point of `asset` the lens looks at: the eye in face mode, none
    // without a project or a base point, else the shared point (laid off from
    // the anchors under anchor sync).
    std::optional<NormalizedPoint> displayPoint(const AssetRecord& asset) const;
    // The key of the shared image resource of `asset`'s photo: the presented
    // slot's source fingerprint when the photo is on the docked page (so that
    // both arrangements share one resource), else the file's own, read now
    // (its path, byte size and modification time), so that a file replaced
    // on disk gets a new resource; a file that cannot be examined gets a key
    // of its own ("missing:" and the photo's ID), whose load then fails.
    // Reads file attributes for a photo beyond the slots.
    std::string imageKey(const AssetRecord& asset) const;
    // The tile's lens callbacks, over the store.
    FloatingLensCallbacks lensCallbacks(const platform::Uuid& assetID) const;

    // The rows' and the filmstrip's actions.
    void nextCandidate();
    void chooseAB(std::size_t index);
    void filmstripClick(const platform::Uuid& assetID);
    void togglePendingKeep(const platform::Uuid& assetID);
    void reference(const platform::Uuid& assetID);
    // A display-rotation item of a tile's context menu; "every shown photo" turns the page's photos.
    void rotate(const TileMenuItem& item);

private:
    const AssetRecord* asset(const platform::Uuid& id) const;
    // Whether another file of `asset`'s shot is a RAW ("arw") or JPEG ("jpg",
    // "jpeg") file: the tile's "RAW + JPEG". Looked up in the shots' files of
    // those kinds, made once per files' generation (the files' IDs, shots and
    // paths change only with it). There must be a project.
    bool hasTwin(const AssetRecord& asset) const;

    // Shot ID → the first two distinct IDs of its RAW and JPEG files, in project order.
    struct Twins {
        std::uint64_t filesGeneration = 0;
        std::unordered_map<platform::Uuid, std::vector<platform::Uuid>> byShot;
    };

    ComparisonGridSlices store_;
    const WorkspaceInterfaceSeam& interface_;
    mutable std::optional<Twins> twins_;
};

}  // namespace selvarin
