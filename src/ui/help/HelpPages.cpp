/*
 * Implements the help centre's pages: the status screen, the support contact, the release
 * information and the guide pane. The first three ask a HelpDesk for what they show and are
 * brought up to date by their refresh(); the release page embeds a support contact and passes its
 * refresh on. The status screen also redraws its storage rows when its reader reports a change,
 * and follows show and hide events. The guide pane knows no desk: it draws the rows it is given
 * and hands clicked links to its owner.
 */
#include "ui/help/HelpPages.h"

#include "help/ReleaseInformationPage.h"
#include "help/SupportContact.h"
#include "help/store/HelpDesk.h"
#include "platform/JsonTree.h"
#include "ui/ThemePalette.h"
#include "ui/help/HelpWidgets.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

// The channel this program was built for (a build from source is a local development one).
SelvarinDistribution::Channel builtChannel() {
#ifdef SELVARIN_DISTRIBUTION_CHANNEL
    // A channel value that matches no known raw value falls back to local development, the same
    // result as a build without the macro.
    return fromRawValue<SelvarinDistribution::Channel>(SELVARIN_DISTRIBUTION_CHANNEL)
        .value_or(SelvarinDistribution::Channel::localDevelopment);
#else
    return SelvarinDistribution::Channel::localDevelopment;
#endif
}

using Screen = HelpDiagnosticsScreen;

// Fills `page` with a vertical scroll area over one column, inset 24 on every
// side with `spacing` between its parts; gives the column.
QVBoxLayout* scrollingColumn(QWidget* page, int spacing) {
    // The outer layout has no margins, so the scroll bar sits at the page's edge, while the 24
    // inset belongs to the content and scrolls with it. The content follows the viewport's width
    // and there is no horizontal bar, so long texts have to wrap. The layout is installed before
    // setWidget(), as QScrollArea requires. Callers get the content widget back through
    // column->parentWidget().
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

// Handles items that hold widgets, which is what redrawStorage() puts in. The item is deleted at
// once and its widget only when control returns to the event loop.
void clear(QVBoxLayout& layout) {
    while (QLayoutItem* old = layout.takeAt(0)) {
        if (QWidget* widget = old->widget()) widget->deleteLater();
        delete old;
    }
}

// Only the size and weight change; family and the rest come from the base font. With a 12 pt base
// the headings become 18, 15 and 12.96 pt.
QFont fontOf(HelpFont kind, const QFont& base) {
    QFont font = base;
    switch (kind) {
        case HelpFont::title2Bold:
            font.setPointSizeF(base.pointSizeF() * 1.5);
            font.setWeight(QFont::Bold);
            break;
        case HelpFont::title3Bold:
            font.setPointSizeF(base.pointSizeF() * 1.25);
            font.setWeight(QFont::Bold);
            break;
        case HelpFont::headline:
            font.setPointSizeF(base.pointSizeF() * 1.08);
            font.setWeight(QFont::DemiBold);
            break;
        case HelpFont::body13: break;
    }
    return font;
}

}  // namespace

// The status screen.

