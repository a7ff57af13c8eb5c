/*
 * Builds the settings dialog once, in the constructor, and from then on redraws it from its model.
 * A control's handler passes the user's choice to the model, and most then call refresh(), which
 * reads the model's content and sets the widgets to it, so a value the model did not take jumps
 * back. Store and session changes lead to the same refresh(), except while the sheet is parked;
 * reopen() makes up for what was missed then. The naming section keeps a draft of its own, which
 * finish() has to get applied before the model is told the user is done.
 */
#include "ui/settings/SettingsSheet.h"

#include "ui/settings/CullingShortcutEditorSection.h"
#include "ui/settings/ExternalCopyStatusSection.h"
#include "ui/settings/OutputNamingSection.h"
#include "ui/widgets/KeptSheet.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/settings/AppearancePalettePicker.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {
namespace {

using Model = SettingsSheetModel;

// Sets the text at 0.85 of the label's usual font scale, the size shared by the notes under the
// controls.
QLabel* caption(QWidget* parent, const char* objectName, const char* text) {
    QLabel* label = plainLabel(parent, objectName, true, true);
    label->setText(qs(text));
    scaleFont(label, 0.85);
    return label;
}

// Connects nothing: addToggle() adds the handler, while the Lightroom placeholder row stays
// without one.
QCheckBox* toggle(QWidget* parent, const char* objectName, const char* text) {
    auto* box = new QCheckBox(qs(text), parent);
    box->setObjectName(objectName);
    return box;
}

// A group box holding a column (spacing 10) padded by 4.
QGroupBox* group(QWidget* parent, const char* objectName, const char* title, QVBoxLayout*& column) {
    // Callers get the layout back through `column` and find this box again as
    // column->parentWidget(), which they use as the parent of the controls they add.
    auto* box = new QGroupBox(qs(title), parent);
    box->setObjectName(objectName);
    column = new QVBoxLayout(box);
    // 12 on each side: the padding of 4 and 8 more for the box itself. makeStorageSlot() replaces
    // these margins with tighter ones.
    column->setContentsMargins(4 + 8, 4 + 8, 4 + 8, 4 + 8);
    column->setSpacing(10);
    return box;
}

// A tab's content: a column (spacing 16, padded) in a scroll view with indicators.
QScrollArea* scrolling(QWidget* content, const char* objectName, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    // The content follows the width of the view, so wrapped captions break at the sheet's width;
    // without this it would stay at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area takes ownership of `content` here. The tab builders make their content
    // without a parent and count on this call for its deletion.
    scroll->setWidget(content);
    return scroll;
}

// The widget returned has no parent yet: the caller has to hand it on to scrolling(), which gives
// it an owner.
QWidget* tabColumn(QVBoxLayout*& column) {
    auto* content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    return content;
}

// Each entry carries its enum value as an int. The handlers cast itemData() back to the enum and
// refresh() looks entries up with findData(), so the order of `options` need not follow the
// enum's.
template <class Value, std::size_t N>
void fillCombo(QComboBox* combo, const std::array<std::pair<Value, const char*>, N>& options) {
    for (const auto& [value, label] : options) combo->addItem(qs(label), static_cast<int>(value));
}

// An index of -1, which findData() and findText() give when nothing matches, leaves the picker
// with no entry chosen rather than a wrong one.
void choose(QComboBox* combo, int index) {
    if (combo->currentIndex() != index) combo->setCurrentIndex(index);
}

// Sets the state without reaching the model: the toggles report through clicked, which
// setChecked() does not emit.
void check(QCheckBox* box, bool on) {
    if (box->isChecked() != on) box->setChecked(on);
}

// A row of `title` and a picker filling the rest, added to `column` of `box`.
QComboBox* labelledPicker(QWidget* box, QVBoxLayout* column, const char* title, const char* objectName) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(qs(title), box));
    auto* combo = new QComboBox(box);
    combo->setObjectName(objectName);
    // The label beside the picker is not tied to it as a buddy, so the title is given again as the
    // name assistive tools read.
    combo->setAccessibleName(qs(title));
    row->addWidget(combo, 1);
    column->addLayout(row);
    return combo;
}

