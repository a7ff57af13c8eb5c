#include "ui/loupe/FloatingTileWidget.h"

#include "store/decisions/ExplicitDecisionDraft.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSymbols.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/TileActionsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

// A decision button's symbol in `colour`; the pause bars are drawn here.
QIcon decisionIcon(ReviewState state, const QColor& colour) {
    const QString name = QString::fromLatin1(FloatingTile::buttonSymbol(state));
    if (hasSimpleSymbol(name)) return simpleSymbolIcon(name, 12, colour);
    QPixmap bars(24, 24);
    bars.fill(Qt::transparent);
    QPainter p(&bars);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(6, 4, 4, 16), 1.5, 1.5);
    p.drawRoundedRect(QRectF(14, 4, 4, 16), 1.5, 1.5);
    p.end();
    return QIcon(bars);
}

QColor decisionColour(ReviewState state) {
    const DecisionColour c = PhotoGridModel::colour(state);
    return c.systemGray ? QColor(142, 142, 147) : QColor(c.red, c.green, c.blue);
}

const QColor kPurple(175, 82, 222);

}  // namespace

FloatingTileWidget::FloatingTileWidget(const ComparisonGridModel& model, TileActionsModel& actions,
                                       const StoreCore& core, const DisplaySettings& display,
                                       const LoupeDisplay& loupe, PhotoCanvasServices& canvas, platform::Uuid assetID,
                                       QWidget* parent)
    : QFrame(parent), actions_(actions), model_(model), assetID_(assetID) {
    setObjectName("floating.tile");
    setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(3, 3, 3, 3);
    rows->setSpacing(0);
    pendingKeep_ = new QPushButton(this);
    pendingKeep_->setFlat(true);
    connect(pendingKeep_, &QPushButton::clicked, this, [this] {
        const_cast<ComparisonGridModel&>(model_).togglePendingKeep(assetID_);
    });
    rows->addWidget(pendingKeep_);
    auto* info = new QWidget(this);
    info->setObjectName("floating.tile.info");
    info->setAutoFillBackground(true);
    QPalette dim = info->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 89));
    info->setPalette(dim);
    auto* bar = new QHBoxLayout(info);
    bar->setContentsMargins(5, 5, 5, 5);
    number_ = new QLabel(info);
    name_ = new QLabel(info);
    name_->setTextFormat(Qt::PlainText);
    words_ = new QLabel(info);
    words_->setTextFormat(Qt::RichText);  // only the fixed words, coloured; the name is plain text
    bar->addWidget(number_);
    bar->addWidget(name_, 1);
    bar->addWidget(words_);
    reference_ = new QPushButton(info);
    connect(reference_, &QPushButton::clicked, this, [this] { const_cast<ComparisonGridModel&>(model_).reference(assetID_); });
    bar->addWidget(reference_);
    rows->addWidget(info);
    canvas_ = new FloatingLensCanvas(model, core, display, loupe, canvas, assetID, this);
    rows->addWidget(canvas_, 1);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    for (const ReviewState state : {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed}) {
        auto* button = new QPushButton(QString::fromUtf8(reviewWord(state)), buttons);
        button->setProperty("decision", static_cast<int>(state));
        connect(button, &QPushButton::clicked, this, [this, state] { actions_.decide(assetID_, state); });
        row->addWidget(button);
        decisions_.push_back(button);
    }
    decision_ = new QLabel(buttons);
    row->addWidget(decision_);
    row->addStretch(1);
    rows->addWidget(buttons);
}

void FloatingTileWidget::refresh(const FloatingTile& tile, const AssetRecord& asset) {
    // Words, buttons and their styles are set again only when they change (a style sheet costs a polish).
    const bool same = shown_ && tile == plan_ && palette().color(QPalette::ButtonText) == shownText_;
    plan_ = tile;
    shown_ = true;
    shownText_ = palette().color(QPalette::ButtonText);
    if (same) {
        canvas_->configure(asset, tile.slot, static_cast<std::int64_t>(model_.comparisonAssets().size()));
        return;
    }
    pendingKeep_->setVisible(tile.pendingKeep.has_value());
    if (tile.pendingKeep) pendingKeep_->setText(qs(*tile.pendingKeep));
    number_->setText(QString::number(tile.number));
    number_->setStyleSheet(QStringLiteral("color: #34c759; font-family: monospace;"));
    name_->setText(qs(tile.name));
    name_->setToolTip(qs(tile.nameToolTip));
    QStringList words;
    for (const TileWord& w : tile.words) {
        const char* colour = w.colour == TileWordColour::cyan ? "#32ade6" : w.colour == TileWordColour::orange ? "#ff9500" : "#34c759";
        words << QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), qs(w.text).toHtmlEscaped());
    }
    words_->setText(words.join(QStringLiteral(" ")));
    reference_->setVisible(tile.referenceTitle.has_value());
    if (tile.referenceTitle) reference_->setText(qs(*tile.referenceTitle));
    for (QPushButton* b : decisions_) {
        const auto state = static_cast<ReviewState>(b->property("decision").toInt());
        b->setText(tile.compactStateButtons ? QString() : QString::fromUtf8(reviewWord(state)));
        b->setToolTip(QString::fromUtf8(reviewWord(state)));
        b->setIcon(decisionIcon(state, state == tile.decision ? decisionColour(state) : palette().color(QPalette::ButtonText)));
        b->setIconSize(QSize(12, 12));
        b->setMinimumWidth(tile.compactStateButtons ? 18 : 48);
        b->setStyleSheet(state == tile.decision ? QStringLiteral("color: %1;").arg(decisionColour(state).name()) : QString());
    }
    decision_->setText(qs(tile.decisionWord));
    decision_->setStyleSheet(QStringLiteral("color: %1;").arg(decisionColour(tile.decision).name()));
    canvas_->configure(asset, tile.slot, static_cast<std::int64_t>(model_.comparisonAssets().size()));
    update();
}

void FloatingTileWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = decisionColour(plan_.decision);
    const double w = plan_.borderWidth;
    painter.setPen(QPen(colour, w));
    painter.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 3, 3);
    if (plan_.rotationMark) {
        painter.setPen(QPen(kPurple, 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 3, 3);
    }
}

}  // namespace selvarin::ui
