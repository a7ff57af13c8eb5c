#include "ui/faces/FaceReviewSheet.h"

#include "faces/store/FaceReview.h"
#include "store/core/StoreCore.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/board/BrowseFilterButton.h"
#include "ui/faces/FaceReviewColours.h"
#include "ui/faces/FaceEvidenceView.h"
#include "ui/faces/FaceReviewPhotoListModel.h"
#include "ui/faces/FaceReviewPhotoRowDelegate.h"
#include "ui/faces/FaceReviewSheetControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

namespace T = FaceReviewSheetText;
using R = SelvarinColorRole;
using namespace FaceReviewSheetControls;

}  // namespace

FaceReviewSheet::FaceReviewSheet(FaceReviewSheetSlices slices, FaceReviewSheetServices services,
                                 std::unique_ptr<FaceReviewAgentMenu> agent, QWidget* parent)
    : QDialog(parent), agent_(std::move(agent)), services_(std::move(services)) {
    slices.agent = agent_.get();
    model_ = std::make_unique<FaceReviewSheetModel>(slices);
    setObjectName("sheet.faceReview");
    setAccessibleName(QStringLiteral("faceReview.sheet"));
    setWindowTitle(qs(T::kTitle));
    setMinimumSize(1080, 720);
    resize(1200, 820);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    layout->addWidget(dividerLine(this));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName("faceReview.split");
    split->setChildrenCollapsible(false);
    split->addWidget(buildBrowser());
    scroll_ = new QScrollArea(split);
    scroll_->setObjectName("faceReview.detailScroll");
    scroll_->setWidgetResizable(true);
    scroll_->setMinimumWidth(680);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFrameShape(QFrame::NoFrame);
    split->addWidget(scroll_);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 940});
    layout->addWidget(split, 1);
    layout->addWidget(dividerLine(this));
    buildFooter(layout);

    model_->shown();
    refresh();
}

FaceReviewSheet::~FaceReviewSheet() {
    // The views go before the loads they show.
    if (detail_) delete detail_.data();
}

// --- Building ------------------------------------------------------------------------------

void FaceReviewSheet::buildHeader(QVBoxLayout* layout) {
    auto* header = new QWidget(this);
    header->setObjectName("faceReview.header");
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    repairLine_ = plain(QString(), header, kCaption);
    repairLine_->setObjectName("faceReview.groupingRepair");
    colour(repairLine_, currentTheme()(R::secondaryText));
    column->addWidget(repairLine_);

    auto* title = new QHBoxLayout;
    auto* symbol = new ThemedSymbolLabel(qs(T::kTitleSymbol), 22, header);
    title->addWidget(symbol);
    auto* heading = plain(qs(T::kTitle), header, 1.3);
    heading->setWordWrap(false);
    heading->setFont(bold(heading->font()));
    title->addWidget(heading);
    projectName_ = plain(QString(), header, 1.0, true);
    projectName_->setObjectName("faceReview.projectName");
    projectName_->setWordWrap(false);
    title->addWidget(projectName_);
    title->addStretch(1);
    stop_ = new QPushButton(qs(T::kStop), header);
    stop_->setObjectName("faceReview.stop");
    connect(stop_, &QPushButton::clicked, this, [this] { act([this] { model_->stop(); }); });
    title->addWidget(stop_);
    analyze_ = new QPushButton(qs(T::kAnalyze), header);
    analyze_->setObjectName("faceReview.analyze");
    analyze_->setProperty("prominent", true);
    connect(analyze_, &QPushButton::clicked, this, [this] { act([this] { model_->analyze(); }); });
    title->addWidget(analyze_);
    propose_ = new QPushButton(qs(T::kPropose), header);
    propose_->setObjectName("faceReview.propose");
    connect(propose_, &QPushButton::clicked, this, [this] { act([this] { model_->propose(); }); });
    title->addWidget(propose_);
    auto* close = new QPushButton(qs(T::kClose), header);
    close->setObjectName("faceReview.close");
    connect(close, &QPushButton::clicked, this, [this] { model_->close(); });
    title->addWidget(close);
    column->addLayout(title);

    progress_ = new QProgressBar(header);
    progress_->setObjectName("faceReview.progress");
    progress_->setTextVisible(false);
    column->addWidget(progress_);

    auto* statusRow = new QHBoxLayout;
    status_ = plain(QString(), header, kCaption);
    status_->setObjectName("faceReview.status");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(status_, 1);
    counts_ = plain(QString(), header, kCaption, true);
    counts_->setObjectName("faceReview.counts");
    counts_->setWordWrap(false);
    statusRow->addWidget(counts_);
    column->addLayout(statusRow);
    column->addWidget(plain(qs(T::kNote), header, kCaption, true));
    layout->addWidget(header);
}