HelpDiagnosticsView::HelpDiagnosticsView(HelpDesk& desk, HelpStatusSources sources,
                                         std::function<void(HelpTopic)> openGuide, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      sources_(std::move(sources)),
      screen_(desk.readerServices(), [&desk] { return desk.storageDiagnosticRequests(); }, std::move(openGuide)) {
    // The parts are added in reading order, from the header through four cards to the guide
    // buttons. Labels whose text or visibility changes later are kept in members; fixed ones are
    // left to their parent widget.
    setObjectName(Screen::kIdentifier);
    QVBoxLayout* column = scrollingColumn(this, 20);
    QWidget* content = column->parentWidget();

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(plainLabel(qtext(Screen::kTitle), {1.45, true}, content));
    header->addWidget(plainLabel(qtext(Screen::kSubtitle), {0.85, false, false, true}, content));
    column->addLayout(header);

    // Filled in by each sectionCard() call through its parameter. Lines added before the next call
    // belong to the current card, so moving a block across such a call moves it to another card.
    QVBoxLayout* section = nullptr;
    column->addWidget(sectionCard(qtext(Screen::kSaveSection), qtext(Screen::kSaveSymbol), section, content));
    saveStatus_ = plainLabel(QString(), {1.0, false, false, false, true}, content);
    saveStatus_->setObjectName("helpDiagnostics.saveStatus");
    section->addWidget(saveStatus_);
    unconfirmed_ = plainLabel(qtext(Screen::kUnconfirmedChoices), {0.85}, content);
    unconfirmed_->setObjectName("helpDiagnostics.unconfirmed");
    tintLabel(*unconfirmed_, SelvarinColorRole::accent);
    section->addWidget(unconfirmed_);
    section->addWidget(plainLabel(qtext(Screen::kSaveNote), {0.85, false, false, true}, content));

    column->addWidget(sectionCard(qtext(Screen::kStorageSection), qtext(Screen::kStorageSymbol), section, content));
    loading_ = plainLabel(qtext(Screen::kChecking), {0.85}, content);
    loading_->setObjectName("helpDiagnostics.loading");
    section->addWidget(loading_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    section->addLayout(rows_);
    auto* refreshRow = new QHBoxLayout;
    refresh_ = new QPushButton(qtext(Screen::kRefresh), content);
    refresh_->setObjectName("helpDiagnostics.refresh");
    // Keeps Enter from pressing the button when the page sits in a dialog, where push buttons are
    // auto-default unless told otherwise.
    refresh_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, [this] { screen_.refreshPressed(); });
    refreshRow->addWidget(refresh_);
    checkedAt_ = plainLabel(QString(), {0.85, false, false, true, false, false}, content);
    checkedAt_->setObjectName("helpDiagnostics.checkedAt");
    refreshRow->addWidget(checkedAt_);
    refreshRow->addStretch(1);
    section->addLayout(refreshRow);
    section->addWidget(plainLabel(qtext(Screen::kPathsNote), {0.85, false, false, true}, content));

    column->addWidget(sectionCard(qtext(Screen::kLightroomSection), qtext(Screen::kLightroomSymbol), section, content));
    // An empty factory and a factory that returns null end the same way: the plain title and
    // detail labels are made and no timer exists.
    if (sources_.lightroomPanel) lightroomPanel_ = sources_.lightroomPanel(content);
    if (lightroomPanel_) {
        section->addWidget(lightroomPanel_);
        // Its times and states stay current while the screen is up.
        lightroomRedraw_ = new QTimer(this);
        lightroomRedraw_->setInterval(Screen::kLightroomRedraw);
        // The timer is only set up here; showEvent() starts it. The lambda needs no null check
        // because the timer exists only together with the panel.
        connect(lightroomRedraw_, &QTimer::timeout, this, [this] { lightroomPanel_->refresh(); });
    } else {
        lightroomTitle_ = plainLabel(QString(), {1.0, false, true}, content);
        lightroomTitle_->setObjectName("helpDiagnostics.lightroomTitle");
        section->addWidget(lightroomTitle_);
        lightroomDetail_ = plainLabel(QString(), {0.9}, content);
        lightroomDetail_->setObjectName("helpDiagnostics.lightroomDetail");
        section->addWidget(lightroomDetail_);
    }
    section->addWidget(plainLabel(qtext(Screen::kLightroomNote), {0.85, false, false, true}, content));

    column->addWidget(sectionCard(QStringLiteral("ChatGPT・Codex"), QString(), section, content));
    // The agent's own status line: plain text, whatever it says.
    agentStatus_ = plainLabel(QString(), {0.95, false, false, false, true}, content);
    agentStatus_->setObjectName("helpDiagnostics.agentStatus");
    section->addWidget(agentStatus_);

    auto* guides = new QHBoxLayout;
    auto* recovery = new QPushButton(qtext(Screen::kRecoveryButton), content);
    recovery->setObjectName("helpDiagnostics.recoveryGuide");
    recovery->setAutoDefault(false);
    connect(recovery, &QPushButton::clicked, this, [this] { screen_.openRecoveryGuide(); });
    auto* support = new QPushButton(qtext(Screen::kSupportButton), content);
    support->setObjectName("helpDiagnostics.supportGuide");
    support->setAutoDefault(false);
    connect(support, &QPushButton::clicked, this, [this] { screen_.openSupportGuide(); });
    guides->addWidget(recovery);
    guides->addWidget(support);
    guides->addStretch(1);
    column->addLayout(guides);
    // Takes up the spare height, so on a tall page the cards stay together at the top.
    column->addStretch(1);

    // The two calls that follow give the first content: refresh() the application's texts,
    // redrawStorage() the storage card. Both need the widgets created above, so they stay at the
    // end.
    screen_.reader().setChangeHandler([this] { redrawStorage(); });
    refresh();
    redrawStorage();
}

HelpDiagnosticsView::~HelpDiagnosticsView() {
    // Order matters: with the handler cleared, a change reported during disappeared() or later
    // cannot call into this half-destroyed view.
    screen_.reader().setChangeHandler({});
    screen_.disappeared();
}

// Brings the page back to life: the panel is redrawn and its timer started, then screen_ is told
// which project is open, possibly none. The storage card is redrawn last, so that it shows the
// state appeared() left behind.
void HelpDiagnosticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (lightroomRedraw_) {
        lightroomPanel_->refresh();
        lightroomRedraw_->start();
    }
    screen_.appeared(sources_.openProjectID());
    redrawStorage();
}

