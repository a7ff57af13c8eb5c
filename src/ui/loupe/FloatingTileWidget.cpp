/*
 * Builds a tile's rows once and from then on only changes what they show. The button handlers read
 * assetID_ at the moment of the click, so showPhoto can hand the tile to another photo without
 * connecting anything again. refresh stores the plan in plan_ and the commands in shownActions_;
 * the menus and paintEvent work later from these stored copies. The staged decision, the menus'
 * titles and the canvas are brought up to date at every refresh, while texts and style sheets are
 * left alone when neither the plan nor the palette's button text colour has changed.
 */
#include "ui/loupe/FloatingTileWidget.h"

#include "store/decisions/ExplicitDecisionDraft.h"
#include "ui/comparison/PhotoDecisionButtons.h"
#include "ui/comparison/TileDecorations.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/widgets/ElidingToolButton.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/widgets/ThemedSymbol.h"
#include "workspace/comparison/PhotoGridModel.h"

#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

constexpr const char* kFaceMenuHelp = "この写真で確認する顔と目元を選びます。元写真は変更せず、Ctrl+Zで戻せます。";

// A state button's symbol in `colour`; the pause bars are drawn here.
QIcon decisionIcon(ReviewState state, const QColor& colour) {
    // A name without a simple symbol falls through to the two bars, whichever state it belongs to.
    const QString name = QString::fromLatin1(FloatingTile::buttonSymbol(state));
    if (hasSimpleSymbol(name)) return simpleSymbolIcon(name, 12, colour);
    // Drawn at 24 pixels and shown at 12. The bars span x 6 to 10 and 14 to 18, which leaves 6
    // pixels free on either side.
    QPixmap bars(24, 24);
    bars.fill(Qt::transparent);
    QPainter p(&bars);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(6, 4, 4, 16), 1.5, 1.5);
    p.drawRoundedRect(QRectF(14, 4, 4, 16), 1.5, 1.5);
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(bars);
}

// The systemGray flag goes before the three components, which are read only without it. Frame,
// icons, badge and decision word all take their colour here, so a state looks the same in each
// place.
QColor decisionColour(ReviewState state) {
    const DecisionColour c = PhotoGridModel::colour(state);
    return c.systemGray ? QColor(142, 142, 147) : QColor(c.red, c.green, c.blue);
}

// A pixel size replaces the base font's point size, so captions stay 11 pixels high whatever the
// base; family and weight are kept.
QFont caption(const QFont& base) {
    QFont f = base;
    f.setPixelSize(11);
    return f;
}

const QColor kPurple(175, 82, 222);

}  // namespace

