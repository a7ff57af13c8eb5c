/*
 * Draws the sidebar from a content snapshot taken from the model and sends clicks, typing and
 * selections back to it. Each refresh compares the new snapshot and the theme with what was last
 * drawn, then patches the counts and rows in place, rebuilds the whole content widget, or leaves
 * it alone. The group list holds a light item per group, while the costly row widgets with their
 * thumbnails exist only near the visible part and are dropped further away. List items, the cached
 * rows and the indices of drawn rows share one numbering, so they have to change together.
 * Selection runs both ways between list and store, with a flag that keeps the store's own changes
 * from echoing back.
 */
#include "ui/comparison/DetailedSidebar.h"

#include "ui/inspection/InspectionBatchSidebarView.h"

#include "imaging/AsyncThumbnail.h"
#include "store/images/ImageWork.h"
#include "store/navigation/ReviewNavigation.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/comparison/DetailedSidebarModel.h"
#include "ui/widgets/WrappedLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace selvarin::ui {
namespace {

using M = DetailedSidebarModel;
using R = SelvarinColorRole;

// A label of the sidebar; `wraps`: its words wrap onto further lines.
QLabel* label(const QString& text, QWidget* parent, double scale = 1.0, bool secondary = false, bool bold = false,
              bool wraps = false) {
    // Plain text keeps Qt from reading a title such as "<b>1</b>" as markup; it appears letter for
    // letter. The "secondary" property only tags the label for style sheets to select on, as no
    // colour is set here. It is set before the label is first shown.
    QLabel* label = wraps ? new WrappedLabel(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    if (bold) font.setWeight(QFont::DemiBold);
    label->setFont(font);
    if (secondary) label->setProperty("secondary", true);
    return label;
}

// Works on a copy, so the widget changes only when the caller sets the result: a 12 point font
// scaled by 0.85 comes back at 10.2 points.
QFont scaled(QFont font, double scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// A small preview of one photo file, loaded off the main thread; the
// "photo" symbol until it arrives.
class Thumbnail final : public QWidget {
public:
    // Without a file no loader is made and the symbol stays for good. With one, the loader's
    // callback merely asks for a repaint, and paintEvent then picks up the picture. The widget
    // owns the loader, so dropping a row also drops its loader.
    Thumbnail(ImageWork& images, platform::MainQueue& queue, const std::optional<std::filesystem::path>& file,
              QWidget* parent)
        : QWidget(parent) {
        setFixedSize(34, 34);
        if (file) {
            thumbnail_ = std::make_unique<imaging::AsyncThumbnail>(images.imageCache(), queue, *file, 80,
                                                                   [this] { update(); });
            thumbnail_->appear();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Kept in a local until the end of the paint, because the QImage below only wraps these
        // pixels and does not copy them.
        const auto image = thumbnail_ ? thumbnail_->image() : nullptr;
        if (!image) {
            const QPixmap symbol = symbolPixmap(QStringLiteral("photo"), 22, currentTheme()(R::secondaryText), devicePixelRatioF());
            painter.drawPixmap(6, 6, symbol);
            return;
        }
        // The stride is passed on since a pixel row may be longer than its width times the bytes
        // per pixel. Any format other than rgba8 is read as three bytes per pixel.
        const QImage picture(image->data(), image->width(), image->height(), static_cast<qsizetype>(image->stride()),
                             image->format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888
                                                                            : QImage::Format_RGB888);
        // Fills the square, cut to a rounded rectangle of radius 5.
        const QSizeF size = QSizeF(picture.size()).scaled(QSizeF(34, 34), Qt::KeepAspectRatioByExpanding);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 34, 34), 5, 5);
        painter.setClipPath(clip);
        // Centres the enlarged picture so that the clip cuts both sides equally: 300 x 200 pixels
        // scale to 51 x 34, drawn from x = -8.5, and 8.5 units fall away left and right.
        painter.drawImage(QRectF((34 - size.width()) / 2, (34 - size.height()) / 2, size.width(), size.height()), picture);
    }

private:
    std::unique_ptr<imaging::AsyncThumbnail> thumbnail_;
};

// The accent capsule of the current row.
class Capsule final : public QWidget {
public:
    explicit Capsule(QWidget* parent) : QWidget(parent) { setFixedSize(4, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme()(R::accent));
        // A radius of 2 is half the width of 4, which makes the two ends full half circles.
        painter.drawRoundedRect(rect(), 2, 2);
    }
};

// Builds the widget laid over one list item. The object names of the state and counts labels are
// what updateGroupRow looks up later, so renaming one here without the other turns each in-place
// update into a full redraw of the row.
QWidget* groupRow(const SidebarGroupListRow& row, ImageWork& images, platform::MainQueue& queue, QWidget* parent) {
    const ThemeColors& colors = currentTheme();
    auto* widget = new QWidget(parent);
    widget->setObjectName("sidebar.row");
    // Lets the mouse through the row and its children to the list beneath, which handles
    // selection, hover and the context menu itself. Without it the row widget would take the
    // clicks.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(4, 3, 6, 3);
    layout->setSpacing(6);
    // The capsule and the mark beside the title exist only in the current row. That is why
    // updateGroupRow refuses a change of `current`: the row needs other widgets, not other texts.
    if (row.current) layout->addWidget(new Capsule(widget));
    auto* state = new QLabel(widget);
    state->setObjectName("sidebar.row.state");
    state->setPixmap(symbolPixmap(row.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dotted"), 16,
                                  row.done ? colors(R::accent) : colors(R::secondaryText), widget->devicePixelRatioF()));
    layout->addWidget(state);
    layout->addWidget(new Thumbnail(images, queue, row.thumbnail, widget));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    auto* title = label(qs(row.title), widget);
    title->setObjectName("sidebar.row.title");
    titleLine->addWidget(title);
    if (row.current) {
        auto* mark = label(qs(M::kCurrentMark), widget, 0.75, false, true);
        mark->setProperty("accent", true);
        titleLine->addWidget(mark);
    }
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    auto* counts = label(qs(row.countsLine), widget, 0.75, true);
    counts->setObjectName("sidebar.row.counts");
    texts->addWidget(counts);
    layout->addLayout(texts, 1);
    auto* total = label(QString::number(row.total), widget, 1.0, true);
    total->setObjectName("sidebar.row.total");
    total->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(total);
    return widget;
}

// A drawn row brought from `before` to `after` where only its counts line and
// its done mark differ (the same group, title, mark, picture and total): its
// labels take the new texts, its picture stays. False, nothing changed, for any other change.
bool updateGroupRow(QWidget& widget, const SidebarGroupListRow& before, const SidebarGroupListRow& after) {
    if (before.groupID != after.groupID || before.title != after.title || before.current != after.current ||
        before.thumbnail != after.thumbnail || before.total != after.total)
        return false;
    // Both labels are looked up before either is changed, so that a false return leaves the row as
    // it was and the caller can replace it whole.
    auto* counts = widget.findChild<QLabel*>(QStringLiteral("sidebar.row.counts"));
    auto* state = widget.findChild<QLabel*>(QStringLiteral("sidebar.row.state"));
    if (!counts || !state) return false;
    counts->setText(qs(after.countsLine));
    if (before.done != after.done) {
        const ThemeColors& colors = currentTheme();
        state->setPixmap(symbolPixmap(after.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dotted"),
                                      16, after.done ? colors(R::accent) : colors(R::secondaryText),
                                      widget.devicePixelRatioF()));
    }
    return true;
}

}  // namespace

DetailedSidebar::DetailedSidebar(DetailedSidebarModel& model, ReviewNavigation& navigation, ImageWork& images,
                                 platform::MainQueue& mainQueue,
                                 std::function<void()> showGuide, QWidget* parent)
    : QWidget(parent),
      model_(model),
      navigation_(navigation),
      images_(images),
      mainQueue_(mainQueue),
      showGuide_(std::move(showGuide)) {
    setObjectName("sidebar");
    setMinimumWidth(235);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("sidebarScroll");
    // The content takes the width of the scroll area, which fits with the horizontal bar being
    // switched off; only the height scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    // Comes last because the first draw puts its content into scroll_. A single-shot session has
    // no inspection view to show until setInspectionView supplies one.
    refresh();
}

DetailedSidebar::~DetailedSidebar() = default;

// Brings the sidebar up to the model and can be called at any time, since unchanged content is not
// drawn again. The order counts: align the selection, take the snapshot, draw, and only then carry
// the selection onto the items, which a rebuild has just made anew.
void DetailedSidebar::refresh() {
    // The selection follows a new current group before the list is drawn.
    const auto current = model_.scrollTarget();
    // No current group gives an empty text, so losing the current group counts as a change just as
    // moving to another does.
    const QString currentText = current ? QString::fromStdString(current->text()) : QString();
    const bool currentChanged = currentText != lastCurrent_;
    if (currentChanged) {
        lastCurrent_ = currentText;
        model_.alignSelection();
    }
    SidebarContent content = model_.content();
    const ThemeColors& colors = currentTheme();
    // Icons and style sheets are made with the colours of the moment and do not follow a later
    // theme switch. Remembering theme and dark mode together forces a rebuild when either changes,
    // even with equal content.
    const QString drawnIn = QString::fromUtf8(rawValue(colors.theme).data()) + (colors.dark ? "-dark" : "-light");
    // Patching is tried only with a drawn snapshot, the same colours and different content. If
    // updateInPlace declines, the next branch sees that the content still differs and rebuilds.
    // With equal content and colours nothing is drawn, and at most the list scrolls to a new
    // current group.
    if (shown_ && drawnIn == shownColors_ && !(*shown_ == content) && updateInPlace(content)) {
        shown_ = std::make_unique<SidebarContent>(std::move(content));
        if (currentChanged) scrollToCurrent();
    } else if (!shown_ || !(*shown_ == content) || drawnIn != shownColors_) {
        shownColors_ = drawnIn;
        rebuild(content);
        shown_ = std::make_unique<SidebarContent>(std::move(content));
        scrollToCurrent();
    } else if (currentChanged) {
        scrollToCurrent();
    }
    syncSelection();
    // The inspection view is a child of the content only while a single-shot session shows it. It
    // is refreshed here even when the sidebar's own content is unchanged.
    if (inspectionView_ && content_ && inspectionView_->parent() == content_) inspectionView_->refresh();
}

// Takes the view as a child, hidden until a rebuild places it. Clearing the drawn snapshot makes
// refresh() skip both the comparison and the in-place path.
void DetailedSidebar::setInspectionView(InspectionBatchSidebarView* view) {
    inspectionView_ = view;
    view->setParent(this);
    view->hide();
    shown_.reset();  // drawn again with the view in place
    refresh();
}

// Replaces the whole content widget. What must outlast it is saved first, namely the scroll
// position, the focus and the inspection view; the new content is then filled and handed to the
// scroll area, and position and focus are put back at the end.
void DetailedSidebar::rebuild(const SidebarContent& content) {
    const ThemeColors& colors = currentTheme();
    const int scrollPosition = content_ ? scroll_->verticalScrollBar()->value() : 0;
    // The control with the keyboard (the search being typed into, say) has
    // it again in the new content, so that no key of the typing falls
    // through to the window's culling keys.
    QString focusName;
    // Stays at -1 unless a line edit had the focus, which tells the end of the rebuild whether
    // there is a cursor to restore. A focused control without an object name leaves focusName
    // empty and is not looked for again.
    int cursor = -1;
    if (QWidget* focus = QApplication::focusWidget(); content_ && focus && content_->isAncestorOf(focus)) {
        focusName = focus->objectName();
        if (const auto* edit = qobject_cast<QLineEdit*>(focus)) cursor = edit->cursorPosition();
    }
    // The list and all that is numbered by its items are let go together, before the old content
    // is deleted. A null list_ makes the list methods return early. The synced selection goes too,
    // because new items start unselected and need a full pass.
    list_ = nullptr;
    rows_.clear();
    syncedSelection_.reset();
    drawnRows_.clear();
    // The inspection sidebar outlives the content it is shown in.
    if (inspectionView_) {
        // Moved out before setWidget deletes the old content, which would otherwise take the view
        // with it as a child.
        inspectionView_->hide();
        inspectionView_->setParent(this);
    }
    // Created without a parent; the scroll area takes ownership in setWidget once the content is
    // complete.
    content_ = new QWidget;
    content_->setObjectName("sidebarContent");
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* symbol = new QLabel(content_);
    symbol->setPixmap(symbolPixmap(qs(M::kSymbol), 22, colors(R::accent), devicePixelRatioF()));
    header->addWidget(symbol);
    header->addWidget(label(qs(M::kProductName), content_, 1.4, false, true));
    header->addStretch(1);
    layout->addLayout(header);
    auto* tag = label(qs(M::kHeaderLabel), content_, 1.0, true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(9);
    mono.setWeight(QFont::Medium);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    tag->setFont(mono);
    layout->addWidget(tag);

    auto* open = new QPushButton(qs(M::kOpenProject), content_);
    open->setObjectName("sidebar.openProject");
    open->setProperty("prominent", true);
    connect(open, &QPushButton::clicked, this, [this] { model_.openProject(); });
    layout->addWidget(open);
    auto* guide = new QPushButton(qs(M::kShowGuide), content_);
    guide->setFlat(true);
    guide->setFont(scaled(guide->font(), 0.85));
    connect(guide, &QPushButton::clicked, this, [this] {
        if (showGuide_) showGuide_();
    });
    layout->addWidget(guide, 0, Qt::AlignLeft);
    auto* lastExport = new QPushButton(symbolIcon(QStringLiteral("cross.case"), 14, colors(R::text)), qs(M::kCheckLastExport), content_);
    lastExport->setObjectName("sidebar.checkLastExport");
    lastExport->setFlat(true);
    lastExport->setFont(scaled(lastExport->font(), 0.85));
    lastExport->setToolTip(qs(M::kCheckLastExportHelp));
    connect(lastExport, &QPushButton::clicked, this, [this] { model_.checkLastExport(); });
    layout->addWidget(lastExport, 0, Qt::AlignLeft);

    if (content.recentsTitle) {
        auto* toggle = new QToolButton(content_);
        toggle->setObjectName("sidebar.recents");
        toggle->setText(qs(*content.recentsTitle));
        toggle->setCheckable(true);
        // Set before the toggled signal is connected, so restoring the state does not run the
        // handler. recentsOpen_ carries the state from one rebuild to the next.
        toggle->setChecked(recentsOpen_);
        toggle->setArrowType(recentsOpen_ ? Qt::DownArrow : Qt::RightArrow);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setAutoRaise(true);
        toggle->setFont(scaled(toggle->font(), 0.85));
        toggle->setToolTip(qs(M::kRecentsHelp));
        layout->addWidget(toggle);
        auto* box = new QWidget(content_);
        box->setObjectName("sidebar.recentsBox");
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 3, 0, 0);
        boxLayout->setSpacing(3);
        for (const SidebarRecentRow& row : content.recents) {
            auto* line = new QHBoxLayout;
            line->setSpacing(4);
            auto* name = new QPushButton(qs(row.title), box);
            name->setFlat(true);
            name->setToolTip(qs(row.help));
            name->setStyleSheet(QStringLiteral("text-align: left;"));
            // The handlers below run long after this build, so each holds its own copy of the
            // entry instead of a reference into a snapshot that later refreshes replace.
            const RecentProjectEntry entry = row.entry;
            connect(name, &QPushButton::clicked, this, [this, entry] { model_.openRecent(entry); });
            line->addWidget(name, 1);
            auto* forget = new QToolButton(box);
            forget->setIcon(symbolIcon(QStringLiteral("xmark.circle"), 14, colors(R::secondaryText)));
            forget->setAutoRaise(true);
            forget->setToolTip(qs(M::kForgetRecentHelp));
            connect(forget, &QToolButton::clicked, this, [this, entry] { model_.forgetRecent(entry); });
            line->addWidget(forget);
            boxLayout->addLayout(line);
        }
        if (content.recentsOverflow) boxLayout->addWidget(label(qs(*content.recentsOverflow), box, 0.75, true));
        box->setVisible(recentsOpen_);
        layout->addWidget(box);
        // Capturing the two widgets by pointer holds because both are children of the same content
        // and the signal comes from one of them. Opening or closing the box needs no rebuild.
        connect(toggle, &QToolButton::toggled, this, [this, toggle, box](bool on) {
            recentsOpen_ = on;
            toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
            box->setVisible(on);
        });
    }

    if (const auto& block = content.project) {
        auto* title = label(qs(block->title), content_, 1.1, false, true, true);
        title->setObjectName("sidebar.projectTitle");
        layout->addWidget(title);
        auto* sessions = new QVBoxLayout;
        sessions->setSpacing(5);
        auto* autoKept = label(qs(block->autoKeptLine), content_, 0.75, true);
        autoKept->setObjectName("sidebar.autoKept");
        sessions->addWidget(autoKept);
        sessions->addWidget(label(qs(M::kSessionCaption), content_, 0.85, true, true));
        auto* duplicate = new QPushButton(symbolIcon(QStringLiteral("square.stack.3d.up"), 16, colors(R::text)),
                                          qs(block->duplicateSessionTitle), content_);
        duplicate->setObjectName("sidebar.duplicateSession");
        // The running kind of session is marked by tint alone; the two buttons get opposite values
        // from the same flag.
        duplicate->setProperty("tint", block->duplicateSessionCurrent ? "mint" : "gray");
        duplicate->setToolTip(qs(M::kDuplicateSessionHelp));
        connect(duplicate, &QPushButton::clicked, this, [this] { model_.startDuplicateSession(); });
        sessions->addWidget(duplicate);
        auto* single = new QPushButton(symbolIcon(QStringLiteral("viewfinder.circle"), 16, colors(R::text)),
                                       qs(block->singleSessionTitle), content_);
        single->setObjectName("sidebar.singleSession");
        single->setProperty("tint", block->duplicateSessionCurrent ? "gray" : "mint");
        single->setToolTip(qs(M::kSingleSessionHelp));
        connect(single, &QPushButton::clicked, this, [this] { model_.startSingleShotSession(); });
        sessions->addWidget(single);
        layout->addLayout(sessions);

        if (block->batchCard) {
            auto* card = new QFrame(content_);
            card->setObjectName("sidebar.batchCard");
            const QColor accent = colors(R::accent);
            // The dot of the object name is escaped in the selector, as Qt would otherwise read
            // what follows it as a class name. The alpha values count up to 255: 26 is about a
            // tenth, 115 about 45 percent.
            card->setStyleSheet(QStringLiteral("QFrame#sidebar\\.batchCard { background: rgba(%1,%2,%3,26); "
                                               "border: 1px solid rgba(%1,%2,%3,115); border-radius: 8px; }")
                                    .arg(accent.red())
                                    .arg(accent.green())
                                    .arg(accent.blue()));
            auto* cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(8, 8, 8, 8);
            cardLayout->setSpacing(3);
            auto* cardLabel = label(qs(block->batchCard->label), card, 0.85, false, true);
            cardLabel->setProperty("accent", true);
            cardLayout->addWidget(cardLabel);
            auto* titles = label(qs(block->batchCard->groupTitles), card, 0.75, true, false, true);
            cardLayout->addWidget(titles);
            layout->addWidget(card);
        }

        auto* progress = new QVBoxLayout;
        progress->setSpacing(8);
        auto* ratioRow = new QHBoxLayout;
        ratioRow->addWidget(label(qs(M::kProgressTitle), content_, 0.85));
        ratioRow->addStretch(1);
        auto* ratio = label(qs(block->ratio), content_, 0.85);
        ratio->setObjectName("sidebar.ratio");
        ratioRow->addWidget(ratio);
        progress->addLayout(ratioRow);
        auto* bar = new QProgressBar(content_);
        bar->setObjectName("sidebar.progress");
        // The range goes in before the value because QProgressBar ignores a value outside its
        // range: with the default maximum of 100, a count of 150 would be lost. A range of 0 to 0
        // would show as a busy indicator, so the model's progressMaximum sets the end, not its
        // total.
        bar->setRange(0, static_cast<int>(block->progressMaximum));
        bar->setValue(static_cast<int>(block->done));
        bar->setTextVisible(false);
        progress->addWidget(bar);
        auto* counts = label(qs(block->countsLine), content_, 0.75, true);
        counts->setObjectName("sidebar.counts");
        progress->addWidget(counts);
        auto* search = new QLineEdit(content_);
        search->setObjectName("sidebar.search");
        search->setPlaceholderText(qs(block->searchPlaceholder));
        // The text comes from the store, so it survives the rebuild that a changed list causes
        // while the user types.
        search->setText(qs(navigation_.state().groupSearch));
        // textEdited reports only the user's typing, not setText, so the restored search does not
        // go back to the model as a new one.
        connect(search, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setSearch(text.toStdString()); });
        progress->addWidget(search);
        auto* onlyPending = new QCheckBox(qs(block->onlyPendingTitle), content_);
        onlyPending->setObjectName("sidebar.onlyPending");
        onlyPending->setFont(scaled(onlyPending->font(), 0.85));
        onlyPending->setChecked(navigation_.state().onlyPendingGroups);
        connect(onlyPending, &QCheckBox::toggled, this, [this](bool on) { model_.setOnlyPending(on); });
        progress->addWidget(onlyPending);
        auto* next = new QPushButton(qs(M::kNextPending), content_);
        next->setObjectName("sidebar.nextPending");
        connect(next, &QPushButton::clicked, this, [this] { model_.nextPending(); });
        progress->addWidget(next);
        if (block->singleGroupsButton) {
            auto* singles = new QPushButton(qs(*block->singleGroupsButton), content_);
            singles->setObjectName("sidebar.singleGroups");
            singles->setToolTip(qs(M::kSingleGroupsHelp));
            connect(singles, &QPushButton::clicked, this, [this] { model_.toggleSingleGroups(); });
            progress->addWidget(singles);
        }
        layout->addLayout(progress);

        layout->addWidget(label(qs(block->sessionCaption), content_, 0.85, true, true));
        if (block->hintLine) {
            auto* hint = label(qs(*block->hintLine), content_, 0.75, true, false, true);
            hint->setObjectName("sidebar.hint");
            layout->addWidget(hint);
        }

        // A single-shot session shows the inspection view instead of the group list. list_ then
        // stays null, updateInPlace declines, and any change of the content means a rebuild.
        if (block->singleShotSession && inspectionView_) {
            inspectionView_->setParent(content_);
            layout->addWidget(inspectionView_);
            inspectionView_->show();
            inspectionView_->refresh();
        } else if (!block->singleShotSession) {
            list_ = new QListWidget(content_);
            list_->setObjectName("sidebar.groups");
            list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list_->setContextMenuPolicy(Qt::CustomContextMenu);
            list_->setFrameShape(QFrame::NoFrame);
            const QColor highlight = colors(R::accent);
            // The selection is a tint of the accent under the row's own texts.
            list_->setStyleSheet(QStringLiteral("QListWidget#sidebar\\.groups { background: transparent; }"
                                                "QListWidget#sidebar\\.groups::item:selected { background: rgba(%1,%2,%3,56); }"
                                                "QListWidget#sidebar\\.groups::item:hover { background: rgba(%1,%2,%3,20); }")
                                     .arg(highlight.red())
                                     .arg(highlight.green())
                                     .arg(highlight.blue()));
            // Every group has its item; only the rows in view get their drawn
            // row (with its thumbnail), as they come into view.
            rows_ = block->rows.list();
            // Item i stands for rows_[i], and the rest of the class relies on that. The item also
            // carries the group's id as text, for the handlers that start from an item. Its fixed
            // size hint gives the scroll bar the full length before any row widget exists.
            for (const SidebarGroupListRow& row : block->rows) {
                auto* item = new QListWidgetItem(list_);
                item->setData(Qt::UserRole, QString::fromStdString(row.groupID.text()));
                item->setSizeHint(QSize(200, kRowHeight));
                if (row.current) {
                    QColor background = highlight;
                    background.setAlphaF(0.14f);
                    item->setBackground(background);
                }
            }
            // Rows come into view in three ways: by scrolling, by a change of the viewport's
            // height, and at the start, once the event loop has had a turn to lay the list out.
            // Each leads to attachVisibleRows.
            connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { attachVisibleRows(); });
            list_->viewport()->installEventFilter(this);
            QTimer::singleShot(0, this, [this] { attachVisibleRows(); });
            // Grows with the rows up to a ceiling: no rows still give 50, five give 234, and eight
            // would give 372 but are held at 360. Beyond that the list scrolls by itself.
            list_->setMinimumHeight(qMin(360, 46 * qMax(1, static_cast<int>(block->rows.size())) + 4));
            connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
                // Changes made by syncSelection come from the store and must not be sent back to
                // it, least of all halfway through its pass.
                if (syncing_) return;
                // The items no longer stand as last synced. Forgetting that makes the next
                // syncSelection check them again, even if the store ends up with the selection it
                // had before.
                syncedSelection_.reset();
                std::set<platform::Uuid> ids;
                for (QListWidgetItem* item : list_->selectedItems())
                    if (const auto id = platform::Uuid::parse(item->data(Qt::UserRole).toString().toStdString())) ids.insert(*id);
                model_.selectGroups(ids);
            });
            connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& point) {
                QListWidgetItem* item = list_->itemAt(point);
                if (!item) return;
                // The id is held by value because exec() below runs its own event loop, and a
                // refresh during it may replace the list. The item is not touched after the menu
                // opens.
                const auto id = platform::Uuid::parse(item->data(Qt::UserRole).toString().toStdString());
                if (!id || model_.restartTargets(*id).empty()) return;
                QMenu menu(this);
                QAction* restart = menu.addAction(qs(M::kRestartItem));
                QAction* note = menu.addAction(qs(M::kRestartNote));
                // The note is there to be read and cannot be chosen. Closing the menu without a
                // choice returns null, which matches no action, so nothing is restarted.
                note->setEnabled(false);
                if (menu.exec(list_->viewport()->mapToGlobal(point)) == restart) model_.restart(*id);
            });
            layout->addWidget(list_, 1);
        }

        if (block->showsGroupEdits) {
            auto* edits = new QHBoxLayout;
            auto* merge = new QPushButton(qs(M::kMerge), content_);
            merge->setObjectName("sidebar.merge");
            connect(merge, &QPushButton::clicked, this, [this] { model_.mergeNext(); });
            auto* regroup = new QPushButton(qs(M::kRegroup), content_);
            regroup->setObjectName("sidebar.regroup");
            connect(regroup, &QPushButton::clicked, this, [this] { model_.regroup(); });
            edits->addWidget(merge);
            edits->addWidget(regroup);
            layout->addLayout(edits);
            auto* finish = new QPushButton(qs(M::kFinishCheck), content_);
            finish->setObjectName("sidebar.finishCheck");
            connect(finish, &QPushButton::clicked, this, [this] { model_.showFinishCheck(); });
            layout->addWidget(finish);
        }
        auto* exportKept = new QPushButton(qs(M::kExport), content_);
        exportKept->setObjectName("sidebar.export");
        exportKept->setProperty("prominent", true);
        // This flag is not among the fields updateInPlace sets aside, so a change of it leads to a
        // rebuild and the button needs no update of its own.
        exportKept->setEnabled(block->exportEnabled);
        connect(exportKept, &QPushButton::clicked, this, [this] { model_.exportKept(); });
        layout->addWidget(exportKept);
        auto* settings = new QPushButton(symbolIcon(QStringLiteral("gearshape"), 14, colors(R::text)), qs(M::kOpenSettings), content_);
        settings->setObjectName("sidebar.settings");
        connect(settings, &QPushButton::clicked, this, [this] { model_.openSettings(); });
        layout->addWidget(settings);
    }
    layout->addStretch(1);
    scroll_->setWidget(content_);  // deletes the previous content
    scroll_->verticalScrollBar()->setValue(scrollPosition);
    // Looks the control up by name in the new content. If it is no longer there, for instance
    // because the project was closed, the focus is not set.
    if (QWidget* focus = focusName.isEmpty() ? nullptr : content_->findChild<QWidget*>(focusName)) {
        focus->setFocus(Qt::OtherFocusReason);
        // setText left the cursor at the end of the search, so typing in the middle of a word
        // would jump there without this.
        if (auto* edit = qobject_cast<QLineEdit*>(focus); edit && cursor >= 0) edit->setCursorPosition(cursor);
    }
}

