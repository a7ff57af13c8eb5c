/*
 * Draws the finish check from the content of a FinishCheckModel and sends button presses back to
 * that model. refresh() compares the model's revision, then the data of the sections, with what
 * was last drawn, and redraws the parts that differ: group rows are kept and patched, while the
 * checklist and the differences are emptied and filled again. The contact sheet places its tiles
 * by arithmetic, and showVisibleTiles() builds those near the viewport and discards the rest.
 * Scrolling, resizing and showing the view all lead there, and a tile's thumbnail is requested
 * once the tile itself is in view.
 */
#include "ui/shell/FinishCheckView.h"

#include "imaging/AsyncThumbnail.h"
#include "imaging/Image.h"
#include "store/images/ImageWork.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/WrappedLabel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace selvarin::ui {

namespace {

using M = FinishCheckModel;

// Used both to count the columns in placeTiles() and to position the tiles in tilePlace(); the two
// must agree or the tiles would overrun the sheet's width.
constexpr int kTileColumnSpacing = 8;
constexpr const char* kOrange = "#E8871E";
constexpr const char* kMint = "#00C7BE";

// Plain text, so that markup characters in a name are shown as they are. The scale multiplies the
// inherited point size. Callers that need a single line turn word wrap off afterwards.
QLabel* label(const QString& value, QWidget* parent, double scale = 1.0, bool bold = false) {
    auto* made = new WrappedLabel(value, parent);
    made->setTextFormat(Qt::PlainText);
    QFont font = made->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    if (bold) font.setWeight(QFont::Bold);
    made->setFont(font);
    return made;
}

// The weight is set as well as the size, so leaving it out turns a bold font back to normal.
QFont scaled(QFont font, double scale, QFont::Weight weight = QFont::Normal) {
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

// Empties a box whose children are drawn anew.
void clear(QWidget* box) {
    // The box must have a layout, as those made by box() do. Taking an item out hands over the
    // item alone; its widget is still a child of the box and has to be removed separately.
    QLayout* layout = box->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once so that it does not linger beside its replacement, but deleted later:
            // the widget may hold the button whose click is still being delivered.
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            // Deleting a nested layout would leave its widgets on screen, so they are removed
            // first. This reaches one level down, not further.
            while (QLayoutItem* nested = inner->takeAt(0)) {
                if (QWidget* widget = nested->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete nested;
            }
        }
        // takeAt() gave up ownership of the item. For a nested layout the item is the layout
        // itself, so this deletes it too.
        delete item;
    }
}

// The layout is a QVBoxLayout, which rebuildChecklist() relies on when it casts the layout of the
// assignments box.
QWidget* box(const char* name, QWidget* parent, int spacing) {
    auto* made = new QWidget(parent);
    made->setObjectName(name);
    auto* layout = new QVBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return made;
}

// The thumbnail of a tile: asked for once the tile comes into view, drawn
// whole within the tile's width and the thumbnail height.
class ContactThumbnail final : public QWidget {
public:
    // The cache and the queue are held by reference and must outlive the widget. Nothing is
    // requested here; that waits for load().
    ContactThumbnail(imaging::ImageCache& cache, platform::MainQueue& mainQueue, std::filesystem::path file,
                     QWidget* parent)
        : QWidget(parent), cache_(cache), mainQueue_(mainQueue), file_(std::move(file)) {
        setObjectName("finishCheck.thumbnail");
        setFixedHeight(static_cast<int>(M::kThumbnailHeight));
        // Clicks on the picture go through to the tile button underneath, which is what opens the
        // photo.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void load() {
        // One request per widget: later calls find the loader in place and do nothing, so load()
        // may be called repeatedly.
        if (thumbnail_) return;
        // The callback goes through a QPointer because the tile can be scrolled away and deleted
        // before the image arrives; the pointer is then null and the call does nothing.
        QPointer<ContactThumbnail> self(this);
        thumbnail_ = std::make_unique<imaging::AsyncThumbnail>(cache_, mainQueue_, file_, M::kThumbnailMaxPixel, [self] {
            if (self) self->update();
        });
        thumbnail_->appear();
    }
    bool requested() const { return thumbnail_ != nullptr; }
    // True once a non-empty image has arrived, while requested() is already true from the moment
    // load() has run.
    bool shown() const { return thumbnail_ && thumbnail_->image() && !thumbnail_->image()->empty(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto* image = thumbnail_ ? thumbnail_->image().get() : nullptr;
        // Until there is an image, or if it is empty, a faint wash of the text colour (6 % opaque)
        // holds its place.
        if (!image || image->empty()) {
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(0.06f);
            painter.fillRect(rect(), fill);
            return;
        }
        // The QImage wraps the pixels without copying them, so the source image has to stay alive
        // until drawImage() is done. The stride is passed because rows may be wider than their
        // pixels. A format other than rgba8 is read as three bytes per pixel.
        const QImage wrapped(image->data(), image->width(), image->height(), static_cast<qsizetype>(image->stride()),
                             image->format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888
                                                                            : QImage::Format_RGB888);
        // The largest size of the same proportions that fits, centred. A 300 x 200 image in a 150
        // x 120 widget becomes 150 x 100 and starts 10 pixels down.
        const QSize fitted = QSize(image->width(), image->height()).scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, wrapped);
    }

private:
    imaging::ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    std::filesystem::path file_;
    std::unique_ptr<imaging::AsyncThumbnail> thumbnail_;
};

}  // namespace