// A section of its own shown as part of the group around it: no title, no frame.
void embed(QGroupBox* section) {
    // The section is a QGroupBox itself, so inside another group it would draw a second frame and
    // keep room for a title. Clearing the title, the border, the margin and the padding lines its
    // contents up with the controls around it.
    section->setTitle(QString());
    section->setFlat(true);
    section->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin-top: 0; padding: 0; }"));
}

}  // namespace

// The widgets come first, then the subscriptions, and refresh() last. refresh() uses the controls
// of the culling, display, output and finish tabs without a null check, so Model::kTabs has to
// lead to all four builders before the first call.
SettingsSheet::SettingsSheet(Parts parts, QWidget* parent)
    : QDialog(parent),
      model_(parts.slices, parts.drafts, parts.files),
      slices_(parts.slices),
      session_(parts.session),
      observation_(parts.observation),
      externalKeepCopy_(parts.externalKeepCopy),
      views_(std::move(parts.views)) {
    setObjectName("sheet.settings");
    setWindowTitle(qs(Model::kTitle));
    // 620 by 520 at least and to begin with; it can be resized and maximised,
    // and the tabs take the room it gains.
    setMinimumSize(kMinimumSize);
    resize(kMinimumSize);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(8);
    layout->addWidget(makeHeader());

    // The data folder and the external copy's status stay on top, in a
    // scroll view of their own that leaves the tabs most of the height; the
    // divider under it gives them more when wanted.
    auto* above = new QWidget;
    above->setObjectName("settings.aboveTabs");
    auto* aboveColumn = new QVBoxLayout(above);
    aboveColumn->setContentsMargins(16, 0, 16, 0);
    aboveColumn->setSpacing(8);
    aboveColumn->addWidget(makeStorageSlot());
    aboveColumn->addWidget(new ExternalCopyStatusSection(observation_, slices_.core, externalKeepCopy_, above));
    // Takes up the spare height when the divider is pulled down, so the two blocks stay at the top
    // instead of spreading out.
    aboveColumn->addStretch(1);
    aboveTabs_ = new QScrollArea(this);
    aboveTabs_->setObjectName("settings.aboveTabsScroll");
    aboveTabs_->setWidgetResizable(true);
    aboveTabs_->setFrameShape(QFrame::NoFrame);
    aboveTabs_->setWidget(above);
    // Together with setChildrenCollapsible(false) below, this is the least height the divider can
    // leave to the upper pane.
    aboveTabs_->setMinimumHeight(kAboveTabsMinimum);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("settings.tabs");
    tabs_->setDocumentMode(true);
    for (const SettingsTab& tab : Model::kTabs) {
        QWidget* page = nullptr;
        const std::string id = tab.id;
        // The ids are the model's own strings, compared as they are. Changing one in kTabs without
        // changing it here sends that tab to the last branch.
        if (id == "見た目") {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto* picker = new AppearancePalettePicker(session_, content);
            picker->setObjectName("settings.palettePicker");
            // Stretched to the full width.
            picker->setMinimumWidth(0);
            picker->setMaximumWidth(QWIDGETSIZE_MAX);
            column->addWidget(picker);
            page = scrolling(content, "settings.tab.appearance", tabs_);
        } else if (id == "Lightroom") {
            page = scrolling(makeLightroomSlot(), "settings.tab.lightroom", tabs_);
        } else if (id == "選別") {
            page = scrolling(makeGroupingTab(), "settings.tab.culling", tabs_);
        } else if (id == "表示") {
            page = scrolling(makeDisplayTab(), "settings.tab.display", tabs_);
        } else if (id == "書き出し") {
            page = scrolling(makeOutputTab(), "settings.tab.output", tabs_);
        } else {
            // Takes whatever id has no branch above. A new tab needs its own branch: if
            // makeFinishTab() ran twice, preset_, organize_ and its other fields would point at
            // the second page, and the first would no longer be refreshed.
            page = scrolling(makeFinishTab(), "settings.tab.finish", tabs_);
        }
        // Ties the page to its id in the model. The selected tab is looked up by this property,
        // not by index, here and in refresh().
        page->setProperty("tabID", qs(tab.id));
        tabs_->addTab(page, qs(tab.label));
    }
    // Done before currentChanged is connected, so neither the tab Qt selects on the first addTab()
    // nor this choice is written back to the model.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->property("tabID").toString() == qs(model_.selectedTab())) tabs_->setCurrentIndex(i);
    // currentChanged also comes from setCurrentIndex(). refreshing_ keeps out the switches
    // refresh() makes, while the one made by reveal() passes through and is stored. The index is
    // -1 when there is no current tab, and widget(-1) would be null.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (refreshing_ || index < 0) return;
        model_.selectTab(tabs_->widget(index)->property("tabID").toString().toStdString());
    });
    split_ = new QSplitter(Qt::Vertical, this);
    split_->setObjectName("settings.split");
    split_->setChildrenCollapsible(false);
    split_->addWidget(aboveTabs_);
    split_->addWidget(tabs_);
    // Stretch 0 against 1: height gained when the sheet is enlarged goes to the tabs, and the
    // upper pane keeps its size.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    layout->addWidget(split_, 1);

    // The callbacks hold a QPointer, which turns null when the sheet is destroyed, so a late
    // notification does nothing. A parked sheet skips the work and is refreshed by reopen().
    // Neither callback looks at what changed: the whole sheet is drawn again.
    QPointer<SettingsSheet> self(this);
    storeObserver_ = observation_.subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    sessionObserver_ = session_.subscribe([self](std::uint32_t) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

// Ends both subscriptions while the model and the widgets that refresh() touches still exist. The
// members go after this body, and the child widgets later still, in the base class destructor.
SettingsSheet::~SettingsSheet() {
    observation_.unsubscribe(storeObserver_);
    session_.unsubscribe(sessionObserver_);
}

// The widgets and the subscriptions stay as they are. The mark set here is what the two observers
// test before they draw, so changes that come in meanwhile cost no redraw.
void SettingsSheet::park() { setSheetParked(this, true); }

// Gives a kept sheet the look of a new one. The parked mark goes first, and refresh() comes last,
// once the parts have dropped their own drafts. Call it before the sheet is shown: the divider is
// placed again by the next showEvent().
void SettingsSheet::reopen() {
    setSheetParked(this, false);
    // Leaves the maximised state before resizing, so the starting size applies to the normal
    // window.
    setWindowState(Qt::WindowNoState);
    resize(kMinimumSize);
    setAttribute(Qt::WA_Moved, false);  // placed over the window again when shown
    // Lets the next showEvent() share out the height again; otherwise the divider would stay where
    // the user last dragged it.
    splitPlaced_ = false;
    // The search is recursive, so it reaches the area above the tabs, the tab pages that are not
    // current and scroll areas inside the sections.
    for (QScrollArea* scroll : findChildren<QScrollArea*>()) {
        scroll->verticalScrollBar()->setValue(0);
        scroll->horizontalScrollBar()->setValue(0);
    }
    // A window remembers its last focused child even while hidden, so the sheet would otherwise
    // come back with the caret in the field used before.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    // KeptSheetPart is a second base beside the widget class, as in OutputNamingSection, so the
    // parts are found by a cross-cast from each child widget.
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* part = dynamic_cast<KeptSheetPart*>(child)) part->sheetReopened();
    refresh();
}

