#include "ui/comparison/ReviewScreenControls.h"

#include "store/display/DisplaySettings.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/RealSlider.h"
#include "ui/widgets/ThemedSymbol.h"
#include "workspace/comparison/WorkspaceControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

QFont sized(const QFont& base, int pixels, bool bold = false) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) clear(l);
        delete item;
    }
}

}  // namespace

PageStrip::PageStrip(WorkspaceControls& controls, QWidget* parent) : QWidget(parent), controls_(controls) {
    setObjectName("workspace.pages");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    text_ = new QLabel(this);
    text_->setObjectName("workspace.pages.text");
    text_->setFont(sized(font(), 11));
    layout->addWidget(text_);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(5);
    layout->addLayout(buttons_);
}

void PageStrip::refresh() {
    const std::optional<PageNavigation> nav = controls_.pageNavigation();
    setVisible(nav.has_value());
    if (!nav) return;
    QString key = qs(nav->text);
    for (const PageButton& b : nav->buttons) key += QStringLiteral("|%1%2").arg(b.number).arg(b.current ? "*" : "");
    if (key == shown_) return;
    shown_ = key;
    text_->setText(qs(nav->text));
    clear(buttons_);
    for (const PageButton& b : nav->buttons) {
        if (b.gapBefore) buttons_->addWidget(new QLabel(QStringLiteral("…"), this));
        auto* button = new QPushButton(QString::number(static_cast<long long>(b.number)), this);
        button->setObjectName(QStringLiteral("workspace.page.%1").arg(static_cast<long long>(b.number)));
        button->setFont(sized(font(), 11, b.current));
        button->setEnabled(!b.current);
        button->setProperty("prominent", b.current);
        button->setAccessibleName(qs(b.accessibility));
        button->setToolTip(QStringLiteral("判定を変えずにこのページを表示します"));
        button->setFixedWidth(30);
        const std::int64_t number = b.number;
        connect(button, &QPushButton::clicked, this, [this, number] { controls_.showPage(number); });
        buttons_->addWidget(button);
    }
}

PhotoBrightnessControl::PhotoBrightnessControl(WorkspaceControls& controls, const DisplaySettings& display,
                                               QWidget* parent)
    : QWidget(parent), controls_(controls), display_(display) {
    setObjectName("photo.display-brightness-controls");
    setToolTip(QStringLiteral(
        "写真と虫眼鏡の表示の明るさ。ダブルクリックで0に戻します。元写真やLightroomの現像は変更しません。"));
    setFixedHeight(26);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(7);
    layout->addWidget(new ThemedSymbolLabel(QStringLiteral("sun.max"), 13, this));
    auto* title = new QLabel(QStringLiteral("明るさ"), this);
    title->setFont(sized(font(), 11));
    layout->addWidget(title);
    slider_ = new RealSlider(-3, 3, 600, this);
    slider_->setObjectName("photo.display-brightness-slider");
    slider_->setAccessibleName(QStringLiteral("写真の表示の明るさ"));
    slider_->setMinimumWidth(72);
    slider_->changed = [this](double v) {
        controls_.brightnessChanged(v);
        refresh();
    };
    slider_->ended = [this] { controls_.brightnessEnded(); };
    slider_->reset = [this] {
        controls_.brightnessReset();
        refresh();
    };
    layout->addWidget(slider_, 1);
    value_ = new QLabel(this);
    value_->setObjectName("photo.display-brightness-value");
    QFont mono = sized(font(), 11);
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    value_->setFont(mono);
    layout->addWidget(value_);
    refresh();
}

void PhotoBrightnessControl::refresh() {
    value_->setText(qs(controls_.brightnessText()));
    slider_->setReal(display_.displayedExposure());
}

EndOfSessionView::EndOfSessionView(WorkspaceControls& controls, QWidget* parent)
    : QWidget(parent), controls_(controls) {
    setObjectName("workspace.endOfSession");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("このセッションの終端です"), this);
    title->setFont(sized(font(), 20, true));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    counts_ = new QLabel(this);
    counts_->setObjectName("workspace.endOfSession.counts");
    layout->addWidget(counts_, 0, Qt::AlignHCenter);
    button_ = new QPushButton(this);
    button_->setObjectName("workspace.endOfSession.next");
    button_->setProperty("prominent", true);
    connect(button_, &QPushButton::clicked, this, [this] { controls_.endOfSessionAction(); });
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void EndOfSessionView::refresh() {
    const EndOfSessionPanel panel = controls_.endOfSession();
    counts_->setText(qs(panel.counts));
    button_->setText(qs(panel.button));
}

KeyboardGuideView::KeyboardGuideView(WorkspaceControls& controls, QWidget* parent)
    : QWidget(parent), controls_(controls) {
    setObjectName("workspace.keyboardGuide.view");
    // At least 350 wide; wider when a key or its description needs it, so no text is cut.
    setMinimumWidth(kMinimumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* title = new QLabel(QString::fromUtf8(WorkspaceControls::kGuideTitle), this);
    title->setFont(sized(font(), 14, true));
    layout->addWidget(title);
    auto* note = new QLabel(QString::fromUtf8(WorkspaceControls::kGuideNote), this);
    note->setWordWrap(true);
    note->setProperty("secondary", true);
    note->setFont(sized(font(), 11));
    layout->addWidget(note);
    auto* top = new QFrame(this);
    top->setFrameShape(QFrame::HLine);
    layout->addWidget(top);
    rows_ = new QGridLayout;
    rows_->setHorizontalSpacing(8);
    rows_->setVerticalSpacing(4);
    rows_->setColumnMinimumWidth(0, kKeyColumn);
    rows_->setColumnStretch(1, 1);
    layout->addLayout(rows_);
    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    layout->addWidget(bottom);

    // The key hints' switch, and the key that does the same from the menus.
    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(8);
    const GuideHintToggle toggle = controls_.guideHintToggle();
    hints_ = new QCheckBox(qs(toggle.title), this);
    hints_->setObjectName("workspace.keyboardGuide.hints");
    hints_->setFont(sized(font(), 12));
    connect(hints_, &QCheckBox::toggled, this, [this](bool on) { controls_.setShowsShortcutHints(on); });
    hintRow->addWidget(hints_);
    hintKey_ = new QLabel(qs(toggle.key), this);
    hintKey_->setObjectName("workspace.keyboardGuide.hintsKey");
    QFont mono = sized(font(), 11);
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    hintKey_->setFont(mono);
    hintKey_->setProperty("secondary", true);
    hintRow->addWidget(hintKey_);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);

    auto* zoom = new QLabel(QString::fromUtf8(WorkspaceControls::kGuideFooter), this);
    zoom->setProperty("secondary", true);
    zoom->setFont(sized(font(), 11));
    layout->addWidget(zoom);
    refresh();
}

void KeyboardGuideView::refresh() {
    clear(rows_);
    QFont key = sized(font(), 11, true);
    key.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    int row = 0;
    for (const GuideRow& guide : controls_.keyboardGuide()) {
        auto* k = new QLabel(qs(guide.key), this);
        k->setObjectName("workspace.keyboardGuide.key");
        k->setFont(key);
        auto* d = new QLabel(qs(guide.description), this);
        d->setObjectName("workspace.keyboardGuide.description");
        d->setFont(sized(font(), 11));
        rows_->addWidget(k, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        rows_->addWidget(d, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    {
        const QSignalBlocker block(hints_);
        hints_->setChecked(controls_.guideHintToggle().on);
    }
    adjustSize();
}

}  // namespace selvarin::ui