// The reverse of showEvent(): no timer ticks are spent on a hidden panel. The storage card is
// drawn once more so that its loading line and refresh button match the state after disappeared().
void HelpDiagnosticsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (lightroomRedraw_) lightroomRedraw_->stop();
    screen_.disappeared();
    redrawStorage();
}

void HelpDiagnosticsView::refresh() {
    // Taken once, so that the save line and the unconfirmed line describe the same moment.
    const HelpDiagnosticsState state = sources_.state();
    saveStatus_->setText(qtext(state.saveStatus));
    unconfirmed_->setVisible(Screen::unconfirmedChoicesLine(state).has_value());
    // Without a `lightroom` source both labels stay empty; with a panel they do not exist, and the
    // panel shows the link's state itself.
    if (lightroomTitle_ && sources_.lightroom) {
        const auto [title, detail] = sources_.lightroom();
        lightroomTitle_->setText(qtext(title));
        lightroomDetail_->setText(qtext(detail));
    }
    // No value means the desk has no agent status to give, and a fixed sentence says that the link
    // could not be prepared in this edition.
    const std::optional<std::string> agent = desk_.agentStatus();
    agentStatus_->setText(agent ? qtext(*agent) : QStringLiteral("ChatGPT・Codexとの連携は、この版では準備できませんでした。"));
    // Limited to the visible page because showEvent() reads the open project anyway. The
    // constructor's own refresh() therefore starts nothing.
    if (isVisible()) screen_.projectChanged(sources_.openProjectID());
}

