#include "ui/inspection/InspectionBatchSidebarView.h"

#include "ui/inspection/InspectionPageThumbnail.h"
#include "ui/inspection/InspectionProgressPanel.h"
#include "ui/inspection/InspectionSidebarLabels.h"
#include "ui/widgets/AsyncThumbnailView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

using R = SelvarinColorRole;
using InspectionSidebarLabels::line;

constexpr int kBatchIDRole = Qt::UserRole;

// A page's row: its picture, "バッチ n · k枚" with the current tag, its state line and the confirmed mark.
QWidget* rowWidget(const InspectionBatchRow& row, imaging::ImageCache& cache,
                   platform::MainQueue& mainQueue, QWidget* parent) {
    const ThemeColors& colors = currentTheme();
    auto* widget = new QWidget(parent);
    widget->setObjectName(qs(row.identifier));
    widget->setToolTip(qs(row.help));
    widget->setAccessibleName(qs(row.accessibilityLabel));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(6, 5, 6, 5);
    layout->setSpacing(9);
    if (row.thumbnail) {
        auto* picture =
            new AsyncThumbnailView(cache, mainQueue, *row.thumbnail, InspectionBatchSidebarContent::kRowThumbnailPixels,
                                   widget);
        picture->setObjectName("sidebar.inspection.batch.picture");
        picture->setFixedSize(36, 36);
        layout->addWidget(picture);
    } else {
        auto* symbol = new QLabel(widget);
        symbol->setObjectName("sidebar.inspection.batch.symbol");
        symbol->setFixedSize(36, 36);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(simpleSymbolPixmap(QStringLiteral("photo.stack"), 24, colors(R::secondaryText),
                                             widget->devicePixelRatioF()));
        layout->addWidget(symbol);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    auto* title = line(widget, "sidebar.inspection.batch.title", 0.85, row.current ? QFont::DemiBold : QFont::Normal);
    title->setText(qs(row.title));
    first->addWidget(title);
    auto* count = line(widget, "sidebar.inspection.batch.count", 0.85, QFont::Normal);
    count->setText(qs(row.count));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(colors(R::secondaryText).name()));
    first->addWidget(count);
    first->addStretch(1);
    // Every row has its tag, shown on the current row only: a page move changes the tags of two rows in place.
    auto* tag = line(widget, "sidebar.inspection.batch.tag", 0.7, QFont::Bold);
    tag->setText(qs(row.tag.value_or("")));
    tag->setStyleSheet(QStringLiteral("color: %1;").arg(colors(R::accent).name()));
    tag->setVisible(row.tag.has_value());
    first->addWidget(tag);
    texts->addLayout(first);
    auto* state = line(widget, "sidebar.inspection.batch.state", 0.75, QFont::Normal, true);
    state->setText(qs(row.state));
    state->setStyleSheet(QStringLiteral("color: %1;").arg(colors(R::secondaryText).name()));
    texts->addWidget(state);
    layout->addLayout(texts, 1);
    if (row.confirmed) {
        auto* mark = new QLabel(widget);
        mark->setObjectName("sidebar.inspection.batch.confirmed");
        mark->setPixmap(simpleSymbolPixmap(QStringLiteral("checkmark.circle.fill"), 14, colors(R::keep),
                                           widget->devicePixelRatioF()));
        layout->addWidget(mark);
    }
    widget->setEnabled(row.enabled);
    return widget;
}

// The row's widget shows `row` in place of `before`; false when the change
// needs a widget of another make (a picture or mark that comes or goes).
bool updateRowWidget(QWidget& widget, const InspectionBatchRow& before, const InspectionBatchRow& row) {
    if (before.thumbnail != row.thumbnail || before.confirmed != row.confirmed || before.identifier != row.identifier)
        return false;
    auto* title = widget.findChild<QLabel*>("sidebar.inspection.batch.title");
    auto* count = widget.findChild<QLabel*>("sidebar.inspection.batch.count");
    auto* state = widget.findChild<QLabel*>("sidebar.inspection.batch.state");
    auto* tag = widget.findChild<QLabel*>("sidebar.inspection.batch.tag");
    if (!title || !count || !state || !tag) return false;
    if (before.help != row.help) widget.setToolTip(qs(row.help));
    if (before.accessibilityLabel != row.accessibilityLabel) widget.setAccessibleName(qs(row.accessibilityLabel));
    if (before.current != row.current) {
        QFont font = title->font();
        font.setWeight(row.current ? QFont::DemiBold : QFont::Normal);
        title->setFont(font);
    }
    if (before.title != row.title) title->setText(qs(row.title));
    if (before.count != row.count) count->setText(qs(row.count));
    if (before.state != row.state) state->setText(qs(row.state));
    if (before.tag != row.tag) {
        tag->setText(qs(row.tag.value_or("")));
        tag->setVisible(row.tag.has_value());
    }
    widget.setEnabled(row.enabled);
    return true;
}

}  // namespace