QWidget* FaceReviewSheet::buildBrowser() {
    auto* browser = new QWidget(this);
    browser->setObjectName("faceReview.browser");
    browser->setMinimumWidth(220);
    browser->setMaximumWidth(320);
    auto* column = new QVBoxLayout(browser);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    search_ = new QLineEdit(browser);
    search_->setObjectName("faceReview.search");
    search_->setPlaceholderText(qs(T::kSearch));
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_->setSearch(text.toStdString());
        refresh();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    BrowseFilterPopoverModel::Binding binding{
        [this] { return model_->browseValue(); },
        [this](const BrowsePresetValue& value) {
            model_->setBrowseValue(value);
            QTimer::singleShot(0, this, [this] { refresh(); });
        }};
    const StoreCore* core = &model_->slices().core;
    filterButton_ = new BrowseFilterButton(
        std::make_unique<BrowseFilterPopoverModel>(
            *services_.browse, std::move(binding),
            [core]() -> const std::vector<AssetRecord>& {
                static const std::vector<AssetRecord> none;
                return core->project() ? core->project()->assets : none;
            },
            [this] { return static_cast<std::int64_t>(model_->visibleRows().size()); }),
        browser);
    filterButton_->setObjectName("faceReview.reasonFilter");
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(10, 0, 10, 0);
    filterRow->addWidget(filterButton_);
    column->addLayout(filterRow);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(10, 0, 10, 0);
    previous_ = new QToolButton(browser);
    previous_->setObjectName("faceReview.previous");
    previous_->setIcon(themedSymbolIcon(QStringLiteral("chevron.up"), 16));
    previous_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up));
    previous_->setToolTip(qs(T::kPreviousHelp));
    previous_->setAccessibleName(qs(T::kPreviousLabel));
    connect(previous_, &QToolButton::clicked, this, [this] {
        model_->previous();
        refresh();
    });
    navigation->addWidget(previous_);
    navigation->addStretch(1);
    position_ = plain(QString(), browser, kCaption);
    position_->setObjectName("faceReview.position");
    position_->setWordWrap(false);
    navigation->addWidget(position_);
    navigation->addStretch(1);
    next_ = new QToolButton(browser);
    next_->setObjectName("faceReview.next");
    next_->setIcon(themedSymbolIcon(QStringLiteral("chevron.down"), 16));
    next_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down));
    next_->setToolTip(qs(T::kNextHelp));
    next_->setAccessibleName(qs(T::kNextLabel));
    connect(next_, &QToolButton::clicked, this, [this] {
        model_->next();
        refresh();
    });
    navigation->addWidget(next_);
    column->addLayout(navigation);

    list_ = new QListView(browser);
    list_->setObjectName("faceReview.photos");
    rows_ = new FaceReviewPhotoListModel(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new FaceReviewPhotoRowDelegate(*rows_, list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(false);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        model_->select(rows_->ids()[static_cast<std::size_t>(index.row())]);
        refresh();
    });
    column->addWidget(list_, 1);
    listCount_ = plain(QString(), browser, kCaption, true);
    listCount_->setObjectName("faceReview.listCount");
    listCount_->setAlignment(Qt::AlignCenter);
    column->addWidget(listCount_);
    return browser;
}