QWidget* SettingsSheet::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName("settings.header");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 4);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = plainLabel(header, "settings.title");
    title->setText(qs(Model::kTitle));
    scaleFont(title, 1.5, true);
    // Read after scaleFont(), so that making it bold keeps the enlarged size.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titles->addWidget(title);
    titles->addWidget(caption(header, "settings.headerNote", Model::kHeaderNote));
    row->addLayout(titles, 1);
    auto* done = new QPushButton(qs(Model::kDone), header);
    done->setObjectName("settings.done");
    // The button Return presses. In a dialog a focused auto-default button takes that role over,
    // which is why the other buttons made here turn autoDefault off.
    done->setDefault(true);
    done->setProperty("prominent", true);
    // Goes through finish() rather than straight to model_.done(), so that a composed naming rule
    // is dealt with first.
    connect(done, &QPushButton::clicked, this, [this] { finish(); });
    row->addWidget(done, 0, Qt::AlignTop);
    return header;
}

// Uses the view the caller's factory supplies. If there is no factory, or it returns null, it
// builds a plain box with the state and a reason. storageState_ is set just in that second case,
// so refresh() has to test it for null.
QWidget* SettingsSheet::makeStorageSlot() {
    auto* slot = new QWidget(this);
    slot->setObjectName("settings.externalStorageSlot");
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    if (views_.externalStorage) {
        if (QWidget* view = views_.externalStorage(slot)) {
            layout->addWidget(view);
            return slot;
        }
    }
    QVBoxLayout* column = nullptr;
    QGroupBox* box = group(slot, "settings.externalStorage", kStorageTitle, column);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    storageState_ = plainLabel(box, "settings.externalStorage.state", false, true);
    // Lets the user select the state text with the mouse and copy it.
    storageState_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(storageState_);
    column->addWidget(caption(box, "settings.externalStorage.reason", kStorageReason));
    layout->addWidget(box);
    return slot;
}

