#include "ui/sheets/SaveHealthPanelView.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/sheets/SaveHealthPanelModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

// A row of a symbol and a text.
QHBoxLayout* iconRow(QLabel*& icon, QLabel* text, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    icon = new QLabel(parent);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

}  // namespace

SaveHealthPanelView::SaveHealthPanelView(SaveHealthPanelModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("saveHealth.panel");
    setFixedWidth(430);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* title = plainLabel(this, "saveHealth.title");
    title->setText(qs(SaveHealthPanelContent::kTitle));
    scaleFont(title, 1.1, true);
    layout->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(350);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(12);
    auto* decisions = plainLabel(body, "saveHealth.decisionsTitle");
    decisions->setText(qs(SaveHealthPanelContent::kDecisionsTitle));
    scaleFont(decisions, 1.0, true);
    rows->addWidget(decisions);
    status_ = plainLabel(body, "saveHealth.status", false, true);
    scaleFont(status_, 0.9, true);
    rows->addLayout(iconRow(statusIcon_, status_, body));
    explanation_ = plainLabel(body, "saveHealth.explanation", true, true);
    scaleFont(explanation_, 0.9);
    rows->addWidget(explanation_);
    unconfirmed_ = plainLabel(body, "saveHealth.unconfirmedNote", false, true);
    unconfirmed_->setText(qs(SaveHealthPanelContent::kUnconfirmedNote));
    scaleFont(unconfirmed_, 0.9);
    rows->addWidget(unconfirmed_);
    rows->addWidget(dividerLine(body));
    view_ = plainLabel(body, "saveHealth.view", false, true);
    scaleFont(view_, 1.0, true);
    rows->addLayout(iconRow(viewIcon_, view_, body));
    auto* viewNote = plainLabel(body, "saveHealth.viewNote", true, true);
    viewNote->setText(qs(SaveHealthPanelContent::kViewNote));
    scaleFont(viewNote, 0.9);
    rows->addWidget(viewNote);
    rows->addWidget(dividerLine(body));
    auto* choicesTitle = plainLabel(body, "saveHealth.choicesTitle");
    choicesTitle->setText(qs(SaveHealthPanelContent::kChoicesTitle));
    scaleFont(choicesTitle, 1.0, true);
    rows->addWidget(choicesTitle);
    choices_ = plainLabel(body, "saveHealth.choices", false, true);
    scaleFont(choices_, 0.9);
    rows->addWidget(choices_);
    rows->addWidget(dividerLine(body));
    lightroom_ = plainLabel(body, "saveHealth.lightroom", false, true);
    scaleFont(lightroom_, 1.0, true);
    rows->addLayout(iconRow(lightroomIcon_, lightroom_, body));
    lightroomDetail_ = plainLabel(body, "saveHealth.lightroomDetail", true, true);
    scaleFont(lightroomDetail_, 0.9);
    rows->addWidget(lightroomDetail_);
    rows->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(qs(SaveHealthPanelContent::kHelpButton), this);
    help->setObjectName("saveHealth.help");
    connect(help, &QPushButton::clicked, this, [this] { model_.openRecoveryHelp(); });
    buttons->addWidget(help);
    buttons->addStretch(1);
    auto* close = new QPushButton(qs(SaveHealthPanelContent::kCloseButton), this);
    close->setObjectName("saveHealth.close");
    connect(close, &QPushButton::clicked, this, [this] { model_.close(); });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    refresh();
}

void SaveHealthPanelView::refresh() {
    const SaveHealthPanelContent content = model_.content();
    const ThemeColors& colors = currentTheme();
    const qreal ratio = devicePixelRatioF();
    const QColor alarm = colors(SelvarinColorRole::reject);
    const QColor text = colors(SelvarinColorRole::text);
    status_->setText(qs(content.status));
    statusIcon_->setPixmap(simpleSymbolPixmap(qs(content.statusSymbol), 14, text, ratio));
    statusIcon_->setProperty("symbol", qs(content.statusSymbol));
    explanation_->setText(qs(content.explanation));
    unconfirmed_->setVisible(content.showsUnconfirmedNote);
    unconfirmed_->setStyleSheet(QStringLiteral("color: %1;").arg(alarm.name()));
    view_->setText(qs(content.viewText));
    viewIcon_->setPixmap(simpleSymbolPixmap(qs(content.viewSymbol), 14, text, ratio));
    viewIcon_->setProperty("symbol", qs(content.viewSymbol));
    choices_->setText(qs(content.choicesLine));
    lightroom_->setText(qs(content.lightroomTitle));
    lightroomIcon_->setPixmap(simpleSymbolPixmap(qs(content.lightroomSymbol), 14, text, ratio));
    lightroomIcon_->setProperty("symbol", qs(content.lightroomSymbol));
    lightroomDetail_->setText(qs(content.lightroomDetail));
}

}  // namespace selvarin::ui