void FaceReviewSheet::buildFooter(QVBoxLayout* layout) {
    auto* footer = new QWidget(this);
    footer->setObjectName("faceReview.footer");
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    proposalRows_ = new QWidget(footer);
    auto* proposal = new QVBoxLayout(proposalRows_);
    proposal->setContentsMargins(0, 0, 0, 0);
    proposal->setSpacing(8);
    auto* row = new QHBoxLayout;
    summary_ = plain(QString(), proposalRows_, kCaption);
    summary_->setObjectName("faceReview.summary");
    summary_->setFont(bold(summary_->font()));
    summary_->setWordWrap(false);
    row->addWidget(summary_);
    includeHolds_ = new QCheckBox(qs(T::kIncludeHolds), proposalRows_);
    includeHolds_->setObjectName("faceReview.includeHolds");
    connect(includeHolds_, &QCheckBox::toggled, this, [this](bool on) {
        model_->setIncludeHolds(on);
        refreshFooter();
    });
    row->addWidget(includeHolds_);
    includeRejects_ = new QCheckBox(qs(T::kIncludeRejects), proposalRows_);
    includeRejects_->setObjectName("faceReview.includeRejects");
    includeRejects_->setStyleSheet(QStringLiteral("color: %1;").arg(kFaceReviewOrange.name()));
    connect(includeRejects_, &QCheckBox::toggled, this, [this](bool on) {
        model_->setIncludeRejects(on);
        refreshFooter();
    });
    row->addWidget(includeRejects_);
    row->addStretch(1);
    apply_ = new QPushButton(qs(T::kApply), proposalRows_);
    apply_->setObjectName("faceReview.apply");
    apply_->setProperty("prominent", true);
    connect(apply_, &QPushButton::clicked, this, [this] { act([this] { model_->apply(); }); });
    row->addWidget(apply_);
    proposal->addLayout(row);
    zeroKeeps_ = plain(qs(T::kZeroKeeps), proposalRows_, kCaption);
    zeroKeeps_->setObjectName("faceReview.zeroKeeps");
    colour(zeroKeeps_, currentTheme()(R::secondaryText));
    proposal->addWidget(zeroKeeps_);
    proposal->addWidget(plain(qs(T::kApplyNote), proposalRows_, kSmallCaption, true));
    column->addWidget(proposalRows_);

    auto* always = new QHBoxLayout;
    singletonNotice_ = plain(qs(T::kSingletonNotice), footer, kCaption);
    singletonNotice_->setObjectName("faceReview.singletonNotice");
    always->addWidget(singletonNotice_);
    returnToComparison_ = new QPushButton(qs(T::kReturnToComparison), footer);
    returnToComparison_->setObjectName("faceReview.returnToComparison");
    connect(returnToComparison_, &QPushButton::clicked, this,
            [this] { act([this] { model_->returnToComparison(); }); });
    always->addWidget(returnToComparison_);
    always->addStretch(1);
    agentStatus_ = plain(QString(), footer, kSmallCaption, true);
    agentStatus_->setObjectName("faceReview.agentStatus");
    agentStatus_->setMaximumHeight(agentStatus_->fontMetrics().lineSpacing() * 2 + 2);
    agentStatus_->setMaximumWidth(320);
    always->addWidget(agentStatus_);
    agentMenu_ = new QToolButton(footer);
    agentMenu_->setObjectName("faceReview.agentMenu");
    agentMenu_->setText(qs(T::kAgentMenu));
    agentMenu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(agentMenu_);
    menu->setObjectName("faceReview.agentMenu.items");
    menu->setToolTipsVisible(true);
    connect(menu, &QMenu::aboutToShow, this, [this] { rebuildAgentMenu(); });
    agentMenu_->setMenu(menu);
    always->addWidget(agentMenu_);
    undo_ = new QPushButton(qs(T::kUndo), footer);
    undo_->setObjectName("faceReview.undo");
    connect(undo_, &QPushButton::clicked, this, [this] { act([this] { model_->undo(); }); });
    always->addWidget(undo_);
    column->addLayout(always);
    layout->addWidget(footer);
    rebuildAgentMenu();
}

