/*
 * Lays the loupe's controls out in one row and keeps them in step with the model, the store and
 * the width at hand. The store observation and the model's reading both lead to refresh, which
 * compares a snapshot of what the bar shows with the last one and restyles only on a difference.
 * fitToWidth then decides which controls and texts have room, and runs again at each resize. The
 * detail popover is built at its first opening and refreshed along with the bar. refreshing_
 * guards both against nested refreshes and against taking the code's own slider changes for the
 * user's.
 */
#include "ui/loupe/LoupeControlBar.h"

#include "store/display/LoupeDisplay.h"
#include "ui/loupe/LoupeZoomLabel.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/ClosingPopover.h"
#include "ui/widgets/DoubleClickAction.h"
#include "ui/widgets/TitledButton.h"
#include "workspace/loupe/LoupeZoomCycleSetting.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {
namespace {

using R = SelvarinColorRole;

// The colour's own alpha is not used; `alpha` is a fraction, such as 0.45 for a highlighted
// preset.
QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The light text and symbols of the dark loupe area.
const QColor kForeground(255, 255, 255, 235);

// The slider works in thousandths of the magnification.
constexpr double kSliderScale = 1000.0;

}  // namespace

// `cycle` may be null, and the bar then has no cycle button. The first refresh comes last because
// it touches nearly every widget made here.
LoupeControlBar::LoupeControlBar(StoreObservation& observation, const StoreCore& core, LoupeDisplay& loupe,
                                 LoupeControlBarModel& model, LoupeZoomCycleSetting* cycle,
                                 const WorkspaceInterfaceSeam& interface, QWidget* parent)
    : QWidget(parent),
      observation_(observation),
      core_(core),
      loupe_(loupe),
      model_(model),
      cycle_(cycle),
      interface_(interface) {
    setObjectName(LoupeControlBarModel::kIdentifier);
    setAccessibleName(qs(LoupeControlBarModel::kIdentifier));
    setFixedHeight(static_cast<int>(LoupeControlBarModel::kHeight));
    setFont(captionFont(font()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);

    auto* group = new QFrame(this);
    presetGroup_ = group;
    group->setObjectName("loupe.standardPresets");
    // The dot in the object name is escaped, or the selector would read what follows it as a class
    // name.
    group->setStyleSheet(QStringLiteral("#loupe\\.standardPresets { background: rgba(255,255,255,0.06); border-radius: 7px; }"));
    auto* presetRow = new QHBoxLayout(group);
    presetRow->setContentsMargins(2, 2, 2, 2);
    presetRow->setSpacing(2);
    // The buttons are made once, in the model's order; refresh later pairs them with the presets
    // by index.
    for (const LoupePresetButton& preset : model_.standardPresets()) {
        auto* button = new QToolButton(group);
        button->setText(qs(preset.title));
        button->setToolTip(qs(preset.help));
        button->setAccessibleName(qs(preset.accessibility));
        button->setAutoRaise(true);
        const double value = preset.value;
        connect(button, &QToolButton::clicked, this, [this, value] { model_.commitPreset(value); });
        presetRow->addWidget(button);
        presets_.push_back(button);
    }
    // Keeps the group at the width of its buttons, which fitToWidth sets from their texts.
    group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(group);

    lowZoom_ = new LoupeLowZoomMenu([this](double v) { model_.commitPreset(v); }, model_.effectiveMagnification(), this);
    row->addWidget(lowZoom_);

    if (cycle_) {
        cycleButton_ = new QToolButton(this);
        cycleButton_->setObjectName("loupe.zoomCycle");
        cycleButton_->setPopupMode(QToolButton::InstantPopup);
        cycleButton_->setAutoRaise(true);
        cycleButton_->setMinimumWidth(24);
        // Empty for now; refresh fills it.
        cycleButton_->setMenu(new QMenu(cycleButton_));
        row->addWidget(cycleButton_);
    }

    // Takes the spare width, so the lock and the details button stand at the trailing edge.
    row->addStretch(1);

    const TitledButton lock = makeTitledButton(this, true, 5);
    lock_ = lock.button;
    lock_->setObjectName("loupe.lock");
    lock_->setAutoRaise(true);
    // The cast holds only as long as makeTitledButton gives its button a QHBoxLayout.
    auto* lockRow = static_cast<QHBoxLayout*>(lock_->layout());
    lockRow->setContentsMargins(4, 0, 4, 0);
    lockRow->insertStretch(0, 1);  // the content stands at the trailing edge
    lockSymbol_ = lock.symbol;
    lockTitle_ = lock.title;
    lockHint_ = lock.keyHint;
    lockHint_->setProperty("secondary", false);
    connect(lock_, &QToolButton::clicked, this, [this] { model_.toggleLock(); });
    row->addWidget(lock_);

    details_ = new QToolButton(this);
    details_->setObjectName("loupe.details");
    details_->setAutoRaise(true);
    details_->setToolTip(qs(LoupeControlBarModel::kDetailsHelp));
    // The model decides whether the details are shown, and the popover follows it.
    connect(details_, &QToolButton::clicked, this, [this] {
        model_.toggleDetails();
        if (model_.detailsShown()) openDetails();
        else if (popover_) popover_->hide();
    });
    row->addWidget(details_);

    model_.reading().setOnChange([this] { refresh(); });
    observer_ = observation_.subscribe([this](StoreChanges) { refresh(); });
    refresh();
}

// Both callbacks capture this bar, so both are taken back before it goes.
LoupeControlBar::~LoupeControlBar() {
    model_.reading().setOnChange({});
    observation_.unsubscribe(observer_);
}

void LoupeControlBar::refresh() {
    // A call arriving during a refresh is dropped, not queued. Each way out below must clear the
    // flag, or the bar would never refresh again.
    if (refreshing_) return;
    refreshing_ = true;
    const ThemeColors& theme = currentTheme();
    // The bar's symbols in the loupe area's light foreground: the area is dark
    // whatever the palette, and a palette change must not turn them dark on dark.
    const QColor foreground = kForeground;
    const auto presets = model_.standardPresets();
    // What the bar shows; when none of it changed (a page move, say) its
    // style sheets, icons and menu are not made again.
    Shown now{presets, theme(R::accent).rgba(), model_.effectiveMagnification(), interface_.showsShortcutHints(),
              {}, {}, model_.lockButton()};
    // The cycle menu is built from these two, so they belong to the snapshot; without a cycle they
    // stay empty and compare equal.
    if (cycle_) {
        now.sequence = cycle_->sequence();
        now.toggles = cycle_->toggles();
    }
    // The popover shows values the snapshot lacks, such as the centre button's title, so it is
    // refreshed even when the bar is not.
    if (shown_ == now) {
        if (popover_) refreshPopover();
        refreshing_ = false;
        return;
    }
    // `now` is moved from here on; the code below reads `presets` and the model instead.
    shown_ = std::move(now);
    // Bounded by both lists, since the number of buttons is fixed at construction while the
    // presets are asked for anew.
    for (std::size_t i = 0; i < presets.size() && i < presets_.size(); ++i) {
        const QString background = presets[i].highlighted ? rgba(theme(R::accent), 0.45) : QStringLiteral("transparent");
        // The width is set from the text (fitToWidth), so the padding is vertical only.
        presets_[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 5px; "
                                                  "padding: 4px 0px; }")
                                       .arg(background));
        presets_[i]->setProperty("highlighted", presets[i].highlighted);
    }
    lowZoom_->setCurrent(model_.effectiveMagnification());
    if (cycleButton_ && cycle_) {
        const QString sequence = qs(cycle_->sequence());
        cycleButton_->setIcon(symbolIcon(QStringLiteral("arrow.triangle.2.circlepath"), 16, foreground));
        cycleButton_->setText(interface_.showsShortcutHints() ? QStringLiteral("Space") : QString());
        cycleButton_->setToolButtonStyle(interface_.showsShortcutHints() ? Qt::ToolButtonTextUnderIcon
                                                                         : Qt::ToolButtonIconOnly);
        cycleButton_->setToolTip(QStringLiteral("Space：") + sequence +
                                 qs("。ここで切り替える倍率を選べます。位置固定は") + qs(LoupeControlBarModel::kLockKey));
        cycleButton_->setAccessibleName(qs("Spaceキーの倍率ローテーション：") + sequence);
        QMenu* menu = cycleButton_->menu();
        menu->clear();
        menu->addAction(qs("Spaceで切り替える倍率（2つ以上）"))->setEnabled(false);
        for (const auto& toggle : cycle_->toggles()) {
            QAction* action = menu->addAction(qs(toggle.title));
            action->setCheckable(true);
            // Set before the handler is connected, so filling the menu is not taken for a choice
            // by the user.
            action->setChecked(toggle.on);
            action->setEnabled(toggle.enabled);
            const double value = toggle.value;
            connect(action, &QAction::toggled, this, [this, value](bool on) {
                cycle_->setToggle(value, on);
                refresh();
            });
        }
        menu->addSeparator();
        menu->addAction(qs("初期設定に戻す（25 → 100 → 200 → 400）"), this, [this] {
            cycle_->setZoomCycle(LoupeZoomCycle::defaultCycle());
            refresh();
        });
    }
    // Goes before fitToWidth, which needs the full lock width measured there.
    refreshLock();
    details_->setIcon(symbolIcon(QString::fromUtf8(LoupeControlBarModel::kDetailsSymbol), 15, foreground));
    if (popover_) refreshPopover();
    fitToWidth();
    refreshing_ = false;
}

