/*
 * Builds the header's controls once, in the constructor, and afterwards only updates them. On each
 * refresh() the model hands over one content value, and its texts, flags and numbers are copied
 * into the existing widgets; the A/B buttons are the exception and are made anew. User input goes
 * the other way: clicks, toggles and slider callbacks call the workspace controls or one of the
 * store's slices. The shared flag refreshing_ keeps a redraw of the two check boxes from being
 * taken for a click. refresh() uses the widgets without null checks, so it may run only once all
 * of them exist.
 */
#include "ui/comparison/WorkspaceHeader.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/shell/ReviewOverviewRule.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "ui/widgets/RealSlider.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/comparison/KeyboardGuideView.h"
#include "ui/comparison/PageStrip.h"
#include "ui/comparison/PhotoInfoMenu.h"
#include "workspace/comparison/LoupeDestinationMenu.h"
#include "workspace/comparison/PhotoInfoOverlay.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceHeaderModel.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <QCheckBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>
#include <initializer_list>

namespace selvarin::ui {
namespace {

// Handed to the FlowRow base in this order: the gap between items, the gap between lines, and the
// padding.
constexpr double kHorizontalSpacing = 8;
constexpr double kVerticalSpacing = 5;
constexpr int kPadding = 6;

// A symbol of the header's buttons, in the secondary text colour of the theme in force when it is painted.
QIcon secondarySymbol(const QString& name, int size) {
    return themedSymbolIcon(name, size, SelvarinColorRole::secondaryText);
}

// Returns the row that holds the slider, and hands back the value label through `label`, so the
// caller's member points at it afterwards. The label starts empty; the slider's callback and
// refresh() write its text. An empty `trailing` leaves out the second symbol, as the comparison
// count does.
QWidget* sliderRow(QWidget* parent, const QString& leading, RealSlider* slider,
                   const QString& trailing, QLabel*& label) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(new ThemedSymbolLabel(leading, 13, row));
    // The caller made the slider as a child of the header; from here the row is its parent, so the
    // slider is hidden, shown and deleted with the row.
    slider->setParent(row);
    slider->setFixedWidth(112);
    layout->addWidget(slider);
    if (!trailing.isEmpty()) {
        auto* end = new QLabel(row);
        // Drawn once, for the pixel ratio the row has now and in a fixed mint, unlike the leading
        // symbol, which is a themed label.
        end->setPixmap(symbolPixmap(trailing, 13, QColor(0, 199, 190), row->devicePixelRatioF()));
        layout->addWidget(end);
    }
    label = new QLabel(row);
    // The size is set on the label itself, so the caption font that the constructor later gives to
    // the row does not replace these 10 pixels.
    QFont f = label->font();
    f.setPixelSize(10);
    label->setFont(f);
    layout->addWidget(label);
    return row;
}

}  // namespace