// Tries to bring the drawn content to the new one without a rebuild, which keeps focus, scroll
// position and thumbnails. True means all differences were applied and the caller stores the new
// snapshot. On false the drawn widgets are untouched and both snapshots are whole again.
bool DetailedSidebar::updateInPlace(SidebarContent& content) {
    if (!list_ || !content.project || !shown_->project) return false;
    const SidebarProjectBlock& block = *content.project;
    const std::vector<SidebarGroupListRow>& rows = block.rows;
    // The same groups in the same order are required, since items are matched to rows by index
    // alone. A search that hides one group already fails here.
    if (rows.size() != rows_.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].groupID != rows_[i].groupID) return false;
    // Only the counts and the rows may differ: anything else is drawn anew. The row lists stand aside while
    // the rest is compared, so that neither is copied (a wedding has thousands of rows).
    const auto withoutCounts = [](SidebarContent drawn) {
        SidebarProjectBlock& b = *drawn.project;
        b.done = b.total = b.progressMaximum = 0;
        b.ratio.clear();
        b.countsLine.clear();
        b.autoKeptLine.clear();
        return drawn;
    };
    SidebarGroupRows newRows = std::exchange(content.project->rows, {});
    SidebarGroupRows shownRows = std::exchange(shown_->project->rows, {});
    const bool sameApartFromCounts = withoutCounts(content) == withoutCounts(*shown_);
    // Both lists go back before the result is looked at, because after a false the caller compares
    // the two snapshots again and rebuilds from the new one.
    content.project->rows = std::move(newRows);
    shown_->project->rows = std::move(shownRows);
    if (!sameApartFromCounts) return false;
    auto* ratio = content_->findChild<QLabel*>(QStringLiteral("sidebar.ratio"));
    auto* bar = content_->findChild<QProgressBar*>(QStringLiteral("sidebar.progress"));
    auto* counts = content_->findChild<QLabel*>(QStringLiteral("sidebar.counts"));
    auto* autoKept = content_->findChild<QLabel*>(QStringLiteral("sidebar.autoKept"));
    if (!ratio || !bar || !counts || !autoKept) return false;
    ratio->setText(qs(block.ratio));
    // Range before value here too: going from 90 of 100 to 110 of 120, the value 110 would be
    // ignored under the old maximum.
    bar->setRange(0, static_cast<int>(block.progressMaximum));
    bar->setValue(static_cast<int>(block.done));
    counts->setText(qs(block.countsLine));
    autoKept->setText(qs(block.autoKeptLine));
    // A changed row's drawn row, when it has one, takes its new counts in
    // place, or is drawn again for any other change; the others come as they scroll into view.
    QColor background = currentTheme()(R::accent);
    background.setAlphaF(0.14f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        QListWidgetItem* item = list_->item(static_cast<int>(i));
        // An empty variant clears the tint of a row that is no longer current. When the current
        // group moves from row 4 to row 5, both rows differ and both are redrawn, while their
        // unchanged neighbours keep their widgets.
        item->setData(Qt::BackgroundRole, rows[i].current ? QVariant(QBrush(background)) : QVariant());
        if (QWidget* drawn = list_->itemWidget(item); drawn && !updateGroupRow(*drawn, rows_[i], rows[i]))
            list_->setItemWidget(item, groupRow(rows[i], images_, mainQueue_, list_));
        // Stored last, as updateGroupRow needs the old row to compare with. A row without a widget
        // is done with this, because attachVisibleRows later builds it from rows_.
        rows_[i] = rows[i];
    }
    return true;
}