// Draws the whole storage card from screen_ each time, with no comparison to what was there. That
// lets it run after any event, in any order, but pointers to row widgets must not be kept across
// calls.
void HelpDiagnosticsView::redrawStorage() {
    loading_->setVisible(screen_.loadingLine().has_value());
    refresh_->setEnabled(screen_.canRefresh());
    const std::optional<std::string> checked = screen_.checkedTimeText();
    checkedAt_->setText(checked ? qtext(*checked) : QString());
    clear(*rows_);
    int index = 0;
    for (const StorageRowView& row : screen_.storageRows()) {
        auto* block = new QWidget;
        // Numbered by position from 0, so the first row is "helpDiagnostics.row.0". The number
        // follows the order of the rows, not a particular folder.
        block->setObjectName(QStringLiteral("helpDiagnostics.row.%1").arg(index++));
        auto* layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 3, 0, 3);
        layout->setSpacing(5);
        layout->addWidget(plainLabel(qtext(row.title), {0.95, true}, block));
        // Path and free space are left out entirely when absent, so a row has no empty line for
        // them; title and detail are always there.
        if (row.path) {
            auto* path = plainLabel(qtext(*row.path), {0.85, false, false, false, true}, block);
            path->setObjectName("path");
            layout->addWidget(path);
        }
        if (row.freeSpace) {
            auto* free = plainLabel(qtext(*row.freeSpace), {0.95}, block);
            free->setObjectName("freeSpace");
            layout->addWidget(free);
        }
        auto* detail = plainLabel(qtext(row.detail), {0.85}, block);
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

// The support contact.

SupportContactView::SupportContactView(HelpDesk& desk, QWidget* parent) : QWidget(parent), desk_(desk) {
    // The texts that depend on the desk are left to refresh() at the end, which also replaces the
    // tooltip set here. The button looks the contact up through desk_ when clicked.
    setObjectName(SupportContactItem::kIdentifier);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    open_ = new QPushButton(qtext(SupportContactItem::kOpenTitle), this);
    open_->setObjectName(SupportContactItem::kOpenIdentifier);
    open_->setToolTip(qtext(SupportContactItem::kOpenTooltip));
    open_->setAutoDefault(false);
    connect(open_, &QPushButton::clicked, this, [this] { SupportContactItem::open(desk_); });
    layout->addWidget(open_, 0, Qt::AlignLeft);
    // The address itself, for a browser that does not open; or that the build has none.
    address_ = plainLabel(QString(), {0.85, false, false, true, true}, this);
    address_->setObjectName("selvarin.supportContact.address");
    layout->addWidget(address_);
    layout->addWidget(plainLabel(qtext(SupportContactItem::kNote), {0.85, false, false, true}, this));
    refresh();
}

// Whether the button is enabled is decided by canOpen(), while the tooltip and label depend on the
// address itself. With an address the label shows the prefix followed by it; without one, label
// and tooltip give the same "none" text.
void SupportContactView::refresh() {
    const std::optional<std::string> address = desk_.supportContactAddress();
    open_->setEnabled(SupportContactItem::canOpen(desk_));
    open_->setToolTip(qtext(address ? SupportContactItem::kOpenTooltip : SupportContact::kNone));
    address_->setText(address ? qtext(SupportContact::kAddressPrefix) + qtext(*address) : qtext(SupportContact::kNone));
}

// The release information.

ReleaseInformationView::ReleaseInformationView(HelpDesk& desk, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
      information_(desk.informationDictionary(), builtChannel()) {
    using Page = ReleaseInformationPage;
    // information_ is built once, before this body runs, from the desk's dictionary and the built
    // channel. Version, channel and status are therefore written once and refresh() leaves them
    // alone.
    setObjectName(Page::kIdentifier);
    QVBoxLayout* column = scrollingColumn(this, 18);
    QWidget* content = column->parentWidget();
    column->addWidget(plainLabel(qtext(Page::kTitle), {1.45, true}, content));
    auto* version = plainLabel(qtext(Page::versionLine(information_)), {1.08, false, true}, content);
    version->setObjectName("release.version");
    column->addWidget(version);
    auto* channel = plainLabel(qtext(Page::channelLine(information_)), {0.95}, content);
    channel->setObjectName("release.channel");
    column->addWidget(channel);
    auto* status = plainLabel(qtext(std::string(information_.status())), {1.0}, content);
    status->setObjectName("release.status");
    column->addWidget(status);
    // Without an update button update_ stays null, and the note on opening the page is left out
    // with it.
    if (Page::showsUpdateButton(information_)) {
        update_ = new QPushButton(qtext(Page::updateButtonTitle(information_)), content);
        update_->setObjectName("release.update");
        update_->setAutoDefault(false);
        connect(update_, &QPushButton::clicked, this, [this] { Page::openUpdatePage(information_, desk_); });
        column->addWidget(update_, 0, Qt::AlignLeft);
        column->addWidget(plainLabel(qtext(Page::kOpenNote), {0.85, false, false, true}, content));
    }
    column->addWidget(dividerLine(content));
    // Must exist before the refresh() below, which uses it without a check.
    contact_ = new SupportContactView(desk_, content);
    column->addWidget(contact_);
    column->addWidget(dividerLine(content));
    column->addWidget(plainLabel(qtext(Page::kBeforeUpdating), {1.0}, content));
    column->addWidget(plainLabel(qtext(Page::kNothingAutomatic), {0.85, false, false, true}, content));
    column->addStretch(1);
    refresh();
}

// Only what can change while the page exists is asked again: whether the update page can be
// opened, and the contact. The missing button is a normal case here.
void ReleaseInformationView::refresh() {
    if (update_) update_->setEnabled(ReleaseInformationPage::canOpenUpdatePage(desk_));
    contact_->refresh();
}

// The guide pane.

HelpGuideView::HelpGuideView(QWidget* parent) : QTextBrowser(parent) {
    // Link handling is taken away from QTextBrowser: it neither navigates nor opens anything, and
    // each click goes to `follow` as a fully percent-encoded string. `follow` is looked up at the
    // click, so the owner may set it after construction.
    setObjectName("help.guide");
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(24);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (follow) follow(url.toString(QUrl::FullyEncoded).toStdString());
    });
}

