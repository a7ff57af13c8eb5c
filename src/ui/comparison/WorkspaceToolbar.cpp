/*
 * Draws the review toolbar from WorkspaceToolbarModel: a header row, a loupe row, an alignment
 * banner, an adjustment row and a face status row, all built once in the constructor. User input
 * goes to the model through signal handlers, and store notifications lead back to refresh(), which
 * reads the model and writes the widgets. Most toggle handlers do not ask whether a redraw is
 * running, so the redraw blocks their signals while it sets them. The header row is filled
 * completely or, on the docked page, with the previous and next buttons only, and refreshHeader()
 * follows that choice. A notification number and a stale mark spare the toolbar drawings that are
 * repeated or would not be seen.
 */
#include "ui/comparison/WorkspaceToolbar.h"

#include "ui/comparison/FlowRow.h"
#include "ui/comparison/KeyboardGuideView.h"
#include "ui/comparison/PageStrip.h"
#include "ui/comparison/PhotoInfoMenu.h"
#include "ui/comparison/WorkspaceToolbarControls.h"
#include "ui/loupe/LoupeLowZoomMenu.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/ThemedSymbol.h"
#include "ui/widgets/TitledButton.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <initializer_list>

namespace selvarin::ui {
namespace {

using namespace WorkspaceToolbarControls;

// A toggle drawn as a button: its title and, after it, a key cap; found by its title.
QToolButton* titledButton(const ToolbarToggle& toggle, QWidget* parent) {
    // The visible title is a label inside the button and no text is set on the button itself, so
    // the object name and the accessible name both carry the title.
    const TitledButton parts = makeTitledButton(parent, false, 4);
    QToolButton* button = parts.button;
    button->setObjectName(qs(toggle.title));
    button->setAccessibleName(qs(toggle.title));
    button->setCheckable(true);
    button->layout()->setContentsMargins(8, 2, 8, 2);
    parts.title->setText(qs(toggle.title));
    return button;
}

// Writes a toggle's state into its button. The `toggled` handlers of these buttons pass the value
// on to the model without a check, so the signal blocker is what keeps a redraw from writing back.
void showToggle(QToolButton* button, const ToolbarToggle& toggle) {
    const QSignalBlocker block(button);
    button->setChecked(toggle.on);
    button->setEnabled(toggle.enabled);
    button->setToolTip(qs(toggle.help));
    // Relies on makeTitledButton() having made a child label of this name; the pointer is used
    // without a check, so renaming the label there would break every redraw.
    auto* hint = button->findChild<QLabel*>("keyHint");
    hint->setText(toggle.keyHint ? qs(*toggle.keyHint) : QString());
    hint->setVisible(toggle.keyHint.has_value());
    // A tool button works out its own size from its text and icon, not from a layout placed inside
    // it. The minimum is therefore taken from the layout, and taken again here because a key cap
    // that appears or goes changes the width.
    button->setMinimumSize(button->layout()->sizeHint());
}

// A row of the toolbar under the header: on the floating page (the whole header row) it wraps as the header
// does; on the docked page it is one line, the docked header beside it.
QWidget* makeRow(bool wraps, const char* name, QWidget* parent) {
    // The kind of row chosen here is what fillRow() and relayoutRow() later test for. Both kinds
    // keep 12 pixels between items; the wrapping one also has 6 between its lines.
    QWidget* row = wraps ? new FlowRow(12, 6, 0, parent) : new QWidget(parent);
    if (!wraps) {
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
    }
    row->setObjectName(name);
    return row;
}

// Puts `items` into `row` in order; a line starts pushing them to its right end at `pushedRight`.
void fillRow(QWidget* row, std::vector<QWidget*> items, const QWidget* pushedRight) {
    // A wrapping row takes the items as they are and ignores `pushedRight`. Any other row comes
    // from makeRow() and has a horizontal box layout, which the cast below depends on.
    if (auto* flow = dynamic_cast<FlowRow*>(row)) {
        flow->setItems(std::move(items));
        return;
    }
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    for (QWidget* w : items) {
        // The stretch goes in before this item, so it and everything after it move to the right
        // end. In the adjustment row that is the face toggle and the face controls behind it; in
        // the loupe row it is the A/B toggle alone.
        if (w == pushedRight) line->addStretch(1);
        line->addWidget(w);
    }
}

// Places the items of a wrapping row again; a line places its own.
void relayoutRow(QWidget* row) {
    if (auto* flow = dynamic_cast<FlowRow*>(row)) flow->relayout();
}

// A box of a row holding a label and its control side by side, so that they wrap together.
QWidget* labelledBox(QWidget* row) {
    // The box comes back with an empty layout, and the callers add the label and the control
    // through layout() in the order they should appear.
    auto* box = new QWidget(row);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    return box;
}

// QSlider positions are whole numbers, so these step counts go with a slider both when it is made
// and when refresh() sets it. The two calls for one slider must use the same constant.
constexpr double kScaleSteps = 1000;
constexpr double kExposureSteps = 100;

}  // namespace

// Builds the rows from top to bottom; the order of the addWidget calls on `rows` is the order on
// screen. `observation` and `model` are kept as references and must outlive the toolbar, whose
// destructor still uses the observation.
WorkspaceToolbar::WorkspaceToolbar(StoreObservation& observation, WorkspaceToolbarModel& model, HeaderRow header,
                                   QWidget* parent)
    : QWidget(parent), observation_(observation), model_(model), headerRow_(header) {
    setObjectName("workspace.toolbar");
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(6);

    // The header row: what is on screen and how far it has come, the pages, the candidates, how many
    // photos and how, where the loupe goes, and the screen's other controls; it wraps when narrow.
    header_ = new FlowRow(10, 6, 0, this);
    header_->setObjectName("toolbar.header");
    title_ = new QLabel(header_);
    title_->setObjectName("toolbar.title");
    // Without this a QLabel guesses the format from the text, and a title holding something like
    // <b> would be shown as markup instead of as written.
    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);
    counts_ = new QLabel(header_);
    counts_->setObjectName("toolbar.counts");
    counts_->setFont(captionFont(counts_->font()));
    counts_->setProperty("secondary", true);
    keyLine_ = new QLabel(header_);
    keyLine_->setObjectName("toolbar.keyLine");
    QFont mono = captionFont(keyLine_->font());
    mono.setPixelSize(10);
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    keyLine_->setFont(mono);
    keyLine_->setProperty("secondary", true);
    pages_ = new PageStrip(model_.controls(), header_);
    // These two are the header items that both kinds of page show. They stay local because
    // refresh() does not touch them.
    QPushButton* previous = plain(model_.previousButton(), header_, [this] { model_.previous(); });
    QPushButton* next = plain(model_.nextButton(), header_, [this] { model_.next(); });