// The same scheme as makeStorageSlot(): the supplied view if there is one, else a placeholder. The
// slot is made without a parent because scrolling() takes it over.
QWidget* SettingsSheet::makeLightroomSlot() {
    auto* slot = new QWidget;
    slot->setObjectName("settings.lightroomSlot");
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(16, 16, 16, 16);
    if (views_.lightroomLink) {
        if (QWidget* view = views_.lightroomLink(slot)) {
            layout->addWidget(view);
            layout->addStretch(1);
            return slot;
        }
    }
    auto* row = toggle(slot, "settings.lightroom.link", kLightroomRow);
    // The placeholder is not kept in a field, so refresh() never switches it on; the reason stands
    // both in its tooltip and in the caption below.
    row->setEnabled(false);
    row->setToolTip(qs(kLightroomReason));
    layout->addWidget(row);
    layout->addWidget(caption(slot, "settings.lightroom.reason", kLightroomReason));
    layout->addStretch(1);
    return slot;
}

QWidget* SettingsSheet::makeGroupingTab() {
    QVBoxLayout* tab = nullptr;
    QWidget* content = tabColumn(tab);

    QVBoxLayout* column = nullptr;
    tab->addWidget(group(content, "settings.grouping", Model::kGroupingTitle, column));
    QWidget* box = column->parentWidget();
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    timeRow->addWidget(new QLabel(qs(Model::kTimeLabel), box));
    groupingField_ = new QLineEdit(box);
    groupingField_->setObjectName("settings.groupingTime");
    groupingField_->setPlaceholderText(qs(Model::kTimePlaceholder));
    groupingField_->setFixedWidth(90);
    // textEdited comes from typing, not from setText(), so refresh() does not feed the draft back
    // to itself. Because the model has the text after each keystroke, a redraw in the middle of
    // typing finds field and draft equal and leaves the caret alone.
    connect(groupingField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.editGroupingTimeDraft(text.toStdString()); });
    // Return commits the same way as the apply button. The refresh() after it shows either the new
    // time or the error, and keyPressEvent() keeps the key from also closing the sheet.
    connect(groupingField_, &QLineEdit::returnPressed, this, [this] {
        model_.commitGroupingTimeDraft();
        refresh();
    });
    timeRow->addWidget(groupingField_);
    auto* apply = new QPushButton(qs(Model::kApply), box);
    apply->setObjectName("settings.groupingTime.apply");
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, [this] {
        model_.commitGroupingTimeDraft();
        refresh();
    });
    timeRow->addWidget(apply);
    timeRow->addWidget(caption(box, "settings.groupingTime.range", Model::kTimeRange));
    currentTime_ = plainLabel(box, "settings.groupingTime.current", true);
    scaleFont(currentTime_, 0.85);
    timeRow->addWidget(currentTime_);
    timeRow->addStretch(1);
    column->addLayout(timeRow);
    timeError_ = plainLabel(box, "settings.groupingTime.error", false, true);
    scaleFont(timeError_, 0.85);
    QPalette red = timeError_->palette();
    // WindowText is the role a QLabel draws its text in; the rest of the palette stays as it was.
    red.setColor(QPalette::WindowText, QColor(0xD0, 0x2B, 0x2B));
    timeError_->setPalette(red);
    column->addWidget(timeError_);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(6);
    quick->addWidget(caption(box, "settings.quickValues", Model::kQuickValuesLabel));
    for (double seconds : Model::kQuickValues) {
        // One formatted text serves as both the button's label and the end of its object name, so
        // two quick values that format alike would share a name.
        const std::string text = Model::formatSeconds(seconds);
        auto* button = new QPushButton(qs(text + "秒"), box);
        button->setObjectName(qs("settings.quick." + text));
        button->setAutoDefault(false);
        // `seconds` is captured by value, since the loop variable is gone by the time the button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, seconds] {
            model_.chooseQuickValue(seconds);
            refresh();
        });
        quick->addWidget(button);
    }
    quick->addStretch(1);
    column->addLayout(quick);

    visualGrouping_ = addToggle(box, column, "settings.visualGrouping",
                                Model::kVisualGrouping, &SettingsSheetModel::setVisualGrouping);
    column->addWidget(caption(box, "settings.visualGrouping.note", Model::kVisualGroupingNote));
    separateOrientation_ = addToggle(box, column, "settings.separateOrientation",
                                     Model::kSeparateOrientation, &SettingsSheetModel::setSeparateOrientationGroups);
    auto* regroup = new QPushButton(qs(Model::kRegroup), box);
    regroup->setObjectName("settings.regroup");
    regroup->setProperty("prominent", true);
    regroup->setAutoDefault(false);
    // Calls no refresh() of its own: what regrouping changes in the store or the session arrives
    // through the observers.
    connect(regroup, &QPushButton::clicked, this, [this] { model_.regroup(); });
    column->addWidget(regroup, 0, Qt::AlignLeft);
    column->addWidget(caption(box, "settings.regroup.note", Model::kRegroupNote));

    QVBoxLayout* decisions = nullptr;
    tab->addWidget(group(content, "settings.decisionInput", Model::kDecisionTitle, decisions));
    QWidget* decisionBox = decisions->parentWidget();
    preferInstant_ = addToggle(decisionBox, decisions, "settings.preferInstantDecisions",
                               Model::kPreferInstant, &SettingsSheetModel::setPreferInstantDecisions);
    decisions->addWidget(caption(decisionBox, "settings.preferInstantDecisions.note", Model::kPreferInstantNote));
    explicitMode_ = addToggle(decisionBox, decisions, "settings.explicitDecisionMode",
                              Model::kExplicitMode, &SettingsSheetModel::setExplicitDecisionMode);
    numberMeansKeep_ = addToggle(decisionBox, decisions, "settings.inspectionNumberMeansKeep",
                                 Model::kNumberMeansKeep, &SettingsSheetModel::setInspectionNumberMeansKeep);
    decisions->addWidget(caption(decisionBox, "settings.inspectionNumberMeansKeep.note", Model::kNumberMeansKeepNote));
    // The key summary, the key editors and the focus-mode picker, inside this group.
    auto* keys = new CullingShortcutEditorSection(observation_, slices_.commands, decisionBox);
    embed(keys);
    decisions->addWidget(keys);
    tab->addStretch(1);
    return content;
}

