/*
 * Builds the sidebar's widgets once in the constructor, then redraws them from a content snapshot
 * that refresh() takes from the model. User actions go the other way: the signal handlers only
 * call the model, and what they change shows at the next refresh(). The group list is updated in
 * two steps, first the rows in rebuildRows(), then the selection in refresh(). Both steps raise
 * syncing_, so that the list's own selection signal is not sent back to the model as if the user
 * had clicked. Each item carries its group ID as text, and that ID links a row to the model and to
 * its picture.
 */
#include "ui/simple/FriendlySidebarView.h"
#include "ui/widgets/SymbolIcon.h"

#include "ui/inspection/InspectionBatchSidebarView.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "ui/simple/GroupRowPictures.h"
#include "workspace/simple/FriendlySidebarModel.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {
namespace {

// Holds the group ID as text. The selection handler and rowMenu() parse it back into an ID, and
// refresh() compares it with the current group's text.
constexpr int kGroupIDRole = Qt::UserRole + 1;

// The group rows draw their own background: the current group on a light
// accent tint and every other row clear. The list's selection follows the
// current group, so the style's full selection colour would hide the tint;
// another selected row gets only a fainter tint of the same colour.
class GroupRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the row's ground first, then lets the style draw icon and text over it with the
    // selected state and the background brush removed, so the style adds no ground of its own.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        plain.state &= ~QStyle::State_Selected;
        const QVariant background = index.data(Qt::BackgroundRole);
        // Only the current row has a valid BackgroundRole, as rebuildRows() stores an empty
        // QVariant for the others. The check comes first, so a row both current and selected gets
        // the stronger tint alone, not the two on top of each other.
        if (background.isValid()) {
            painter->fillRect(option.rect, background.value<QBrush>());
        } else if (selected) {
            QColor faint = currentTheme()(SelvarinColorRole::accent);
            faint.setAlphaF(0.06f);
            painter->fillRect(option.rect, faint);
        }
        plain.backgroundBrush = Qt::NoBrush;
        plain.palette.setColor(QPalette::Text, currentTheme()(SelvarinColorRole::text));
        // Fills in text, icon and font from the index, and also sets backgroundBrush from
        // BackgroundRole again. That is why the brush is cleared once more below: otherwise the
        // style would paint the translucent tint a second time, and 12 % over 12 % would look like
        // about 23 %.
        initStyleOption(&plain, index);
        plain.backgroundBrush = Qt::NoBrush;
        plain.state &= ~QStyle::State_Selected;
        // The option may come without a widget; the application's style then draws the row.
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
    }
};

// The parent owns the button. It starts without text or icon, which refresh() sets from the
// content.
QPushButton* flatButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    return button;
}

}  // namespace