// The width of the narrowest arrangement, from the widths fitToWidth last stored, rounded up so
// that no fraction is cut off.
QSize LoupeControlBar::minimumSizeHint() const {
    const LoupeBarFit narrowest{false, false, false, true};
    return {static_cast<int>(std::ceil(LoupeBarFit::width(narrowest, widths_))), QWidget::minimumSizeHint().height()};
}

void LoupeControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToWidth();
}

int LoupeControlBar::presetTextWidth(const QToolButton* button) const {
    return button->fontMetrics().horizontalAdvance(button->text());
}

// Depends on fit_, so fitToWidth asks for it only after choosing the fit.
double LoupeControlBar::presetPadding() const {
    return fit_.narrowPresets ? LoupeControlBarModel::kNarrowPresetPadding : LoupeControlBarModel::kPresetPadding;
}

// Measures every control, lets LoupeBarFit choose what the bar's width can hold, then applies the
// choice. It changes only sizes and visibility, so a resize needs no restyling.
void LoupeControlBar::fitToWidth() {
    const auto group = [this](double padding) {
        const QMargins m = presetGroup_->layout()->contentsMargins();
        // With margins of 2 and 2, spacing 2, a padding of 6 and texts 30, 36 and 36 wide, this
        // gives 4 + 42 + 50 + 50 = 146. The padding is rounded up as it is for the buttons below,
        // so the sum matches their real widths.
        double total = m.left() + m.right();
        for (std::size_t i = 0; i < presets_.size(); ++i)
            total += presetTextWidth(presets_[i]) + 2 * std::ceil(padding) + (i > 0 ? presetGroup_->layout()->spacing() : 0);
        return total;
    };
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    LoupeBarWidths w;
    w.presets = group(LoupeControlBarModel::kPresetPadding);
    w.presetsNarrow = group(LoupeControlBarModel::kNarrowPresetPadding);
    // Measured whether or not the control is visible, so one hidden for lack of room can come back
    // when the bar grows.
    w.lowZoom = lowZoom_->sizeHint().width();
    w.cycle = cycleButton_ ? std::max(cycleButton_->sizeHint().width(), cycleButton_->minimumWidth()) : 0;
    w.lockFull = lockFullWidth_;
    w.lockSymbol = static_cast<double>(LoupeLockButton::kSymbolOnlyWidth) + 8;
    w.details = details_->sizeHint().width();
    w.spacing = row->spacing();
    w.margins = margins.left() + margins.right();
    // updateGeometry makes the parent layout ask for minimumSizeHint again, which may resize the
    // bar and lead back here. Calling it only on a change ends that circle.
    if (widths_.presets != w.presets || widths_.lowZoom != w.lowZoom || widths_.lockFull != w.lockFull ||
        widths_.cycle != w.cycle || widths_.details != w.details) {
        widths_ = w;
        updateGeometry();
    }
    fit_ = LoupeBarFit::in(width(), w);

    const int padding = static_cast<int>(std::ceil(presetPadding()));
    for (QToolButton* preset : presets_) preset->setFixedWidth(presetTextWidth(preset) + 2 * padding);
    lowZoom_->setVisible(fit_.lowZoom);
    if (cycleButton_) cycleButton_->setVisible(fit_.cycle);
    // The title needs room in the bar and a full width that refreshLock accepted; 0 stands for one
    // too wide for the button.
    const bool title = fit_.lockTitle && lockFullWidth_ > 0;
    lockTitle_->setVisible(title);
    lockHint_->setVisible(title && !lockHint_->text().isEmpty());
    lock_->setFixedWidth(title ? lockFullWidth_ : static_cast<int>(w.lockSymbol));
}