InspectionBatchSidebarView::InspectionBatchSidebarView(InspectionBatchSidebarModel& model, imaging::ImageCache& cache,
                                                       platform::MainQueue& mainQueue,
                                                       SharedImageResourceStore* resources, bool fill, QWidget* parent)
    : QWidget(parent), model_(model), cache_(cache), mainQueue_(mainQueue), resources_(resources), fill_(fill) {
    setObjectName("sidebar.inspection");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panel_ = new InspectionProgressPanel(this);
    auto* panelBox = new QVBoxLayout;
    panelBox->setContentsMargins(14, 0, 14, 8);
    panelBox->addWidget(panel_);
    layout->addLayout(panelBox);

    page_ = new QWidget(this);
    page_->setObjectName("sidebar.inspection.page");
    auto* pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(14, 0, 14, 8);
    pageLayout->setSpacing(5);
    auto* pageTitle = line(page_, "sidebar.inspection.page.title", 0.85, QFont::DemiBold);
    pageTitle->setText(qs(InspectionBatchSidebarContent::kPageTitle));
    pageLayout->addWidget(pageTitle);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(5);
    grid_->setVerticalSpacing(5);
    for (int c = 0; c < InspectionBatchSidebarContent::kPageColumns; ++c) grid_->setColumnStretch(c, 1);
    pageLayout->addLayout(grid_);
    layout->addWidget(page_);

    list_ = new QListWidget(this);
    list_->setObjectName("sidebar.inspection.batches");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!(item->flags() & Qt::ItemIsEnabled)) return;
        if (const auto id = platform::Uuid::parse(item->data(kBatchIDRole).toString().toStdString()))
            model_.selectBatch(*id);
    });
    list_->setUniformItemSizes(true);
    list_->viewport()->installEventFilter(this);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeRowsInView(); });
    layout->addWidget(list_, fill_ ? 1 : 0);
    if (!fill_) layout->addStretch(0);
    refresh();
}

InspectionBatchSidebarView::~InspectionBatchSidebarView() = default;

void InspectionBatchSidebarView::refresh() {
    InspectionBatchSidebarContent content = model_.content();
    const ThemeColors& colors = currentTheme();
    const QString theme = QString::fromUtf8(rawValue(colors.theme).data()) + (colors.dark ? "-dark" : "-light");
    if (theme != shownTheme_) {
        shownTheme_ = theme;
        shown_.reset();  // every colour is drawn again
    }
    if (shown_ && *shown_ == content) return;
    if (!shown_ || shown_->progress != content.progress) panel_->show(content.progress);

    page_->setVisible(content.showsPage);
    while (cells_.size() > content.cells.size()) {
        delete cells_.back();
        cells_.pop_back();
    }
    while (cells_.size() < content.cells.size()) {
        auto* cell = new InspectionPageThumbnail(resources_, page_);
        const int index = static_cast<int>(cells_.size());
        grid_->addWidget(cell, index / InspectionBatchSidebarContent::kPageColumns,
                         index % InspectionBatchSidebarContent::kPageColumns);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            // The click's own toggle is undone: the store says which cell is current.
            cell->setChecked(cell->cell().current);
            model_.selectShot(cell->cell().shotID);
        });
        cells_.push_back(cell);
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->setCell(content.cells[i]);

    // The list moves to the current row only when the current page changed
    // (or at the first drawing); any other change leaves it where the user put it.
    const bool scroll = !shown_ || shown_->currentID != content.currentID;
    const bool relisted =
        (!shown_ || shown_->rows != content.rows) && !showRows(shown_ ? &shown_->rows : nullptr, content.rows);
    shown_ = std::move(content);
    if (scroll) scrollToCurrent(relisted);
    makeRowsInView();
}

