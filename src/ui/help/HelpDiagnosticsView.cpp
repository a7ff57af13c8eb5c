/*
 * Builds the status screen and keeps it current along two separate paths. Texts read from the
 * application (save state, Lightroom title and detail, agent status) are pulled by refresh(),
 * which the owner calls after a store change. The storage rows come from screen_, whose reader
 * calls back into redrawStorage() when its result changes. Being shown and hidden drives screen_
 * through appeared() and disappeared() and runs the Lightroom timer in between. The constructor
 * creates every label before the first redraw, because both redraw paths use the labels without
 * null checks.
 */
#include "ui/help/HelpDiagnosticsView.h"

#include "help/store/HelpDesk.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/help/HelpWidgets.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"
#include "ui/widgets/QtStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using Screen = HelpDiagnosticsScreen;

// takeAt() hands the layout item to the caller, so it is deleted here, but deleting an item does
// not delete its widget. The widget goes through deleteLater() and stays a child of the page until
// the event loop runs, so a lookup by object name before then can still find an old row.
void clear(QVBoxLayout& layout) {
    while (QLayoutItem* old = layout.takeAt(0)) {
        if (QWidget* widget = old->widget()) widget->deleteLater();
        delete old;
    }
}

}  // namespace

// The storage request is a callback, so the desk is asked for its folders when screen_ needs them,
// not once at construction. In `sources`, state and openProjectID are called unchecked and must be
// set; lightroom and lightroomPanel may be empty.
HelpDiagnosticsView::HelpDiagnosticsView(HelpDesk& desk, HelpStatusSources sources,
                                         std::function<void(HelpTopic)> openGuide, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      sources_(std::move(sources)),
      screen_(desk.readerServices(), [&desk] { return desk.storageDiagnosticRequests(); }, std::move(openGuide)) {
    setObjectName(Screen::kIdentifier);
    QVBoxLayout* column = scrollingColumn(this, 20);
    QWidget* content = column->parentWidget();

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(plainLabel(qs(Screen::kTitle), {1.45, true}, content));
    header->addWidget(plainLabel(qs(Screen::kSubtitle), {0.85, false, false, true}, content));
    column->addLayout(header);

    // One variable serves every card: sectionCard() points it at the new card's inner layout, so
    // the lines after each call fill that card.
    QVBoxLayout* section = nullptr;
    column->addWidget(sectionCard(qs(Screen::kSaveSection), qs(Screen::kSaveSymbol), section, content));
    saveStatus_ = plainLabel(QString(), {1.0, false, false, false, true}, content);
    saveStatus_->setObjectName("helpDiagnostics.saveStatus");
    section->addWidget(saveStatus_);
    unconfirmed_ = plainLabel(qs(Screen::kUnconfirmedChoices), {0.85}, content);
    unconfirmed_->setObjectName("helpDiagnostics.unconfirmed");
    tintLabel(*unconfirmed_, SelvarinColorRole::accent);
    section->addWidget(unconfirmed_);
    section->addWidget(plainLabel(qs(Screen::kSaveNote), {0.85, false, false, true}, content));

    column->addWidget(sectionCard(qs(Screen::kStorageSection), qs(Screen::kStorageSymbol), section, content));
    loading_ = plainLabel(qs(Screen::kChecking), {0.85}, content);
    loading_->setObjectName("helpDiagnostics.loading");
    section->addWidget(loading_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    section->addLayout(rows_);
    auto* refreshRow = new QHBoxLayout;
    refresh_ = new QPushButton(qs(Screen::kRefresh), content);
    refresh_->setObjectName("helpDiagnostics.refresh");
    // A push button inside a dialog is auto-default otherwise, and Enter could then press it.
    refresh_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, [this] { screen_.refreshPressed(); });
    refreshRow->addWidget(refresh_);
    checkedAt_ = plainLabel(QString(), {0.85, false, false, true, false, false}, content);
    checkedAt_->setObjectName("helpDiagnostics.checkedAt");
    refreshRow->addWidget(checkedAt_);
    refreshRow->addStretch(1);
    section->addLayout(refreshRow);
    section->addWidget(plainLabel(qs(Screen::kPathsNote), {0.85, false, false, true}, content));

    column->addWidget(sectionCard(qs(Screen::kLightroomSection), qs(Screen::kLightroomSymbol), section, content));
    // Either the panel and its timer exist, or the two labels do, never both. Later code relies on
    // this: a set lightroomRedraw_ means lightroomPanel_ is set, and a set lightroomTitle_ means
    // lightroomDetail_ is too.
    if (sources_.lightroomPanel) lightroomPanel_ = sources_.lightroomPanel(content);
    if (lightroomPanel_) {
        section->addWidget(lightroomPanel_);
        // Its times and states stay current while the screen is up.
        lightroomRedraw_ = new QTimer(this);
        lightroomRedraw_->setInterval(Screen::kLightroomRedraw);
        connect(lightroomRedraw_, &QTimer::timeout, this, [this] { lightroomPanel_->refresh(); });
    } else {
        lightroomTitle_ = plainLabel(QString(), {1.0, false, true}, content);
        lightroomTitle_->setObjectName("helpDiagnostics.lightroomTitle");
        section->addWidget(lightroomTitle_);
        lightroomDetail_ = plainLabel(QString(), {0.9}, content);
        lightroomDetail_->setObjectName("helpDiagnostics.lightroomDetail");
        section->addWidget(lightroomDetail_);
    }
    section->addWidget(plainLabel(qs(Screen::kLightroomNote), {0.85, false, false, true}, content));

    column->addWidget(sectionCard(QStringLiteral("ChatGPT・Codex"), QString(), section, content));
    // The agent's own status line: plain text, whatever it says.
    agentStatus_ = plainLabel(QString(), {0.95, false, false, false, true}, content);
    agentStatus_->setObjectName("helpDiagnostics.agentStatus");
    section->addWidget(agentStatus_);

    auto* guides = new QHBoxLayout;
    auto* recovery = new QPushButton(qs(Screen::kRecoveryButton), content);
    recovery->setObjectName("helpDiagnostics.recoveryGuide");
    recovery->setAutoDefault(false);
    connect(recovery, &QPushButton::clicked, this, [this] { screen_.openRecoveryGuide(); });
    auto* support = new QPushButton(qs(Screen::kSupportButton), content);
    support->setObjectName("helpDiagnostics.supportGuide");
    support->setAutoDefault(false);
    connect(support, &QPushButton::clicked, this, [this] { screen_.openSupportGuide(); });
    guides->addWidget(recovery);
    guides->addWidget(support);
    guides->addStretch(1);
    column->addLayout(guides);
    column->addStretch(1);

    // Connected only now that the labels and rows_ exist, since redrawStorage() uses them. The
    // view is not visible yet, so this refresh() skips the project check; showEvent() hands over
    // the project instead.
    screen_.reader().setChangeHandler([this] { redrawStorage(); });
    refresh();
    redrawStorage();
}

HelpDiagnosticsView::~HelpDiagnosticsView() {
    // The handler goes first, so that nothing disappeared() sets off can redraw a view being torn
    // down. disappeared() is called here because the base destructor can no longer reach this
    // class's hideEvent().
    screen_.reader().setChangeHandler({});
    screen_.disappeared();
}

void HelpDiagnosticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer's first tick comes a full interval after start(), so the panel is redrawn at once
    // to avoid showing old values until then.
    if (lightroomRedraw_) {
        lightroomPanel_->refresh();
        lightroomRedraw_->start();
    }
    screen_.appeared(sources_.openProjectID());
    redrawStorage();
}

void HelpDiagnosticsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (lightroomRedraw_) lightroomRedraw_->stop();
    screen_.disappeared();
    redrawStorage();
}

// Safe to call while hidden: the texts are updated either way. The unconfirmed line keeps the
// wording set in the constructor and only its visibility changes. The Lightroom panel is not
// redrawn here; its timer and showEvent() do that.
void HelpDiagnosticsView::refresh() {
    const HelpDiagnosticsState state = sources_.state();
    saveStatus_->setText(qs(state.saveStatus));
    unconfirmed_->setVisible(Screen::unconfirmedChoicesLine(state).has_value());
    if (lightroomTitle_ && sources_.lightroom) {
        const auto [title, detail] = sources_.lightroom();
        lightroomTitle_->setText(qs(title));
        lightroomDetail_->setText(qs(detail));
    }
    const std::optional<std::string> agent = desk_.agentStatus();
    agentStatus_->setText(agent ? qs(*agent) : QStringLiteral("ChatGPT・Codexとの連携は、この版では準備できませんでした。"));
    // While hidden, a project change is not passed on; the next showEvent() gives appeared() the
    // project open by then.
    if (isVisible()) screen_.projectChanged(sources_.openProjectID());
}

void HelpDiagnosticsView::redrawStorage() {
    loading_->setVisible(screen_.loadingLine().has_value());
    refresh_->setEnabled(screen_.canRefresh());
    const std::optional<std::string> checked = screen_.checkedTimeText();
    checkedAt_->setText(checked ? qs(*checked) : QString());
    clear(*rows_);
    int index = 0;
    for (const StorageRowView& row : screen_.storageRows()) {
        // Created without a parent; adding it to rows_ below puts it under the page. A row has a
        // title and a detail, plus a path and free space when known, so two to four labels.
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("helpDiagnostics.row.%1").arg(index++));
        auto* layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 3, 0, 3);
        layout->setSpacing(5);
        layout->addWidget(plainLabel(qs(row.title), {0.95, true}, block));
        if (row.path) {
            auto* path = plainLabel(qs(*row.path), {0.85, false, false, false, true}, block);
            path->setObjectName("path");
            layout->addWidget(path);
        }
        if (row.freeSpace) {
            auto* free = plainLabel(qs(*row.freeSpace), {0.95}, block);
            free->setObjectName("freeSpace");
            layout->addWidget(free);
        }
        auto* detail = plainLabel(qs(row.detail), {0.85}, block);
        detail->setObjectName("detail");
        if (row.detailTone == HelpTextTone::reject) {
            tintLabel(*detail, SelvarinColorRole::reject);
        } else {
            detail->setProperty("secondary", true);
        }
        layout->addWidget(detail);
        rows_->addWidget(block);
    }
}

}  // namespace selvarin::ui