// Creates the model first, then each widget, and ends with refresh(). The handlers capture `this`
// and use the view as their context object, so they are disconnected when the view goes.
FriendlySidebarView::FriendlySidebarView(const FriendlySidebarSlices& store, SimpleWorkspaceContext& context,
                                         QWidget* parent)
    : QWidget(parent), model_(std::make_unique<FriendlySidebarModel>(store, context)) {
    setObjectName("sidebar");  // the sidebar colour of the style sheet
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(235);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 22, 20, 16);
    header->setSpacing(9);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(simpleSymbolPixmap(qs(FriendlySidebarContent::kSymbol), 22, currentTheme()(SelvarinColorRole::accent),
                                         devicePixelRatioF()));
    header->addWidget(symbol);
    auto* product = plainLabel(this, "friendlySidebar.product");
    product->setText(qs(FriendlySidebarContent::kProductName));
    QFont productFont = product->font();
    productFont.setPointSizeF(17);
    productFont.setWeight(QFont::DemiBold);
    product->setFont(productFont);
    header->addWidget(product);
    header->addStretch(1);
    layout->addLayout(header);

    project_ = new QToolButton(this);
    project_->setObjectName("friendlySidebar.project");
    project_->setToolTip(qs(FriendlySidebarContent::kProjectMenuHelp));
    project_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    project_->setPopupMode(QToolButton::InstantPopup);
    project_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scaleFont(project_, 1.0, true);
    projectMenu_ = new QMenu(project_);
    projectMenu_->setObjectName("friendlySidebar.projectMenu");
    connect(projectMenu_, &QMenu::aboutToShow, this, [this] {
        // The menu is filled anew each time it opens, so the recent projects are those of that
        // moment. clear() deletes the old actions, and their connections go with them.
        projectMenu_->clear();
        QAction* open = projectMenu_->addAction(qs(FriendlySidebarContent::kOpenFolder));
        open->setObjectName("friendlySidebar.openFolder");
        connect(open, &QAction::triggered, this, [this] { model_->openFolder(); });
        const FriendlySidebarContent content = model_->content();
        if (!content.recents.empty()) {
            projectMenu_->addSeparator();
            for (const auto& recent : content.recents) {
                QAction* item = projectMenu_->addAction(qs(recent.title));
                // Copied for the handler, because `content` lives only until this lambda returns,
                // while the action can be triggered later.
                const RecentProjectEntry entry = recent.entry;
                connect(item, &QAction::triggered, this, [this, entry] { model_->openRecent(entry); });
            }
        }
        projectMenu_->addSeparator();
        QAction* sample = projectMenu_->addAction(qs(FriendlySidebarContent::kSample));
        sample->setObjectName("friendlySidebar.sample");
        connect(sample, &QAction::triggered, this, [this] { model_->openSample(); });
    });
    project_->setMenu(projectMenu_);
    auto* projectRow = new QHBoxLayout;
    projectRow->setContentsMargins(14, 0, 14, 0);
    projectRow->addWidget(project_);
    layout->addLayout(projectRow);

    // The page order is fixed: refresh() picks index 0, the welcome, without a project and index 1
    // with one. The welcome must therefore be added first.
    body_ = new QStackedWidget(this);
    // Without a project: the welcome.
    auto* welcome = new QWidget(body_);
    welcome->setObjectName("friendlySidebar.welcome");
    auto* welcomeLayout = new QVBoxLayout(welcome);
    welcomeLayout->setContentsMargins(22, 22, 22, 22);
    welcomeLayout->setSpacing(9);
    auto* welcomeTitle = plainLabel(welcome, "friendlySidebar.welcomeTitle");
    welcomeTitle->setText(qs(FriendlySidebarContent::kWelcomeTitle));
    scaleFont(welcomeTitle, 1.05, true);
    welcomeLayout->addWidget(welcomeTitle);
    auto* welcomeBody = plainLabel(welcome, "friendlySidebar.welcomeBody", true, true);
    welcomeBody->setText(qs(FriendlySidebarContent::kWelcomeBody));
    scaleFont(welcomeBody, 0.9);
    welcomeLayout->addWidget(welcomeBody);
    welcomeLayout->addStretch(1);
    body_->addWidget(welcome);

    // With a project.
    auto* open = new QWidget(body_);
    open->setObjectName("friendlySidebar.projectBody");
    auto* openLayout = new QVBoxLayout(open);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->setSpacing(0);
    auto* progressBox = new QVBoxLayout;
    progressBox->setContentsMargins(20, 18, 20, 18);
    progressBox->setSpacing(9);
    auto* progressRow = new QHBoxLayout;
    auto* progressTitle = plainLabel(open, "friendlySidebar.progressTitle");
    progressTitle->setText(qs(FriendlySidebarContent::kProgressTitle));
    scaleFont(progressTitle, 0.9, true);
    progressRow->addWidget(progressTitle);
    progressRow->addStretch(1);
    ratio_ = plainLabel(open, "friendlySidebar.ratio", true);
    scaleFont(ratio_, 0.9);
    progressRow->addWidget(ratio_);
    progressBox->addLayout(progressRow);
    progress_ = new QProgressBar(open);
    progress_->setObjectName("friendlySidebar.progress");
    progress_->setTextVisible(false);
    progressBox->addWidget(progress_);
    resume_ = flatButton(open, FriendlySidebarContent::kResumeIdentifier);
    resume_->setToolTip(qs(FriendlySidebarContent::kResumeHelp));
    resume_->setStyleSheet(QStringLiteral("text-align: left;"));
    // The click only tells the model. The button's title, symbol and enabled state come back
    // through the content at the next refresh().
    connect(resume_, &QPushButton::clicked, this, [this] { model_->continueRemainingReview(); });
    progressBox->addWidget(resume_);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(12);
    kept_ = flatButton(open, "friendlySidebar.kept");
    rejected_ = flatButton(open, "friendlySidebar.rejected");
    unreviewed_ = flatButton(open, "friendlySidebar.unreviewed");
    connect(kept_, &QPushButton::clicked, this, [this] { model_->showKept(); });
    connect(rejected_, &QPushButton::clicked, this, [this] { model_->showRejected(); });
    connect(unreviewed_, &QPushButton::clicked, this, [this] { model_->showUnreviewed(); });
    for (QPushButton* button : {kept_, rejected_, unreviewed_}) {
        button->setToolTip(qs(FriendlySidebarContent::kCountsHelp));
        scaleFont(button, 0.8);
        counts->addWidget(button);
    }
    counts->addStretch(1);
    progressBox->addLayout(counts);
    openLayout->addLayout(progressBox);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 14, 0);
    search_ = new QLineEdit(open);
    search_->setObjectName("friendlySidebar.search");
    search_->addAction(simpleSymbolIcon(QStringLiteral("magnifyingglass"), 14, currentTheme()(SelvarinColorRole::secondaryText)),
                       QLineEdit::LeadingPosition);
    // textEdited fires for the user's typing but not for setText(), so the text that refresh()
    // writes into the field does not come back to the model as a new search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setSearch(text.toStdString()); });
    searchRow->addWidget(search_);
    openLayout->addLayout(searchRow);

    auto* sectionRow = new QHBoxLayout;
    sectionRow->setContentsMargins(20, 20, 20, 7);
    section_ = plainLabel(open, "friendlySidebar.section");
    scaleFont(section_, 0.9, true);
    sectionRow->addWidget(section_);
    sectionRow->addStretch(1);
    filter_ = new QToolButton(open);
    filter_->setObjectName("friendlySidebar.filter");
    filter_->setToolTip(qs(FriendlySidebarContent::kFilterHelp));
    filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filter_->setPopupMode(QToolButton::InstantPopup);
    filter_->setAutoRaise(true);
    scaleFont(filter_, 0.8);
    filterMenu_ = new QMenu(filter_);
    connect(filterMenu_, &QMenu::aboutToShow, this, [this] {
        // Asks the model for its content at each opening rather than keeping a copy from the last
        // refresh(). Without a project there is no filter menu to fill.
        const FriendlySidebarContent content = model_->content();
        if (!content.project) return;
        fillSimpleMenu(*filterMenu_, content.project->filterMenu, [this](const std::string& id) { model_->activateFilter(id); });
    });
    filter_->setMenu(filterMenu_);
    sectionRow->addWidget(filter_);
    openLayout->addLayout(sectionRow);

    // Two pages share this place, and refresh() picks between them by index: 0 is the group list,
    // 1 the single-shot check. The label added second holds index 1 until setInspectionView()
    // replaces it.
    listRegion_ = new QStackedWidget(open);
    list_ = new QListWidget(listRegion_);
    list_->setObjectName("friendlySidebar.groups");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The same 40 as GroupRowPictures::kIconSize. The previews are 80 pixels a side, so they still
    // fill the icon at a device pixel ratio of 2.
    list_->setIconSize(QSize(40, 40));
    // A view does not take ownership of its delegate, so the list is also given as its parent.
    list_->setItemDelegate(new GroupRowDelegate(list_));
    // Every row is of one make (the picture and two lines): the list measures
    // one, not every row's text again whenever a row changes.
    list_->setUniformItemSizes(true);
    // Must exist before the first refresh(), whose rebuildRows() hands it the rows. It watches the
    // list's scroll bar and viewport size itself, so scrolling loads pictures without a call from
    // here.
    pictures_ = new GroupRowPictures(*list_, store.images.imageCache(), store.core.mainQueue());
    // The list has no ground of its own: the sidebar colour shows through.
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // Raised while the code itself clears the list or sets the selection. Without this check a
        // half-built selection would overwrite the one in the model.
        if (syncing_) return;
        // The whole selection is sent each time, not the difference. An item whose ID does not
        // parse is left out.
        std::set<platform::Uuid> ids;
        for (QListWidgetItem* item : list_->selectedItems())
            if (const auto id = platform::Uuid::parse(item->data(kGroupIDRole).toString().toStdString())) ids.insert(*id);
        model_->selectGroups(ids);
    });
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row itemAt() gives null and row() gives -1; rowMenu() returns no menu for
        // that, so nothing opens.
        const int row = list_->row(list_->itemAt(at));
        // The signal's position is in viewport coordinates, so the viewport maps it to the screen.
        // exec() returns once the menu has closed, and only then is the menu deleted.
        if (auto menu = rowMenu(row)) menu->exec(list_->viewport()->mapToGlobal(at));
    });
    listRegion_->addWidget(list_);
    auto* batches = plainLabel(listRegion_, "friendlySidebar.inspectionBatches", true, true);
    batches->setText(QStringLiteral("確認中のバッチ"));
    batches->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    batches->setContentsMargins(20, 8, 20, 8);
    listRegion_->addWidget(batches);
    // The only stretch in this column: the list takes the spare height and the export box stays at
    // the bottom.
    openLayout->addWidget(listRegion_, 1);

    auto* exportBox = new QVBoxLayout;
    exportBox->setContentsMargins(14, 14, 14, 14);
    exportBox->setSpacing(8);
    export_ = new QPushButton(qs(FriendlySidebarContent::kExport), open);
    export_->setObjectName("friendlySidebar.export");
    setFriendlyStyle(*export_, FriendlyForm::prominent);
    export_->setToolTip(qs(FriendlySidebarContent::kExportHelp));
    connect(export_, &QPushButton::clicked, this, [this] { model_->exportKept(); });
    exportBox->addWidget(export_);
    exportNote_ = plainLabel(open, "friendlySidebar.exportNote", true);
    exportNote_->setAlignment(Qt::AlignHCenter);
    scaleFont(exportNote_, 0.8);
    exportBox->addWidget(exportNote_);
    openLayout->addLayout(exportBox);
    body_->addWidget(open);
    layout->addWidget(body_, 1);
    // Last, because refresh() writes to nearly all the widgets made above and reaches the picture
    // loader too.
    refresh();
}

