#include "ui/faces/FaceReviewSheet.h"

#include "faces/store/FaceReview.h"
#include "store/core/StoreCore.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/board/BrowseFilterButton.h"
#include "ui/faces/FaceCardFrame.h"
#include "ui/faces/FaceReviewColours.h"
#include "ui/faces/FaceEvidenceView.h"
#include "ui/faces/FaceReviewPhotoView.h"
#include "ui/faces/FaceReviewPhotoListModel.h"
#include "ui/faces/FaceReviewPhotoRowDelegate.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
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
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

namespace T = FaceReviewSheetText;
using R = SelvarinColorRole;

// A label that shows outside text as it is, never as markup.
QLabel* plain(const QString& text, QWidget* parent, double scale = 1.0, bool secondary = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    if (secondary) label->setProperty("secondary", true);
    return label;
}

void colour(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

constexpr double kCaption = 0.9;
constexpr double kSmallCaption = 0.8;

// A disclosure: an arrow button with its title; the content shown while open.
QToolButton* disclosure(const QString& title, bool open, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setCheckable(true);
    button->setChecked(open);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    button->setAutoRaise(true);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * kCaption);
    button->setFont(font);
    return button;
}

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

void FaceReviewSheet::rebuildDetail(const FaceReviewRow* row) {
    const int scrolled = scroll_->verticalScrollBar()->value();
    const bool samePhoto = row && loadsOf_ == row->id();
    if (detail_) delete detail_.data();
    photo_ = nullptr;
    cards_.clear();
    evidenceViews_.clear();
    // Switching photos cancels the loads of the one before.
    if (!row || loadsOf_ != row->id()) {
        loads_.clear();
        loadsOf_ = row ? std::optional(row->id()) : std::nullopt;
        reasonsExpanded_ = false;
    }
    auto* pane = new QWidget;
    pane->setObjectName("faceReview.detail");
    auto* column = new QVBoxLayout(pane);
    if (!row) {
        column->setContentsMargins(30, 30, 30, 30);
        auto* empty = plain(qs(T::kNothingListed), pane);
        empty->setObjectName("faceReview.empty");
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        column->addStretch(1);
        scroll_->setWidget(pane);
        detail_ = pane;
        return;
    }
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    const AssetRecord& asset = row->asset;
    const std::filesystem::path root = model_->root();

    // 1. The header row.
    auto* top = new QHBoxLayout;
    auto* name = plain(qs(asset.originalName), pane, 1.1);
    name->setObjectName("faceReview.detailName");
    name->setFont(bold(name->font()));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(name, 1);
    auto* state = plain(qs(FaceReviewSheetModel::detailStatus(asset)), pane, kCaption, true);
    state->setObjectName("faceReview.detailStatus");
    state->setWordWrap(false);
    top->addWidget(state);
    column->addLayout(top);

    // 2. The reasons.
    auto* reasons = new QGroupBox(qs(T::kReasonsTitle), pane);
    reasons->setObjectName("faceReview.reasons");
    auto* reasonLines = new QVBoxLayout(reasons);
    reasonLines->setSpacing(6);
    for (const std::string& line : FaceReviewSheetModel::reasonLines(*row))
        reasonLines->addWidget(plain(qs(line), reasons, kCaption));
    if (const auto more = FaceReviewSheetModel::hiddenReasonsTitle(*row)) {
        QToolButton* toggle = disclosure(qs(*more), reasonsExpanded_, reasons);
        toggle->setObjectName("faceReview.moreReasons");
        connect(toggle, &QToolButton::toggled, this, [this](bool open) {
            reasonsExpanded_ = open;
            act([] {});
        });
        reasonLines->addWidget(toggle);
        if (reasonsExpanded_)
            for (const std::string& line : FaceReviewSheetModel::hiddenReasonLines(*row))
                reasonLines->addWidget(plain(qs(line), reasons, kCaption));
    }
    column->addWidget(reasons);

    // 3. The whole photo.
    QToolButton* whole = disclosure(qs(T::kWholePhoto), model_->showWholePhoto(), pane);
    whole->setObjectName("faceReview.showWholePhoto");
    connect(whole, &QToolButton::toggled, this, [this](bool open) {
        model_->setShowWholePhoto(open);
        act([] {});
    });
    column->addWidget(whole);
    if (model_->showWholePhoto()) {
        FaceEvidenceRequest request{asset, root, row->analysis ? std::optional(row->analysis->source) : std::nullopt,
                                    std::nullopt};
        photo_ = new FaceReviewPhotoView([this, request]() -> const FaceEvidenceLoad& { return evidence(request); },
                                         row->analysis, model_->selectedFace(),
                                         [this](std::int64_t face) {
                                             model_->selectFace(face);
                                             act([] {});
                                         },
                                         pane);
        photo_->setFixedHeight(245);
        photo_->setAutoFillBackground(true);
        QPalette palette = photo_->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 102));
        photo_->setPalette(palette);
        evidenceViews_.emplace_back(&photo_->image());
        column->addWidget(photo_);
    }

    // 4. The analysis.
    if (!row->analysis) {
        auto* hint = plain(qs(T::kAnalyzeHint), pane, kCaption, true);
        hint->setObjectName("faceReview.analyzeHint");
        column->addWidget(hint);
    } else {
        const FaceAssetReview& analysis = *row->analysis;
        if (const auto failure = FaceReviewSheetModel::failureText(analysis)) {
            auto* failed = plain(qs(*failure), pane);
            failed->setObjectName("faceReview.analysisFailure");
            colour(failed, kFaceReviewOrange);
            column->addWidget(failed);
        }
        auto* countRow = new QHBoxLayout;
        auto* detected = plain(qs(FaceReviewSheetModel::detectedText(analysis)), pane, 1.05);
        detected->setObjectName("faceReview.detected");
        detected->setFont(bold(detected->font()));
        detected->setWordWrap(false);
        countRow->addWidget(detected);
        countRow->addWidget(plain(qs(T::kNumbersNote), pane, kCaption, true), 1);
        column->addLayout(countRow);
        if (analysis.faces.empty()) {
            auto* none = plain(qs(T::kNoFacesFound), pane, kCaption);
            none->setObjectName("faceReview.noFaces");
            colour(none, kFaceReviewOrange);
            column->addWidget(none);
        }
        if (static_cast<std::int64_t>(analysis.faces.size()) < analysis.detectedFaceCount) {
            auto* many = plain(qs(T::kTooManyFaces), pane);
            many->setObjectName("faceReview.tooManyFaces");
            colour(many, kFaceReviewOrange);
            column->addWidget(many);
        }
        if (!analysis.faces.empty()) {
            auto* grid = new QGridLayout;
            grid->setHorizontalSpacing(12);
            grid->setVerticalSpacing(12);
            const int columns = cardColumns();
            for (std::size_t i = 0; i < analysis.faces.size(); ++i) {
                QWidget* card = buildCard(*row, analysis.faces[i], pane);
                grid->addWidget(card, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
            }
            for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
            column->addLayout(grid);
        }
        column->addWidget(buildPolicy(asset, pane));
    }

    // 5. The pending proposal for the shot.
    if (row->proposal) {
        const FaceCullDecision& decision = *row->proposal;
        auto* box = new QGroupBox(qs(T::kProposalBoxTitle), pane);
        box->setObjectName("faceReview.proposal");
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(6, 6, 6, 6);
        lines->setSpacing(7);
        auto* first = new QHBoxLayout;
        auto* title = plain(qs(FaceReviewSheetModel::decisionTitle(decision.review)), box);
        title->setFont(bold(title->font()));
        first->addWidget(title);
        first->addStretch(1);
        if (const auto score = FaceReviewSheetModel::scoreText(decision))
            first->addWidget(plain(qs(*score), box, kCaption));
        lines->addLayout(first);
        for (const std::string& reason : decision.reasons) lines->addWidget(plain(qs("• " + reason), box, kCaption));
        lines->addWidget(plain(qs(T::kScoreNote), box, kSmallCaption, true));
        column->addWidget(box);
    }
    column->addStretch(1);
    scroll_->setWidget(pane);
    detail_ = pane;
    if (samePhoto) {
        // The same photo drawn again keeps its place.
        QTimer::singleShot(0, this, [this, scrolled] { scroll_->verticalScrollBar()->setValue(scrolled); });
    }
}