// A kept photo of the contact sheet: a plain button with the thumbnail (with
// an open folder) over the photo's name.
class FinishContactTileButton final : public QPushButton {
public:
    FinishContactTileButton(const FinishContactTile& tile, imaging::ImageCache& cache, platform::MainQueue& mainQueue,
                            QWidget* parent)
        : QPushButton(parent) {
        setObjectName("finishCheck.tile");
        setFlat(true);
        setToolTip(qs(M::kTileHelp));
        setMinimumWidth(static_cast<int>(M::kTileMinimumWidth));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_StyledBackground, true);
        // The dot of the object name is escaped, since a bare dot in a selector would start a
        // class name. Adding 0.5 before the cast rounds the alpha to the nearest step, so an
        // opacity of 0.5 would give 128.
        setStyleSheet(QStringLiteral("QPushButton#finishCheck\\.tile { background: rgba(255, 255, 255, %1); "
                                     "border: none; border-radius: %2px; }")
                          .arg(static_cast<int>(M::kTileWhiteOpacity * 255 + 0.5))
                          .arg(static_cast<int>(M::kTileRadius)));
        auto* layout = new QVBoxLayout(this);
        const int padding = static_cast<int>(M::kTilePadding);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->setSpacing(static_cast<int>(M::kTileSpacing));
        // Without a thumbnail the tile holds just the name and comes out shorter, which is why
        // rebuildTiles() measures a tile with a thumbnail if there is one.
        if (tile.thumbnail) {
            thumbnail_ = new ContactThumbnail(cache, mainQueue, *tile.thumbnail, this);
            layout->addWidget(thumbnail_);
        }
        auto* name = new QLabel(this);
        name->setObjectName("finishCheck.tileName");
        name->setTextFormat(Qt::PlainText);
        name->setFont(scaled(name->font(), 0.85));
        name->setAlignment(Qt::AlignHCenter);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Cut to the narrowest width a tile can have, less the padding, so the text fits whatever
        // width placeTiles() settles on and needs no new cut on a resize. Eliding in the middle
        // keeps both ends of the name.
        name->setText(name->fontMetrics().elidedText(qs(tile.name), Qt::ElideMiddle,
                                                      static_cast<int>(M::kTileMinimumWidth) - 2 * padding));
        name->setToolTip(qs(tile.name));
        layout->addWidget(name);
        // A push button's own size hint goes by its text and icon and not by a layout inside it,
        // so the height is taken from the layout. rebuildTiles() reads this height for the rows of
        // the sheet.
        setFixedHeight(layout->sizeHint().height());
    }
    // Does nothing for a tile without a thumbnail, and nothing on a second call.
    void load() {
        if (thumbnail_) thumbnail_->load();
    }
    bool hasThumbnail() const { return thumbnail_ != nullptr; }
    bool thumbnailRequested() const { return thumbnail_ && thumbnail_->requested(); }
    bool thumbnailShown() const { return thumbnail_ && thumbnail_->shown(); }

private:
    ContactThumbnail* thumbnail_ = nullptr;
};

