#include "ui/comparison/KeyboardGuideView.h"

#include "ui/widgets/ClearLayout.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/widgets/WidgetFonts.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/comparison/WorkspaceControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace selvarin::ui {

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
    title->setFont(pixelFont(font(), 14, true));
    layout->addWidget(title);
    auto* note = new QLabel(QString::fromUtf8(WorkspaceControls::kGuideNote), this);
    note->setWordWrap(true);
    note->setProperty("secondary", true);
    note->setFont(pixelFont(font(), 11));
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
    hints_->setFont(pixelFont(font(), 12));
    connect(hints_, &QCheckBox::toggled, this, [this](bool on) { controls_.setShowsShortcutHints(on); });
    hintRow->addWidget(hints_);
    hintKey_ = new QLabel(qs(toggle.key), this);
    hintKey_->setObjectName("workspace.keyboardGuide.hintsKey");
    QFont mono = pixelFont(font(), 11);
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    hintKey_->setFont(mono);
    hintKey_->setProperty("secondary", true);
    hintRow->addWidget(hintKey_);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);

    auto* zoom = new QLabel(QString::fromUtf8(WorkspaceControls::kGuideFooter), this);
    zoom->setProperty("secondary", true);
    zoom->setFont(pixelFont(font(), 11));
    layout->addWidget(zoom);
    refresh();
}

void KeyboardGuideView::refresh() {
    clearLayout(rows_);
    QFont key = pixelFont(font(), 11, true);
    key.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    int row = 0;
    for (const GuideRow& guide : controls_.keyboardGuide()) {
        auto* k = new QLabel(qs(guide.key), this);
        k->setObjectName("workspace.keyboardGuide.key");
        k->setFont(key);
        auto* d = new QLabel(qs(guide.description), this);
        d->setObjectName("workspace.keyboardGuide.description");
        d->setFont(pixelFont(font(), 11));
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

QToolButton* keyboardGuideButton(WorkspaceControls& controls, QWidget* parent) {
    auto* guide = new QToolButton(parent);
    guide->setObjectName("workspace.keyboardGuide");
    guide->setIcon(themedSymbolIcon(QStringLiteral("keyboard"), 14, SelvarinColorRole::secondaryText));
    guide->setToolButtonStyle(Qt::ToolButtonIconOnly);
    guide->setPopupMode(QToolButton::InstantPopup);
    guide->setToolTip(QStringLiteral("キーボード操作"));
    guide->setAccessibleName(QStringLiteral("キーボード操作"));
    auto* menu = new QMenu(guide);
    auto* action = new QWidgetAction(menu);
    auto* view = new KeyboardGuideView(controls, menu);
    action->setDefaultWidget(view);
    menu->addAction(action);
    QObject::connect(menu, &QMenu::aboutToShow, view, &KeyboardGuideView::refresh);
    guide->setMenu(menu);
    return guide;
}

}  // namespace selvarin::ui