bool InspectionBatchSidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        makeRowsInView();
    return QWidget::eventFilter(watched, event);
}

bool InspectionBatchSidebarView::showRows(const std::vector<InspectionBatchRow>* before,
                                          const std::vector<InspectionBatchRow>& rows) {
    const bool sameRows = before && before->size() == rows.size() && list_->count() == static_cast<int>(rows.size()) &&
                          std::equal(before->begin(), before->end(), rows.begin(),
                                     [](const InspectionBatchRow& a, const InspectionBatchRow& b) { return a.id == b.id; });
    if (!sameRows) {
        // Other pages listed (a search, the pending switch, a new session): new items, no widgets yet.
        list_->clear();
        rowWidgets_.assign(rows.size(), nullptr);
        for (const InspectionBatchRow& row : rows) showItem(*new QListWidgetItem(list_), row);
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if ((*before)[i] == rows[i]) continue;
            QListWidgetItem& item = *list_->item(static_cast<int>(i));
            showItem(item, rows[i]);
            if (QWidget* widget = rowWidgets_[i]; widget && !updateRowWidget(*widget, (*before)[i], rows[i])) {
                rowWidgets_[i] = rowWidget(rows[i], cache_, mainQueue_, list_);
                list_->setItemWidget(&item, rowWidgets_[i]);  // the old widget goes
            }
        }
    }
    if (!fill_) {
        const int shownRows = std::min<int>(static_cast<int>(rows.size()), 8);
        list_->setFixedHeight(std::max(shownRows, 1) * kRowHeight + 4);
    }
    return sameRows;
}

void InspectionBatchSidebarView::showItem(QListWidgetItem& item, const InspectionBatchRow& row) {
    QColor tint = currentTheme()(R::accent);
    tint.setAlphaF(0.16f);
    item.setData(kBatchIDRole, qs(row.id.text()));
    item.setSizeHint(QSize(200, kRowHeight));
    item.setBackground(row.current ? QBrush(tint) : QBrush(Qt::transparent));
    item.setToolTip(qs(row.help));
    item.setFlags(row.enabled ? item.flags() | Qt::ItemIsEnabled : item.flags() & ~Qt::ItemIsEnabled);
}

std::pair<int, int> InspectionBatchSidebarView::rowsInView() const {
    const int count = list_->count();
    if (count == 0 || !list_->isVisible() || list_->viewport()->height() <= 0) return {0, -1};
    const QModelIndex top = list_->indexAt(QPoint(1, 0));
    const QModelIndex bottom = list_->indexAt(QPoint(1, list_->viewport()->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    // Past the last row (a list shorter than its view), or before its layout: as many rows as the view holds.
    const int last = bottom.isValid() ? bottom.row() : first + list_->viewport()->height() / kRowHeight + 1;
    return {std::max(0, first - kRowsAround), std::min(count - 1, last + kRowsAround)};
}

void InspectionBatchSidebarView::makeRowsInView() {
    if (!shown_ || rowWidgets_.size() != shown_->rows.size()) return;
    const auto [first, last] = rowsInView();
    for (int i = 0; i < static_cast<int>(rowWidgets_.size()); ++i) {
        QWidget*& widget = rowWidgets_[static_cast<std::size_t>(i)];
        const bool inView = i >= first && i <= last;
        if (inView && !widget) {
            widget = rowWidget(shown_->rows[static_cast<std::size_t>(i)], cache_, mainQueue_, list_);
            list_->setItemWidget(list_->item(i), widget);
        } else if (!inView && widget) {
            list_->removeItemWidget(list_->item(i));  // its thumbnail stops with it
            widget = nullptr;
        }
    }
}

void InspectionBatchSidebarView::scrollToCurrent(bool relisted) {
    if (!shown_ || !shown_->currentID) return;
    for (std::size_t i = 0; i < shown_->rows.size(); ++i)
        if (shown_->rows[i].id == *shown_->currentID) {
            QListWidgetItem* item = list_->item(static_cast<int>(i));
            // A current row wholly in view stays where it is: the list moves only to bring it back.
            if (!relisted && list_->viewport()->rect().contains(list_->visualItemRect(item))) return;
            list_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
            return;
        }
}

}  // namespace selvarin::ui