QWidget* FaceReviewSheet::buildCard(const FaceReviewRow& row, const FaceReviewFace& face, QWidget* parent) {
    const AssetRecord& asset = row.asset;
    const std::int64_t id = face.id;
    const bool selected = model_->selectedFace() == id;
    const bool excluded = model_->excluded(asset, id);
    auto* card = new FaceCardFrame(selected, [this, id] {
        model_->selectFace(id);
        act([] {});
    }, parent);
    card->setObjectName(qs(FaceReviewSheetModel::faceIdentifier(asset.id, id)));
    card->setToolTip(qs(T::kCardHelp));
    card->setProperty("selectedFace", selected);
    card->setProperty("excludedFace", excluded);
    card->setMinimumWidth(235);
    if (excluded) {
        auto* dim = new QGraphicsOpacityEffect(card);
        dim->setOpacity(0.65);
        card->setGraphicsEffect(dim);
    }
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    // 1. The face crop.
    FaceEvidenceRequest request{asset, model_->root(), row.analysis->source,
                                NormalizedRect{face.bounds.x, face.bounds.y, face.bounds.width, face.bounds.height}};
    // Its crop starts loading once the card comes into sight.
    auto* crop = new FaceEvidenceView([this, request]() -> const FaceEvidenceLoad& { return evidence(request); }, card);
    crop->setObjectName("faceReview.crop");
    crop->setFixedHeight(130);
    crop->setAutoFillBackground(true);
    QPalette palette = crop->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
    crop->setPalette(palette);
    evidenceViews_.emplace_back(crop);
    column->addWidget(crop);

    // 2. The title row with the menu.
    auto* title = new QHBoxLayout;
    auto* heading = plain(qs(FaceReviewSheetModel::faceTitle(id)), card);
    heading->setFont(bold(heading->font()));
    heading->setWordWrap(false);
    title->addWidget(heading);
    title->addStretch(1);
    if (excluded) title->addWidget(plain(qs(T::kExcluded), card, kSmallCaption, true));
    auto* menuButton = new QToolButton(card);
    menuButton->setObjectName("faceReview.faceMenu");
    menuButton->setIcon(themedSymbolIcon(qs(T::kMenuSymbol), 16));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolTip(qs(T::kMenuHelp));
    menuButton->setEnabled(model_->cardMenuEnabled());
    auto* menu = new QMenu(menuButton);
    for (HumanEyeConfirmation confirmation :
         {HumanEyeConfirmation::open, HumanEyeConfirmation::closed, HumanEyeConfirmation::unknown}) {
        QAction* item = menu->addAction(qs(FaceReviewSheetModel::confirmationText(confirmation)));
        item->setObjectName(qs(std::string(rawValue(confirmation))));
        connect(item, &QAction::triggered, this,
                [this, asset, id, confirmation] { act([&] { model_->confirmEyes(asset, id, confirmation); }); });
    }
    QAction* clear = menu->addAction(qs(T::kClearConfirmation));
    clear->setObjectName("clearConfirmation");
    connect(clear, &QAction::triggered, this, [this, asset, id] { act([&] { model_->clearConfirmation(asset, id); }); });
    menu->addSeparator();
    QAction* exclusion = menu->addAction(qs(excluded ? T::kInclude : T::kExclude));
    exclusion->setObjectName("toggleExclusion");
    connect(exclusion, &QAction::triggered, this,
            [this, asset, id] { act([&] { model_->toggleExclusion(asset, id); }); });
    menuButton->setMenu(menu);
    title->addWidget(menuButton);
    column->addLayout(title);

    // 3. The eyes: the sides as seen on screen.
    auto* eyes = new QWidget(card);
    eyes->setToolTip(qs(T::kEyeRowHelp));
    auto* eyeRow = new QHBoxLayout(eyes);
    eyeRow->setContentsMargins(0, 0, 0, 0);
    auto eyeLabel = [&](const char* side, const EyeEvidence& eye) {
        auto* pair = new QWidget(eyes);
        pair->setToolTip(qs(eye.reason));
        auto* line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(3);
        line->addWidget(plain(qs(std::string(side) + ":"), pair, kCaption));
        auto* word = plain(qs(FaceReviewSheetModel::eyeLabel(eye.estimate)), pair, kCaption);
        word->setWordWrap(false);
        colour(word, currentTheme()(FaceReviewSheetModel::eyeRole(eye.estimate)));
        line->addWidget(word);
        return pair;
    };
    eyeRow->addWidget(eyeLabel(T::kLeft, face.leftEye));
    eyeRow->addStretch(1);
    eyeRow->addWidget(eyeLabel(T::kRight, face.rightEye));
    column->addWidget(eyes);

    // 4. A person's confirmation.
    if (const auto confirmation = model_->confirmation(asset, id)) {
        auto* confirmed = plain(qs(FaceReviewSheetModel::confirmationText(*confirmation)), card, kCaption);
        confirmed->setObjectName("faceReview.confirmation");
        colour(confirmed, currentTheme()(R::accent));
        column->addWidget(confirmed);
    }

    // 5. The measures.
    auto* measures = new QHBoxLayout;
    measures->addWidget(plain(qs(FaceReviewSheetModel::qualityText(face)), card, kSmallCaption, true));
    measures->addStretch(1);
    if (const auto detail = FaceReviewSheetModel::detailText(face))
        measures->addWidget(plain(qs(*detail), card, kSmallCaption, true));
    column->addLayout(measures);
    cards_.emplace_back(card);
    return card;
}