// The objects passed by reference must outlive the view. The same draft string goes to the model
// and to draft_, which is how the text field and the model's add step exchange the text.
FinishCheckView::FinishCheckView(StoreCore& core, ReviewNavigation& navigation, ComparisonViewEdits& viewEdits,
                                 ImageWork& images, InspectionReview& inspection, std::string& checklistDraft,
                                 platform::MainQueue& mainQueue, QWidget* parent)
    : QWidget(parent),
      images_(images),
      mainQueue_(mainQueue),
      model_(core, navigation, viewEdits, inspection, checklistDraft),
      draft_(checklistDraft) {
    setObjectName("finishCheck");
    setMinimumSize(static_cast<int>(M::kMinimumWidth), static_cast<int>(M::kMinimumHeight));
    auto* layout = new QVBoxLayout(this);
    const int padding = static_cast<int>(M::kPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(M::kSpacing));

    summary_ = label(QString(), this, 1.1);
    summary_->setFont(scaled(font(), 1.1, QFont::DemiBold));
    summary_->setObjectName("finishCheck.summary");
    layout->addWidget(summary_);
    inspection_ = new QPushButton(qs(M::kInspectionButton), this);
    inspection_->setObjectName("finishCheck.inspection");
    layout->addWidget(inspection_, 0, Qt::AlignLeft);
    connect(inspection_, &QPushButton::clicked, this, [this] { model_.startInspection(); });

    auto* titleRow = new QHBoxLayout;
    auto* title = label(qs(M::kTitle), this, 1.35, true);
    title->setObjectName("finishCheck.title");
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* back = new QPushButton(qs(M::kBack), this);
    back->setObjectName("finishCheck.back");
    connect(back, &QPushButton::clicked, this, [this] { model_.backToComparison(); });
    titleRow->addWidget(back);
    layout->addLayout(titleRow);
    auto* note = label(qs(M::kNote), this, 0.85);
    note->setObjectName("finishCheck.note");
    note->setProperty("secondary", true);
    layout->addWidget(note);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("finishCheck.scroll");
    // The content follows the viewport's width, so the contact sheet inside it widens and narrows
    // with the window and placeTiles() can count columns from its own width.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    content->setObjectName("finishCheck.panels");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(M::kSpacing));

    // panel() appends its frame to the column, so the order of these calls is the order of the
    // panels on screen. Widgets made with `content` as parent move to the panel's frame when they
    // are added to its layout.
    QVBoxLayout* groupsPanel = panel(M::kGroupsPanel, "finishCheck.groupsPanel", content, column);
    groups_ = box("finishCheck.groups", content, 6);
    // The marks of the groups with nothing kept, in orange (one rule for every row's).
    groups_->setStyleSheet(
        QStringLiteral("QLabel[objectName=\"finishCheck.noKeepMark\"] { color: %1; }").arg(kOrange));
    groupsPanel->addWidget(groups_);

    QVBoxLayout* checklistPanel = panel(M::kChecklistPanel, "finishCheck.checklistPanel", content, column);
    checklistItems_ = box("finishCheck.checklist", content, 6);
    checklistPanel->addWidget(checklistItems_);
    auto* entry = new QHBoxLayout;
    draftField_ = new QLineEdit(content);
    draftField_->setObjectName("finishCheck.draft");
    draftField_->setPlaceholderText(qs(M::kDraftPlaceholder));
    // Set before textChanged is connected, so filling the field the first time does not write back
    // to the draft.
    draftField_->setText(qs(draft_));
    auto* add = new QPushButton(qs(M::kAdd), content);
    add->setObjectName("finishCheck.add");
    entry->addWidget(draftField_, 1);
    entry->addWidget(add);
    checklistPanel->addLayout(entry);
    // The draft follows each edit, so it is current even if the text is not added.
    connect(draftField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { draft_ = text.toStdString(); });
    auto addItem = [this] {
        // The order matters: the field's text goes into draft_, the model acts on the draft, and
        // the field then shows what is left in draft_ afterwards. The button and the Return key
        // share this handler.
        draft_ = draftField_->text().toStdString();
        model_.addChecklistItem();
        draftField_->setText(qs(draft_));
    };
    connect(add, &QPushButton::clicked, this, addItem);
    connect(draftField_, &QLineEdit::returnPressed, this, addItem);
    assignments_ = box("finishCheck.assignments", content, 6);
    checklistPanel->addWidget(assignments_);

    QVBoxLayout* differencePanel = panel(M::kDifferencePanel, "finishCheck.differencePanel", content, column);
    keptWithoutCopy_ = label(QString(), content);
    keptWithoutCopy_->setObjectName("finishCheck.keptWithoutCopy");
    differencePanel->addWidget(keptWithoutCopy_);
    differences_ = box("finishCheck.differences", content, 4);
    differencePanel->addWidget(differences_);

    QVBoxLayout* contactPanel = panel(M::kContactPanel, "finishCheck.contactPanel", content, column);
    // This line and the contact sheet share the panel; rebuildTiles() shows one and hides the
    // other.
    noKept_ = label(qs(M::kNoKept), content);
    noKept_->setObjectName("finishCheck.noKept");
    contactPanel->addWidget(noKept_);
    // The contact sheet keeps the height of all its rows, but tiles exist
    // only for the rows in view and a row either side of them.
    contact_ = new QWidget(content);
    contact_->setObjectName("finishCheck.contact");
    // The contact sheet has no layout to arrange its tiles, so its resize events are what make
    // placeTiles() work out the columns again.
    contact_->installEventFilter(this);
    contactPanel->addWidget(contact_);
    // Takes up spare height, so that the panels stay together at the top when they are shorter
    // than the viewport.
    column->addStretch(1);
    scroll_->setWidget(content);
    // What moves the sheet within the viewport or resizes either of them
    // changes which rows are in view.
    scroll_->viewport()->installEventFilter(this);
    content->installEventFilter(this);
    layout->addWidget(scroll_, 1);
    // Scrolling changes no sizes, so the tile places stand and just the choice of rows is made
    // again.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showVisibleTiles(); });
    // Fills the sections at once. The view is not visible yet, so showVisibleTiles() builds no
    // tiles here; showEvent() brings them.
    refresh();
}

