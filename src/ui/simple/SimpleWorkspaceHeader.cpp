#include "ui/simple/SimpleWorkspaceHeader.h"

#include "model/SelvarinTheme.h"
#include "ui/simple/ReviewFlowGuideView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimplePopover.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/settings/AppearancePalettePicker.h"
#include "ui/comparison/WorkspaceAdjustmentPanel.h"
#include "workspace/simple/ReviewFilterChipsModel.h"
#include "workspace/simple/ReviewFlowGuideModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/simple/SimpleWorkspaceContext.h"
#include "workspace/simple/SimpleWorkspaceHeaderModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {

SimpleWorkspaceHeader::SimpleWorkspaceHeader(const SimpleWorkspaceHeaderViewSlices& store,
                                             SimpleWorkspaceContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      model_(std::make_unique<SimpleWorkspaceHeaderModel>(store.header, context)),
      overviewModel_(std::make_unique<ReviewOverviewButtonModel>(context)),
      guideModel_(std::make_unique<ReviewFlowGuideModel>(store.guide, context)) {
    setObjectName("simpleHeader");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(62);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(14);

    // The review-way picker: two segments that show the store's way.
    auto* picker = new QWidget(this);
    picker->setObjectName("simpleHeader.reviewWay");
    picker->setFixedWidth(248);
    picker->setToolTip(qs(SimpleHeaderContent::kPickerTitle));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    compare_ = new QPushButton(qs(SimpleHeaderContent::kCompare), picker);
    compare_->setObjectName("simpleHeader.compare");
    oneByOne_ = new QPushButton(qs(SimpleHeaderContent::kOneByOne), picker);
    oneByOne_->setObjectName("simpleHeader.oneByOne");
    for (QPushButton* segment : {compare_, oneByOne_}) {
        segment->setCheckable(true);
        segments->addWidget(segment, 1);
    }
    connect(compare_, &QPushButton::clicked, this, [this] {
        model_->chooseReviewWay(false);
        refresh();
    });
    connect(oneByOne_, &QPushButton::clicked, this, [this] {
        model_->chooseReviewWay(true);
        refresh();
    });
    layout->addWidget(picker);

    numberKeep_ = new QCheckBox(qs(SimpleHeaderContent::kNumberKeepTitle), this);
    numberKeep_->setObjectName(SimpleHeaderContent::kNumberKeepIdentifier);
    numberKeep_->setToolTip(qs(SimpleHeaderContent::kNumberKeepHelp));
    scaleFont(numberKeep_, 0.9);
    connect(numberKeep_, &QCheckBox::clicked, this, [this](bool on) {
        model_->setNumberMeansKeep(on);
        refresh();
    });
    layout->addWidget(numberKeep_);
    layout->addStretch(1);

    overview_ = new QPushButton(this);
    overview_->setObjectName(ReviewOverviewButtonContent::kIdentifier);
    overview_->setFlat(true);
    connect(overview_, &QPushButton::clicked, this, [this] { overviewModel_->press(); });
    layout->addWidget(overview_);

    guide_ = new QPushButton(this);
    guide_->setObjectName(ReviewFlowGuideButtonContent::kIdentifier);
    guide_->setFlat(true);
    connect(guide_, &QPushButton::clicked, this, [this] {
        guideModel_->toggle();
        refresh();
    });
    layout->addWidget(guide_);

    display_ = new QPushButton(qs(SimpleHeaderContent::kDisplayButton), this);
    display_->setObjectName("simpleHeader.display");
    display_->setFlat(true);
    connect(display_, &QPushButton::clicked, this, [this] {
        model_->toggleAdjustments();
        refresh();
    });
    layout->addWidget(display_);

    toolsButton_ = new QToolButton(this);
    toolsButton_->setObjectName("simpleHeader.tools");
    toolsButton_->setText(qs(SimpleHeaderContent::kToolsTitle));
    toolsButton_->setToolTip(qs(SimpleHeaderContent::kToolsHelp));
    toolsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolsButton_->setPopupMode(QToolButton::InstantPopup);
    toolsButton_->setAutoRaise(true);
    tools_ = new QMenu(toolsButton_);
    tools_->setObjectName("simpleHeader.toolsMenu");
    // The items follow the store at the moment the menu opens.
    connect(tools_, &QMenu::aboutToShow, this, [this] {
        fillSimpleMenu(*tools_, model_->content().tools, [this](const std::string& id) {
            model_->activate(id);
            refresh();
        });
    });
    toolsButton_->setMenu(tools_);
    layout->addWidget(toolsButton_);

    guidePopover_ = new SimplePopover(guide_, "simpleHeader.reviewGuide");
    auto* guideLayout = new QVBoxLayout(guidePopover_);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideView_ = new ReviewFlowGuideView(*guideModel_, guidePopover_);
    guideLayout->addWidget(guideView_);
    guidePopover_->setDismiss([this] {
        guideModel_->dismiss();
        refresh();
    });

    // The photo display panel, opened on its loupe section each time.
    displayPopover_ = new SimplePopover(display_, "simpleHeader.displayPanel");
    auto* displayLayout = new QVBoxLayout(displayPopover_);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    auto panelModel = std::make_unique<WorkspaceAdjustmentPanelModel>(
        store.display, [this] { return context_.showsShortcutHints(); },
        context_.loupeDisplays());
    panelModel->resizeInspectionBatch = [this](std::int64_t size) { return context_.resizeInspectionBatch(size); };
    displayPanel_ = new WorkspaceAdjustmentPanel(std::move(panelModel), [this] {
        model_->closeAdjustments();
        refresh();
    }, displayPopover_);
    displayLayout->addWidget(displayPanel_);
    displayPopover_->setDismiss([this] {
        model_->closeAdjustments();
        refresh();
    });

    // The colour and design picker: the brightness modes and the offered palettes.
    appearancePopover_ = new SimplePopover(toolsButton_, "simpleHeader.appearance");
    auto* appearanceLayout = new QVBoxLayout(appearancePopover_);
    appearanceLayout->setContentsMargins(0, 0, 0, 12);
    appearanceLayout->addWidget(new AppearancePalettePicker(context_.session(), appearancePopover_));
    auto* closeAppearance = new QPushButton(QStringLiteral("閉じる"), appearancePopover_);
    closeAppearance->setObjectName("simpleHeader.appearance.close");
    connect(closeAppearance, &QPushButton::clicked, this, [this] {
        model_->closeAppearance();
        refresh();
    });
    appearanceLayout->addWidget(closeAppearance, 0, Qt::AlignHCenter);
    appearancePopover_->setDismiss([this] {
        model_->closeAppearance();
        refresh();
    });
    refresh();
}

SimpleWorkspaceHeader::~SimpleWorkspaceHeader() {
    delete guidePopover_;
    delete displayPopover_;
    delete appearancePopover_;
}

void SimpleWorkspaceHeader::refresh() {
    const SimpleHeaderContent content = model_->content();
    const ThemeColors& colors = currentTheme();
    const QColor text = colors(SelvarinColorRole::text);
    compare_->setChecked(!content.singleShotReview);
    oneByOne_->setChecked(content.singleShotReview);
    numberKeep_->setVisible(content.numberMeansKeep.has_value());
    numberKeep_->setChecked(content.numberMeansKeep.value_or(false));

    const ReviewOverviewButtonContent overview = overviewModel_->content();
    overview_->setText(overview.keyHint ? qs(ReviewOverviewButtonContent::kTitle) + QStringLiteral("  ") + qs(*overview.keyHint)
                                        : qs(ReviewOverviewButtonContent::kTitle));
    overview_->setIcon(simpleSymbolIcon(qs(ReviewOverviewButtonContent::kSymbol), 16, text));
    overview_->setEnabled(overview.enabled);
    overview_->setToolTip(qs(overview.help));

    const ReviewFlowGuideButtonContent guide = guideModel_->button();
    guide_->setText(qs(guide.title));
    guide_->setIcon(simpleSymbolIcon(qs(guide.symbol), 16, text));
    guide_->setEnabled(guide.enabled);
    display_->setIcon(simpleSymbolIcon(qs(SimpleHeaderContent::kDisplaySymbol), 16, text));
    toolsButton_->setIcon(simpleSymbolIcon(qs(SimpleHeaderContent::kToolsSymbol), 16, text));
    if (guide.open) guideView_->refresh();
    guidePopover_->present(guide.open);
    if (content.adjustmentsOpen) {
        if (!displayPopover_->isVisible()) displayPanel_->showSection(WorkspaceAdjustmentSection::loupe);
        else displayPanel_->refresh();
    }
    displayPopover_->present(content.adjustmentsOpen);
    appearancePopover_->present(content.appearanceOpen);
}

}  // namespace selvarin::ui
