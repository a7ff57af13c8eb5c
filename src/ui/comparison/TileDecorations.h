// What every photo tile draws and offers the same way, the docked grid's and
// the floating page's: the decision badge and the "表示中" badge over the
// photo's top corners, the items of a tile's face menu and photo menu, each
// calling the tile actions, and the context menu a secondary click on the
// photo opens. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "model/ReviewState.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/TileActionsModel.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QContextMenuEvent;
class QFont;
class QMenu;
class QObject;
class QPainter;
class QToolButton;
class QWidget;

namespace selvarin::ui {

struct TileBadgeLook {
    QString word;    // the decision's word (with "・未確定" while one is staged)
    QString symbol;  // its badge symbol
    QColor colour;   // the decision's colour
    bool shown = false;  // the judgment target: "表示中" at the leading corner
};

// The decision badge at the top trailing corner of `photo` and, for the
// judgment target, the "表示中" badge at its top leading corner, each `inset`
// from the corner; `base` is the tile's font.
void paintTileBadges(QPainter& painter, const QRectF& photo, const TileBadgeLook& look, const QFont& base,
                     double inset, qreal devicePixelRatio);

// Appends one menu entry per item, each running the item on the photo
// `assetID` through `actions` (which must outlive the menu); a divider goes
// before the manual eye items of a face menu. `context` owns the connections.
void addTileActionItems(QMenu& menu, const std::vector<TileAction>& items, const platform::Uuid& assetID,
                        TileActionsModel& actions, QObject* context);

// What a tile's context menu offers besides its tile actions: the four
// decisions (the simple interface) and the display-rotation items, and the
// operations they run (a decision makes the photo the active one first).
struct TileContextMenuContent {
    bool decisions = false;
    std::vector<TileMenuItem> rotation;
    std::function<void(ReviewState)> decide;
    std::function<void(const TileMenuItem&)> rotate;
};

// The context menu of the photo of `tile` (its owner), named `objectName`:
// the decisions, "表示を回転（元写真は未変更）" with the rotation items, the
// photo's own items of `actions` and, in face mode, its faces in a submenu
// named `objectName` + ".faces". Every item runs through `content` or
// `model`, which must outlive the menu.
std::unique_ptr<QMenu> tileContextMenu(QWidget& tile, const char* objectName, const TileContextMenuContent& content,
                                       const TileActions& actions, TileActionsModel& model);

// A secondary click `event` on a tile: the menu `make` gives opens when the
// click lands on the tile's `photo`; elsewhere (the tile's bars and buttons)
// the event goes on to the tile's parent.
void openTileContextMenu(QContextMenuEvent& event, const QWidget& photo,
                         const std::function<std::unique_ptr<QMenu>()>& make);

// The tile's photo menu button (the "ellipsis" symbol, 24 wide), named
// `objectName`; `fill` fills its emptied menu each time it opens.
QToolButton* photoMenuButton(QWidget* parent, const char* objectName, std::function<void(QMenu&)> fill);

}  // namespace selvarin::ui