QWidget* SettingsSheet::makeDisplayTab() {
    QVBoxLayout* tab = nullptr;
    QWidget* content = tabColumn(tab);
    QVBoxLayout* column = nullptr;
    tab->addWidget(group(content, "settings.loupe", Model::kLoupeTitle, column));
    QWidget* box = column->parentWidget();
    loupeEnabled_ = addToggle(box, column, "settings.loupeEnabled",
                              Model::kLoupeEnabled, &SettingsSheetModel::setLoupeEnabled);
    loupeShape_ = labelledPicker(box, column, Model::kLoupeShape, "settings.loupeShape");
    fillCombo(loupeShape_, Model::kLoupeShapes);
    // activated comes from the user's choice and not from setCurrentIndex(), so choose() in
    // refresh() does not write the value back. The refresh() afterwards shows what the model
    // really holds.
    connect(loupeShape_, &QComboBox::activated, this, [this](int index) {
        model_.setLoupeShape(static_cast<LoupeShape>(loupeShape_->itemData(index).toInt()));
        refresh();
    });
    overlayCorner_ = labelledPicker(box, column, Model::kOverlayCorner, "settings.photoInfoOverlayCorner");
    fillCombo(overlayCorner_, Model::kOverlayCorners);
    connect(overlayCorner_, &QComboBox::activated, this, [this](int index) {
        model_.setPhotoInfoOverlayCorner(static_cast<PhotoInfoOverlayCorner>(overlayCorner_->itemData(index).toInt()));
        refresh();
    });
    column->addWidget(caption(box, "settings.display.note", Model::kDisplayNote));
    tab->addStretch(1);
    return content;
}