// Gives the rows in and near the view their widgets and takes them from rows far off. It can run
// as often as wanted: a row that has its widget is skipped.
void DetailedSidebar::attachVisibleRows() {
    if (!list_ || list_->count() == 0) return;
    const int count = list_->count();
    QWidget* viewport = list_->viewport();
    // The division drops a partly visible row and the 1 adds it back: a viewport five and a half
    // rows high gives 6.
    const int fit = viewport->height() / kRowHeight + 1;
    // Before the list has laid its items out, the rows from the top that fit.
    const QModelIndex top = list_->indexAt(QPoint(1, 1));
    const QModelIndex bottom = list_->indexAt(QPoint(1, std::max(1, viewport->height() - 2)));
    const int first = top.isValid() ? top.row() : 0;
    // No item lies at the bottom edge either before the layout or when the list is shorter than
    // its viewport. With four rows the last index is then held at 3, whatever would fit.
    const int last = bottom.isValid() ? bottom.row() : std::min(count - 1, first + fit);
    // A few rows either side, so that a short scroll finds them drawn.
    for (int index = std::max(0, first - 3); index <= std::min(count - 1, last + 3); ++index) {
        QListWidgetItem* item = list_->item(index);
        // Recorded even when the widget already exists; the set ignores repeats, and the clean-up
        // below finds only rows noted here.
        drawnRows_.insert(index);
        if (list_->itemWidget(item)) continue;
        list_->setItemWidget(item, groupRow(rows_[static_cast<std::size_t>(index)], images_, mainQueue_, list_));
    }
    // A drawn row a few screens away goes (its widgets and thumbnail), so
    // that scrolling through a wedding's groups does not keep every row
    // passed; it is drawn again when it comes back into view.
    constexpr int kKeptRows = 60;
    // With rows 200 to 208 in view, 140 to 268 keep their widgets and row 130 loses its own. The
    // margin is far wider than the three rows attached above, so a row just drawn is not dropped
    // in the same pass.
    for (auto it = drawnRows_.begin(); it != drawnRows_.end();) {
        if (*it >= first - kKeptRows && *it <= last + kKeptRows) {
            ++it;
            continue;
        }
        // Only the widget goes. The item keeps its id, height and selection, so neither the scroll
        // length nor the selected groups change.
        if (QListWidgetItem* item = list_->item(*it)) list_->removeItemWidget(item);
        it = drawnRows_.erase(it);
    }
}