FinishCheckView::~FinishCheckView() = default;

// Makes a titled panel at the end of the column and returns its inner layout, with the heading
// already in it, for the caller to add the content below.
QVBoxLayout* FinishCheckView::panel(const char* title, const char* name, QWidget* parent, QVBoxLayout* column) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("finishPanel", true);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // The selector asks for the finishPanel property because QLabel is itself a QFrame: a plain
    // QFrame rule would also paint this background behind the labels inside the panel.
    frame->setStyleSheet(
        QStringLiteral("QFrame[finishPanel=\"true\"] { background: rgba(255, 255, 255, %1); border-radius: %2px; }")
            .arg(static_cast<int>(M::kPanelWhiteOpacity * 255 + 0.5))
            .arg(static_cast<int>(M::kPanelRadius)));
    auto* layout = new QVBoxLayout(frame);
    const int padding = static_cast<int>(M::kPanelPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(M::kPanelSpacing));
    auto* heading = label(qs(title), frame);
    heading->setObjectName("finishCheck.panelTitle");
    heading->setFont(scaled(heading->font(), 1.1, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme()(SelvarinColorRole::accent).name()));
    layout->addWidget(heading);
    column->addWidget(frame);
    return layout;
}

// Brings the widgets in line with the model and may be called at any time on the main thread:
// sections whose data is unchanged are left alone, which keeps their widgets and the built tiles.
void FinishCheckView::refresh() {
    const FinishCheckContent& content = model_.content();
    // Done ahead of the revision test, so a changed draft shows even if the content has no new
    // revision. The texts are compared first because setText() would move the cursor to the end
    // while someone is typing.
    if (qs(draft_) != draftField_->text()) draftField_->setText(qs(draft_));
    if (shownRevision_ == model_.contentRevision()) return;
    shownRevision_ = model_.contentRevision();
    // The test for an empty label lets the first draw set the text even if the stored copy already
    // matches the new summary.
    if (shownSummary_ != content.summary || summary_->text().isEmpty()) {
        shownSummary_ = content.summary;
        summary_->setText(qs(content.summary));
    }
    updateGroups(content);
    // The rows and the assign buttons are compared together because rebuildChecklist() draws both.
    if (shownChecklist_ != content.checklist || shownAssignButtons_ != content.assignButtons) {
        shownChecklist_ = content.checklist;
        shownAssignButtons_ = content.assignButtons;
        rebuildChecklist(content);
    }
    if (shownKeptWithoutCopy_ != content.keptWithoutCopyLine || shownDifferences_ != content.differences) {
        shownKeptWithoutCopy_ = content.keptWithoutCopyLine;
        shownDifferences_ = content.differences;
        rebuildDifferences(content);
    }
    // On the first call an empty list of kept photos equals the still empty tileData_. The flag
    // forces one rebuild even so, which is what decides whether the sheet or the line about no
    // kept photos is visible.
    if (!tilesShown_ || tileData_ != content.tiles) {
        tilesShown_ = true;
        rebuildTiles(content);
    }
}