// Defined here because the header only declares FriendlySidebarModel and FriendlyGroupRow, and
// destroying the unique_ptr and the vector needs their complete types.
FriendlySidebarView::~FriendlySidebarView() = default;

// Puts `view` at page 1 and deletes the widget that held that page, so the caller must not use the
// earlier one again. Pass a view that is not already that page.
void FriendlySidebarView::setInspectionView(InspectionBatchSidebarView* view) {
    inspectionView_ = view;
    QWidget* placeholder = listRegion_->widget(1);
    // Inserting at 1 moves the old page to 2, and removing that leaves the new view at 1, the
    // index refresh() selects. removeWidget() only takes a widget out of the stack, hence the
    // separate delete.
    listRegion_->insertWidget(1, view);
    listRegion_->removeWidget(placeholder);
    delete placeholder;
    refresh();
}

// Returns null for a row without an item, an ID that does not parse, or a group for which the
// model has no restart targets. The menu has no parent: the caller owns it and must keep it while
// it is open.
std::unique_ptr<QMenu> FriendlySidebarView::rowMenu(int row) {
    QListWidgetItem* item = list_->item(row);
    if (!item) return nullptr;
    const auto id = platform::Uuid::parse(item->data(kGroupIDRole).toString().toStdString());
    if (!id || model_->restartTargets(*id).empty()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction* restart = menu->addAction(qs(FriendlySidebarContent::kRestartItem));
    restart->setObjectName("friendlySidebar.restart");
    // The handler keeps the group's ID, not the row number, so it still means the same group if
    // the list is rebuilt while the menu is open.
    const platform::Uuid groupID = *id;
    connect(restart, &QAction::triggered, this, [this, groupID] { model_->restart(groupID); });
    return menu;
}

// Brings the list's items in line with the content and hands the pictures on when needed. Call it
// only with content that has a project; refresh() returns earlier when there is none. The
// selection is not set here.
void FriendlySidebarView::rebuildRows(const FriendlySidebarContent& content) {
    const ThemeColors& colors = currentTheme();
    const std::vector<FriendlyGroupRow>& rows = content.project->groups;
    // The key joins theme and dark mode, since the tint and the symbol icons are stored in the
    // items with their colours. Switching the same theme from light to dark therefore rebuilds
    // every item.
    const QString theme = QString::fromUtf8(rawValue(colors.theme).data()) + (colors.dark ? "-dark" : "-light");
    // The same groups in the same order keep their items: only the rows that changed are drawn again.
    const bool recreate = theme != shownTheme_ || rows.size() != shownRows_.size() ||
                          !std::equal(rows.begin(), rows.end(), shownRows_.begin(),
                                      [](const FriendlyGroupRow& a, const FriendlyGroupRow& b) { return a.groupID == b.groupID; });
    // clear() can change the selection, and the handler must not pass that on to the model.
    syncing_ = true;
    if (recreate) {
        list_->clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Constructing the item with the list appends it and makes the list its owner. It
            // starts with the symbol, which is what setRows() expects of a recreated row.
            auto* item = new QListWidgetItem(list_);
            item->setIcon(simpleSymbolIcon(QStringLiteral("photo"), GroupRowPictures::kIconSize,
                                           colors(SelvarinColorRole::secondaryText)));
        }
    }
    QColor tint = colors(SelvarinColorRole::accent);
    tint.setAlphaF(0.12f);
    // The rows' pictures are handed on only when an item or a row's file changed.
    bool picturesChanged = recreate;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FriendlyGroupRow& row = rows[i];
        // `recreate` is tested first because shownRows_ may then be shorter than `rows`; otherwise
        // both have the same length and the index is valid. The line also has to stand before the
        // `continue` test, so it sees every row.
        if (recreate || row.thumbnail != shownRows_[i].thumbnail) picturesChanged = true;
        if (!recreate && row == shownRows_[i]) continue;
        QListWidgetItem* item = list_->item(static_cast<int>(i));
        item->setData(kGroupIDRole, qs(row.groupID.text()));
        item->setText(qs(row.title) + QStringLiteral("\n") + qs(row.countLine));
        // Starts from the list's font each time, so a row that is no longer current goes back to
        // normal weight.
        QFont font = list_->font();
        font.setWeight(row.current ? QFont::DemiBold : QFont::Normal);
        item->setFont(font);
        // Only the current row has a ground of its own; another selected row gets the delegate's faint tint.
        item->setData(Qt::BackgroundRole, row.current ? QVariant(QBrush(tint)) : QVariant());
        item->setData(Qt::AccessibleDescriptionRole, row.current ? QStringLiteral("selected") : QString());
        item->setData(Qt::UserRole + 2, row.done);
    }
    if (picturesChanged) {
        // One entry per item in the same order, including rows without a thumbnail, because
        // GroupRowPictures finds items by their row index. This also has to come after the items
        // exist, as it may set their icons at once.
        std::vector<GroupRowPictures::Row> pictures;
        pictures.reserve(rows.size());
        for (const FriendlyGroupRow& row : rows) pictures.push_back({row.groupID.text(), row.thumbnail});
        pictures_->setRows(std::move(pictures), recreate);
    }
    // Kept as the base for the next comparison. It has to match what the items show, or a changed
    // row would be skipped as unchanged.
    shownRows_ = rows;
    shownTheme_ = theme;
    syncing_ = false;
}