QWidget* SettingsSheet::makeOutputTab() {
    QVBoxLayout* tab = nullptr;
    QWidget* content = tabColumn(tab);
    QVBoxLayout* column = nullptr;
    tab->addWidget(group(content, "settings.keepCopy", OutputNamingSheetModel::kGroupTitle, column));
    QWidget* box = column->parentWidget();
    outputMode_ = labelledPicker(box, column, Model::kOutputTarget, "settings.outputMode");
    // The entry text is the enum's raw text, built with its explicit length so that no terminating
    // zero is needed. refresh() finds the current mode by this text, not by the item data, so it
    // has to stay equal to content.outputMode.
    for (const auto& [mode, raw] : RawTextEnum<OutputMode>::cases)
        outputMode_->addItem(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), static_cast<int>(mode));
    connect(outputMode_, &QComboBox::activated, this, [this](int index) {
        model_.setOutputMode(static_cast<OutputMode>(outputMode_->itemData(index).toInt()));
        refresh();
    });
    QPointer<SettingsSheet> self(this);
    // Kept in a field because finish() asks its model to apply the rule and reveal() scrolls to
    // it. The callback holds a QPointer, so a request that comes after the sheet is gone is
    // dropped.
    naming_ = new OutputNamingSection(observation_, slices_.core, slices_.display, [self] {
        if (self) self->model_.requestOutputPreview();
    }, box);
    embed(naming_);
    column->addWidget(naming_);
    tab->addStretch(1);
    return content;
}

