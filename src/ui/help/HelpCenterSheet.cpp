/*
 * Shows the help topics as a list beside a stack of panes, with model_ holding which topic is
 * chosen. List clicks and the diagnostics view's jumps go through select(), links inside a guide
 * through followLink(); both change the model first and then call showPane(), which restyles the
 * list, picks the pane and ends in refresh(). Ordinary guides, the contact section and the
 * fallback text for grouping share one guide pane, whose lower parts are shown or hidden for each
 * topic. A page maker given to setGroupingPage() replaces that fallback with a page of its own.
 */
#include "ui/help/HelpCenterSheet.h"

#include "help/HelpTopics.h"
#include "help/store/HelpDesk.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/agent/GroupingAssistanceView.h"
#include "ui/help/HelpWidgets.h"
#include "ui/help/ReleaseInformationView.h"
#include "ui/help/SupportContactView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using Model = HelpCenterModel;

constexpr const char* kDiagnosticsTitle = "診断情報を保存…";
constexpr const char* kDiagnosticsNote =
    "問い合わせに添える診断情報を、選んだフォルダへ保存します。版・件数・保存と連携の状態だけで、"
    "写真・案件名・ファイル名・パスは含みません。自動送信はしません。";
constexpr const char* kGroupingNote =
    "AIでの見直しはChatGPT・Codexとの連携から行います。連携は「全員の顔・AI選別…」の画面の「ChatGPT・AI連携」メニューでつなぎます。";

// Entries without a topic carry their own full identifier; the others get the prefix "help.topic."
// before the topic's identifier.
QString entryName(const HelpListEntry& entry) {
    if (!entry.topic) return qs(entry.identifier);
    return QStringLiteral("help.topic.") + qs(std::string(helpTopicIdentifier(*entry.topic)));
}

}  // namespace