    count_ = new QToolButton(header_);
    count_->setObjectName("toolbar.comparisonCount");
    count_->setIcon(themedSymbolIcon(qs(ToolbarHeader::kCountSymbol), 16));
    count_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    count_->setPopupMode(QToolButton::InstantPopup);
    count_->setToolTip(qs(ToolbarHeader::kCountHelp));
    auto* countMenu = new QMenu(count_);
    countMenu->setObjectName("toolbar.comparisonCount.menu");
    // Emptied and filled at each opening, so the choices and the check mark come from the model's
    // state at that moment. clear() also deletes the old actions, as the menu owns them.
    connect(countMenu, &QMenu::aboutToShow, this, [this, countMenu] {
        countMenu->clear();
        for (const ToolbarChoice& choice : model_.header().countChoices) {
            // The value is copied into the handler because `choice` refers to an element of a list
            // that is gone by the time the item is picked.
            QAction* item = countMenu->addAction(qs(choice.title), this,
                                                 [this, value = choice.value] { model_.chooseComparisonCount(value); });
            if (choice.current) item->setIcon(themedSymbolIcon(QStringLiteral("checkmark"), 14));
        }
    });
    count_->setMenu(countMenu);

    auto* presentationBox = new QWidget(header_);
    presentationBox->setObjectName("toolbar.presentation");
    auto* presentationRow = new QHBoxLayout(presentationBox);
    presentationRow->setContentsMargins(0, 0, 0, 0);
    presentationRow->setSpacing(4);
    presentationRow->addWidget(new QLabel(qs(ToolbarHeader::kPresentationTitle), presentationBox));
    // The titles are read once, while the toolbar is built, so the model has to keep the
    // presentations in the same order afterwards: both the choice and the redraw go by position.
    std::vector<QString> presentationTitles;
    for (const ToolbarChoice& choice : model_.header().presentations) presentationTitles.push_back(qs(choice.title));
    presentation_ = new SimpleSegmentedControl(presentationTitles, "toolbar.presentation.option", presentationBox);
    presentation_->setFixedWidth(static_cast<int>(ToolbarHeader::kPresentationWidth));
    // Reads the list again and turns the position into the choice's value. An index that is
    // negative or past the end is ignored.
    presentation_->onChoose = [this](int index) {
        const std::vector<ToolbarChoice> choices = model_.header().presentations;
        if (index >= 0 && static_cast<std::size_t>(index) < choices.size())
            model_.choosePresentation(choices[static_cast<std::size_t>(index)].value);
    };
    presentationRow->addWidget(presentation_);