QWidget* SettingsSheet::makeFinishTab() {
    QVBoxLayout* tab = nullptr;
    QWidget* content = tabColumn(tab);
    QVBoxLayout* column = nullptr;
    tab->addWidget(group(content, "settings.finish", Model::kFinishTitle, column));
    QWidget* box = column->parentWidget();
    preset_ = labelledPicker(box, column, Model::kPreset, "settings.preset");
    // The name is both label and value: applyPreset() receives the entry's text and refresh()
    // looks it up again. A preset name not in the list leaves the picker empty.
    for (const char* name : Model::kPresets) preset_->addItem(qs(name));
    connect(preset_, &QComboBox::activated, this, [this](int index) {
        model_.applyPreset(preset_->itemText(index).toStdString());
        refresh();
    });
    auto* finish = new QPushButton(qs(Model::kOpenFinishCheck), box);
    finish->setObjectName("settings.openFinishCheck");
    finish->setAutoDefault(false);
    connect(finish, &QPushButton::clicked, this, [this] { model_.openFinishCheck(); });
    column->addWidget(finish, 0, Qt::AlignLeft);

    QVBoxLayout* files = nullptr;
    tab->addWidget(group(content, "settings.files", Model::kFilesTitle, files));
    QWidget* filesBox = files->parentWidget();
    // The outer lambda refers to this function's locals and is used only while the tab is built.
    // The click handler lives longer, so it copies the member pointer `action` and `this` instead.
    auto button = [&](const char* text, const char* objectName, void (SettingsSheetModel::*action)()) {
        auto* made = new QPushButton(qs(text), filesBox);
        made->setObjectName(objectName);
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, [this, action] { (model_.*action)(); });
        files->addWidget(made, 0, Qt::AlignLeft);
        return made;
    };
    organize_ = button(Model::kPrepareOrganization, "settings.prepareOrganization", &SettingsSheetModel::prepareOrganization);
    saveRecords_ = button(Model::kCreateRecords, "settings.createPortableRecords", &SettingsSheetModel::createPortableRecords);
    // The pointer is not kept, because refresh() enables and disables just the two buttons above;
    // this one stays enabled.
    button(Model::kOpenSelectedFolder, "settings.openSelectedFolder", &SettingsSheetModel::openSelectedFolder);
    // The text is fixed here and refresh() only shows or hides the label. The tooltips of the two
    // buttons take their text from the model's content instead.
    sampleNote_ = plainLabel(filesBox, "settings.files.sampleNote");
    sampleNote_->setText(qs(Model::kSampleNote));
    scaleFont(sampleNote_, 0.85);
    QPalette orange = sampleNote_->palette();
    orange.setColor(QPalette::WindowText, QColor(0xE0, 0x7B, 0x00));
    sampleNote_->setPalette(orange);
    files->addWidget(sampleNote_);
    tab->addStretch(1);
    return content;
}

// Taking the setter as a member pointer lets one handler serve all the toggles. The caller keeps
// the returned box in a field so that refresh() can set it.
QCheckBox* SettingsSheet::addToggle(QWidget* box, QVBoxLayout* column, const char* objectName, const char* text,
                                    void (SettingsSheetModel::*set)(bool)) {
    QCheckBox* made = toggle(box, objectName, text);
    made->setAccessibleName(qs(text));
    // clicked, unlike toggled, is not emitted by setChecked(), so the refresh() inside the handler
    // cannot call `set` a second time.
    connect(made, &QCheckBox::clicked, this, [this, set](bool on) {
        (model_.*set)(on);
        // A refusal leaves the store's value: the toggle shows it again.
        refresh();
    });
    column->addWidget(made);
    return made;
}

// Looks for the tab page whose content contains `widget`; for a widget outside the tabs, such as
// one in the upper pane, nothing happens. The switch goes through the currentChanged handler, so
// the model takes the new tab too. Otherwise the next refresh() would go back to the old one.
void SettingsSheet::reveal(QWidget* widget) {
    for (int i = 0; i < tabs_->count(); ++i) {
        auto* scroll = qobject_cast<QScrollArea*>(tabs_->widget(i));
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(widget)) continue;
        tabs_->setCurrentIndex(i);
        scroll->ensureWidgetVisible(widget);
        return;
    }
}

void SettingsSheet::finish() {
    // A rule composed but not applied is applied on the way out; one that
    // cannot be keeps the sheet open on its tab, its status line saying why.
    if (naming_ && !naming_->model().applyBeforeClosing()) {
        // Drawn before it is scrolled to, so the section already carries its message when the user
        // sees it. model_.done() is not reached on this path.
        naming_->refresh();
        reveal(naming_);
        return;
    }
    model_.done();
}

void SettingsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (splitPlaced_) return;
    // Once, when first shown: the blocks above get what they need up to their share.
    splitPlaced_ = true;
    // The upper pane gets the height its content wants, up to a quarter of the splitter. With a
    // height of 400 and a minimum below 100, a wanted 250 is cut to 100 and the tabs get 300.
    const int total = split_->height();
    const int wanted = aboveTabs_->widget()->sizeHint().height();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. Were the minimum 80 and the height 200, the quarter would be 50, so both bounds
    // become 80 and the tabs get 120.
    const int above = std::clamp(wanted, kAboveTabsMinimum, std::max(kAboveTabsMinimum, total / 4));
    split_->setSizes({above, std::max(1, total - above)});
}