// The library is copied into library_ and then moved into model_. Members are initialised in
// declaration order, so library_ must be declared before model_, or the copy would be taken from a
// library already moved away. showPane() needs the copy for the grouping fallback.
HelpCenterSheet::HelpCenterSheet(HelpDesk& desk, HelpLibrary library, HelpTopic initial, HelpStatusSources sources,
                                 QWidget* parent)
    : QDialog(parent), desk_(desk), library_(library), model_(std::move(library), initial) {
    setObjectName("sheet.helpCenter");
    setAccessibleName(qs(Model::kIdentifier));
    setWindowTitle(qs(Model::kTitle));
    setFixedSize(Model::kWidth, Model::kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(plainLabel(qs(Model::kTitle), {1.45, true}, header));
    titles->addWidget(plainLabel(qs(Model::kSubtitle), {0.85, false, false, true}, header));
    headerLayout->addLayout(titles, 1);
    auto* close = new QPushButton(qs(Model::kClose), header);
    close->setObjectName("help.close");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    headerLayout->addWidget(close, 0, Qt::AlignTop);
    layout->addWidget(header);
    layout->addWidget(dividerLine(this));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    layout->addLayout(body, 1);

    auto* list = new QWidget;
    list->setObjectName("help.topics");
    // Without this the widget would not paint the sidebar colour set in its palette.
    list->setAutoFillBackground(true);
    QPalette sidebar = list->palette();
    sidebar.setColor(QPalette::Window, currentTheme()(SelvarinColorRole::sidebar));
    list->setPalette(sidebar);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->setSpacing(5);
    // The buttons go into entries_ in model order, and showPane() pairs the two by index. The
    // model must therefore keep listing its entries in this same order.
    for (const HelpListEntry& entry : model_.entries()) {
        auto* button = new QPushButton(qs(entry.title), list);
        button->setObjectName(entryName(entry));
        button->setFlat(true);
        button->setAutoDefault(false);
        // An entry whose symbol is empty or unknown simply stays a text button.
        if (!entry.symbol.empty() && hasSymbol(qs(entry.symbol)))
            button->setIcon(symbolIcon(qs(entry.symbol), 14, currentTheme()(SelvarinColorRole::text)));
        // A copy for the click handler, which outlives the loop. It is empty for an entry without
        // a topic, and select() passes that on to the model as it is.
        const std::optional<HelpTopic> topic = entry.topic;
        connect(button, &QPushButton::clicked, this, [this, topic] { select(topic); });
        listLayout->addWidget(button);
        entries_.push_back(button);
        // The entry without a topic is set apart from those after it by a line.
        if (!entry.topic) {
            auto* rule = dividerLine(list);
            listLayout->addSpacing(4);
            listLayout->addWidget(rule);
            listLayout->addSpacing(4);
        }
    }
    listLayout->addStretch(1);
    auto* listScroll = new QScrollArea(this);
    listScroll->setFixedWidth(Model::kListWidth);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll->setWidget(list);
    body->addWidget(listScroll);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Plain);
    body->addWidget(rule);

    pane_ = new QStackedWidget(this);
    pane_->setObjectName("help.pane");
    body->addWidget(pane_, 1);
    // The view is handed select() as a callback, so a jump from the status pane also updates the
    // list's highlight.
    status_ = new HelpDiagnosticsView(desk_, std::move(sources), [this](HelpTopic topic) { select(topic); }, pane_);
    pane_->addWidget(status_);
    release_ = new ReleaseInformationView(desk_, pane_);
    pane_->addWidget(release_);

    guidePane_ = new QWidget(pane_);
    auto* guideLayout = new QVBoxLayout(guidePane_);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideLayout->setSpacing(0);
    guide_ = new HelpGuideView(guidePane_);
    guide_->follow = [this](const std::string& url) { followLink(url); };
    guideLayout->addWidget(guide_, 1);
    // This note and the support block below sit under the guide in the same pane. Neither is
    // hidden here; the showPane() call at the end settles what is visible.
    groupingNote_ = new QWidget(guidePane_);
    auto* groupingLayout = new QVBoxLayout(groupingNote_);
    groupingLayout->setContentsMargins(24, 6, 24, 18);
    groupingLayout->addWidget(dividerLine(groupingNote_));
    auto* groupingText = plainLabel(qs(kGroupingNote), {0.85, false, false, true}, groupingNote_);
    groupingText->setObjectName("help.grouping.note");
    groupingLayout->addWidget(groupingText);
    guideLayout->addWidget(groupingNote_);
    support_ = new QWidget(guidePane_);
    support_->setObjectName("help.support");
    auto* supportLayout = new QVBoxLayout(support_);
    supportLayout->setContentsMargins(24, 6, 24, 18);
    supportLayout->setSpacing(10);
    supportLayout->addWidget(dividerLine(support_));
    contact_ = new SupportContactView(desk_, support_);
    supportLayout->addWidget(contact_);
    diagnostics_ = new QPushButton(qs(kDiagnosticsTitle), support_);
    diagnostics_->setObjectName("help.support.diagnostics");
    diagnostics_->setAutoDefault(false);
    connect(diagnostics_, &QPushButton::clicked, this, [this] { desk_.exportSupportDiagnostics(); });
    supportLayout->addWidget(diagnostics_, 0, Qt::AlignLeft);
    supportLayout->addWidget(plainLabel(qs(kDiagnosticsNote), {0.85, false, false, true}, support_));
    guideLayout->addWidget(support_);
    pane_->addWidget(guidePane_);

    // Has to come last: showPane() switches between the panes and refreshes the status, release
    // and contact views, all of which must exist by then.
    showPane(true);
}

HelpCenterSheet::~HelpCenterSheet() = default;

// The model decides whether the choice should scroll to the top; the pane is drawn again even if
// the topic stays the same.
void HelpCenterSheet::select(const std::optional<HelpTopic>& topic) {
    const bool scroll = model_.select(topic);
    showPane(scroll);
}

// A link the model does not accept leaves both the list and the pane as they were.
void HelpCenterSheet::followLink(const std::string& url) {
    bool scroll = false;
    if (!model_.followLink(url, &scroll)) return;  // not a guide: nothing opens
    showPane(scroll);
}