// Draws everything from one snapshot of the content, so rows, counts and selection agree. It can
// be called at any time on the main thread, and it may run itself once more when the current group
// has changed.
void FriendlySidebarView::refresh() {
    const FriendlySidebarContent content = model_->content();
    const ThemeColors& colors = currentTheme();
    project_->setText(qs(content.projectTitle));
    showIcon(*project_, simpleSymbolIcon(QStringLiteral("folder"), 16, colors(SelvarinColorRole::accent)));
    body_->setCurrentIndex(content.project ? 1 : 0);
    // The project page is hidden now, so its widgets keep their old values. The list's items and
    // shownRows_ stay as they are together, so the next comparison still holds.
    if (!content.project) return;
    const FriendlyProjectContent& block = *content.project;
    ratio_->setText(qs(block.ratio));
    // The range goes first, because QProgressBar ignores a value outside its range: going from a
    // maximum of 10 to 25 of 40, setting 25 first would have no effect.
    progress_->setRange(0, static_cast<int>(block.progressMaximum));
    progress_->setValue(static_cast<int>(block.decided));
    resume_->setText(qs(block.resumeTitle));
    showIcon(*resume_, simpleSymbolIcon(qs(block.resumeSymbol), 14, colors(SelvarinColorRole::accent)));
    resume_->setEnabled(block.resumeEnabled);
    kept_->setText(qs(block.keptTitle));
    showIcon(*kept_, simpleSymbolIcon(QStringLiteral("checkmark.circle"), 12, colors(SelvarinColorRole::keep)));
    // Set only when the colour changes: a new sheet restyles the button.
    if (const QString sheet = QStringLiteral("color: %1;").arg(colors(SelvarinColorRole::keep).name());
        kept_->styleSheet() != sheet)
        kept_->setStyleSheet(sheet);
    rejected_->setText(qs(block.rejectedTitle));
    unreviewed_->setText(qs(block.unreviewedTitle));
    for (QPushButton* button : {kept_, rejected_, unreviewed_}) button->setEnabled(block.countsEnabled);
    // Written only when it differs, since setText() moves the cursor to the end and would disturb
    // someone typing in the middle of the text.
    if (search_->text() != qs(block.searchText)) search_->setText(qs(block.searchText));
    search_->setPlaceholderText(qs(block.searchPlaceholder));
    section_->setText(qs(block.sectionTitle));
    filter_->setText(qs(block.filterTitle));
    showIcon(*filter_, simpleSymbolIcon(QStringLiteral("line.3.horizontal.decrease"), 12, colors(SelvarinColorRole::text)));
    listRegion_->setCurrentIndex(block.singleShotReview ? 1 : 0);
    // No inspection view is there until setInspectionView() is called; until then page 1 shows the
    // label.
    if (block.singleShotReview && inspectionView_) inspectionView_->refresh();
    // When the current group changes the selection follows it (the store decides).
    const auto current = model_->followTarget();
    // No current group gives an empty text, so losing the current group counts as a change just as
    // moving to another does.
    const QString currentText = current ? qs(current->text()) : QString();
    if (currentText != followed_) {
        // Stored before the model aligns its selection, so the second pass finds the texts equal
        // and goes on to draw. With followed_ at A and the current group now B, the first pass
        // stores B and aligns, and the second compares B with B. The return matters: `content` was
        // read before the alignment and holds the old selection.
        followed_ = currentText;
        model_->alignSelection();
        refresh();
        return;
    }
    rebuildRows(content);
    // The selection is the store's; the current group is kept in view.
    syncing_ = true;
    // rebuildRows() has just made one item per entry of block.groups, so the same index is valid
    // in both. It also lowered syncing_ on its way out, which is why the flag is raised again for
    // this loop.
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const bool selected = block.groups[static_cast<std::size_t>(i)].selected;
        // Only items that differ are touched, so an unchanged selection causes no signals or
        // redrawing.
        if (item->isSelected() != selected) item->setSelected(selected);
        if (current && item->data(kGroupIDRole).toString() == currentText)
            list_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    }
    syncing_ = false;
    export_->setEnabled(block.exportEnabled);
    showIcon(*export_, simpleSymbolIcon(QStringLiteral("square.and.arrow.up"), 16, friendlyForeground(*export_)));
    exportNote_->setText(qs(block.exportNote));
}

}  // namespace selvarin::ui