    destination_ = new QToolButton(header_);
    destination_->setObjectName("toolbar.loupeDestination");
    destination_->setText(qs(ToolbarHeader::kDestinationTitle));
    destination_->setIcon(themedSymbolIcon(QStringLiteral("display.2"), 16));
    destination_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    destination_->setPopupMode(QToolButton::InstantPopup);
    destination_->setToolTip(qs(ToolbarHeader::kDestinationHelp));
    auto* destinationMenu = new QMenu(destination_);
    // The destinations are asked for at each opening, so the menu lists what the model offers
    // then, and the picked id goes straight back to the model.
    connect(destinationMenu, &QMenu::aboutToShow, this, [this, destinationMenu] {
        fillSimpleMenu(*destinationMenu, model_.destinations(),
                       [this](const std::string& id) { model_.chooseDestination(id); });
    });
    destination_->setMenu(destinationMenu);

    refreshLoupe_ = new QPushButton(header_);
    refreshLoupe_->setObjectName("toolbar.refreshLoupe");
    refreshLoupe_->setIcon(themedSymbolIcon(QStringLiteral("arrow.triangle.2.circlepath"), 16));
    refreshLoupe_->setToolTip(qs(ToolbarHeader::kRefreshHelp));
    connect(refreshLoupe_, &QPushButton::clicked, this, [this] { model_.refreshLoupe(); });

    focus_ = new QToolButton(header_);
    focus_->setObjectName("toolbar.focus");
    focus_->setIcon(themedSymbolIcon(QStringLiteral("viewfinder"), 16));
    focus_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(focus_, &QToolButton::clicked, this, [this] { model_.toggleFocusMode(); });

    QToolButton* guide = keyboardGuideButton(model_.controls(), header_);

    info_ = new QToolButton(header_);
    info_->setObjectName("toolbar.photoInfo");
    info_->setIcon(themedSymbolIcon(QStringLiteral("textformat.123"), 16));
    info_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    info_->setPopupMode(QToolButton::InstantPopup);
    info_->setToolTip(qs(WorkspaceControls::kPhotoInfoHelp));
    auto* infoMenu = new QMenu(info_);
    connect(infoMenu, &QMenu::aboutToShow, this, [this, infoMenu] {
        fillPhotoInfoMenu(*infoMenu, model_.slices().display, model_.slices().core, this);
    });
    info_->setMenu(infoMenu);