// The tab symbols are painted in the theme's text colour, so a palette change means drawing them
// again. The event is passed over while the tabs do not exist yet, and while refresh() is running,
// so that a change raised there does not start another.
void SettingsSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && tabs_ && !refreshing_) refresh();
}

void SettingsSheet::keyPressEvent(QKeyEvent* event) {
    // Return in a text field is that field's own (it commits what was typed);
    // elsewhere it is the sheet's default action, "完了".
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A QLineEdit emits returnPressed and then lets the key travel on to its parents. Accepting it
    // here stops QDialog from pressing the default button, so committing a value does not also
    // finish the sheet.
    if (enter && (qobject_cast<QLineEdit*>(focusWidget()) || qobject_cast<QLineEdit*>(QApplication::focusWidget()))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsSheet::refresh() {
    // Tells the tab handler and changeEvent() that the changes below are not the user's. It is
    // cleared on the last line, so a return added in between would leave tab clicks ignored from
    // then on.
    refreshing_ = true;
    const SettingsSheetContent content = model_.content();
    if (storageState_) {
        // Without an externalDataMode callback the data counts as local.
        const bool external = views_.externalDataMode && views_.externalDataMode();
        storageState_->setText(qs(external ? kStorageExternal : kStorageLocal));
    }
    // The field keeps what the user is typing; it shows the draft the model holds.
    if (groupingField_->text().toStdString() != model_.groupingTimeDraft())
        groupingField_->setText(qs(model_.groupingTimeDraft()));
    currentTime_->setText(qs(content.currentGroupingTime));
    timeError_->setVisible(content.groupingTimeError.has_value());
    timeError_->setText(qs(content.groupingTimeError.value_or("")));
    check(visualGrouping_, content.visualGrouping);
    check(separateOrientation_, content.separateOrientationGroups);
    check(preferInstant_, content.preferInstantDecisions);
    check(explicitMode_, content.explicitDecisionMode);
    check(numberMeansKeep_, content.inspectionNumberMeansKeep);
    check(loupeEnabled_, content.loupeEnabled);
    choose(loupeShape_, loupeShape_->findData(static_cast<int>(content.loupeShape)));
    choose(overlayCorner_, overlayCorner_->findData(static_cast<int>(content.photoInfoOverlayCorner)));
    choose(outputMode_, outputMode_->findText(qs(content.outputMode)));
    choose(preset_, preset_->findText(qs(content.presetName)));
    // Both file actions follow one flag, and the model's sample note, when there is one, explains
    // them in the tooltip.
    organize_->setEnabled(content.fileManagementEnabled);
    saveRecords_->setEnabled(content.fileManagementEnabled);
    const QString sampleReason = content.sampleNote ? qs(*content.sampleNote) : QString();
    organize_->setToolTip(sampleReason);
    saveRecords_->setToolTip(sampleReason);
    sampleNote_->setVisible(content.sampleNote.has_value());
    // The model decides which tab is current. If its id matches no page, the tab shown stays.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->property("tabID").toString() == qs(model_.selectedTab()) && tabs_->currentIndex() != i)
            tabs_->setCurrentIndex(i);
    // The tab symbols in the text colour of the brightness drawn now.
    const QColor symbolColor = currentTheme()(SelvarinColorRole::text);
    // The icons are made again just when the colour differs from the one last used, since
    // refresh() runs on every store and session change.
    if (symbolColor != tabSymbolColor_) {
        tabSymbolColor_ = symbolColor;
        // Tab i belongs to kTabs[i] because the constructor adds the pages in that order;
        // inserting or moving a tab elsewhere would put the symbols on the wrong tabs.
        for (int i = 0; i < tabs_->count() && i < static_cast<int>(Model::kTabs.size()); ++i)
            tabs_->setTabIcon(i, symbolIcon(qs(Model::kTabs[static_cast<std::size_t>(i)].symbol), 16, symbolColor));
    }
    refreshing_ = false;
}

}  // namespace selvarin::ui