// Watches the viewport because a taller list uncovers rows without the scroll bar's value having
// to move. The event is passed on and not consumed.
bool DetailedSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (list_ && watched == list_->viewport() && event->type() == QEvent::Resize) attachVisibleRows();
    return QWidget::eventFilter(watched, event);
}

// Carries the store's selection onto the items, the opposite way to the selection handler set up
// in rebuild. Selected groups that have no item in the list are passed over.
void DetailedSidebar::syncSelection() {
    if (!list_) return;
    const auto& selected = navigation_.state().sidebarSelectedGroupIDs;
    // The items already stand as the store's selection: asking each item again would cost a pass over the list.
    if (syncedSelection_ && *syncedSelection_ == selected) return;
    // setSelected signals at once for each item it changes. Without the flag the handler would
    // send the half-applied selection to the model.
    syncing_ = true;
    // The rows stand by item; only an item whose selection differs is told (each tells the list's selection).
    const bool byRow = rows_.size() == static_cast<std::size_t>(list_->count());
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* item = list_->item(index);
        // Taking the id from rows_ saves parsing a text per item; the text is the fallback when
        // the counts disagree. An id that does not parse counts as not selected.
        const auto id = byRow ? std::optional<platform::Uuid>(rows_[static_cast<std::size_t>(index)].groupID)
                              : platform::Uuid::parse(item->data(Qt::UserRole).toString().toStdString());
        const bool want = id && selected.count(*id) > 0;
        if (item->isSelected() != want) item->setSelected(want);
    }
    syncing_ = false;
    // A copy, so that later changes in the store show up as a difference. A null pointer means
    // unknown, which is not the same as an empty selection.
    syncedSelection_ = std::make_unique<std::set<platform::Uuid>>(selected);
}

void DetailedSidebar::scrollToCurrent() {
    const auto current = model_.scrollTarget();
    if (!current || !list_) return;
    // After this turn, once the rows have their places.
    QPointer<QListWidget> list = list_;
    // The timer holds the id as text and a guarded list pointer, as another rebuild may delete
    // this list before it fires; it then does nothing. The scrolling moves the bar, which in turn
    // has attachVisibleRows draw the rows around the current group.
    const QString id = QString::fromStdString(current->text());
    QTimer::singleShot(0, this, [list, id] {
        if (!list) return;
        for (int index = 0; index < list->count(); ++index)
            if (list->item(index)->data(Qt::UserRole).toString() == id)
                list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
    });
}

}  // namespace selvarin::ui