// Makes the row's widgets as children of the groups box but does not put the row in its layout;
// updateGroups() does that once the order is known.
FinishCheckView::GroupRow FinishCheckView::makeGroupRow(const FinishGroupRow& group) {
    GroupRow made;
    made.row = new QWidget(groups_);
    made.row->setObjectName("finishCheck.group");
    auto* layout = new QHBoxLayout(made.row);
    layout->setContentsMargins(0, 0, 0, 0);
    made.open = new QPushButton(qs(group.title), made.row);
    made.open->setObjectName("finishCheck.groupButton");
    made.open->setFlat(true);
    // Copied, since the row outlives this content and a reference to `group` would dangle when the
    // model replaces it.
    const platform::Uuid id = group.groupID;
    connect(made.open, &QPushButton::clicked, this, [this, id] { model_.openGroup(id); });
    layout->addWidget(made.open);
    layout->addStretch(1);
    made.counts = label(qs(group.counts), made.row);
    made.counts->setObjectName("finishCheck.groupCounts");
    made.counts->setWordWrap(false);
    made.counts->setFixedSize(made.counts->sizeHint());
    layout->addWidget(made.counts);
    // Every row holds its mark's place, empty while something is kept.
    made.mark = label(qs(M::kNoKeepMark), made.row);
    made.mark->setObjectName("finishCheck.noKeepMark");
    made.mark->setWordWrap(false);
    made.mark->setFixedSize(made.mark->sizeHint());
    layout->addWidget(made.mark);
    // `shown` has to describe what the widgets display now. The mark was made with its text so
    // that its full size could be measured and fixed, hence true below; drawGroupRow() then sees a
    // difference for a group that keeps something and blanks the mark without giving up its place.
    made.shown = group;
    made.shown.showsNoKeepMark = true;
    drawGroupRow(made, group);
    return made;
}

void FinishCheckView::drawGroupRow(GroupRow& row, const FinishGroupRow& group) {
    // The counts and the mark are of a fixed size, so that a new text lays
    // out nothing but itself; only counts of another width move the row.
    if (row.shown.title != group.title) row.open->setText(qs(group.title));
    // minimumSize() stands for the current fixed size, as setFixedSize() sets both the minimum and
    // the maximum. Counts that change without changing width leave the row's layout untouched.
    if (row.shown.counts != group.counts) {
        row.counts->setText(qs(group.counts));
        if (const QSize wanted = row.counts->sizeHint(); wanted != row.counts->minimumSize())
            row.counts->setFixedSize(wanted);
    }
    if (row.shown.showsNoKeepMark != group.showsNoKeepMark)
        row.mark->setText(group.showsNoKeepMark ? qs(M::kNoKeepMark) : QString());
    // Stored last, because the comparisons above need the old state.
    row.shown = group;
}