// The model is built from the references in `store`, the controls and the seams, and is kept for
// the life of the view. Widgets without a text here, such as the keep, reject, finish and focus
// buttons, get theirs from refresh() at the end of the constructor.
WorkspaceHeader::WorkspaceHeader(const WorkspaceHeaderSlices& store, WorkspaceControls& controls,
                                 WorkspaceLayoutModel& layout,
                                 WorkspaceSeams& seams, std::function<void()> layoutChanged, QWidget* parent)
    : FlowRow(kHorizontalSpacing, kVerticalSpacing, kPadding, parent),
      store_(store),
      controls_(controls),
      layout_(layout),
      seams_(seams),
      layoutChanged_(std::move(layoutChanged)),
      model_(std::make_unique<WorkspaceHeaderModel>(store.core, store.paging, store.commands, store.display, store.inspection,
                                                    controls, seams)) {
    setObjectName("workspace.header");
    QFont caption = font();
    caption.setPixelSize(11);
    setFont(caption);

    modeLine_ = new QLabel(this);
    modeLine_->setObjectName("workspace.modeLine");
    keyLine_ = new QLabel(this);
    keyLine_->setObjectName("workspace.keyLine");
    QFont mono = caption;
    mono.setPixelSize(10);
    keyLine_->setFont(mono);
    keyLine_->setProperty("secondary", true);

    // The single-shot check: decisions for its targets, what is selected, how far it has come.
    inspectionKeep_ = new QPushButton(this);
    inspectionKeep_->setObjectName("workspace.inspection.keep");
    inspectionKeep_->setToolTip(QString::fromUtf8(SingleShotDecisions::kKeepHelp));
    inspectionKeep_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(0, 160, 150); }"));
    connect(inspectionKeep_, &QPushButton::clicked, this, [this] { controls_.keepInspectionTargets(); });
    inspectionReject_ = new QPushButton(this);
    inspectionReject_->setObjectName("workspace.inspection.reject");
    inspectionReject_->setToolTip(QString::fromUtf8(SingleShotDecisions::kRejectHelp));
    inspectionReject_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(230, 126, 0); }"));
    connect(inspectionReject_, &QPushButton::clicked, this, [this] { controls_.rejectInspectionTargets(); });
    // The selection and progress labels use a fixed-width family, with the generic monospace as
    // fallback. The font is only prepared here and is set near the end, after the loop that gives
    // the items the caption font.
    QFont small = caption;
    small.setPixelSize(10);
    small.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    inspectionSelection_ = new QLabel(this);
    inspectionSelection_->setObjectName("workspace.inspection.selection");
    inspectionProgress_ = new QLabel(this);
    inspectionProgress_->setObjectName("workspace.inspection.progress");
    for (QLabel* l : {inspectionSelection_, inspectionProgress_}) l->setProperty("secondary", true);
    inspectionBack_ = new QPushButton(QString::fromUtf8(SingleShotPages::kBack), this);
    inspectionBack_->setObjectName("workspace.inspection.back");
    connect(inspectionBack_, &QPushButton::clicked, this, [this] { controls_.endInspection(); });
    inspectionPrevious_ = new QPushButton(QString::fromUtf8(SingleShotPages::kPrevious), this);
    inspectionPrevious_->setObjectName("workspace.inspection.previous");
    connect(inspectionPrevious_, &QPushButton::clicked, this, [this] { controls_.previousInspectionPage(); });
    inspectionNext_ = new QPushButton(this);
    inspectionNext_->setObjectName("workspace.inspection.next");
    connect(inspectionNext_, &QPushButton::clicked, this, [this] { controls_.nextInspectionPage(); });

    explicitToggle_ = new QCheckBox(QStringLiteral("選んでEnterで確定"), this);
    explicitToggle_->setToolTip(
        QStringLiteral("OFF：数字で即採用して次へ。ON：数字で選択し、Enterで確定して次へ。0は全不採用です。"));
    // QCheckBox sends `toggled` for setChecked() too. When the mode goes from off to on elsewhere,
    // refresh() ticks the box and this handler runs; without the test on refreshing_ it would
    // write the value straight back to the store during a redraw.
    connect(explicitToggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) store_.staged.changeExplicitDecisionMode(on, false);
    });
    rejectUnchosen_ = new QCheckBox(QStringLiteral("未選択を不採用"), this);
    rejectUnchosen_->setToolTip(
        QStringLiteral("ON：このページで確認して選ばなかった写真を不採用にします。OFF：未判定のまま残します。"));
    // Guarded like the toggle before it: a tick set by refresh() must not come back as a decision
    // setting.
    connect(rejectUnchosen_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) store_.decisions.setRejectUnchosen(on);
    });

    dockSlider_ = new RealSlider(0.2, 0.6, 400, this);
    dockSlider_->setObjectName("workspace.dockShare");
    dockShare_ = sliderRow(this, QStringLiteral("photo"), dockSlider_, QStringLiteral("magnifyingglass"),
                           dockLabel_);
    dockShare_->setToolTip(QStringLiteral("写真 ↔ 虫眼鏡の表示面積。左へ動かすと写真、右へ動かすと虫眼鏡を広げます。"));
    // The order counts: the controls take the new value first, then the label is read back from
    // them, so the text belongs to the value just set. Last the owner is told to lay out again.
    // `layoutChanged_` may be empty, and calling an empty std::function would throw.
    dockSlider_->changed = [this](double v) {
        controls_.dockShareChanged(v);
        dockLabel_->setText(qs(controls_.dockShareLabel()));
        if (layoutChanged_) layoutChanged_();
    };
    // Neither the end of a drag nor a reset touches the label here; it is written again by the
    // next refresh().
    dockSlider_->ended = [this] { controls_.dockShareEnded(); };
    dockSlider_->reset = [this] { controls_.dockShareReset(); };

    restart_ = new QPushButton(QStringLiteral("初期化"), this);
    restart_->setObjectName("workspace.restart");
    restart_->setIcon(symbolIcon(QStringLiteral("arrow.counterclockwise"), 13, QColor(255, 149, 0)));
    restart_->setToolTip(QString::fromUtf8(WorkspaceControls::kRestartHelp));
    // The group is looked up at the click, not when the button is made, so the restart applies to
    // the group selected at that moment. With no group selected the click does nothing.
    connect(restart_, &QPushButton::clicked, this, [this] {
        if (const GroupRecord* group = store_.core.selectedGroup()) store_.decisions.restartSelection({group->id});
    });
    board_ = new QPushButton(QStringLiteral("一覧ボード"), this);
    board_->setObjectName("workspace.overviewBoard");
    board_->setIcon(secondarySymbol(QStringLiteral("rectangle.grid.3x2"), 13));
    board_->setToolTip(QStringLiteral("このセッションの全写真を俯瞰し、写真サイズと列数を調整できます"));
    // Whether a modal window is open is asked at the click. The enabled state drawn by refresh()
    // was worked out with `false` for this argument, so it does not cover a dialog opened since.
    connect(board_, &QPushButton::clicked, this,
            [this] { showOverviewBoard(store_.overview, QApplication::activeModalWidget() != nullptr); });

    // An empty container for the A/B buttons. It holds one fixed place in the flow, so refresh()
    // can change the number of buttons inside it without building the item list again.
    abButtons_ = new QWidget(this);
    auto* abLayout = new QHBoxLayout(abButtons_);
    abLayout->setContentsMargins(0, 0, 0, 0);
    abLayout->setSpacing(4);

    countSlider_ = new RealSlider(1, 8, 7, this);
    countSlider_->setObjectName("workspace.comparisonCount");
    count_ = sliderRow(this, QStringLiteral("rectangle.grid.2x2"), countSlider_, QString(), countLabel_);
    // As with the dock share, the controls get the value before the label is read back from them.
    // `layoutChanged_` is not called, as this value does not go through the dock share preview.
    countSlider_->changed = [this](double v) {
        controls_.comparisonCountChanged(v);
        countLabel_->setText(qs(controls_.comparisonCountLabel()));
    };
    countSlider_->ended = [this] { controls_.comparisonCountEnded(); };
    countSlider_->reset = [this] { controls_.comparisonCountReset(); };

    pages_ = new PageStrip(controls_, this);

    destination_ = new QToolButton(this);
    destination_->setObjectName("workspace.loupeDestination");
    destination_->setText(QStringLiteral("虫眼鏡の表示先"));
    destination_->setIcon(secondarySymbol(QStringLiteral("display.2"), 13));
    destination_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    destination_->setPopupMode(QToolButton::InstantPopup);
    destination_->setToolTip(QStringLiteral("この画面のドック、または別ディスプレイに同期虫眼鏡を表示"));
    // The menu starts empty and is filled each time it is about to open, so refresh() has nothing
    // to do for it.
    auto* destinationMenu = new QMenu(destination_);
    destination_->setMenu(destinationMenu);
    // The same items and operation as the photo display panel's control; the list of displays is read as it opens.
    connect(destinationMenu, &QMenu::aboutToShow, this, [this, destinationMenu] {
        fillSimpleMenu(*destinationMenu,
                       LoupeDestinationMenu::items(&seams_.window, LoupeDestinationMenu::kHeaderNoDisplay),
                       [this](const std::string& id) { LoupeDestinationMenu::choose(id, &seams_.window, store_.viewEdits); });
    });

    refreshLoupe_ = new QPushButton(this);
    refreshLoupe_->setObjectName("workspace.refreshLoupe");
    refreshLoupe_->setIcon(secondarySymbol(QStringLiteral("arrow.triangle.2.circlepath"), 13));
    refreshLoupe_->setToolTip(QStringLiteral("表示を安全に再構築します。採否・Undo・原写真・出力は変更しません。"));
    connect(refreshLoupe_, &QPushButton::clicked, this, [this] { store_.loupe.refreshLoupe(); });

    info_ = new QToolButton(this);
    info_->setObjectName("workspace.photoInfo");
    info_->setIcon(secondarySymbol(QStringLiteral("textformat.123"), 13));
    info_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    info_->setPopupMode(QToolButton::InstantPopup);
    info_->setToolTip(QString::fromUtf8(WorkspaceControls::kPhotoInfoHelp));
    auto* infoMenu = new QMenu(info_);
    info_->setMenu(infoMenu);
    // Filled on opening from the display settings and the store core, so its items show the state
    // at that moment.
    connect(infoMenu, &QMenu::aboutToShow, this,
            [this, infoMenu] { fillPhotoInfoMenu(*infoMenu, store_.display, store_.core, this); });

    finish_ = new QPushButton(this);
    finish_->setObjectName("workspace.finish");
    finish_->setIcon(symbolIcon(QStringLiteral("checkmark.circle"), 13, QColor(255, 149, 0)));
    connect(finish_, &QPushButton::clicked, this, [this] { controls_.finish(); });

    focus_ = new QToolButton(this);
    focus_->setObjectName("workspace.focus");
    focus_->setIcon(secondarySymbol(QStringLiteral("viewfinder"), 14));
    focus_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(focus_, &QToolButton::clicked, this, [this] { store_.commands.toggleFocusMode(); });

    guide_ = keyboardGuideButton(controls_, this);

    simple_ = new QPushButton(QString::fromUtf8(WorkspaceControls::kBackToSimple), this);
    simple_->setObjectName("workspace.simpleInterface");
    connect(simple_, &QPushButton::clicked, this, [this] { controls_.backToSimpleInterface(); });

    settings_ = new QPushButton(QStringLiteral("設定"), this);
    settings_->setObjectName("workspace.settings");
    settings_->setIcon(secondarySymbol(QStringLiteral("gearshape"), 13));
    settings_->setToolTip(QStringLiteral("表示・選別・書き出し・保存の設定"));
    connect(settings_, &QPushButton::clicked, this, [this] { controls_.openSettings(); });

    // The order of this list is the order on screen. A new control has to be added here as well,
    // or the flow does not place it and the font loop below does not reach it.
    setItems({modeLine_,          keyLine_,         inspectionKeep_, inspectionReject_, inspectionSelection_,
              inspectionProgress_, explicitToggle_,  rejectUnchosen_, dockShare_,        restart_,
              board_,              abButtons_,       count_,          pages_,            inspectionBack_,
              inspectionPrevious_, inspectionNext_,  destination_,    refreshLoupe_,     info_,
              finish_,             focus_,           guide_,          simple_,          settings_});
    // Walks items(), so it has to come after setItems(). It sets the caption font on the selection
    // and progress labels too, which is why the next line gives those two their smaller font
    // afterwards.
    for (QWidget* w : items()) w->setFont(caption);
    for (QLabel* l : {inspectionSelection_, inspectionProgress_}) l->setFont(small);
    refresh();
}