// Rows are added from top to bottom, and each widget belongs to its Qt parent, so the tile frees
// them all. Texts and colours that depend on the photo are left to the first refresh.
FloatingTileWidget::FloatingTileWidget(ComparisonGridModel& model, TileActionsModel& actions,
                                       StagedDecisions& staged, const StoreCore& core,
                                       const DisplaySettings& display, const LoupeDisplay& loupe,
                                       PhotoCanvasServices& canvas, platform::MainQueue& mainQueue,
                                       platform::Uuid assetID, QWidget* parent)
    : QFrame(parent), actions_(actions), model_(model), assetID_(assetID) {
    setObjectName("floating.tile");
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(3, 3, 3, 3);
    rows->setSpacing(0);
    pendingKeep_ = new QPushButton(this);
    pendingKeep_->setFlat(true);
    // Captures the tile and not the asset's ID: after showPhoto the click goes to the new photo.
    connect(pendingKeep_, &QPushButton::clicked, this, [this] {
        model_.togglePendingKeep(assetID_);
    });
    rows->addWidget(pendingKeep_);

    // Face mode: the photo's face caption, opening the menu of its faces, in a row that takes no room while
    // the photo has no face menu.
    faceRow_ = new QWidget(this);
    faceRow_->setObjectName("floating.tile.faceRow");
    auto* faceRow = new QHBoxLayout(faceRow_);
    faceRow->setContentsMargins(4, 4, 4, 4);
    faceMenu_ = new ElidingToolButton(faceRow_);
    faceMenu_->setObjectName("floating.tile.faceMenu");
    faceMenu_->setFont(caption(font()));
    faceMenu_->setPopupMode(QToolButton::InstantPopup);
    auto* faceItems = new QMenu(faceMenu_);
    // The items are made as the menu opens, from the actions of the last refresh, so refresh
    // itself needs to set only the title. Clearing first keeps the items of an earlier opening
    // from piling up.
    connect(faceItems, &QMenu::aboutToShow, this, [this, faceItems] {
        faceItems->clear();
        if (shownActions_.faceMenu)
            addTileActionItems(*faceItems, shownActions_.faceMenu->items, assetID_, actions_, this);
    });
    faceMenu_->setMenu(faceItems);
    faceRow->addWidget(faceMenu_, 1, Qt::AlignLeft);
    faceRow_->hide();
    rows->addWidget(faceRow_);

    auto* info = new QWidget(this);
    info->setObjectName("floating.tile.info");
    info->setAutoFillBackground(true);
    QPalette dim = info->palette();
    // An alpha of 89 out of 255 is black at about 35 percent. It is painted only because the
    // widget fills its own background.
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 89));
    info->setPalette(dim);
    auto* bar = new QHBoxLayout(info);
    bar->setContentsMargins(5, 5, 5, 5);
    number_ = new QLabel(info);
    number_->setStyleSheet(QStringLiteral("color: #34c759; font-family: monospace;"));
    name_ = new QLabel(info);
    name_->setTextFormat(Qt::PlainText);
    words_ = new QLabel(info);
    words_->setTextFormat(Qt::RichText);  // only the fixed words, coloured; the name is plain text
    bar->addWidget(number_);
    bar->addWidget(name_, 1);
    bar->addWidget(words_);
    reference_ = new QPushButton(info);
    connect(reference_, &QPushButton::clicked, this, [this] { actions_.reference(assetID_); });
    bar->addWidget(reference_);
    // The photo's command menu, at the end of the bar every tile shows.
    photoMenu_ = selvarin::ui::photoMenuButton(info, "floating.tile.photoMenu", [this](QMenu& menu) {
        addTileActionItems(menu, shownActions_.photoMenu, assetID_, actions_, this);
    });
    photoMenu_->hide();
    bar->addWidget(photoMenu_);
    rows->addWidget(info);
    canvas_ = new FloatingLensCanvas(model, core, display, loupe, canvas, mainQueue, assetID, this);
    // The only row with a stretch factor, so spare height goes to the photo.
    rows->addWidget(canvas_, 1);

    // Keep and reject stage for Enter, as on every tile that carries them.
    decisions_ = new PhotoDecisionButtons(staged, this);
    decisions_->setContentsMargins(0, 4, 0, 0);
    rows->addWidget(decisions_);

    stateBar_ = new QWidget(this);
    stateBar_->setObjectName("floating.tile.states");
    auto* row = new QHBoxLayout(stateBar_);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    // states_, stateStyles_ and stateIconColours_ grow together and share one index; refresh
    // relies on that. The "decision" property carries the state from here to refresh.
    for (const ReviewState state : {ReviewState::hold, ReviewState::unreviewed}) {
        auto* button = new QPushButton(QString::fromUtf8(reviewWord(state)), stateBar_);
        button->setObjectName(state == ReviewState::hold ? "floating.tile.hold" : "floating.tile.unreviewed");
        button->setProperty("decision", static_cast<int>(state));
        button->setFont(caption(font()));
        connect(button, &QPushButton::clicked, this, [this, state] { actions_.decide(assetID_, state); });
        row->addWidget(button);
        states_.push_back(button);
        // The empty style matches a button without a style sheet, and the invalid colour differs
        // from any real one, so the first refresh draws the icon.
        stateStyles_.emplace_back();
        stateIconColours_.emplace_back();
    }
    decision_ = new QLabel(stateBar_);
    decision_->setFont(caption(font()));
    row->addWidget(decision_);
    row->addStretch(1);
    rows->addWidget(stateBar_);
}

// Clearing shown_ makes the next refresh a full one even if the new plan equals the old. The
// actions are emptied at once, so a menu opened in between offers no command of the previous
// photo. plan_ stays as it was until that refresh.
void FloatingTileWidget::showPhoto(const platform::Uuid& assetID) {
    if (assetID == assetID_) return;
    assetID_ = assetID;
    shown_ = false;
    shownActions_ = TileActions{};
    canvas_->showPhoto(assetID);
}

