/*
 * Builds the overview board's widgets once, in the constructor, and lets refresh() copy the
 * model's state into them. The handlers pass user actions on to OverviewBoardModel or its board
 * and change no widget themselves, so a change shows when refresh() next runs. Which controls
 * exist is settled at construction by the kind of board and by whether there is an agent link, so
 * refresh() tests the optional pointers before it uses them. The loading mark, the empty state and
 * the lightbox are in no layout and are placed by hand.
 */
#include "ui/board/OverviewBoardView.h"

#include "agent/screens/GroupingPanels.h"
#include "agent/screens/VisualCullPanels.h"
#include "agent/store/AgentLink.h"
#include "store/browse/BrowseSettings.h"
#include "store/core/StoreCore.h"
#include "ui/simple/ReviewFilterChipsView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/agent/GroupingProgressView.h"
#include "ui/agent/VisualCullProgressView.h"
#include "ui/agent/VisualInspectionSummaryView.h"
#include "ui/board/BrowseFilterButton.h"
#include "ui/board/OverviewBoardColors.h"
#include "ui/board/OverviewGridView.h"
#include "ui/board/OverviewLightboxView.h"
#include "ui/widgets/FlowBoxLayout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

// One point smaller than the inherited font but at least 7: a 9 point font gives 8, a 7.5 point
// font gives 7. A font sized in pixels reports -1 as its point size and so also comes out at 7.
// Plain text keeps markup characters in a name from being read as rich text.
QLabel* captionLabel(QWidget* parent, bool secondary) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("secondary", secondary);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
    label->setFont(font);
    return label;
}

// The tile-size slider: a double click puts the size back to 150.
class SizeSlider final : public QSlider {
public:
    // `reset` must hold a function, since an empty std::function throws when it is called.
    explicit SizeSlider(std::function<void()> reset, QWidget* parent)
        : QSlider(Qt::Horizontal, parent), reset_(std::move(reset)) {}

protected:
    // The base handler is left out, so a double click does nothing but run reset_. The slider gets
    // its new position when refresh() reads the size back from the model.
    void mouseDoubleClickEvent(QMouseEvent*) override { reset_(); }

private:
    std::function<void()> reset_;
};

// One label of the legend: its glyph drawn in its colour, then its text.
class LegendMark final : public QWidget {
public:
    // The font is set before it is measured, because the fixed width comes from the text's
    // advance. paintEvent() starts the text at 17, so a text 40 wide makes the mark 58 wide and
    // leaves one spare pixel.
    LegendMark(const OverviewLegendItem& item, QWidget* parent) : QWidget(parent), item_(item) {
        setObjectName(QStringLiteral("overview.legend.") + qs(item.symbol));
        QFont font = this->font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
        setFont(font);
        setFixedSize(18 + fontMetrics().horizontalAdvance(qs(item.text)), 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so a repaint is enough to follow a theme change.
        const QColor color = overviewLegendColor(item_.tone);
        const QRectF mark(1, 2, 12, 12);
        // Undecided is a bare ring; the other tones are a filled disc with a white sign on it.
        // Both fill the same 12 pixel square, centred at (7, 8) in the 16 pixel high widget.
        if (item_.tone == OverviewReviewTone::unreviewed) {
            painter.setPen(QPen(color, 1.3));
            painter.drawEllipse(mark);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(mark);
            painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
            const QPointF c = mark.center();
            if (item_.tone == OverviewReviewTone::keep) {
                // A tick drawn from (4, 8) down to (6, 10.5) and up to (10.5, 5.5).
                painter.drawPolyline(QPolygonF({c + QPointF(-3, 0), c + QPointF(-1, 2.5), c + QPointF(3.5, -2.5)}));
            } else if (item_.tone == OverviewReviewTone::reject) {
                painter.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
                painter.drawLine(c + QPointF(-2.5, 2.5), c + QPointF(2.5, -2.5));
            } else {
                // The tone that is left, hold, gets two upright bars at x 5.5 and 8.5.
                painter.drawLine(c + QPointF(-1.5, -2.5), c + QPointF(-1.5, 2.5));
                painter.drawLine(c + QPointF(1.5, -2.5), c + QPointF(1.5, 2.5));
            }
        }
        // The pen still has the glyph's colour here, white on a filled disc, so it is set again
        // for the text.
        painter.setPen(currentTheme()(SelvarinColorRole::text));
        painter.drawText(QRectF(17, 0, width() - 17, height()), Qt::AlignVCenter | Qt::AlignLeft, qs(item_.text));
    }

private:
    OverviewLegendItem item_;
};

}  // namespace