// Sets the lock's texts and symbol and measures how wide it is with its title. Whether the title
// stays visible is settled by fitToWidth afterwards.
void LoupeControlBar::refreshLock() {
    const LoupeLockButton lock = model_.lockButton();
    const ThemeColors& theme = currentTheme();
    lock_->setAccessibleName(qs(lock.accessibility));
    lock_->setToolTip(qs(lock.help));
    lock_->setProperty("locked", lock.locked);
    const QColor symbol = lock.locked ? theme(R::accent) : kForeground;
    // Drawn for the screen's pixel ratio, so the symbol stays sharp on a scaled display.
    lockSymbol_->setPixmap(symbolPixmap(qs(lock.symbol), 14, symbol, devicePixelRatioF()));
    lockTitle_->setText(qs(lock.title));
    lockHint_->setText(lock.keyHint ? qs(*lock.keyHint) : QString());
    // The title with its key hint when it fits the button's own maximum, else
    // the symbol alone; fitToWidth then also weighs the bar's width.
    lockTitle_->setVisible(true);
    // A hidden label would drop out of the size hint measured below, so title and hint are shown
    // first, even if fitToWidth hides them again.
    lockHint_->setVisible(lock.keyHint.has_value());
    // Drops the layout's cached hint, which may still belong to the earlier text.
    lock_->layout()->invalidate();
    const int full = lock_->layout()->sizeHint().width();
    // With a maximum of 150, a hint of 140 is kept as 140, while 160 becomes 0 and leaves the
    // symbol alone.
    lockFullWidth_ = full <= static_cast<int>(lock.maximumWidth) ? full : 0;
    lock_->setMinimumHeight(24);
}