// Defined here because the header file only forward-declares WorkspaceHeaderModel, and deleting it
// through the unique_ptr needs the complete type.
WorkspaceHeader::~WorkspaceHeader() = default;

// Takes one content value from the model and writes all the widgets from it, so the items of one
// drawing agree with each other. Optional parts hide their widgets when absent; a hidden label
// keeps its former text, which is replaced before it is shown again.
void WorkspaceHeader::refresh() {
    // Stays set until the widgets are written. A return added in between would leave it set, and
    // the two check boxes would then ignore the user.
    refreshing_ = true;
    board_->setEnabled(reviewOverviewAllowed(store_.overview, false));
    const WorkspaceHeaderContent c = model_->content();
    modeLine_->setVisible(c.modeLine.has_value());
    if (c.modeLine) modeLine_->setText(qs(*c.modeLine));
    keyLine_->setVisible(c.keyLine.has_value());
    if (c.keyLine) keyLine_->setText(qs(*c.keyLine));
    // The four decision items depend on one optional value, so they appear and vanish together.
    for (QWidget* w : std::initializer_list<QWidget*>{inspectionKeep_, inspectionReject_, inspectionSelection_,
                                                       inspectionProgress_})
        w->setVisible(c.inspectionDecisions.has_value());
    if (c.inspectionDecisions) {
        inspectionKeep_->setText(qs(c.inspectionDecisions->keep));
        inspectionReject_->setText(qs(c.inspectionDecisions->reject));
        inspectionSelection_->setText(qs(c.inspectionDecisions->selection));
        inspectionProgress_->setText(qs(c.inspectionDecisions->progress));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{inspectionBack_, inspectionPrevious_, inspectionNext_})
        w->setVisible(c.inspectionPages.has_value());
    if (c.inspectionPages) inspectionNext_->setText(qs(c.inspectionPages->next));
    inspectionPrevious_->setEnabled(c.inspectionPreviousEnabled);
    inspectionNext_->setEnabled(c.inspectionNextEnabled);
    explicitToggle_->setVisible(c.explicitToggle);
    explicitToggle_->setChecked(c.explicitOn);
    rejectUnchosen_->setVisible(c.rejectUnchosen);
    rejectUnchosen_->setChecked(c.rejectUnchosenOn);
    dockShare_->setVisible(c.dockShare);
    dockSlider_->setReal(c.dockShareValue);
    dockLabel_->setText(qs(c.dockShareLabel));
    restart_->setVisible(c.restart);

    // A/B buttons, one per selected photo.
    const ScreenViewState& view = store_.core.view();
    // The buttons are made anew at each refresh, since the selection may have changed in number or
    // order. A layout item does not own its widget, so both are deleted; with the item alone gone,
    // the old button would stay behind as a child of the container.
    auto* abLayout = abButtons_->layout();
    while (QLayoutItem* item = abLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Title and photo are matched by position, so the view must have at least as many selected
    // photos as there are titles. With two titles, the button at i = 1 chooses
    // selectedAssetIDs[1]. The id is copied into the handler, so a click chooses the photo the
    // button was drawn for even if the selection has moved on.
    for (std::size_t i = 0; i < c.abButtons.size(); ++i) {
        auto* button = new QPushButton(qs(c.abButtons[i]), abButtons_);
        const platform::Uuid id = view.selectedAssetIDs[i];
        connect(button, &QPushButton::clicked, this, [this, id] { store_.viewEdits.chooseABAsset(id); });
        abLayout->addWidget(button);
    }
    abButtons_->setVisible(!c.abButtons.empty());

    count_->setVisible(c.comparisonCount);
    // The range comes before the value, so the value is set against the new maximum. For a maximum
    // of 8 the arguments are 1, 8 and 7, one interval between neighbouring whole counts.
    countSlider_->setRealRange(1, static_cast<double>(c.comparisonMaximum), static_cast<int>(c.comparisonMaximum - 1));
    countSlider_->setReal(static_cast<double>(c.comparisonCountValue));
    countLabel_->setText(qs(c.comparisonCountLabel));
    count_->setToolTip(qs(c.comparisonCountHelp));
    // There is no show() here: when the content has a page strip, its visibility is left to
    // PageStrip::refresh().
    if (c.pageStrip) pages_->refresh();
    else pages_->hide();
    refreshLoupe_->setText(qs(c.loupeRefreshTitle));
    info_->setText(qs(c.infoTitle));
    finish_->setVisible(c.finish.has_value());
    if (c.finish) {
        finish_->setText(qs(c.finish->title));
        finish_->setEnabled(c.finish->enabled);
        finish_->setToolTip(qs(c.finish->help));
    }
    focus_->setText(qs(c.focusTitle));
    focus_->setToolTip(qs(c.focusHelp));
    // The flag is cleared once the last widget is written. The relayout comes at the very end
    // because the texts and visibilities set above change the width of the items and where the
    // lines break.
    refreshing_ = false;
    relayout();
}

}  // namespace selvarin::ui