QWidget* FaceReviewSheet::buildPolicy(const AssetRecord& asset, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName("faceReview.policy");
    block->setEnabled(model_->policyEnabled());
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton* toggle = disclosure(qs(T::kPolicyTitle), policyExpanded_, block);
    toggle->setObjectName("faceReview.policyToggle");
    connect(toggle, &QToolButton::toggled, this, [this](bool open) {
        policyExpanded_ = open;
        act([] {});
    });
    column->addWidget(toggle);
    if (!policyExpanded_) return block;
    const FaceReviewPolicyValues values = model_->policy(asset);
    auto* content = new QWidget(block);
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(0, 8, 0, 0);
    items->setSpacing(10);

    auto stepper = [&](const QString& text, const char* name, int low, int high, std::int64_t value,
                       std::function<void(std::int64_t)> changed) {
        auto* line = new QHBoxLayout;
        auto* label = plain(text, content, kCaption);
        label->setObjectName(QString::fromUtf8(name) + ".label");
        line->addWidget(label, 1);
        auto* spin = new QSpinBox(content);
        spin->setObjectName(QString::fromUtf8(name));
        spin->setRange(low, high);
        spin->setValue(static_cast<int>(std::clamp<std::int64_t>(value, low, high)));
        spin->setKeyboardTracking(false);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this,
                [this, changed](int v) { act([&] { changed(v); }); });
        line->addWidget(spin);
        items->addLayout(line);
    };
    stepper(qs(FaceReviewSheetModel::expectedFacesText(values.expectedFaces)), "faceReview.expectedFaces", 0,
            static_cast<int>(FaceReviewSheetModel::kMaximumExpectedFaces), values.expectedFaces,
            [this, asset](std::int64_t v) { model_->setExpectedFaces(asset, v); });
    items->addWidget(plain(qs(T::kExpectedNote), content, kCaption, true));
    auto* closed = new QCheckBox(qs(T::kAllowClosedEyes), content);
    closed->setObjectName("faceReview.allowClosedEyes");
    closed->setChecked(values.allowClosedEyes);
    connect(closed, &QCheckBox::toggled, this,
            [this, asset](bool on) { act([&] { model_->setAllowClosedEyes(asset, on); }); });
    items->addWidget(closed);
    stepper(qs(FaceReviewSheetModel::picksText(values.picksPerGroup)), "faceReview.picksPerGroup",
            static_cast<int>(FaceReviewSheetModel::kMinimumPicks), static_cast<int>(FaceReviewSheetModel::kMaximumPicks),
            values.picksPerGroup, [this](std::int64_t v) { model_->setPicksPerGroup(v); });
    column->addWidget(content);
    return block;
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
