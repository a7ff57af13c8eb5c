/*
 * Builds a centred column of labels and buttons once, in the constructor, and leaves what depends
 * on the theme, the pixel ratio or the restore notice to refresh(). The open and sample buttons go
 * through WelcomeScreenModel to the project opening, the guide button to the callback given at
 * construction. Nothing here listens for theme or notice changes, so the owner has to call
 * refresh() after one. That call also schedules a repaint, in which paintEvent() reads the theme
 * anew for the gradient.
 */
#include "ui/shell/WelcomeView.h"

#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/shell/WelcomeScreenModel.h"
#include "ui/widgets/WrappedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

// Plain text keeps characters such as < and & literal instead of letting QLabel detect rich text.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("secondary", true);
    return label;
}

}  // namespace

WelcomeView::WelcomeView(StoreCore& core, ProjectOpening& opening, std::function<void()> showGuide, QWidget* parent)
    : QWidget(parent), core_(core), opening_(opening) {
    using M = WelcomeScreenModel;
    setObjectName("welcome");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(M::kPadding, M::kPadding, M::kPadding, M::kPadding);
    // This stretch and its equal below the row share the spare height, which centres the column
    // vertically.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* column = new QWidget(this);
    column->setObjectName("welcome.column");
    column->setMaximumWidth(M::kMaximumWidth);
    // The vertical Maximum policy makes the size hint the upper limit, so spare height goes to the
    // stretches and not into gaps between the column's rows.
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Factor 100 against 1 on each side lets the column take nearly the full width, about 1000 of
    // 1020 pixels, until it reaches its maximum width. Beyond that the two stretches share the
    // rest equally and keep it centred.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(M::kSpacing);

    symbol_ = new QLabel(column);
    symbol_->setObjectName("welcome.symbol");
    stack->addWidget(symbol_);

    auto* names = new QVBoxLayout;
    names->setSpacing(10);
    auto* product = new QLabel(QString::fromUtf8(M::kProductName), column);
    QFont productFont = product->font();
    productFont.setPixelSize(M::kProductNameSize);
    productFont.setWeight(QFont::DemiBold);
    product->setFont(productFont);
    names->addWidget(product);
    auto* subtitle = secondaryLabel(QString::fromUtf8(M::kSubtitle), column);
    QFont subtitleFont = subtitle->font();
    // Scales the label's own font, so a 10 point font becomes 14.5. This needs a font sized in
    // points, because pointSizeF() is -1 for one sized in pixels.
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 1.45);
    subtitle->setFont(subtitleFont);
    names->addWidget(subtitle);
    stack->addLayout(names);

    auto* tagline = secondaryLabel(QString::fromUtf8(M::kTagline), column);
    tagline->setObjectName("welcome.tagline");
    QFont taglineFont = tagline->font();
    taglineFont.setPointSizeF(taglineFont.pointSizeF() * 1.1);
    tagline->setFont(taglineFont);
    stack->addWidget(tagline);

    // Why the last project did not reopen by itself: plain text, as the
    // reason may quote a folder's name.
    restoreNotice_ = new WrappedLabel(column);
    restoreNotice_->setObjectName("welcome.restoreNotice");
    restoreNotice_->setTextFormat(Qt::PlainText);
    // Lets the user select the reason with the mouse and copy it.
    restoreNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until refresh() finds a notice to show.
    restoreNotice_->hide();
    stack->addWidget(restoreNotice_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* open = new QPushButton(QString::fromUtf8(M::kOpenFolder), column);
    open->setObjectName("welcome.openFolder");
    open->setProperty("prominent", true);
    open->setMinimumHeight(36);
    auto* sample = new QPushButton(QString::fromUtf8(M::kTrySample), column);
    sample->setObjectName("welcome.trySample");
    sample->setMinimumHeight(36);
    buttons->addWidget(open);
    buttons->addWidget(sample);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    connect(open, &QPushButton::clicked, this, [this] { WelcomeScreenModel::openFolder(opening_); });
    connect(sample, &QPushButton::clicked, this, [this] { WelcomeScreenModel::trySample(opening_); });

    auto* guide = new QPushButton(QString::fromUtf8(M::kShowGuide), column);
    guide->setObjectName("welcome.showGuide");
    guide->setFlat(true);
    guide->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The callback moves into the connection, as the view keeps no member for it; an empty one
    // makes the button do nothing.
    connect(guide, &QPushButton::clicked, this, [showGuide = std::move(showGuide)] {
        if (showGuide) showGuide();
    });
    stack->addWidget(guide);

    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setProperty("divider", true);
    stack->addWidget(divider);

    auto* features = new QHBoxLayout;
    features->setSpacing(28);
    // The bound must match the size of featureSymbols_ and the entries of kFeatures, here and in
    // refresh(). Entry [index][0] is the caption, and [index][1] is the symbol name that refresh()
    // draws.
    for (int index = 0; index < 3; ++index) {
        auto* item = new QHBoxLayout;
        item->setSpacing(5);
        featureSymbols_[index] = new QLabel(column);
        item->addWidget(featureSymbols_[index]);
        auto* label = secondaryLabel(QString::fromUtf8(M::kFeatures[index][0]), column);
        // Keeps each caption on one line beside its symbol.
        label->setWordWrap(false);
        QFont caption = label->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        label->setFont(caption);
        item->addWidget(label);
        features->addLayout(item);
    }
    features->addStretch(1);
    stack->addLayout(features);

    auto* note = secondaryLabel(QString::fromUtf8(M::kNote), column);
    QFont noteFont = note->font();
    noteFont.setPointSizeF(noteFont.pointSizeF() * 0.85);
    note->setFont(noteFont);
    stack->addWidget(note);
    // Comes last because refresh() dereferences the symbol and notice labels created above.
    refresh();
}

void WelcomeView::refresh() {
    const ThemeColors& colors = currentTheme();
    // Read on each call, so the pixmaps are drawn for the pixel density the widget has now.
    const qreal ratio = devicePixelRatioF();
    symbol_->setPixmap(symbolPixmap(QString::fromUtf8(WelcomeScreenModel::kSymbol), WelcomeScreenModel::kSymbolSize,
                                    colors(SelvarinColorRole::accent), ratio));
    for (int index = 0; index < 3; ++index)
        featureSymbols_[index]->setPixmap(symbolPixmap(QString::fromUtf8(WelcomeScreenModel::kFeatures[index][1]), 14,
                                                       colors(SelvarinColorRole::secondaryText), ratio));
    const std::optional<std::string> notice = WelcomeScreenModel::restoreNotice(core_, opening_);
    restoreNotice_->setVisible(notice.has_value());
    if (notice) {
        const QString text = QString::fromStdString(*notice);
        // Text and style sheet are set only when they differ, so a repeated refresh() with the
        // same notice and theme does not lay out or restyle the label again.
        if (restoreNotice_->text() != text) restoreNotice_->setText(text);
        const QString sheet = QStringLiteral("color: %1;").arg(colors(SelvarinColorRole::caution).name());
        if (restoreNotice_->styleSheet() != sheet) restoreNotice_->setStyleSheet(sheet);
    }
    // The gradient's colours are read in paintEvent(), so a theme change needs a repaint even if
    // the child labels stay the same.
    update();
}

void WelcomeView::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = currentTheme();
    QPainter painter(this);
    // Runs from corner to corner of the current rectangle, so the gradient follows the widget's
    // size.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, colors(SelvarinColorRole::sidebar));
    gradient.setColorAt(1, colors(SelvarinColorRole::background));
    painter.fillRect(rect(), gradient);
}

}  // namespace selvarin::ui