// Takes the cheapest of three ways: with the same groups and usable stamps it looks at rows with a
// new stamp, with the same groups alone it compares every row, and otherwise it builds a new order
// around the rows that stay.
void FinishCheckView::updateGroups(const FinishCheckContent& content) {
    const auto& groups = content.groups;
    // The sizes are compared first because std::equal reads as many entries from groupOrder_ as
    // there are groups. A list with a repeated group, such as A, B, A, is stored as A, B, so 3
    // differs from 2 and the full rebuild below runs.
    const bool sameGroups =
        groups.size() == groupOrder_.size() &&
        std::equal(groups.begin(), groups.end(), groupOrder_.begin(),
                   [](const FinishGroupRow& group, const platform::Uuid& id) { return group.groupID == id; });
    const std::vector<std::uint64_t>& stamps = model_.groupRowStamps();
    // One index is used for groups, new stamps and shown stamps, so all three must have the same
    // length.
    if (sameGroups && stamps.size() == groups.size() && shownStamps_.size() == groups.size()) {
        // Only the rows the model made again are looked at.
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (shownStamps_[i] == stamps[i]) continue;
            // The lookup cannot miss: sameGroups holds, and groupOrder_ lists the same ids that
            // groupRows_ has rows for.
            GroupRow& row = groupRows_.at(groups[i].groupID);
            // A new stamp does not have to mean a visible difference, so the row is compared too.
            // Its stamp is recorded either way, or it would be looked at again on the next
            // refresh.
            if (!(row.shown == groups[i])) drawGroupRow(row, groups[i]);
            shownStamps_[i] = stamps[i];
        }
        return;
    }
    // Taken over for both ways below, which bring every row up to date without looking at stamps.
    shownStamps_ = stamps;
    if (sameGroups) {
        for (const FinishGroupRow& group : groups) {
            GroupRow& row = groupRows_.at(group.groupID);
            if (!(row.shown == group)) drawGroupRow(row, group);
        }
        return;
    }
    // Another set or order of groups: each row that stays is kept and
    // redrawn if it changed, the others are made or let go, and the column
    // laid out again in the new order.
    std::unordered_map<platform::Uuid, GroupRow> rows;
    rows.reserve(groups.size());
    std::vector<platform::Uuid> order;
    order.reserve(groups.size());
    for (const FinishGroupRow& group : groups) {
        if (rows.count(group.groupID)) continue;  // a group listed twice shows once
        if (auto found = groupRows_.find(group.groupID); found != groupRows_.end()) {
            // Copies the row's pointers, not its widgets, before erase() ends the map entry.
            // Moving rows out this way leaves in groupRows_ just those whose group is gone.
            GroupRow row = found->second;
            groupRows_.erase(found);
            if (!(row.shown == group)) drawGroupRow(row, group);
            rows.emplace(group.groupID, row);
        } else {
            rows.emplace(group.groupID, makeGroupRow(group));
        }
        order.push_back(group.groupID);
    }
    // What remains here matches no group in the new list.
    for (auto& [id, gone] : groupRows_) {
        gone.row->hide();
        gone.row->deleteLater();
    }
    // The items are deleted but the row widgets are not: they stay children of the box and are
    // added again below in the new order.
    QLayout* layout = groups_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    for (const platform::Uuid& id : order) layout->addWidget(rows.at(id).row);
    groupRows_ = std::move(rows);
    groupOrder_ = std::move(order);
}

// Draws the checklist rows and the assign buttons from scratch. Old widgets are hidden at once and
// deleted later, so a press on a remove or assign button may lead here safely in mid-signal.
void FinishCheckView::rebuildChecklist(const FinishCheckContent& content) {
    clear(checklistItems_);
    for (const FinishChecklistRow& item : content.checklist) {
        auto* row = new QWidget(checklistItems_);
        row->setObjectName("finishCheck.checklistItem");
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label(qs(item.title), row));
        layout->addStretch(1);
        auto* count = label(qs(item.keepCount), row);
        count->setObjectName("finishCheck.checklistCount");
        count->setWordWrap(false);
        layout->addWidget(count);
        auto* remove = new QPushButton(qs(M::kRemove), row);
        remove->setObjectName("finishCheck.remove");
        // Captured by value, as the handler runs long after this loop, when the content it came
        // from may have been replaced.
        const platform::Uuid id = item.itemID;
        connect(remove, &QPushButton::clicked, this, [this, id] { model_.removeChecklistItem(id); });
        layout->addWidget(remove);
        checklistItems_->layout()->addWidget(row);
    }
    // Hidden when empty, so that the panel's layout leaves no gap for the box.
    checklistItems_->setVisible(!content.checklist.empty());
    clear(assignments_);
    for (const FinishAssignButton& button : content.assignButtons) {
        auto* assign = new QPushButton(qs(button.title), assignments_);
        assign->setObjectName("finishCheck.assign");
        const platform::Uuid id = button.itemID;
        connect(assign, &QPushButton::clicked, this, [this, id] { model_.toggleAssignment(id); });
        // The cast is needed for the alignment argument, which QLayout::addWidget() does not take.
        // It holds because box() gives the assignments box a QVBoxLayout.
        static_cast<QVBoxLayout*>(assignments_->layout())->addWidget(assign, 0, Qt::AlignLeft);
    }
    assignments_->setVisible(!content.assignButtons.empty());
}