    finish_ = new QPushButton(header_);
    finish_->setObjectName("toolbar.finish");
    finish_->setIcon(symbolIcon(QStringLiteral("checkmark.circle"), 16, QColor(255, 149, 0)));
    finish_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(230, 126, 0); }"));
    connect(finish_, &QPushButton::clicked, this, [this] { model_.finish(); });
    restart_ = new QPushButton(qs(ToolbarHeader::kRestartTitle), header_);
    restart_->setObjectName(qs(ToolbarHeader::kRestartTitle));
    restart_->setIcon(symbolIcon(QStringLiteral("arrow.counterclockwise"), 16, QColor(255, 149, 0)));
    restart_->setProperty("prominent", true);
    restart_->setToolTip(qs(WorkspaceControls::kRestartHelp));
    connect(restart_, &QPushButton::clicked, this, [this] { model_.restart(); });
    auto* simple = new QPushButton(qs(WorkspaceControls::kBackToSimple), header_);
    simple->setObjectName(qs(WorkspaceControls::kBackToSimple));
    connect(simple, &QPushButton::clicked, this, [this] { model_.backToSimpleInterface(); });
    QPushButton* settings = plain({ToolbarHeader::kSettingsTitle, "gearshape", ToolbarHeader::kSettingsHelp, true},
                                  header_, [this] { model_.openSettings(); });
    // On the whole row every header item is placed. On the docked page `board_` is not made at
    // all, so code that uses it has to check the kind of row first, as refreshHeader() does.
    if (headerRow_ == HeaderRow::whole) {
        // The board button is the docked header's own on the docked page: made here only for the whole row.
        board_ = plain(model_.overviewButton(), header_, [this] { model_.showOverview(); });
        header_->setItems({title_, counts_, keyLine_, pages_, board_, previous, next, count_, presentationBox,
                           destination_, refreshLoupe_, focus_, guide, info_, finish_, restart_, simple, settings});
    } else {
        // These are still children of the header row, and a child appears with its parent unless
        // it was hidden explicitly. As the flow does not place them here, they would otherwise be
        // drawn unplaced over the two buttons.
        for (QWidget* w : std::initializer_list<QWidget*>{title_, counts_, keyLine_, pages_, count_, presentationBox,
                                                          destination_, refreshLoupe_, focus_, guide, info_, finish_,
                                                          restart_, simple, settings})
            w->hide();
        header_->setItems({previous, next});
    }
    rows->addWidget(header_);

    // The loupe row, a label and its picker together.
    loupeRow_ = makeRow(headerRow_ == HeaderRow::whole, "toolbar.loupeRow", this);
    sync_ = titledButton(model_.syncLoupe(), loupeRow_);
    connect(sync_, &QToolButton::toggled, this, [this](bool on) { model_.setSyncLoupe(on); });
    QWidget* shapeBox = labelledBox(loupeRow_);
    shape_ = new QComboBox(shapeBox);
    shape_->setObjectName(qs(WorkspaceToolbarModel::kShapeTitle));
    shape_->setAccessibleName(qs(WorkspaceToolbarModel::kShapeTitle));
    shape_->setFixedWidth(static_cast<int>(WorkspaceToolbarModel::kPickerWidth));
    // The choice's value is stored with the item, so the handler below reads the value from the
    // item and does not depend on values running in step with positions.
    for (const ToolbarChoice& choice : model_.shapes()) shape_->addItem(qs(choice.title), qlonglong(choice.value));
    // `activated` is sent for a choice by the user, not for setCurrentIndex(), so drawing the
    // current shape does not choose it again.
    connect(shape_, &QComboBox::activated, this,
            [this](int index) { model_.chooseShape(shape_->itemData(index).toLongLong()); });
    auto* shapeLabel = new QLabel(qs(WorkspaceToolbarModel::kShapeTitle), shapeBox);
    shapeLabel->setBuddy(shape_);
    shapeBox->layout()->addWidget(shapeLabel);
    shapeBox->layout()->addWidget(shape_);
    // The magnification group: the standard magnifications, then the low ones.
    const ToolbarMagnificationGroup zoom = model_.magnification();
    // The number of buttons is settled here from the model's list. `magnifications_` keeps them in
    // the same order, and refresh() matches them to the model by position.
    magnificationGroup_ = new QWidget(loupeRow_);
    magnificationGroup_->setObjectName("toolbar.magnification");
    magnificationGroup_->setToolTip(qs(ToolbarMagnificationGroup::kHelp));
    auto* zoomRow = new QHBoxLayout(magnificationGroup_);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(static_cast<int>(ToolbarMagnificationGroup::kSpacing));
    for (const ToolbarMagnificationButton& b : zoom.buttons) {
        auto* button = new QToolButton(magnificationGroup_);
        button->setObjectName(qs(b.title));
        button->setText(qs(b.title));
        button->setToolTip(qs(ToolbarMagnificationGroup::kHelp));
        // Never narrower than its text with a little room either side.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
        // Copied because `b` refers into `zoom`, a local of this constructor that is gone when the
        // button is clicked.
        const double value = b.value;
        connect(button, &QToolButton::clicked, this, [this, value] { model_.commitMagnification(value); });
        zoomRow->addWidget(button);
        magnifications_.push_back(button);
    }
    // The low magnifications go through the same commit as the buttons; the value shown at the
    // start is the model's displayed one, and refresh() keeps it up to date.
    lowZoom_ = new LoupeLowZoomMenu([this](double v) { model_.commitMagnification(v); },
                                    model_.displayedMagnification(), magnificationGroup_);
    zoomRow->addWidget(lowZoom_);
    lock_ = titledButton(model_.positionLock(), loupeRow_);
    connect(lock_, &QToolButton::toggled, this, [this](bool on) { model_.setPositionLock(on); });
    alignment_ = new QToolButton(loupeRow_);
    alignment_->setObjectName(qs("位置合わせ…"));
    alignment_->setText(qs("位置合わせ…"));
    // Flips the model's flag first and only then calls refreshPopover(), so the pop-over is drawn
    // from the new value without waiting for a notification.
    connect(alignment_, &QToolButton::clicked, this, [this] {
        model_.setShowAlignment(!model_.showAlignment());
        refreshPopover();
    });
    QPushButton* dock = plain(model_.dockButton(), loupeRow_, [this] { model_.dock(); });
    resetPlacement_ = plain(model_.resetPlacementButton(), loupeRow_, [this] { model_.resetPlacement(); });
    ab_ = titledButton(model_.abToggle(), loupeRow_);
    connect(ab_, &QToolButton::toggled, this, [this](bool on) { model_.setAB(on); });
    // The order of the list is the order on screen. `ab_` given again as the last argument is the
    // item that a one-line row pushes to its right end.
    fillRow(loupeRow_, {sync_, shapeBox, magnificationGroup_, lock_, alignment_, dock, resetPlacement_, ab_}, ab_);
    rows->addWidget(loupeRow_);

    // The alignment banner, while anchors are being set.
    alignmentBanner_ = new QWidget(this);
    auto* banner = new QHBoxLayout(alignmentBanner_);
    banner->setContentsMargins(0, 0, 0, 0);
    auto* bannerText = new QLabel(qs(AlignmentBanner::kText), alignmentBanner_);
    bannerText->setStyleSheet(QStringLiteral("color: #ff9500;"));
    banner->addWidget(bannerText);
    banner->addStretch(1);
    banner->addWidget(plain({AlignmentBanner::kDone, "", "", true}, alignmentBanner_, [this] { model_.finishAlignment(); }));
    // Hidden until refresh() finds a banner in the model; its button ends the alignment through
    // the model.
    alignmentBanner_->setVisible(false);
    rows->addWidget(alignmentBanner_);

    // The adjustment row, each slider with its symbol and value.
    adjustRow_ = makeRow(headerRow_ == HeaderRow::whole, "toolbar.adjustRow", this);
    explicit_ = new QCheckBox(qs(model_.explicitDecisions().title), adjustRow_);
    explicit_->setObjectName(explicit_->text());
    explicit_->setToolTip(qs(model_.explicitDecisions().help));
    // refresh() already blocks this signal while it sets the box; the flag covers a change made in
    // any other way during a redraw.
    connect(explicit_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setExplicitDecisions(on);
    });
    QWidget* photoBox = labelledBox(adjustRow_);
    photoBox->layout()->addWidget(new ThemedSymbolLabel(qs("photo"), 16, photoBox));
    // The callbacks split a drag in two: each move passes a value on, and the end of editing
    // finishes the change. The start of editing, `editing` true, needs nothing here. A reset has
    // no drag, so it does both steps itself, first the value and then the end; without the second
    // the change would be left unfinished.
    photoSize_ = makeSlider(model_.photoSize(),
                        {kScaleSteps, [this](double v) { model_.photoSizeChanged(v); },
                         [this](bool editing) {
                             if (!editing) model_.photoSizeEnded();
                         },
                         [this] {
                             model_.photoSizeChanged(model_.photoSize().reset);
                             model_.photoSizeEnded();
                         }},
                        refreshing_, photoBox);
    photoSize_->setObjectName("toolbar.photoSize");
    photoSize_->setFixedWidth(78);
    photoBox->layout()->addWidget(photoSize_);
    photoSizeText_ = new QLabel(photoBox);
    photoSizeText_->setFont(captionFont(photoSizeText_->font()));
    photoBox->layout()->addWidget(photoSizeText_);

    QWidget* exposureBox = labelledBox(adjustRow_);
    exposureBox->layout()->addWidget(new ThemedSymbolLabel(qs("sun.max"), 16, exposureBox));
    // Unlike the photo size, the model is told of both the start and the end of editing. A reset
    // sends the value and then `false`, the same end a drag has, with no `true` before it.
    exposure_ = makeSlider(model_.exposure(),
                       {kExposureSteps, [this](double v) { model_.exposureChanged(v); },
                        [this](bool editing) { model_.exposureEditingChanged(editing); },
                        [this] {
                            model_.exposureChanged(model_.exposure().reset);
                            model_.exposureEditingChanged(false);
                        }},
                       refreshing_, exposureBox);
    exposure_->setObjectName("toolbar.exposure");
    exposure_->setFixedWidth(78);
    exposureBox->layout()->addWidget(exposure_);
    exposureText_ = new QLabel(exposureBox);
    exposureText_->setFont(captionFont(exposureText_->font()));
    exposureBox->layout()->addWidget(exposureText_);

    forAll_ = new QCheckBox(qs(model_.exposureForAll().title), adjustRow_);
    forAll_->setObjectName(forAll_->text());
    forAll_->setFont(captionFont(forAll_->font()));
    forAll_->setToolTip(qs(model_.exposureForAll().help));
    // This handler writes to the model whatever the cause of the change, so code that sets the box
    // has to block its signals, as refresh() does.
    connect(forAll_, &QCheckBox::toggled, this, [this](bool on) { model_.setExposureForAll(on); });

    // The caption, the commit button and the check box share this container, so refresh() shows or
    // hides the three with one call.
    batch_ = new QWidget(adjustRow_);
    auto* batchRow = new QHBoxLayout(batch_);
    batchRow->setContentsMargins(0, 0, 0, 0);
    batchCaption_ = new QLabel(batch_);
    batchCaption_->setFont(captionFont(batchCaption_->font()));
    batchRow->addWidget(batchCaption_);
    commit_ = new QPushButton(batch_);
    commit_->setObjectName("toolbar.commitBatch");
    commit_->setProperty("prominent", true);
    connect(commit_, &QPushButton::clicked, this, [this] { model_.commitBatch(); });
    batchRow->addWidget(commit_);
    rejectUnchosen_ = new QCheckBox(qs("未選択を不採用"), batch_);
    rejectUnchosen_->setObjectName(rejectUnchosen_->text());
    rejectUnchosen_->setFont(captionFont(rejectUnchosen_->font()));
    // Not guarded by the flag either: refresh() sets this box under a signal blocker.
    connect(rejectUnchosen_, &QCheckBox::toggled, this, [this](bool on) { model_.setRejectUnchosen(on); });
    batchRow->addWidget(rejectUnchosen_);

    face_ = titledButton(model_.faceMode(), adjustRow_);
    connect(face_, &QToolButton::toggled, this, [this](bool on) { model_.setFaceMode(on); });
    faceControls_ = new QWidget(adjustRow_);
    auto* faceRow = new QHBoxLayout(faceControls_);
    faceRow->setContentsMargins(0, 0, 0, 0);
    previousPerson_ = new QPushButton(qs("←"), faceControls_);
    previousPerson_->setObjectName(qs("←"));
    // The step is relative: -1 goes to the previous person and +1, on the other button, to the
    // next. refresh() disables whichever direction the model says is not open.
    connect(previousPerson_, &QPushButton::clicked, this, [this] { model_.movePerson(-1); });
    person_ = new QLabel(faceControls_);
    person_->setFont(captionFont(person_->font()));
    nextPerson_ = new QPushButton(qs("→"), faceControls_);
    nextPerson_->setObjectName(qs("→"));
    connect(nextPerson_, &QPushButton::clicked, this, [this] { model_.movePerson(1); });
    faceRow->addWidget(previousPerson_);
    faceRow->addWidget(person_);
    faceRow->addWidget(nextPerson_);
    // "注目": the eye target, its label hidden.
    eyeTarget_ = new QComboBox(faceControls_);
    eyeTarget_->setObjectName(qs(WorkspaceToolbarModel::kEyeTargetTitle));
    eyeTarget_->setAccessibleName(qs(WorkspaceToolbarModel::kEyeTargetTitle));
    eyeTarget_->setToolTip(qs(WorkspaceToolbarModel::kEyeTargetTitle));
    eyeTarget_->setFixedWidth(static_cast<int>(WorkspaceToolbarModel::kPickerWidth));
    // Filled once, with the value stored in each item; refresh() later picks the current one by
    // position, so the model's order has to stay the same.
    for (const ToolbarChoice& choice : model_.eyeTargets()) eyeTarget_->addItem(qs(choice.title), qlonglong(choice.value));
    connect(eyeTarget_, &QComboBox::activated, this,
            [this](int index) { model_.chooseEyeTarget(eyeTarget_->itemData(index).toLongLong()); });
    faceRow->addWidget(eyeTarget_);
    // On a one-line row the stretch comes before `face_`, so the toggle and its controls stay
    // together at the right end.
    fillRow(adjustRow_, {explicit_, photoBox, exposureBox, forAll_, batch_, face_, faceControls_}, face_);
    rows->addWidget(adjustRow_);

    // The face status row.
    faceRow_ = new QWidget(this);
    auto* statusRow = new QHBoxLayout(faceRow_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    faceStatus_ = new QLabel(faceRow_);
    faceStatus_->setFont(captionFont(faceStatus_->font()));
    faceStatus_->setProperty("secondary", true);
    statusRow->addWidget(faceStatus_);
    statusRow->addStretch(1);
    auto* redetect = new QPushButton(qs("再検出"), faceRow_);
    redetect->setObjectName(qs("再検出"));
    connect(redetect, &QPushButton::clicked, this, [this] { model_.redetectFaces(); });
    statusRow->addWidget(redetect);
    rows->addWidget(faceRow_);

    // The page holding the toolbar usually draws it first in the same notification: once is enough. A
    // hidden toolbar is drawn when it shows again.
    observer_ = observation_.subscribe([this](StoreChanges) {
        // If the page has called refresh() in notification 12, refreshedAt_ is already 12 when
        // this callback runs for the same notification, and it returns. At 13 the numbers differ
        // and the toolbar draws.
        if (refreshedAt_ == observation_.notificationNumber()) return;
        // While hidden it only notes that something changed. However many notifications arrive,
        // showEvent() makes up for them with one drawing.
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        refresh();
    });
    // The first drawing runs whether or not the toolbar is visible, so the widgets have their
    // texts and states before they are first shown. It has to follow the building of all the rows,
    // as refresh() uses their widgets.
    refresh();
}

