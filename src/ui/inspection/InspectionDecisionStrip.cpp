/*
 * Two equal-width buttons and a context menu set the review state of one photo. show() remembers
 * the shot and redraws both buttons from a model read from the store, while clicks and menu
 * entries go to InspectionPhotoDecisionButtons::press. No handler here redraws, so a new decision
 * appears when show() next runs.
 */
#include "ui/inspection/InspectionDecisionStrip.h"

#include "store/inspection/InspectionReview.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/widgets/WidgetFonts.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/inspection/InspectionPhotoControlsModel.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace selvarin::ui {
namespace {

// Without an L in the placeholder, arg() writes a double with a decimal point in every locale; a
// decimal comma would split the opacity into two arguments.
QString rgba(const InspectionControlColour& c, double opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red).arg(c.green).arg(c.blue).arg(opacity);
}

}  // namespace

InspectionDecisionStrip::InspectionDecisionStrip(const StoreCore& core, InspectionReview& inspection, QWidget* parent)
    : QWidget(parent), core_(core), inspection_(inspection) {
    setObjectName("inspection.photo");
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    const auto& bg = InspectionPhotoDecisionButtons::kBackground;
    // The dot in the name is escaped because an unescaped one would end the id in the selector.
    // Selecting by id keeps the background off the buttons.
    setStyleSheet(QStringLiteral("QWidget#inspection\\.photo { background: rgb(%1,%2,%3); }")
                      .arg(bg.red)
                      .arg(bg.green)
                      .arg(bg.blue));
    setToolTip(qs(InspectionPhotoDecisionButtons::kHelp));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setFont(scaledFont(font(), 0.9));
        button->setMinimumHeight(InspectionPhotoDecisionButtons::kMinimumButtonHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::NoFocus);
        // shotID_ is read at the click, so one connection serves whichever shot was shown last.
        // Index 0 keeps and 1 rejects, so the model's buttons must come in that order.
        connect(button, &QPushButton::clicked, this, [this, i] {
            const ReviewState decision = i == 0 ? ReviewState::keep : ReviewState::reject;
            InspectionPhotoDecisionButtons::press(inspection_, shotID_, decision);
        });
        layout->addWidget(button, 1);
        buttons_[i] = button;
    }
}

// This hides QWidget::show(), so visibility is changed with setVisible().
void InspectionDecisionStrip::show(const platform::Uuid& shotID) {
    shotID_ = shotID;
    const InspectionPhotoDecisionButtons model = InspectionPhotoDecisionButtons::of(core_, shotID);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const InspectionDecisionButton& b = model.buttons[i];
        QPushButton* button = buttons_[i];
        button->setObjectName(qs(b.identifier));
        // The look (text, icon, style sheet) is set again only when it changed:
        // a new style sheet re-styles the button, which a page move need not.
        InspectionDecisionButton look = b;
        // With the identifier cleared, moving between two shots with the same decision compares
        // equal and skips the restyling.
        look.identifier.clear();
        if (shown_[i] == look) continue;
        shown_[i] = std::move(look);
        button->setText(qs(b.title));
        const QColor colour(b.colour.red, b.colour.green, b.colour.blue);
        button->setIcon(simpleSymbolIcon(qs(b.symbol), 14, colour));
        button->setProperty("chosen", b.chosen);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                             " border-radius: 7px; padding: 2px 6px; }")
                                  .arg(colour.name(), rgba(b.colour, b.fillOpacity), rgba(b.colour, b.outlineOpacity)));
    }
}

// The menu is also a child of the strip, so the caller must drop it before the strip is destroyed.
std::unique_ptr<QMenu> InspectionDecisionStrip::contextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("inspection.photo.menu");
    // Copied, so the choice applies to the photo the menu was opened on even if show() moves the
    // strip on meanwhile.
    const platform::Uuid shot = shotID_;
    menu->addAction(qs(InspectionPhotoDecisionButtons::kHold), this, [this, shot] {
        InspectionPhotoDecisionButtons::press(inspection_, shot, ReviewState::hold);
    });
    menu->addAction(qs(InspectionPhotoDecisionButtons::kUnreviewed), this, [this, shot] {
        InspectionPhotoDecisionButtons::press(inspection_, shot, ReviewState::unreviewed);
    });
    return menu;
}

// exec() blocks until the menu closes; the temporary pointer deletes it afterwards.
void InspectionDecisionStrip::contextMenuEvent(QContextMenuEvent* event) { contextMenu()->exec(event->globalPos()); }

}  // namespace selvarin::ui