// Brings the list and the right side in line with the model. `scrollToTop` matters only for the
// guide panes: the grouping fallback always asks to start at the top, and the other pages ignore
// it.
void HelpCenterSheet::showPane(bool scrollToTop) {
    const std::vector<HelpListEntry> entries = model_.entries();
    const ThemeColors& colors = currentTheme();
    QColor highlight = colors(SelvarinColorRole::accent);
    highlight.setAlphaF(0.2f);
    // Both lengths are checked because the buttons are made once in the constructor, whereas the
    // entries are read from the model each time.
    for (std::size_t index = 0; index < entries.size() && index < entries_.size(); ++index) {
        QPushButton* button = entries_[index];
        const bool shown = entries[index].shown;
        QFont font = button->font();
        font.setWeight(shown ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        button->setAccessibleDescription(qs(entries[index].accessibilityValue));
        // The value is stored twice: as the description for assistive tools and as a property that
        // can be read back by name.
        button->setProperty("accessibilityValue", qs(entries[index].accessibilityValue));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 9px 10px; border: none; "
                                             "border-radius: 8px; background: %1; color: %2; }")
                                  .arg(shown ? QStringLiteral("rgba(%1,%2,%3,%4)")
                                                   .arg(highlight.red())
                                                   .arg(highlight.green())
                                                   .arg(highlight.blue())
                                                   .arg(highlight.alphaF())
                                             : QStringLiteral("transparent"),
                                       colors(SelvarinColorRole::text).name()));
    }
    switch (model_.pane()) {
        case HelpPane::status: pane_->setCurrentWidget(status_); break;
        case HelpPane::release: pane_->setCurrentWidget(release_); break;
        case HelpPane::grouping:
            // With a maker set, the page is built anew on each call, even if grouping was already
            // showing.
            if (makeGroupingPage_) {
                // A fresh page each time the topic is shown, so its copy outcome starts empty.
                if (groupingPage_) {
                    // removeWidget() only takes the page out of the stack and does not delete it.
                    // Deletion is deferred in case the request came from the page itself, and
                    // groupingPage_ is replaced right away, so it does not keep pointing at the
                    // old page.
                    pane_->removeWidget(groupingPage_);
                    groupingPage_->deleteLater();
                }
                groupingPage_ = makeGroupingPage_(pane_);
                pane_->addWidget(groupingPage_);
                pane_->setCurrentWidget(groupingPage_);
                break;
            }
            // Without the agent link the grouping guide says how to reach the page.
            guide_->showRows(HelpCenterModel(library_, HelpTopic::grouping).rows(), true);
            // Both lower parts are set in each branch that uses the guide pane, as the topic
            // before may have left either one visible.
            groupingNote_->setVisible(true);
            support_->setVisible(false);
            pane_->setCurrentWidget(guidePane_);
            break;
        case HelpPane::guide:
        case HelpPane::guideWithSupportContact:
            // Arriving from another pane also starts at the top: from the status pane with
            // scrollToTop false, the second test is still true. It must be evaluated before
            // setCurrentWidget() below, after which it could never be true.
            guide_->showRows(model_.rows(), scrollToTop || pane_->currentWidget() != guidePane_);
            groupingNote_->setVisible(false);
            support_->setVisible(model_.pane() == HelpPane::guideWithSupportContact);
            pane_->setCurrentWidget(guidePane_);
            break;
    }
    refresh();
}

// The constructor has already shown a pane without a maker, so if grouping is the open topic it is
// drawn again at once; otherwise the maker waits until the topic is chosen. An empty function
// brings the fallback text back.
void HelpCenterSheet::setGroupingPage(std::function<GroupingAssistanceView*(QWidget* parent)> make) {
    makeGroupingPage_ = std::move(make);
    if (model_.pane() == HelpPane::grouping) showPane(true);
}

// The grouping page is refreshed only while it is in front, since showing it again builds a new
// one anyway. The other three views are kept for the sheet's lifetime and are refreshed even when
// hidden, so switching to them shows current values.
void HelpCenterSheet::refresh() {
    if (groupingPage_ && pane_->currentWidget() == groupingPage_) groupingPage_->refresh();
    status_->refresh();
    release_->refresh();
    contact_->refresh();
}

}  // namespace selvarin::ui