void HelpGuideView::showRows(const std::vector<HelpBlockRow>& rows, bool toTop) {
    // Read before clear(), which empties the document and with it the scroll range.
    const int scrolled = verticalScrollBar()->value();
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    const ThemeColors& colors = currentTheme();
    const QFont base = font();
    bool first = true;
    for (const HelpBlockRow& row : rows) {
        QTextBlockFormat block;
        block.setTopMargin(first ? 0 : 13);
        block.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        if (row.bullet) {
            // A hanging indent: the first line starts at 18 - 14 = 4 with the bullet, and wrapped
            // lines start at 18. Both come on top of the document margin of 24.
            block.setLeftMargin(18);
            block.setTextIndent(-14);
        }
        // The first row reformats the block that an empty document already has; later rows each
        // start a new one. With no rows at all, one empty block remains.
        if (first) {
            cursor.setBlockFormat(block);
        } else {
            cursor.insertBlock(block);
        }
        first = false;
        QTextCharFormat plain;
        plain.setFont(fontOf(row.font, base));
        plain.setForeground(colors(SelvarinColorRole::text));
        // Drawn in the row's plain format, so the bullet does not turn bold or become part of a
        // link when the first run is one.
        if (row.bullet) cursor.insertText(QStringLiteral("•\u2002"), plain);
        // Each run is inserted as plain text with its style: nothing in it is read as markup.
        for (const HelpTextRun& run : row.runs) {
            QTextCharFormat format = plain;
            // Styles add up on the row's font: a strong code run in a heading keeps the heading's
            // size and becomes bold and monospace.
            QFont font = format.font();
            if (run.strong) font.setWeight(QFont::Bold);
            if (run.emphasis) font.setItalic(true);
            if (run.code) {
                font.setFamilies({QStringLiteral("monospace")});
                format.setBackground(colors(SelvarinColorRole::panel));
            }
            // Comes before the link formatting, because setFont() also overwrites the underline.
            format.setFont(font);
            if (run.link) {
                format.setAnchor(true);
                format.setAnchorHref(qtext(*run.link));
                format.setForeground(colors(SelvarinColorRole::accent));
                format.setFontUnderline(true);
            }
            cursor.insertText(qtext(run.text), format);
        }
    }
    // The view's own cursor was carried along by the insertions: back to the
    // first block, so that showing the view does not scroll to the end.
    setTextCursor(QTextCursor(doc));
    // With `toTop` false the reader keeps their place when the same guide is drawn again. The
    // scroll bar limits the value to its current range.
    verticalScrollBar()->setValue(toTop ? 0 : scrolled);
}

// Targets come in document order with duplicates kept. Neighbouring runs with the same link count
// once when their formats are equal and separately when they differ, for example when only one is
// bold.
std::vector<std::string> HelpGuideView::linkTargets() const {
    std::vector<std::string> out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor()) out.push_back(format.anchorHref().toStdString());
        }
    }
    return out;
}

}  // namespace selvarin::ui
