#include "ui/comparison/TileDecorations.h"

#include "model/DecisionLook.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/widgets/ThemedSymbol.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace selvarin::ui {

void paintTileBadges(QPainter& p, const QRectF& photo, const TileBadgeLook& look, const QFont& base, double inset,
                     qreal devicePixelRatio) {
    QFont badgeFont = base;
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(badgeFont);
    const QFontMetricsF metrics(badgeFont);
    {
        const double textWidth = metrics.horizontalAdvance(look.word);
        const QSizeF box(textWidth + 12 + 14, metrics.height() + 10);
        const QRectF frame(photo.right() - inset - box.width(), photo.top() + inset, box.width(), box.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 184));
        p.drawRoundedRect(frame, box.height() / 2, box.height() / 2);
        const QPixmap symbol = symbolPixmap(look.symbol, 11, look.colour, devicePixelRatio);
        p.drawPixmap(QPointF(frame.left() + 6, frame.center().y() - 5.5), symbol);
        p.setPen(look.colour);
        p.drawText(QRectF(frame.left() + 20, frame.top(), textWidth + 2, frame.height()), Qt::AlignVCenter, look.word);
    }
    if (look.shown) {
        const QString word = QStringLiteral("表示中");
        const double textWidth = metrics.horizontalAdvance(word);
        const QSizeF box(textWidth + 12 + 14, metrics.height() + 10);
        const QRectF frame(photo.left() + inset, photo.top() + inset, box.width(), box.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 240, 240, 200));
        p.drawRoundedRect(frame, box.height() / 2, box.height() / 2);
        p.drawPixmap(QPointF(frame.left() + 6, frame.center().y() - 5.5),
                     symbolPixmap(QStringLiteral("scope"), 11, QColor(30, 30, 30), devicePixelRatio));
        p.setPen(QColor(30, 30, 30));
        p.drawText(QRectF(frame.left() + 20, frame.top(), textWidth + 2, frame.height()), Qt::AlignVCenter, word);
    }
    p.restore();
}

void addTileActionItems(QMenu& menu, const std::vector<TileAction>& items, const platform::Uuid& assetID,
                        TileActionsModel& actions, QObject* context) {
    for (const TileAction& item : items) {
        if (item.command == TileCommand::startManualEyes) menu.addSeparator();
        const TileAction chosen = item;
        menu.addAction(qs(item.title), context, [&actions, assetID, chosen] { actions.run(assetID, chosen); });
    }
}

std::unique_ptr<QMenu> tileContextMenu(QWidget& tile, const char* objectName, const TileContextMenuContent& content,
                                       const TileActions& actions, TileActionsModel& model) {
    auto owned = std::make_unique<QMenu>(&tile);
    QMenu& menu = *owned;
    menu.setObjectName(objectName);
    if (content.decisions) {
        for (const DecisionLook& look : kDecisionLooks) {
            const ReviewState chosen = look.state;
            menu.addAction(QString::fromUtf8(look.word), &tile, [decide = content.decide, chosen] {
                if (decide) decide(chosen);
            });
        }
        menu.addSeparator();
    }
    QMenu* rotation = menu.addMenu(QString::fromUtf8(PhotoGridModel::kRotationMenu));
    for (const TileMenuItem& item : content.rotation) {
        if (item.title.empty()) {
            rotation->addSeparator();
            continue;
        }
        rotation->addAction(qs(item.title), &tile, [rotate = content.rotate, item] {
            if (rotate) rotate(item);
        });
    }
    // The photo's own items, and in face mode the faces to check on it.
    if (!actions.photoMenu.empty()) {
        menu.addSeparator();
        addTileActionItems(menu, actions.photoMenu, actions.assetID, model, &tile);
    }
    if (actions.faceMenu) {
        QMenu* faces = menu.addMenu(qs(actions.faceMenu->title));
        faces->setObjectName(QString::fromLatin1(objectName) + QStringLiteral(".faces"));
        addTileActionItems(*faces, actions.faceMenu->items, actions.assetID, model, &tile);
    }
    return owned;
}

void openTileContextMenu(QContextMenuEvent& event, const QWidget& photo,
                         const std::function<std::unique_ptr<QMenu>()>& make) {
    // The menu belongs to the photo, not to the bars or the buttons around it.
    if (!photo.geometry().contains(event.pos())) {
        event.ignore();
        return;
    }
    make()->exec(event.globalPos());
}

QToolButton* photoMenuButton(QWidget* parent, const char* objectName, std::function<void(QMenu&)> fill) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(themedSymbolIcon(QString::fromUtf8(TileActions::kPhotoMenuSymbol), 13));
    button->setFixedWidth(static_cast<int>(TileActions::kPhotoMenuWidth));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("この写真の確認済み・比較からの除外・分割"));
    auto* items = new QMenu(button);
    items->setObjectName(QString::fromLatin1(objectName) + QStringLiteral(".items"));
    QObject::connect(items, &QMenu::aboutToShow, button, [items, fill = std::move(fill)] {
        items->clear();
        fill(*items);
    });
    button->setMenu(items);
    return button;
}

}  // namespace selvarin::ui