// Catches up on changes that came while the toolbar was hidden. With nothing marked stale, showing
// it costs no drawing.
void WorkspaceToolbar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) refresh();
}

// The subscribed callback holds `this`, so it has to be removed before the toolbar is gone.
WorkspaceToolbar::~WorkspaceToolbar() { observation_.unsubscribe(observer_); }

// Copies the model's state into the widgets. A call made while one is running returns at once, so
// a widget change that leads back here cannot start a second drawing inside the first.
void WorkspaceToolbar::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    // The notification number is recorded and the stale mark cleared before any widget is written,
    // so a drawing called by the page counts for the observer and for showEvent() too.
    refreshedAt_ = observation_.notificationNumber();
    stale_ = false;
    refreshHeader();
    {
        // The block lasts to the end of these braces. If no shape is marked current, the box keeps
        // the one it showed.
        const QSignalBlocker block(shape_);
        const std::vector<ToolbarChoice> shapes = model_.shapes();
        for (std::size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i].current) shape_->setCurrentIndex(static_cast<int>(i));
    }
    {
        const ToolbarToggle explicitMode = model_.explicitDecisions();
        const QSignalBlocker block(explicit_);
        explicit_->setChecked(explicitMode.on);
    }
    showToggle(sync_, model_.syncLoupe());
    showToggle(lock_, model_.positionLock());
    showToggle(ab_, model_.abToggle());
    showToggle(face_, model_.faceMode());
    alignmentBanner_->setVisible(model_.alignmentBanner().has_value());
    {
        // Mint on the stored magnification, gray on the others.
        const ToolbarMagnificationGroup zoom = model_.magnification();
        // Bounded by both lists, since the buttons were made from the list the model gave at
        // construction and this one is read anew.
        for (std::size_t i = 0; i < zoom.buttons.size() && i < magnifications_.size(); ++i) {
            const bool current = zoom.buttons[i].current;
            QToolButton* button = magnifications_[i];
            // Setting a style sheet makes Qt style the widget again, so a button whose state has
            // not changed is skipped. The test for an empty sheet serves the first drawing: a
            // property that was never set reads as false, which equals `current` for the gray
            // buttons, and without that test they would never get their gray.
            if (!button->styleSheet().isEmpty() && button->property("current").toBool() == current) continue;
            button->setProperty("current", current);
            button->setStyleSheet(current ? QStringLiteral("QToolButton { color: rgb(0, 199, 190); }")
                                          : QStringLiteral("QToolButton { color: rgb(142, 142, 147); }"));
        }
        lowZoom_->setCurrent(model_.displayedMagnification());
    }

    // The value and the text come from one reading of the model, so the slider and its label
    // agree.
    const ToolbarSlider photo = model_.photoSize();
    setSlider(photoSize_, photo.value, kScaleSteps);
    photoSizeText_->setText(qs(photo.text));
    const ToolbarSlider exposure = model_.exposure();
    setSlider(exposure_, exposure.value, kExposureSteps);
    exposureText_->setText(qs(exposure.text));
    {
        const QSignalBlocker block(forAll_);
        forAll_->setChecked(model_.exposureForAll().on);
    }
    // Without a batch the container is hidden and its widgets keep their last contents, unseen
    // until a later batch overwrites them.
    const auto batch = model_.batch();
    batch_->setVisible(batch.has_value());
    if (batch) {
        batchCaption_->setText(qs(batch->caption));
        commit_->setText(qs(batch->commit.title));
        commit_->setEnabled(batch->commit.enabled);
        // Lasts to the end of this block. Without it, drawing the box would call
        // setRejectUnchosen() in the model.
        const QSignalBlocker block(rejectUnchosen_);
        rejectUnchosen_->setChecked(batch->rejectUnchosen.on);
        rejectUnchosen_->setToolTip(qs(batch->rejectUnchosen.help));
    }
    // The face controls exist only while the model supplies them; the eye target is drawn in the
    // same branch, with its signals blocked.
    const auto face = model_.faceControls();
    faceControls_->setVisible(face.has_value());
    if (face) {
        previousPerson_->setEnabled(face->previous.enabled);
        nextPerson_->setEnabled(face->next.enabled);
        person_->setText(qs(face->person));
        const QSignalBlocker block(eyeTarget_);
        const std::vector<ToolbarChoice> targets = model_.eyeTargets();
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].current) eyeTarget_->setCurrentIndex(static_cast<int>(i));
    }
    const auto status = model_.faceStatus();
    faceRow_->setVisible(status.has_value());
    if (status) faceStatus_->setText(qs(status->status));
    resetPlacement_->setEnabled(model_.resetPlacementButton().enabled);
    // Comes after all the visibility and text changes above, since those decide where a wrapping
    // row breaks. On the docked page both calls do nothing, as the box layouts place their items
    // themselves.
    relayoutRow(loupeRow_);
    relayoutRow(adjustRow_);
    // Cleared before the pop-over is drawn, so a refresh() reached from there would not be turned
    // away by the guard at the top.
    refreshing_ = false;
    refreshPopover();
}