void FloatingTileWidget::refresh(const FloatingTile& tile, const AssetRecord& asset, std::size_t count) {
    // The staged decision and the menus' titles follow the store at every refresh (they are cheap).
    decisions_->refresh(assetID_);
    shownActions_ = actions_.of(asset);
    faceRow_->setVisible(shownActions_.faceMenu.has_value());
    if (shownActions_.faceMenu) {
        faceMenu_->setText(qs(shownActions_.faceMenu->title));
        faceMenu_->setToolTip(qs(shownActions_.faceMenu->title) + QStringLiteral("\n") + qs(kFaceMenuHelp));
    }
    photoMenu_->setVisible(!shownActions_.photoMenu.empty());
    // Words, buttons and their styles are set again only when they change (a style sheet costs a polish).
    const bool same = shown_ && tile == plan_ && palette().color(QPalette::ButtonText) == shownText_;
    // The comparison above needs the old plan and colour, so it must stay ahead of these
    // assignments. The text colour counts because the icons of the states not chosen are drawn in
    // it, and a theme change alters no plan.
    plan_ = tile;
    shown_ = true;
    shownText_ = palette().color(QPalette::ButtonText);
    canvas_->decorate(TileBadgeLook{qs(tile.badge.word), qs(tile.badge.symbol), decisionColour(tile.badge.state),
                                    tile.activeBadge},
                      tile.overlay);
    // An equal plan does not mean an equal asset record or tile count, so the canvas is configured
    // on this path too.
    if (same) {
        canvas_->configure(asset, tile.slot, static_cast<std::int64_t>(count));
        return;
    }
    pendingKeep_->setVisible(tile.pendingKeep.has_value());
    if (tile.pendingKeep) pendingKeep_->setText(qs(*tile.pendingKeep));
    number_->setText(QString::number(tile.number));
    name_->setText(qs(tile.name));
    name_->setToolTip(qs(tile.nameToolTip));
    // The label reads rich text, so each word is escaped before it goes into its span; a "<" in a
    // word would otherwise start a tag.
    QStringList words;
    for (const TileWord& w : tile.words) {
        const char* colour = w.colour == TileWordColour::cyan ? "#32ade6" : w.colour == TileWordColour::orange ? "#ff9500" : "#34c759";
        words << QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), qs(w.text).toHtmlEscaped());
    }
    words_->setText(words.join(QStringLiteral(" ")));
    reference_->setVisible(tile.referenceTitle.has_value());
    if (tile.referenceTitle) reference_->setText(qs(*tile.referenceTitle));
    stateBar_->setVisible(tile.stateBar);
    for (std::size_t i = 0; i < states_.size(); ++i) {
        QPushButton* b = states_[i];
        const auto state = static_cast<ReviewState>(b->property("decision").toInt());
        // Compact buttons show the icon alone. The word stays in the tool tip and the accessible
        // name.
        b->setText(tile.compactStateButtons ? QString() : QString::fromUtf8(reviewWord(state)));
        b->setToolTip(QString::fromUtf8(reviewWord(state)));
        b->setAccessibleName(QString::fromUtf8(reviewWord(state)));
        const QColor iconColour = state == tile.decision ? decisionColour(state) : palette().color(QPalette::ButtonText);
        if (iconColour != stateIconColours_[i] || b->icon().isNull()) {
            b->setIcon(decisionIcon(state, iconColour));
            stateIconColours_[i] = iconColour;
        }
        b->setIconSize(QSize(12, 12));
        b->setMinimumWidth(tile.compactStateButtons ? 18 : 48);
        b->setMinimumHeight(20);
        // For a state that is no longer the decision the style is empty, which takes the earlier
        // colour off the button.
        const QString style =
            state == tile.decision ? QStringLiteral("color: %1;").arg(decisionColour(state).name()) : QString();
        if (style != stateStyles_[i]) {
            b->setStyleSheet(style);
            stateStyles_[i] = style;
        }
    }
    decision_->setText(qs(tile.decisionWord));
    if (const QString style = QStringLiteral("color: %1;").arg(decisionColour(tile.decision).name());
        style != decisionStyle_) {
        decision_->setStyleSheet(style);
        decisionStyle_ = style;
    }
    canvas_->configure(asset, tile.slot, static_cast<std::int64_t>(count));
    // The frame is painted from plan_ by the tile itself, so it needs its own repaint.
    update();
}

// The caller owns the menu. A chosen decision goes to the tile actions, a rotation to the grid
// model.
std::unique_ptr<QMenu> FloatingTileWidget::contextMenu() {
    return tileContextMenu(*this, "floating.tile.menu",
                           {plan_.decisionMenuItems, plan_.rotationMenu,
                            [this](ReviewState chosen) { actions_.decide(assetID_, chosen); },
                            [this](const TileMenuItem& item) { model_.rotate(item); }},
                           shownActions_, actions_);
}

// Until a refresh has followed the constructor or showPhoto, plan_ does not describe this photo,
// so the event is left to the parent.
void FloatingTileWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!shown_) {
        event->ignore();
        return;
    }
    openTileContextMenu(*event, *canvas_, [this] { return contextMenu(); });
}

// Hidden rows count for nothing here, so the result can change with each full refresh.
int FloatingTileWidget::chromeHeight() const {
    // The photo view asks for no height of its own: the layout's height is that of the rows around it.
    return layout()->sizeHint().height();
}

void FloatingTileWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = decisionColour(plan_.decision);
    // A pen straddles its path, so the path is moved in by half the width: with a width of 4 it
    // runs 2 pixels inside, and the stroke ends at the tile's edge.
    const double w = plan_.borderWidth;
    painter.setPen(QPen(colour, w));
    painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 3, 3);
    if (plan_.rotationMark) {
        painter.setPen(QPen(kPurple, 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 3, 3);
    }
}

}  // namespace selvarin::ui
