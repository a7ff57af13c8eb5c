// The photo grid of the comparison workspace as plain values: its geometry
// (rows and tile height for a column count and height) and one tile per
// presented slot, in slot order, with its header texts, decision state,
// frames, badge, shown marker, output warning, which controls it carries and
// the display-rotation items of its context menu. Rebuilt from the store on
// every change; the widget draws the tiles and calls the actions named here.
// Main thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "model/ReviewState.h"
#include "model/SettingsEnums.h"
#include "workspace/loupe/LoupeSeams.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class InspectionReview;
class ReviewDecisions;
class ReviewNavigation;
class WorkspaceCommands;
class StagedDecisions;
class StoreCore;

// A fixed sRGB colour of a decision; `systemGray` stands for the system grey at 0.45.
struct DecisionColour {
    int red = 0, green = 0, blue = 0;
    bool systemGray = false;
    friend bool operator==(const DecisionColour&, const DecisionColour&) = default;
};

// A tile's decision badge: the staged decision when there is one, else the
// saved one; its word ("・未確定" after a staged one) and symbol.
struct DecisionBadge {
    ReviewState state = ReviewState::unreviewed;
    std::string word;
    std::string symbol;
    friend bool operator==(const DecisionBadge&, const DecisionBadge&) = default;
};

struct PhotoGridGeometry {
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    double tileHeight = 30;
    static constexpr double kSpacing = 4;
    static constexpr double kMinimumTileHeight = 30;
    static PhotoGridGeometry of(std::size_t slots, std::int64_t columns, double height);
    friend bool operator==(const PhotoGridGeometry&, const PhotoGridGeometry&) = default;
};

struct TileMenuItem {
    std::string title;                // empty: a divider
    std::vector<platform::Uuid> assets;
    bool clockwise = false;
    bool reset = false;               // resets the photos' rotation instead
    bool allShown = false;            // every presented photo, read when chosen
    friend bool operator==(const TileMenuItem&, const TileMenuItem&) = default;
};

struct PhotoTile {
    PresentationSlot slot;
    bool assetFound = false;
    std::string number;        // in the keep colour
    std::string fileName;      // empty in focus mode or without the asset
    ReviewState state = ReviewState::unreviewed;
    DecisionColour colour;
    double frameWidth = 1;     // 1 unreviewed, 2.5 otherwise
    bool marked = false;       // purple frame inset by 5
    bool shown = false;        // "表示中"
    std::string badgeSymbol;
    std::string badgeWord;
    bool outputWarning = false;  // "以前の出力あり・コピーは残します"
    std::optional<std::string> fastChoiceTitle;  // comparison, detailed interface
    bool inspectionControls = false;             // re-check note, position menu, lock
    bool recheckNote = false;
    std::string lockSymbol;                      // "lock.fill" or "lock.open"
    bool inspectionDecisions = false;            // the inspection page's keep and reject strip
    bool stateButtons = false;                   // "保留", "未判定"
    bool decisionMenuItems = false;              // simple interface: four decisions in the menu
    std::optional<PhotoInfoOverlayCorner> overlayCorner;
    std::vector<TileMenuItem> rotationMenu;      // under "表示を回転（元写真は未変更）"
    friend bool operator==(const PhotoTile&, const PhotoTile&) = default;
};

class PhotoGridModel {
public:
    static constexpr const char* kFastChoiceHelp =
        "この写真を番号で選ぶのと同じ操作です。元写真・EXIFは変更せず、Ctrl+Zで戻せます。";
    static constexpr const char* kOutputWarning = "以前の出力あり・コピーは残します";
    static constexpr const char* kRotationMenu = "表示を回転（元写真は未変更）";

    // Every reference must outlive the model.
    PhotoGridModel(StoreCore& core, ReviewNavigation& navigation, StagedDecisions& staged,
                   ReviewDecisions& decisions, DisplaySettings& display, const WorkspaceCommands& commands,
                   const InspectionReview& inspection, WorkspaceSeams seams)
        : core_(core),
          navigation_(navigation),
          staged_(staged),
          decisions_(decisions),
          display_(display),
          commands_(commands),
          inspection_(inspection),
          seams_(seams) {}

    static DecisionColour colour(ReviewState state);
    static const char* symbol(ReviewState state);
    // The badge of a photo of the comparison, from its decisions as the
    // comparison presents them (`found`: the photo is in the project; an
    // absent one reads unreviewed).
    static DecisionBadge badge(const StagedDecisions& staged, const platform::Uuid& assetID, bool found);

    std::vector<PhotoTile> tiles();

    // The display-rotation items of the context menu of the photo `assetID`
    // among `shown` photos on screen: this photo, the rotation selection it
    // belongs to, every shown photo, and the reset. The floating page's
    // tiles offer the same items.
    static std::vector<TileMenuItem> rotationMenu(const DisplaySettings& display, const platform::Uuid& assetID,
                                                  std::size_t shown);
    // Turns (or resets) the photos of `item`; an item for every shown photo
    // turns `shown`, read when chosen. The store reports the turn or its
    // refusal in its status line.
    static void rotate(DisplaySettings& display, const TileMenuItem& item, const std::vector<platform::Uuid>& shown);

    // The actions of a tile.
    void fastChoice(const PhotoTile& tile);                 // numbered choice of the slot
    void stateButton(const PhotoTile& tile, ReviewState state);  // active, then the tile decision
    void rotate(const TileMenuItem& item);  // "every shown photo": the presented slots

private:
    StoreCore& core_;
    ReviewNavigation& navigation_;
    StagedDecisions& staged_;
    ReviewDecisions& decisions_;
    DisplaySettings& display_;
    const WorkspaceCommands& commands_;
    const InspectionReview& inspection_;
    WorkspaceSeams seams_;
};

}  // namespace selvarin