void FinishCheckView::rebuildDifferences(const FinishCheckContent& content) {
    keptWithoutCopy_->setText(qs(content.keptWithoutCopyLine));
    // At zero the line has the secondary look; above zero it loses that and turns mint.
    keptWithoutCopy_->setProperty("secondary", content.keptWithoutCopy == 0);
    keptWithoutCopy_->setStyleSheet(content.keptWithoutCopy > 0 ? QStringLiteral("color: %1;").arg(kMint)
                                                                : QString());
    // A style sheet rule that selects on a property is not applied again when the property
    // changes, so the style is taken off and put back on the label.
    keptWithoutCopy_->style()->unpolish(keptWithoutCopy_);
    keptWithoutCopy_->style()->polish(keptWithoutCopy_);
    clear(differences_);
    if (content.differences.empty()) {
        auto* none = label(qs(M::kNoDifference), differences_);
        none->setObjectName("finishCheck.noDifference");
        differences_->layout()->addWidget(none);
    }
    for (const FinishDifferenceLine& line : content.differences) {
        auto* text = label(qs(line.text), differences_);
        text->setObjectName("finishCheck.difference");
        differences_->layout()->addWidget(text);
    }
}

// The old tiles go first: built_ is keyed by position in tileData_, so a button kept across the
// change could stand for another photo.
void FinishCheckView::rebuildTiles(const FinishCheckContent& content) {
    while (!built_.empty()) discardTile(built_.begin());
    tileData_ = content.tiles;
    noKept_->setVisible(tileData_.empty());
    contact_->setVisible(!tileData_.empty());
    // Every row is as high as a tile of the sheet's tallest kind.
    tileHeight_ = 0;
    if (!tileData_.empty()) {
        const auto withThumbnail = std::find_if(tileData_.begin(), tileData_.end(),
                                                [](const FinishContactTile& tile) { return tile.thumbnail.has_value(); });
        // An unparented tile made just to read its height. It is not shown and load() is not
        // called on it, so it requests no image. A tile with a thumbnail is preferred because it
        // is the taller kind, and the first tile serves if there is none.
        const FinishContactTileButton probe(withThumbnail != tileData_.end() ? *withThumbnail : tileData_.front(),
                                            images_.imageCache(), mainQueue_, nullptr);
        tileHeight_ = probe.height();
    }
    // Makes placeTiles() see a change even if the width is the same as before; otherwise the sheet
    // would keep the height of the old number of tiles.
    columns_ = 0;
    placeTiles();
}

// Invalidates `at`, so a caller walking built_ has to step past the entry before calling this.
void FinishCheckView::discardTile(std::map<std::size_t, FinishContactTileButton*>::iterator at) {
    FinishContactTileButton* tile = at->second;
    built_.erase(at);
    // Out of the sheet at once; deleted once the event that led here is over.
    tile->hide();
    tile->setParent(nullptr);
    tile->deleteLater();
}

// Tiles run left to right, then down. With 3 columns, index 7 is in row 2 and column 1, counted
// from 0; at a tile width of 200 its left edge is at 208. At least one column is assumed, so there
// is no division by zero before the first placement.
QRect FinishCheckView::tilePlace(std::size_t index) const {
    const int columns = std::max(1, columns_);
    const int row = static_cast<int>(index) / columns;
    const int column = static_cast<int>(index) % columns;
    const int rowSpacing = static_cast<int>(M::kTileRowSpacing);
    return QRect(column * (tileWidth_ + kTileColumnSpacing), row * (tileHeight_ + rowSpacing), tileWidth_,
                 tileHeight_);
}

void FinishCheckView::placeTiles() {
    if (tileData_.empty()) return;
    const int available = std::max(1, contact_->width());
    const int tile = static_cast<int>(M::kTileMinimumWidth);
    // n tiles need n widths and n - 1 gaps, so one gap is added to the available width before
    // dividing by width plus gap. With a minimum of 150 and 500 available, 508 / 158 gives 3
    // columns, and the line below shares out the rest: (500 - 16) / 3 is 161.
    const int columns = std::max(1, (available + kTileColumnSpacing) / (tile + kTileColumnSpacing));
    const int width = std::max(tile, (available - (columns - 1) * kTileColumnSpacing) / columns);
    // Setting the sheet's height below can send a resize event that comes back here through
    // eventFilter(). The new values are stored before that, so the second pass finds nothing
    // changed and the recursion stops.
    if (columns != columns_ || width != tileWidth_) {
        columns_ = columns;
        tileWidth_ = width;
        // Rounded up so that a part-filled last row counts: 7 tiles in 3 columns make 3 rows. The
        // height then has one gap fewer than rows.
        const int rows = static_cast<int>((tileData_.size() + static_cast<std::size_t>(columns) - 1) /
                                          static_cast<std::size_t>(columns));
        contact_->setFixedHeight(rows * tileHeight_ + (rows - 1) * static_cast<int>(M::kTileRowSpacing));
        for (const auto& [index, button] : built_) button->setGeometry(tilePlace(index));
    }
    // Runs even if the columns are unchanged, because a taller viewport can bring more rows into
    // view.
    showVisibleTiles();
}