void FaceReviewSheet::rebuildAgentMenu() {
    QMenu* menu = agentMenu_->menu();
    menu->clear();
    // clear() leaves the submenus of the items it took away.
    for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    auto line = [menu](const char* text) {
        QAction* action = menu->addAction(qs(text));
        action->setEnabled(false);
        return action;
    };
    line(T::kAgentLine1);
    line(T::kAgentLine2);
    QAction* autoConnect = menu->addAction(qs(T::kAutoConnect));
    autoConnect->setObjectName("faceReview.agent.autoConnect");
    autoConnect->setCheckable(true);
    autoConnect->setChecked(model_->agentAutoConnect());
    autoConnect->setEnabled(model_->hasAgentLink());
    connect(autoConnect, &QAction::toggled, this, [this](bool on) { model_->setAgentAutoConnect(on); });
    QAction* library = menu->addAction(qs(T::kAddLibrary));
    library->setObjectName("faceReview.agent.addLibrary");
    library->setEnabled(model_->hasAgentLink());
    if (!model_->hasAgentLink()) library->setToolTip(qs(T::kNoAgentLink));
    connect(library, &QAction::triggered, this, [this] { act([this] { model_->addAgentPhotoLibrary(); }); });
    QAction* folder = menu->addAction(qs(T::kChooseFolder));
    folder->setObjectName("faceReview.agent.chooseFolder");
    folder->setEnabled(model_->chooseFolderEnabled());
    if (!model_->hasAgentLink()) folder->setToolTip(qs(T::kNoAgentLink));
    connect(folder, &QAction::triggered, this, [this] { act([this] { model_->chooseAgentFolder(); }); });
    QMenu* package = menu->addMenu(qs(T::kExportPackage));
    package->setObjectName("faceReview.agent.package");
    package->menuAction()->setObjectName("faceReview.agent.packageMenu");
    package->menuAction()->setEnabled(!model_->agentFolderPath().empty());
    QAction* culling = package->addAction(qs(T::kPackageCulling));
    culling->setObjectName("faceReview.agent.packageCulling");
    culling->setEnabled(model_->hasAgentLink());
    if (!model_->hasAgentLink()) culling->setToolTip(qs(T::kNoAgentLink));
    connect(culling, &QAction::triggered, this, [this] { act([this] { model_->exportCullingPackage(); }); });
    package->setToolTipsVisible(true);
    QAction* connection = menu->addAction(qs(model_->connectTitle()));
    connection->setObjectName("faceReview.agent.connection");
    connection->setEnabled(model_->connectEnabled());
    connect(connection, &QAction::triggered, this, [this] { act([this] { model_->toggleConnection(); }); });
    QAction* path = menu->addAction(qs(model_->agentFolderPath()));
    path->setObjectName("faceReview.agent.folderPath");
    path->setEnabled(false);
    menu->addSeparator();
    QAction* exportJson = menu->addAction(qs(T::kExportJson));
    exportJson->setObjectName("faceReview.agent.exportJson");
    exportJson->setEnabled(model_->jsonEnabled());
    connect(exportJson, &QAction::triggered, this, [this] { act([this] { model_->exportAgentPackage(); }); });
    QAction* importJson = menu->addAction(qs(T::kImportJson));
    importJson->setObjectName("faceReview.agent.importJson");
    importJson->setEnabled(model_->jsonEnabled());
    connect(importJson, &QAction::triggered, this, [this] { act([this] { model_->importProposal(); }); });
}

// --- Refreshing ----------------------------------------------------------------------------