// intake_ is read from model_, so model_ has to stay declared before it in the class. Several
// lambdas below keep `this` or a reference to `core` and run long after the constructor has
// returned.
OverviewBoardView::OverviewBoardView(OverviewBoard& board, ReviewNavigation& navigation, StoreCore& core,
                                     BrowseSettings& browse, OverviewImageLoader::Services images,
                                     const AgentLink* agent, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<OverviewBoardModel>(board, navigation, core)),
      agent_(agent),
      intake_(model_->isIntake()),
      images_(images) {
    setObjectName(model_->isIntake() ? "overview.board.intake" : "overview.board.session");
    setAutoFillBackground(true);
    const ThemeColors& colors = currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 18, 18, 18);
    headerRow->setSpacing(14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    title_ = new QLabel(header);
    title_->setObjectName("overview.title");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 6);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    subtitle_ = captionLabel(header, true);
    subtitle_->setObjectName("overview.subtitle");
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    close_ = new QPushButton(header);
    close_->setObjectName("overview.close");
    connect(close_, &QPushButton::clicked, this, [this] { model_->board().close(); });
    headerRow->addWidget(close_);
    column->addWidget(header);
    column->addWidget(dividerLine(this));

    // The control block.
    auto* controls = new QWidget(this);
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(18, 10, 18, 10);
    controlColumn->setSpacing(9);
    // Groups the controls that just the review board has. On the other board these pointers stay
    // null.
    if (model_->showsReviewControls()) {
        if (agent_) {
            groupingProgress_ = new GroupingProgressView(controls);
            controlColumn->addWidget(groupingProgress_);
        }
        auto* aiRow = new QHBoxLayout;
        aiRow->setSpacing(12);
        if (agent_) {
            cullProgress_ = new VisualCullProgressView(controls);
            aiRow->addWidget(cullProgress_, 1);
        }
        auto* picker = new QVBoxLayout;
        picker->setSpacing(3);
        picker->addWidget(new QLabel(qs(OverviewBoardModel::kAIFilterTitle), controls));
        aiFilter_ = new QComboBox(controls);
        aiFilter_->setObjectName("overview.aiFilter");
        aiFilter_->setFixedWidth(150);
        for (const auto& option : model_->aiFilterOptions()) aiFilter_->addItem(qs(option));
        // `activated` is sent for a user's choice and not for setCurrentIndex(), so refresh() can
        // set the index without writing it back. The index is cast straight to VisualCullFilter
        // and back, so aiFilterOptions() has to list its entries in the order of the enum's
        // values.
        connect(aiFilter_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            model_->board().setAIFilter(static_cast<VisualCullFilter>(index));
        });
        picker->addWidget(aiFilter_);
        picker->addStretch(1);
        aiRow->addLayout(picker);
        // With an agent link the cull progress takes the row's spare width and pushes the picker
        // to the right. Without it this stretch takes the width and the picker stays at the left.
        if (!agent_) aiRow->addStretch(1);
        controlColumn->addLayout(aiRow);
        if (agent_) {
            inspectionSummary_ = new VisualInspectionSummaryView(controls);
            controlColumn->addWidget(inspectionSummary_);
        }
        chips_ = new ReviewFilterChipsView(
            [&core]() -> const std::vector<AssetRecord>& {
                // The function returns a reference, so the empty list given while no project is
                // open has to outlive the call. The project is looked up at each call, so another
                // project opened later is picked up.
                static const std::vector<AssetRecord> none;
                return core.project() ? core.project()->assets : none;
            },
            [this] { return model_->review(); }, [this](BrowseReview review) { model_->board().chooseReview(review); },
            controls);
        controlColumn->addWidget(chips_);
        reason_ = captionLabel(controls, true);
        reason_->setObjectName("overview.reason");
        reason_->setWordWrap(true);
        controlColumn->addWidget(reason_);
    }
    // The scope, the browse filter, the order and the tile size wrap into
    // further rows on a narrow window; each label stays with its control.
    auto* flowBlock = new QWidget(controls);
    flowBlock->setObjectName("overview.controlFlow");
    auto* flow = new FlowBoxLayout(12, 8, flowBlock);
    if (model_->showsReviewControls()) {
        auto* scope = new QWidget(flowBlock);
        auto* scopeRow = new QHBoxLayout(scope);
        scopeRow->setContentsMargins(0, 0, 0, 0);
        scopeRow->setSpacing(6);
        scopeRow->addWidget(new QLabel(qs(OverviewBoardModel::kCategoryTitle), scope));
        std::vector<QString> labels;
        for (const auto& option : model_->categoryOptions()) labels.push_back(qs(option));
        category_ = new SimpleSegmentedControl(labels, "overview.category", scope);
        category_->setFixedWidth(260);
        // The options are read again at the click, and an index outside them, such as -1, is
        // dropped before it is used to pick one.
        category_->onChoose = [this](int index) {
            const auto options = model_->categoryOptions();
            if (index >= 0 && static_cast<std::size_t>(index) < options.size()) model_->chooseCategory(options[index]);
        };
        scopeRow->addWidget(category_);
        flow->addWidget(scope);
        // The popover's model reads and writes the board's own browse value through these two
        // functions. The first returns a copy, so editing what it gives changes nothing until the
        // second is called.
        BrowseFilterPopoverModel::Binding binding{
            [this] { return model_->board().state().browse; },
            [this](const BrowsePresetValue& value) { model_->board().setBrowse(value); }};
        // The last function counts the board's visible rows when it is called, so the count
        // follows the filter and no number is stored here.
        browseButton_ = new BrowseFilterButton(
            std::make_unique<BrowseFilterPopoverModel>(
                browse, std::move(binding),
                [&core]() -> const std::vector<AssetRecord>& {
                    static const std::vector<AssetRecord> none;
                    return core.project() ? core.project()->assets : none;
                },
                [this] { return static_cast<std::int64_t>(model_->board().visibleRows().size()); }),
            flowBlock);
        flow->addWidget(browseButton_);
    }
    auto* order = new QWidget(flowBlock);
    auto* orderRow = new QHBoxLayout(order);
    orderRow->setContentsMargins(0, 0, 0, 0);
    orderRow->setSpacing(6);
    orderRow->addWidget(new QLabel(qs(OverviewBoardModel::kSortTitle), order));
    sortOrder_ = new QComboBox(order);
    sortOrder_->setObjectName(OverviewBoardModel::kSortIdentifier);
    sortOrder_->setFixedWidth(190);
    sortOrder_->setToolTip(qs(OverviewBoardModel::kSortHelp));
    for (const auto& option : model_->sortOptions()) sortOrder_->addItem(qs(option));
    // The index goes to the model as a position in sortOptions(), while refresh() sets it from the
    // numeric value of sortOrder(). The two agree as long as the options are listed in the order
    // of those values.
    connect(sortOrder_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { model_->chooseSortOrder(static_cast<std::size_t>(index)); });
    orderRow->addWidget(sortOrder_);
    flow->addWidget(order);
    auto* sizeBlock = new QWidget(flowBlock);
    auto* sizeRow = new QHBoxLayout(sizeBlock);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(8);
    photoMark_ = new QLabel(sizeBlock);
    sizeRow->addWidget(photoMark_);
    sizeLabel_ = new QLabel(sizeBlock);
    sizeLabel_->setObjectName("overview.sizeLabel");
    // Wide enough for "写真 280", so the row keeps its place as the slider moves.
    sizeLabel_->setMinimumWidth(sizeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("写真 000")));
    sizeRow->addWidget(sizeLabel_);
    size_ = new SizeSlider([this] { model_->resetThumbnailSize(); }, sizeBlock);
    size_->setObjectName("overview.size");
    // The range is set before valueChanged is connected. Raising the minimum can move the slider
    // off its starting value of 0, and with the handler in place that move would be stored as the
    // chosen size.
    size_->setRange(static_cast<int>(kOverviewThumbnailMinimum), static_cast<int>(kOverviewThumbnailMaximum));
    size_->setSingleStep(1);
    size_->setFixedWidth(150);
    // valueChanged also fires for the setValue() in refresh(), which passes a clamped and rounded
    // size. Without the flag a size of 150.4 in the model would come back as 150.
    connect(size_, &QSlider::valueChanged, this, [this](int value) {
        if (!refreshing_) model_->setThumbnailSize(value);
    });
    sizeRow->addWidget(size_);
    flow->addWidget(sizeBlock);
    controlColumn->addWidget(flowBlock);
    auto* countsRow = new QHBoxLayout;
    counts_ = captionLabel(controls, true);
    counts_->setObjectName("overview.counts");
    countsRow->addWidget(counts_);
    countsRow->addStretch(1);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(9);
    for (const auto& item : OverviewBoardModel::legend()) legend->addWidget(new LegendMark(item, controls));
    countsRow->addLayout(legend);
    controlColumn->addLayout(countsRow);
    column->addWidget(controls);
    column->addWidget(dividerLine(this));

    // The grid, with the loading mark over its top and the empty state in its middle.
    grid_ = new OverviewGridView(*model_, images_, this);
    column->addWidget(grid_, 1);
    // This mark and the empty state are children of the grid and not of its viewport. The grid
    // scrolls by QWidget::scroll() on the viewport, which moves the viewport's children along, and
    // these two have to stay in place.
    auto* loading = new QProgressBar(grid_);
    loading->setObjectName("overview.loading");
    // A minimum and maximum of 0 turn the bar into a busy indicator without a percentage.
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedSize(120, 6);
    // The mark lies over the top row of tiles; clicks and hovering pass through it to them.
    loading->setAttribute(Qt::WA_TransparentForMouseEvents);
    loading_ = loading;
    empty_ = new QWidget(grid_);
    empty_->setObjectName("overview.empty");
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(40, 40, 40, 40);
    emptyColumn->setSpacing(10);
    auto* emptyTitle = new QLabel(qs(OverviewBoardModel::kEmptyTitle), empty_);
    QFont headline = emptyTitle->font();
    headline.setWeight(QFont::DemiBold);
    emptyTitle->setFont(headline);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyDetail = captionLabel(empty_, true);
    emptyDetail->setText(qs(OverviewBoardModel::kEmptyDetail));
    emptyColumn->addWidget(emptyDetail, 0, Qt::AlignHCenter);
    auto* reset = new QPushButton(qs(OverviewBoardModel::kEmptyReset), empty_);
    reset->setObjectName("overview.empty.reset");
    connect(reset, &QPushButton::clicked, this, [this] { model_->board().resetFilters(); });
    emptyColumn->addWidget(reset, 0, Qt::AlignHCenter);

    // The row of session buttons belongs to the intake board alone and sits below the grid. Cancel
    // does the same as the header's close button.
    if (model_->isIntake()) {
        column->addWidget(dividerLine(this));
        auto* buttons = new QWidget(this);
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(18, 18, 18, 18);
        row->addStretch(1);
        auto* cancel = new QPushButton(qs(OverviewBoardModel::kCancel), buttons);
        cancel->setObjectName("overview.cancel");
        connect(cancel, &QPushButton::clicked, this, [this] { model_->board().close(); });
        row->addWidget(cancel);
        auto* single = new QPushButton(qs(OverviewBoardModel::kStartSingle), buttons);
        single->setObjectName("overview.startSingle");
        connect(single, &QPushButton::clicked, this, [this] { model_->board().startSingleShotSession(); });
        row->addWidget(single);
        auto* duplicate = new QPushButton(qs(OverviewBoardModel::kStartDuplicate), buttons);
        duplicate->setObjectName("overview.startDuplicate");
        duplicate->setDefault(true);
        duplicate->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; "
                                                "padding: 6px 14px; font-weight: 600; }")
                                     .arg(colors(SelvarinColorRole::accent).name(),
                                          colors(SelvarinColorRole::onAccent).name()));
        connect(duplicate, &QPushButton::clicked, this, [this] { model_->board().startDuplicateSession(); });
        row->addWidget(duplicate);
        column->addWidget(buttons);
    }
    // Fills in the texts and values that the constructor left out. It has to come last, because
    // refresh() uses the title, the slider, the grid and others without testing their pointers.
    refresh();
}