// Makes built_ match the rows near the viewport: tiles outside the range are dropped, missing ones
// are made, and those still in range are kept with their images.
void FinishCheckView::showVisibleTiles() {
    // While the view is hidden, or before the columns are known, nothing is built; showEvent()
    // comes back through placeTiles().
    if (!isVisible() || tileData_.empty() || columns_ == 0) return;
    QWidget* viewport = scroll_->viewport();
    // The part of the sheet inside the scroll area's viewport.
    const QRect visible = QRect(contact_->mapFrom(viewport, QPoint(0, 0)), viewport->size()) & contact_->rect();
    const int rowPitch = tileHeight_ + static_cast<int>(M::kTileRowSpacing);
    const std::size_t columns = static_cast<std::size_t>(columns_);
    const std::size_t rows = (tileData_.size() + columns - 1) / columns;
    // Both stay 0 if no part of the sheet is in view, which makes the range empty and drops every
    // tile.
    std::size_t first = 0;
    std::size_t last = 0;  // one past the last row kept
    if (!visible.isEmpty() && rowPitch > 0) {
        // A row either side of those in view, so that a small scroll shows finished tiles.
        first = static_cast<std::size_t>(std::max(0, visible.top() / rowPitch - 1));
        // With a pitch of 200 and 450 to 1049 visible, rows 2 to 5 are in view; first becomes 1
        // and last 7, so rows 1 to 6 are kept.
        last = std::min(rows, static_cast<std::size_t>(visible.bottom() / rowPitch + 2));
    }
    const std::size_t begin = first * columns;
    // The last row may be part filled, so the range is cut at the number of tiles.
    const std::size_t end = std::min(tileData_.size(), last * columns);
    for (auto at = built_.begin(); at != built_.end();) {
        if (at->first < begin || at->first >= end) {
            // The iterator moves on before discardTile() erases the entry it pointed to.
            discardTile(at++);
        } else {
            ++at;
        }
    }
    for (std::size_t index = begin; index < end; ++index) {
        if (built_.count(index)) continue;
        auto* button = new FinishContactTileButton(tileData_[index], images_.imageCache(), mainQueue_, contact_);
        // Copied for the handler, since tileData_ is replaced when the content changes.
        const platform::Uuid id = tileData_[index].assetID;
        connect(button, &QPushButton::clicked, this, [this, id] { model_.openPhoto(id); });
        button->setGeometry(tilePlace(index));
        button->show();
        // The map does not own the button, which is a child of contact_ until discardTile() takes
        // it out.
        built_.emplace(index, button);
    }
    // The thumbnails of the tiles actually in view are asked for.
    for (const auto& [index, button] : built_)
        if (button->hasThumbnail() && !button->thumbnailRequested() && tilePlace(index).intersects(visible))
            button->load();
}

// Counts built tiles whose image has arrived. Tiles scrolled out of range are no longer in built_
// and do not count.
std::size_t FinishCheckView::thumbnailsShown() const {
    std::size_t shown = 0;
    for (const auto& [index, tile] : built_)
        if (tile->thumbnailShown()) ++shown;
    return shown;
}

std::size_t FinishCheckView::tilesBuilt() const { return built_.size(); }

bool FinishCheckView::eventFilter(QObject* watched, QEvent* event) {
    // The widget already has its new size when the resize event reaches the filter, so
    // placeTiles() reads the current width. The event is then passed on and not consumed.
    if (event->type() == QEvent::Resize &&
        (watched == contact_ || watched == scroll_->viewport() || watched == scroll_->widget()))
        placeTiles();
    return QWidget::eventFilter(watched, event);
}

void FinishCheckView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view counts as visible by now, so the tiles that showVisibleTiles() skipped while it was
    // hidden are built here.
    placeTiles();
}

}  // namespace selvarin::ui