void FaceReviewSheet::act(const std::function<void()>& change) {
    change();
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

void FaceReviewSheet::refresh() {
    model_->refresh();
    refreshHeader();
    refreshList();
    refreshDetail();
    refreshFooter();
}

void FaceReviewSheet::refreshHeader() {
    const std::optional<std::string> repair = model_->groupingRepairLine();
    repairLine_->setVisible(repair.has_value());
    if (repair) repairLine_->setText(qs(*repair));
    colour(repairLine_, currentTheme()(R::secondaryText));
    projectName_->setText(qs(model_->projectName()));
    const bool busy = model_->busy();
    stop_->setVisible(busy);
    analyze_->setVisible(!busy);
    propose_->setVisible(!busy);
    propose_->setEnabled(model_->canPropose());
    progress_->setVisible(busy);
    progress_->setRange(0, static_cast<int>(model_->progressTotal()));
    progress_->setValue(static_cast<int>(std::min(model_->progressValue(), model_->progressTotal())));
    status_->setText(qs(model_->status()));
    counts_->setText(qs(model_->countsText()));
}

void FaceReviewSheet::refreshList() {
    std::vector<FaceReviewRowLines> lines;
    lines.reserve(model_->visibleRows().size());
    for (const FaceReviewRow* row : model_->visibleRows()) lines.push_back(FaceReviewSheetModel::rowLines(*row));
    rows_->setRows(std::move(lines), model_->ids());
    const QString search = qs(model_->metadata().search);
    if (search_->text() != search) search_->setText(search);
    filterButton_->refresh();
    previous_->setEnabled(model_->canGoPrevious());
    next_->setEnabled(model_->canGoNext());
    position_->setText(qs(model_->positionText()));
    listCount_->setText(qs(model_->listCountText()));
    // The list's selection follows the chosen photo; none highlights no row.
    const std::optional<platform::Uuid>& chosen = model_->assetID();
    const int row = chosen ? rows_->rowOf(*chosen) : -1;
    const QModelIndex index = row >= 0 ? rows_->index(row) : QModelIndex();
    if (list_->currentIndex() != index || (index.isValid() && !list_->selectionModel()->isSelected(index))) {
        list_->selectionModel()->clearSelection();
        if (index.isValid())
            list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        else
            list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    // The newly chosen row (or, the first time, the list's current one) to the centre.
    const std::optional<platform::Uuid> target = chosen ? chosen : model_->listCurrent();
    if (target != scrolledTo_) {
        scrolledTo_ = target;
        if (target)
            if (const int at = rows_->rowOf(*target); at >= 0)
                list_->scrollTo(rows_->index(at), QAbstractItemView::PositionAtCenter);
    }
}

void FaceReviewSheet::refreshFooter() {
    const std::optional<FaceReviewProposalSummary> summary = model_->proposalSummary();
    proposalRows_->setVisible(summary.has_value());
    if (summary) {
        summary_->setText(qs(summary->text()));
        includeHolds_->setChecked(model_->includeHolds());
        includeRejects_->setVisible(summary->hasReject);
        includeRejects_->setChecked(model_->includeRejects());
        zeroKeeps_->setVisible(summary->keeps == 0);
        colour(zeroKeeps_, currentTheme()(R::secondaryText));
    }
    apply_->setEnabled(model_->applyEnabled());
    const bool singleton = model_->singletonReview();
    singletonNotice_->setVisible(singleton);
    returnToComparison_->setVisible(singleton);
    agentStatus_->setText(qs(model_->agentStatus()));
    undo_->setEnabled(model_->undoEnabled());
}

int FaceReviewSheet::cardColumns() const {
    const int width = scroll_->viewport()->width() - 32;
    return std::max(1, (width + 12) / (235 + 12));
}

void FaceReviewSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void FaceReviewSheet::refreshDetail() {
    const FaceReviewRow* row = model_->detailRow();
    const FaceReview& review = model_->slices().review;
    const StoreCore& core = model_->slices().core;
    // Built again only when what it shows changed, so that its loads and scroll stay.
    std::string key = "none";
    if (row) {
        key = row->id().text() + "|" + std::to_string(review.reportSerial()) + "|" +
              std::to_string(review.proposalSerial()) + "|" + core.open().overviewProjectGeneration.text() + "|" +
              (model_->busy() ? "busy" : "idle") + "|" +
              (model_->selectedFace() ? std::to_string(*model_->selectedFace()) : "-") + "|" +
              (model_->showWholePhoto() ? "photo" : "") + "|" + (reasonsExpanded_ ? "all" : "") + "|" +
              (policyExpanded_ ? "policy" : "") + "|" + std::to_string(cardColumns()) + "|" + model_->root().string() +
              "|" + std::to_string(static_cast<int>(currentTheme().theme)) + (currentTheme().dark ? "dark" : "light");
    }
    if (key == detailKey_ && detail_) return;
    detailKey_ = key;
    rebuildDetail(row);
}

// --- Evidence loads ------------------------------------------------------------------------

const FaceEvidenceLoad& FaceReviewSheet::evidence(const FaceEvidenceRequest& request) {
    const std::string key = request.key();
    auto found = loads_.find(key);
    if (found == loads_.end()) {
        auto load = std::make_unique<FaceEvidenceLoad>(*services_.decodeQueue, *services_.mainQueue, services_.pixels,
                                                       [this] { evidenceChanged(); });
        load->show(request);
        found = loads_.emplace(key, std::move(load)).first;
    }
    return *found->second;
}

void FaceReviewSheet::evidenceChanged() {
    for (const QPointer<FaceEvidenceView>& view : evidenceViews_)
        if (view) view->refresh();
}

bool FaceReviewSheet::evidenceSettled() const {
    for (const auto& [key, load] : loads_)
        if (load->loading()) return false;
    return true;
}

std::vector<QWidget*> FaceReviewSheet::cards() const {
    std::vector<QWidget*> shown;
    for (const QPointer<QWidget>& card : cards_)
        if (card) shown.push_back(card);
    return shown;
}

}  // namespace selvarin::ui