// The members are destroyed before QWidget deletes the children, so model_ is already gone when
// the grid, the filter button and the lightbox are destroyed. Their destructors must not use it.
OverviewBoardView::~OverviewBoardView() = default;

// refreshing_ is set for the whole pass so that the size slider's handler ignores the value set
// here. It is a plain flag: an early return added to this method would have to clear it, or the
// slider would stop working.
void OverviewBoardView::refresh() {
    refreshing_ = true;
    title_->setText(qs(model_->title()));
    subtitle_->setText(qs(model_->board().subtitle()));
    close_->setText(qs(model_->closeTitle()));
    if (aiFilter_) {
        aiFilter_->setCurrentIndex(static_cast<int>(model_->board().state().aiFilter));
    }
    if (agent_) {
        const ProjectRecord* project = agent_->project();
        // The repair panel is hidden while there is no plan, and its last content is left as it
        // was. A revision of -1 is passed when no project is open.
        const GroupingRepairPlan* plan = agent_->currentGroupingRepairPlan();
        if (groupingProgress_) {
            groupingProgress_->setVisible(plan != nullptr);
            if (plan) groupingProgress_->show(GroupingProgressContent::make(*plan, project ? project->revision : -1));
        }
        // The cull progress and the inspection summary get new content at each refresh and are not
        // hidden from here.
        if (cullProgress_) cullProgress_->show(VisualCullProgressContent::make(agent_->currentVisualCullSession()));
        if (inspectionSummary_)
            inspectionSummary_->show(VisualInspectionSummaryContent::make(agent_->currentVisualInspectionEntries(),
                                                                          agent_->state().visualInspectionMessage));
    }
    if (chips_) chips_->refresh();
    if (reason_) {
        // Without a reason the label is hidden, so it takes no height in the column, and its old
        // text is cleared.
        const auto reason = model_->reasonText();
        reason_->setVisible(reason.has_value());
        reason_->setText(reason ? qs(*reason) : QString());
    }
    if (category_) {
        const auto options = model_->categoryOptions();
        // Turns the category into its position among the options: the third one gives 2, and one
        // that is not listed gives -1.
        const auto found = std::find(options.begin(), options.end(), model_->category());
        category_->setChosen(found == options.end() ? -1 : static_cast<int>(found - options.begin()));
    }
    if (browseButton_) browseButton_->refresh();
    sortOrder_->setCurrentIndex(static_cast<int>(model_->sortOrder()));
    // Made again at each refresh, so the symbol follows the theme's text colour and the screen's
    // scale.
    photoMark_->setPixmap(
        symbolPixmap(QStringLiteral("photo"), 14, currentTheme()(SelvarinColorRole::text), devicePixelRatioF()));
    sizeLabel_->setText(qs(model_->thumbnailLabel()));
    // Clamped first, then rounded to the slider's whole steps, so 150.6 stands at 151. The model
    // keeps its own value.
    size_->setValue(static_cast<int>(std::lround(std::clamp(model_->thumbnailSize(), kOverviewThumbnailMinimum,
                                                            kOverviewThumbnailMaximum))));
    counts_->setText(qs(model_->countsText()));
    grid_->refresh();
    loading_->setVisible(model_->showsLoading());
    empty_->setVisible(model_->showsEmptyState());

    // The lightbox exists just while the board shows one. A child created after its parent is on
    // screen stays hidden until show() is called, and raise() keeps it above the grid and controls
    // on later passes.
    if (model_->board().showsLightbox()) {
        if (!lightbox_) {
            lightbox_ = new OverviewLightboxView(*model_, images_, this);
            lightbox_->show();
        }
        lightbox_->refresh();
        lightbox_->raise();
    } else if (lightbox_) {
        // Deleting the widget clears the QPointer, so the next opening makes a new lightbox. The
        // delete is immediate, so refresh() must not run from inside one of the lightbox's own
        // event handlers.
        delete lightbox_.data();
    }
    // Last, so that a lightbox made just above gets its geometry in the same pass.
    placeOverlays();
    refreshing_ = false;
}

// No layout holds the overlays, so each resize has to place them again.
void OverviewBoardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Positions are in the grid's coordinates: in a grid 900 wide the 120 wide loading mark goes to x
// 390. The empty state is fitted to its contents first, because its centring depends on its size;
// in a smaller grid its position turns negative and it is cut off equally on both sides.
void OverviewBoardView::placeOverlays() {
    loading_->move((grid_->width() - loading_->width()) / 2, 8);
    empty_->adjustSize();
    empty_->move((grid_->width() - empty_->width()) / 2, (grid_->height() - empty_->height()) / 2);
    // The lightbox is a child of the view, not of the grid, so it covers the header and the
    // controls as well.
    if (lightbox_) lightbox_->setGeometry(rect());
}

}  // namespace selvarin::ui