void LoupeControlBar::openDetails() {
    if (!popover_) buildPopover();
    // Comes before adjustSize, since the button titles it sets go into the popover's size.
    refreshPopover();
    popover_->adjustSize();
    // Lines up the right edges: for a button 24 wide and a popover 300 wide the offset is -276.
    // The popover starts 4 pixels below the button.
    const QPoint below = details_->mapToGlobal(QPoint(details_->width() - popover_->width(), details_->height() + 4));
    popover_->move(below);
    popover_->show();
}

// Runs once, at the first opening. The popover is the bar's child and is kept when hidden, so
// later openings only refresh and move it.
void LoupeControlBar::buildPopover() {
    popover_ = new ClosingPopover([this] { model_.detailsClosed(); }, this);
    popover_->setObjectName("loupe.details.popover");
    popover_->setFixedWidth(static_cast<int>(LoupeDetailControls::kWidth));
    popover_->setAutoFillBackground(true);
    popover_->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(qs(LoupeDetailControls::kHeading), popover_);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    heading->addWidget(title);
    heading->addStretch(1);
    popoverZoom_ = new LoupeZoomLabel(observation_, core_, loupe_, popover_);
    heading->addWidget(popoverZoom_);
    column->addLayout(heading);

    slider_ = new QSlider(Qt::Horizontal, popover_);
    // A click or drag leaves the keyboard where it was (with the photos, for
    // the culling keys); only Tab gives the slider the keys.
    slider_->setFocusPolicy(Qt::TabFocus);
    slider_->setObjectName("loupe.details.slider");
    // QSlider holds whole numbers only, so a magnification of 1.5 stands at 1500.
    slider_->setRange(static_cast<int>(LoupeDetailControls::kSliderMinimum * kSliderScale),
                      static_cast<int>(LoupeDetailControls::kSliderMaximum * kSliderScale));
    // Press and release enclose a drag, so all the values in between belong to one edit.
    connect(slider_, &QSlider::sliderPressed, this, [this] { model_.sliderEditingChanged(true); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // A value set by refreshPopover is not the user's and must not go back to the model.
        if (refreshing_) return;
        const double v = static_cast<double>(value) / kSliderScale;
        if (slider_->isSliderDown()) {
            model_.sliderChanged(v);
            return;
        }
        // A keyboard step: a whole edit of its own.
        model_.sliderEditingChanged(true);
        model_.sliderChanged(v);
        model_.sliderEditingChanged(false);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { model_.sliderEditingChanged(false); });
    // The filter is the slider's child and lives as long as it does.
    slider_->installEventFilter(new DoubleClickAction([this] { model_.sliderReset(); }, slider_));
    column->addWidget(slider_);

    auto* wideRow = new QHBoxLayout;
    auto* wideCaption = new QLabel(qs(LoupeDetailControls::kWideCaption), popover_);
    wideCaption->setFont(captionFont(wideCaption->font()));
    wideRow->addWidget(wideCaption);
    // Read once, when the popover is built; refreshPopover does not renew these titles.
    for (const LoupeMenuChoice& choice : model_.details().wide) {
        auto* button = new QPushButton(qs(choice.title), popover_);
        const double value = choice.value;
        connect(button, &QPushButton::clicked, this, [this, value] { model_.commitPreset(value); });
        wideRow->addWidget(button);
        wide_.push_back(button);
    }
    wideRow->addStretch(1);
    column->addLayout(wideRow);

    // Made without a title; refreshPopover sets it before the popover is shown, as it does for
    // redraw_.
    centre_ = new QPushButton(popover_);
    connect(centre_, &QPushButton::clicked, this, [this] { model_.resetCentre(); });
    column->addWidget(centre_, 0, Qt::AlignLeft);

    auto* divider = new QFrame(popover_);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* help = new QLabel(qs(LoupeDetailControls::kGestureHelp), popover_);
    help->setFont(captionFont(help->font()));
    help->setProperty("secondary", true);
    column->addWidget(help);

    redraw_ = new QPushButton(popover_);
    connect(redraw_, &QPushButton::clicked, this, [this] { model_.refreshLoupe(); });
    column->addWidget(redraw_, 0, Qt::AlignLeft);
}

// Needs a built popover, which each caller makes sure of.
void LoupeControlBar::refreshPopover() {
    const LoupeDetailControls d = model_.details();
    const ThemeColors& theme = currentTheme();
    // The popover follows the theme's palette and text colour, unlike the bar, whose symbols keep
    // the light foreground.
    QPalette palette = theme.palette();
    palette.setColor(QPalette::WindowText, theme(R::text));
    popover_->setPalette(palette);
    // The earlier value is put back instead of false, because refresh calls this while its own
    // guard is still up.
    const bool was = refreshing_;
    refreshing_ = true;
    {
        const QSignalBlocker block(slider_);
        // While the user holds the handle it is left where it is, or a refresh would pull it from
        // under the pointer. Rounding keeps a product that lands just under a whole number from
        // losing a thousandth.
        if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(std::lround(d.sliderValue * kSliderScale)));
    }
    refreshing_ = was;
    centre_->setText(qs(d.centreTitle));
    redraw_->setText(qs(d.refreshTitle));
    popoverZoom_->refresh();
}

// Finds a button by its visible title, so the result depends on the last refresh. It returns null
// before the first opening or when no title matches.
QPushButton* LoupeControlBar::popoverButton(const QString& title) const {
    if (!popover_) return nullptr;
    for (QPushButton* button : popover_->findChildren<QPushButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

}  // namespace selvarin::ui
