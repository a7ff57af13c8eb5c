/*
 * Builds the appearance panel and paints it and its palette rows by hand. A click on a brightness
 * segment or a row goes to the model first; refresh() then reads the model's content into shown_
 * and passes each row its part through show(). Painting reads only those stored copies, plus the
 * brightness, which it asks for at paint time. Session notifications lead to the same refresh(),
 * except while the picker sits in a parked sheet, where sheetReopened() catches up later.
 */
#include "ui/settings/AppearancePalettePicker.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/shell/ShellSession.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using Model = AppearancePalettePickerModel;
using R = SelvarinColorRole;

// Shared by sizeHint() and paintEvent(), so a change here alters the height a row asks for
// together with what is drawn in it.
constexpr int kSwatch = 28;
constexpr int kPadding = 12;
constexpr qreal kRadius = 12;

}  // namespace

AppearancePaletteRowButton::AppearancePaletteRowButton(QWidget* parent) : QAbstractButton(parent) {
    // A click toggles a checkable button before clicked() is emitted, so clicking the chosen row
    // would uncheck it. The refresh() in the picker's click handler puts the state back through
    // show().
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes the row's data and has nothing to do with visibility: the name hides QWidget::show() for
// callers of this class. The row's own theme colours only the swatch, while drawnWith colours the
// rest.
void AppearancePaletteRowButton::show(const AppearancePaletteRow& row, SelvarinTheme drawnWith) {
    row_ = row;
    drawnWith_ = drawnWith;
    // A row gets its palette here and not when it is built, so its object name has to follow the
    // theme it now stands for.
    setObjectName(QStringLiteral("appearance.palette.") + qs(rawValue(row.theme)));
    setText(qs(row.name));
    setAccessibleName(qs(row.accessibilityLabel));
    setAccessibleDescription(qs(row.description));
    // The selected trait: a checked button.
    setChecked(row.selected);
    // When only drawnWith changes, the text and the checked state stay equal and their setters ask
    // for no repaint.
    update();
}

// The height fits the swatch or two lines of text with a 3 pixel gap, whichever is taller. With a
// font height of 16 the texts need 35, which beats the swatch's 28, so the row is 35 + 24 = 59
// high. The 44 taken from the width is the picker's left and right margin of 22 each.
QSize AppearancePaletteRowButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int texts = metrics.height() * 2 + 3;
    return QSize(Model::kWidth - 44, std::max(kSwatch, texts) + 2 * kPadding);
}

void AppearancePaletteRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The brightness the window draws in now, read at paint time.
    const bool dark = currentTheme().dark;
    const ThemeColors colors{drawnWith_, dark};
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QColor fill = colors(R::panel);
    if (row_.selected) {
        // The accent at 9 % over the panel's background.
        const QColor accent = colors(R::accent);
        const QColor under = colors(R::background);
        // The added 0.5 rounds, because the cast cuts off the fraction: 200 over 100 gives 18 + 91
        // + 0.5 and so 109.
        auto mix = [](int top, int bottom) { return static_cast<int>(0.09 * top + 0.91 * bottom + 0.5); };
        fill = QColor(mix(accent.red(), under.red()), mix(accent.green(), under.green()), mix(accent.blue(), under.blue()));
    }
    painter.fillPath(shape, fill);
    // The pressed look is a thin black veil over the fill, so it works on chosen and unchosen rows
    // alike.
    if (isDown()) painter.fillPath(shape, QColor(0, 0, 0, 18));

    // The swatch is the only colour of the row taken from the row's own palette.
    const ThemeColors own{row_.theme, dark};
    const QRectF swatch(kPadding, (height() - kSwatch) / 2.0, kSwatch, kSwatch);
    painter.setPen(Qt::NoPen);
    painter.setBrush(own(R::accent));
    painter.drawEllipse(swatch);

    const int textLeft = kPadding + kSwatch + 12;
    const int checkSize = 18;
    // A chosen row gives up 30 pixels for the check mark and its gap. At a width of 300 the text
    // starts at 52 and ends at 258 when chosen, or at 288 when not; longer text is elided.
    const int textRight = width() - kPadding - (row_.selected ? checkSize + 12 : 0);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    QFont caption = font();
    caption.setPointSizeF(font().pointSizeF() * 0.85);
    const QFontMetrics head(headline);
    const QFontMetrics small(caption);
    // Both lines are centred as one block, measured with the fonts they are drawn in. In a row 59
    // high, lines of 16 and 14 make a block of 33 that starts at 13.
    const int block = head.height() + 3 + small.height();
    const int top = (height() - block) / 2;
    painter.setFont(headline);
    painter.setPen(colors(R::text));
    painter.drawText(QRect(textLeft, top, textRight - textLeft, head.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     head.elidedText(qs(row_.name), Qt::ElideRight, textRight - textLeft));
    painter.setFont(caption);
    painter.setPen(colors(R::secondaryText));
    painter.drawText(QRect(textLeft, top + head.height() + 3, textRight - textLeft, small.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(qs(row_.description), Qt::ElideRight, textRight - textLeft));
    if (row_.selected)
        painter.drawPixmap(QPoint(width() - kPadding - checkSize, (height() - checkSize) / 2),
                           symbolPixmap(QStringLiteral("checkmark.circle.fill"), checkSize, colors(R::accent),
                                        devicePixelRatioF()));
}

AppearancePalettePicker::AppearancePalettePicker(ShellSession& session, QWidget* parent)
    : QWidget(parent), session_(session), model_(session) {
    setObjectName("appearance.picker");
    setFixedWidth(Model::kWidth);
    // paintEvent() fills the background itself, in the session's palette instead of the window's.
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    title_ = new QLabel(qs(Model::kTitle), this);
    title_->setObjectName("appearance.title");
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    column->addWidget(title_);

    // The label above the segments, so that the three labels have the panel's width.
    auto* brightnessRow = new QVBoxLayout;
    brightnessRow->setSpacing(6);
    auto* brightnessLabel = new QLabel(qs(Model::kBrightness), this);
    brightnessRow->addWidget(brightnessLabel);
    std::vector<QString> labels;
    for (SelvarinAppearance mode : kAllAppearances) labels.push_back(qs(appearanceLabel(mode)));
    brightness_ = new SimpleSegmentedControl(labels, "appearance.brightness", this);
    brightness_->setAccessibleName(qs(Model::kBrightnessAccessibility));
    // The segments were added in the order of kAllAppearances, so the index leads straight back to
    // the mode. An index out of range chooses nothing, but refresh() still runs and sets the
    // control to the model's mode.
    brightness_->onChoose = [this](int index) {
        if (index >= 0 && index < static_cast<int>(kAllAppearances.size()))
            model_.chooseMode(kAllAppearances[static_cast<std::size_t>(index)]);
        refresh();
    };
    brightnessRow->addWidget(brightness_);
    column->addLayout(brightnessRow);

    iconNote_ = new QLabel(qs(Model::kIconNote), this);
    iconNote_->setObjectName("appearance.iconNote");
    iconNote_->setWordWrap(true);
    column->addWidget(iconNote_);
    for (std::size_t i = 0; i < kPaletteChoices.size(); ++i) {
        auto* row = new AppearancePaletteRowButton(this);
        // The theme is read from the row at the click, since the row has no data yet when this
        // connection is made.
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            model_.choosePalette(row->row().theme);
            refresh();
        });
        rows_.push_back(row);
        column->addWidget(row);
    }
    photosNote_ = new QLabel(qs(Model::kPhotosNote), this);
    photosNote_->setObjectName("appearance.photosNote");
    photosNote_->setWordWrap(true);
    column->addWidget(photosNote_);
    column->addStretch(1);

    // The pointer turns null when the widget is destroyed, so a callback that still runs after
    // that does nothing.
    QPointer<AppearancePalettePicker> self(this);
    observer_ = session_.subscribe([self](std::uint32_t) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

AppearancePalettePicker::~AppearancePalettePicker() { session_.unsubscribe(observer_); }

void AppearancePalettePicker::refresh() {
    shown_ = model_.content();
    const bool dark = currentTheme().dark;
    const ThemeColors colors{shown_.drawnWith, dark};
    for (QLabel* label : {title_, iconNote_, photosNote_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == title_ ? colors(R::text) : colors(R::secondaryText));
        label->setPalette(palette);
    }
    for (QLabel* caption : {iconNote_, photosNote_}) {
        QFont font = caption->font();
        // The title was set to 1.25 times the normal size, so dividing gives that size back: 12.5
        // becomes 10 and the caption 8.5. Scaling the caption's own font instead would shrink it
        // again at each refresh.
        font.setPointSizeF(title_->font().pointSizeF() / 1.25 * 0.85);
        caption->setFont(font);
    }
    // The rows are created once, and the shorter of the two lists sets how many are filled.
    for (std::size_t i = 0; i < rows_.size() && i < shown_.rows.size(); ++i) rows_[i]->show(shown_.rows[i], shown_.drawnWith);
    for (std::size_t i = 0; i < kAllAppearances.size(); ++i)
        if (kAllAppearances[i] == shown_.mode) brightness_->setChosen(static_cast<int>(i));
    brightness_->restyle();
    update();
}

void AppearancePalettePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors{shown_.drawnWith, currentTheme().dark}(R::background));
}

// The palettes that refresh() sets go to the labels and not to the picker, so they do not bring
// this event back here.
void AppearancePalettePicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window's brightness changed (its palette follows it): redraw in it.
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace selvarin::ui