void WorkspaceToolbar::refreshHeader() {
    // The docked page stops here for two reasons: `board_` was not made, and the setVisible()
    // calls below would bring back items that were hidden because the flow does not place them.
    if (headerRow_ != HeaderRow::whole) return;
    board_->setEnabled(model_.overviewButton().enabled);
    const ToolbarHeader h = model_.header();
    title_->setText(qs(h.title));
    counts_->setText(qs(h.counts));
    keyLine_->setVisible(h.keyLine.has_value());
    if (h.keyLine) keyLine_->setText(qs(*h.keyLine));
    pages_->refresh();
    count_->setText(qs(h.countTitle));
    for (std::size_t i = 0; i < h.presentations.size(); ++i)
        if (h.presentations[i].current) presentation_->setChosen(static_cast<int>(i));
    // The picker is drawn in the palette's colours: again only when the brightness mode changed.
    if (const QColor shade = palette().color(QPalette::Window); shade != presentationShade_) {
        presentation_->restyle();
        presentationShade_ = shade;
    }
    refreshLoupe_->setText(qs(h.refreshTitle));
    // Without a key the text is empty and the button shows its symbol alone.
    focus_->setText(h.focusKey ? qs(*h.focusKey) : QString());
    focus_->setToolTip(qs(h.focusHelp));
    info_->setText(qs(h.infoTitle));
    finish_->setVisible(h.finish.has_value());
    if (h.finish) {
        finish_->setText(qs(h.finish->title));
        finish_->setEnabled(h.finish->enabled);
        finish_->setToolTip(qs(h.finish->help));
    }
    restart_->setVisible(h.restart);
    // Last, because the texts and visibilities written above change the item widths and so the
    // line breaks.
    header_->relayout();
}

// Finds a button by its object name or its text, first among the toolbar's own descendants and
// then in the pop-over if there is one. The toggles are found by object name, as their text sits
// in an inner label. Hidden buttons count too, so on the docked page this can return one that is
// not on screen. The first match wins.
QAbstractButton* WorkspaceToolbar::button(const QString& title) const {
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->objectName() == title || b->text() == title) return b;
    if (popover_)
        for (QAbstractButton* b : popover_->findChildren<QAbstractButton*>())
            if (b->objectName() == title || b->text() == title) return b;
    // No button carries the title, so callers must be ready for null.
    return nullptr;
}

}  // namespace selvarin::ui
