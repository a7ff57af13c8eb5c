/*
 * Lays out the file naming controls and keeps them equal to the content of model_. Each user
 * action calls one model method and then refresh(), which takes a fresh snapshot and writes it to
 * all the controls, so no handler updates another widget directly. Store notifications also end in
 * refresh(), but are skipped while the sheet is parked. Reopening tells the model at once, and the
 * drawing may wait until the section is visible.
 */
#include "ui/settings/OutputNamingSection.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace selvarin::ui {

namespace {

using Model = OutputNamingSheetModel;

QString numberText(std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); }

// Setting even an equal text would move the cursor to the end and drop the undo history, which
// would disturb typing because refresh() runs after each key.
void setTextKeeping(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

QLabel* caption(QWidget* parent, const char* name, const char* text) {
    QLabel* label = plainLabel(parent, name, true, true);
    label->setText(qs(text));
    scaleFont(label, 0.85);
    return label;
}

// The button does not take ownership of its menu, so the menu gets the button as its parent. It
// starts empty and is filled by rebuildMenus().
QToolButton* menuButton(QWidget* parent, const char* name, const char* text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(qs(text));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(new QMenu(button));
    return button;
}

}  // namespace

OutputNamingSection::OutputNamingSection(StoreObservation& observation, StoreCore& core, DisplaySettings& display,
                                         std::function<void()> requestPreview, QWidget* parent)
    : QGroupBox(qs(Model::kGroupTitle), parent),
      observation_(observation),
      model_(core, display, std::move(requestPreview)) {
    setObjectName("settings.naming");
    // The model is told that the section opens before the first refresh() at the end of the
    // constructor reads its content; sheetReopened() keeps the same order.
    model_.show();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel(qs(OutputNamingSettings::kPickerTitle), this));
    mode_ = new QComboBox(this);
    mode_->setObjectName("naming.mode");
    pickerRow->addWidget(mode_);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    // activated reports only the user's choice, so refresh() can empty and refill this box without
    // setting a mode. The mode comes from the item's data, because the list of modes is taken from
    // the content and a position in it has no fixed meaning.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        model_.setMode(static_cast<OutputNamingMode>(mode_->itemData(index).toInt()));
        refresh();
    });

    // The rows for a custom name share this parent, so refresh() shows or hides them with a single
    // call.
    custom_ = new QWidget(this);
    auto* customColumn = new QVBoxLayout(custom_);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->setSpacing(10);
    auto* menus = new QHBoxLayout;
    examples_ = menuButton(custom_, "naming.examples", OutputNamingSettings::kExamplesTitle);
    parts_ = menuButton(custom_, "naming.parts", OutputNamingSettings::kPaletteTitle);
    menus->addWidget(examples_);
    menus->addWidget(parts_);
    menus->addStretch(1);
    customColumn->addLayout(menus);
    template_ = new QLineEdit(custom_);
    template_->setObjectName("naming.template");
    template_->setPlaceholderText(qs(Model::kTemplatePlaceholder));
    connect(template_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setTemplate(text.toStdString());
        refresh();
    });
    customColumn->addWidget(template_);
    customColumn->addWidget(caption(custom_, "naming.templateHint", Model::kTemplateHint));

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(qs(Model::kStart), custom_));
    start_ = new QLineEdit(custom_);
    start_->setObjectName("naming.start");
    start_->setPlaceholderText(qs(Model::kStart));
    start_->setFixedWidth(110);
    numbers->addWidget(start_);
    numbers->addWidget(new QLabel(qs(Model::kDigits), custom_));
    digits_ = new QComboBox(custom_);
    digits_->setObjectName("naming.digits");
    digits_->setFixedWidth(65);
    // The digit count is stored as a qlonglong, the same type refresh() searches for with
    // findData().
    for (std::int64_t digits = 1; digits <= Model::kMaxDigitChoice; ++digits)
        digits_->addItem(numberText(digits), QVariant::fromValue(static_cast<qlonglong>(digits)));
    numbers->addWidget(digits_);
    numbers->addWidget(new QLabel(qs(Model::kIncrement), custom_));
    increment_ = new QLineEdit(custom_);
    increment_->setObjectName("naming.increment");
    increment_->setPlaceholderText(qs(Model::kIncrement));
    increment_->setFixedWidth(80);
    numbers->addWidget(increment_);
    numbers->addStretch(1);
    customColumn->addLayout(numbers);
    // A field keeps what is typed; a whole number goes to the rule as it is typed, and once the field is left
    // it shows the number as the rule holds it. An emptied field stays empty and says what it needs.
    connect(start_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setStartText(text.toStdString());
        refresh();
    });
    connect(increment_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setIncrementText(text.toStdString());
        refresh();
    });
    // editingFinished comes on Return and when the field loses the focus. refresh() then replaces
    // the typed text with the one the model settled on.
    for (QLineEdit* field : {start_, increment_})
        connect(field, &QLineEdit::editingFinished, this, [this] {
            model_.finishCounterTexts();
            refresh();
        });
    connect(digits_, &QComboBox::activated, this, [this](int index) {
        model_.setDigits(digits_->itemData(index).toLongLong());
        refresh();
    });
    counterNeeds_ = plainLabel(custom_, "naming.counterNeeds", true, true);
    scaleFont(counterNeeds_, 0.85);
    counterNeeds_->setStyleSheet(QStringLiteral("color: #e67e00;"));
    counterNeeds_->hide();
    customColumn->addWidget(counterNeeds_);
    customColumn->addWidget(caption(custom_, "naming.serialHint", Model::kSerialHint));

    auto* favorites = new QHBoxLayout;
    presetTitle_ = new QLineEdit(custom_);
    presetTitle_->setObjectName("naming.presetTitle");
    presetTitle_->setPlaceholderText(qs(OutputNamingFavorites::kTitlePlaceholder));
    // The title goes to the model on each key, so the save button is enabled or disabled while the
    // user types.
    connect(presetTitle_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setPresetTitle(text.toStdString());
        refresh();
    });
    favorites->addWidget(presetTitle_, 1);
    savePreset_ = new QPushButton(qs(OutputNamingFavorites::kSaveButton), custom_);
    savePreset_->setObjectName("naming.savePreset");
    connect(savePreset_, &QPushButton::clicked, this, [this] {
        model_.savePreset();
        refresh();
    });
    favorites->addWidget(savePreset_);
    remove_ = menuButton(custom_, "naming.removePreset", OutputNamingFavorites::kRemoveMenu);
    favorites->addWidget(remove_);
    customColumn->addLayout(favorites);
    column->addWidget(custom_);

    auto* box = new QFrame(this);
    previewBox_ = box;
    box->setObjectName("naming.previewBox");
    // The dot in the object name is escaped, as a bare one would start a class selector. The rule
    // names the box because QLabel is itself a QFrame, and a plain QFrame rule would also give the
    // labels inside the background and the rounded corners.
    box->setStyleSheet(QStringLiteral("QFrame#naming\\.previewBox { background: palette(alternate-base); "
                                      "border-radius: 8px; }"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(8, 8, 8, 8);
    boxColumn->setSpacing(3);
    QLabel* title = plainLabel(box, "naming.previewTitle", false, false);
    title->setText(qs(OutputNamingSettings::kPreviewTitle));
    scaleFont(title, 0.85, true);
    boxColumn->addWidget(title);
    preview_ = plainLabel(box, "naming.preview", false, true);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed font takes its size from the label's normal font, so the preview scales with the
    // other text.
    mono.setPointSizeF(preview_->font().pointSizeF() * 0.85);
    preview_->setFont(mono);
    boxColumn->addWidget(preview_);
    column->addWidget(box);
    apply_ = new QPushButton(qs(Model::kApply), this);
    apply_->setObjectName("naming.apply");
    connect(apply_, &QPushButton::clicked, this, [this] {
        model_.apply();
        refresh();
    });
    column->addWidget(apply_, 0, Qt::AlignLeft);
    saveAndCheck_ = new QPushButton(qs(Model::kSaveAndCheck), this);
    saveAndCheck_->setObjectName("naming.saveAndCheck");
    // In a dialog, Return presses the default button.
    saveAndCheck_->setDefault(true);
    connect(saveAndCheck_, &QPushButton::clicked, this, [this] {
        model_.saveAndCheck();
        refresh();
    });
    column->addWidget(saveAndCheck_, 0, Qt::AlignLeft);
    confirmBlocked_ = plainLabel(this, "naming.confirmBlocked", true, true);
    scaleFont(confirmBlocked_, 0.85);
    confirmBlocked_->setStyleSheet(QStringLiteral("color: #e67e00;"));
    confirmBlocked_->hide();
    column->addWidget(confirmBlocked_);
    message_ = plainLabel(this, "naming.message", true, true);
    scaleFont(message_, 0.85);
    column->addWidget(message_);
    column->addWidget(caption(this, "naming.note", Model::kNote));

    // The callback holds a guarded pointer that turns null with the widget. In a parked sheet it
    // does nothing, and sheetReopened() makes up for what was skipped.
    QPointer<OutputNamingSection> self(this);
    observer_ = observation_.subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

void OutputNamingSection::sheetReopened() {
    model_.show();
    // While the section is still hidden the drawing is put off: the flag makes showEvent() do it
    // once, and refresh() clears the flag again.
    if (isVisible())
        refresh();
    else
        drawWhenShown_ = true;
}

void OutputNamingSection::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    if (drawWhenShown_) refresh();
}

OutputNamingSection::~OutputNamingSection() { observation_.unsubscribe(observer_); }

// Fills the three menus, and does so again only when the favourites have changed. The separate
// flag is needed for the first call: an empty list of favourites equals the initial
// menuFavorites_, and without the flag the examples and parts would then never be added.
void OutputNamingSection::rebuildMenus(const OutputNamingSheetContent& content) {
    if (menusBuilt_ && menuFavorites_ == content.favorites) return;
    menusBuilt_ = true;
    menuFavorites_ = content.favorites;
    QMenu* examples = examples_->menu();
    examples->clear();
    for (std::size_t i = 0; i < OutputNamingSettings::kExamples.size(); ++i) {
        // The built-in examples are a fixed list, so their position is enough to name one.
        // Favourites can be added and removed, so their actions below carry a copy of the id.
        examples->addAction(qs(OutputNamingSettings::kExamples[i].label), this, [this, i] {
            model_.chooseExample(i);
            refresh();
        });
    }
    for (const auto& favorite : content.favorites) {
        const platform::Uuid id = favorite.id;
        examples->addAction(qs(favorite.title), this, [this, id] {
            model_.chooseFavorite(id);
            refresh();
        });
    }
    QMenu* parts = parts_->menu();
    // The parts do not depend on the favourites, so this menu is filled once and left alone on
    // later rebuilds.
    if (parts->isEmpty()) {
        for (std::size_t i = 0; i < OutputNamingSettings::kParts.size(); ++i) {
            parts->addAction(qs(OutputNamingSettings::kParts[i]), this, [this, i] {
                model_.appendPart(i);
                refresh();
            });
        }
        parts->addAction(qs(OutputNamingSettings::kEightDigitSerialLabel), this, [this] {
            model_.appendEightDigitSerial();
            refresh();
        });
    }
    QMenu* remove = remove_->menu();
    // Only favourites are listed here, so the built-in examples cannot be removed through this
    // menu.
    remove->clear();
    for (const auto& favorite : content.favorites) {
        const platform::Uuid id = favorite.id;
        remove->addAction(qs(favorite.title), this, [this, id] {
            model_.removeFavorite(id);
            refresh();
        });
    }
}

void OutputNamingSection::refresh() {
    // Changing the widgets can call back into this method: hiding the custom rows while a number
    // field has the focus makes that field emit editingFinished, whose handler refreshes. The flag
    // ends such an inner call at once.
    if (refreshing_) return;
    refreshing_ = true;
    drawWhenShown_ = false;
    // One snapshot serves the whole pass, so the controls agree with each other even if the model
    // changes meanwhile.
    const OutputNamingSheetContent content = model_.content();
    // The modes on offer are part of the content, so the box is refilled each time and the current
    // mode is then found again by its value.
    mode_->clear();
    for (const OutputNamingMode mode : content.modes)
        mode_->addItem(qs(OutputNamingSettings::label(mode)), static_cast<int>(mode));
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(content.mode)));
    custom_->setVisible(content.showsCustomRows);
    setTextKeeping(template_, qs(content.options.templateText));
    // The fields show what the model holds: what is typed, or the rule's number after a favourite.
    setTextKeeping(start_, qs(content.startText));
    setTextKeeping(increment_, qs(content.incrementText));
    counterNeeds_->setVisible(content.counterNeeds.has_value());
    counterNeeds_->setText(qs(content.counterNeeds.value_or("")));
    // A digit count outside 1 to kMaxDigitChoice is not in the box; findData() then gives -1 and
    // the box shows no choice, while the model keeps its value.
    digits_->setCurrentIndex(digits_->findData(QVariant::fromValue(static_cast<qlonglong>(content.options.digits))));
    setTextKeeping(presetTitle_, qs(content.presetTitle));
    presetTitle_->setEnabled(content.favoritesAvailable);
    savePreset_->setEnabled(content.canSavePreset);
    // With no favourites the menu would be empty, so its button is hidden.
    remove_->setVisible(!content.favorites.empty());
    rebuildMenus(content);
    // The apply button lies outside the box and has to be shown and hidden along with it.
    previewBox_->setVisible(content.showsPreview);
    apply_->setVisible(content.showsPreview);
    preview_->setText(qs(content.preview));
    apply_->setEnabled(content.applyEnabled);
    saveAndCheck_->setEnabled(content.saveAndCheckEnabled);
    confirmBlocked_->setVisible(content.confirmBlocked.has_value());
    confirmBlocked_->setText(qs(content.confirmBlocked.value_or("")));
    message_->setVisible(content.message.has_value());
    message_->setText(qs(content.message.value_or("")));
    // Reached on each pass, since nothing returns after the flag is set. An early return added in
    // between would leave it set and stop all later refreshes.
    refreshing_ = false;
}

}  // namespace selvarin::ui
