/*
 * A button that opens a popup for editing browse filters and named favourites. Both work on one
 * model: a user's edit goes from a control into the model, and refresh() copies the model back
 * into the controls. Signals that also fire on programmatic changes are either guarded by
 * refreshing_ or connected after the control has its first value, so a refresh is not mistaken for
 * an edit. The button owns the model and the half-typed favourite name, while the popover only
 * refers to them, so the popover must be destroyed first.
 */
#include "ui/board/BrowseFilterButton.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

// Goes through whole milliseconds and stays in UTC, so 1.5 seconds becomes 1500 and any finer
// fraction is cut off.
QDateTime qdate(platform::Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.secondsSince1970() * 1000), Qt::UTC);
}
// Divides by 1000.0, not 1000, so that the milliseconds survive as a fraction.
platform::Date fromQDate(const QDateTime& date) {
    return platform::Date::fromSecondsSince1970(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

// Plain text keeps characters such as < literal instead of letting Qt take them for markup. The
// font is one point smaller but not below 7: 9 becomes 8, and 7.5 becomes 7. The "secondary"
// property picks the caption colour from the application's style sheet.
QLabel* caption(const QString& text, QWidget* parent, bool secondary = true) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("secondary", secondary);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
    label->setFont(font);
    return label;
}

// Items keep the order of `options`, so an item's index is its position in that list; the media
// and review pickers depend on this.
QComboBox* picker(const std::vector<std::string>& options, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& option : options) box->addItem(qs(option));
    return box;
}

}  // namespace

BrowseFilterButton::BrowseFilterButton(std::unique_ptr<BrowseFilterPopoverModel> model, QWidget* parent)
    : QPushButton(parent), model_(std::move(model)) {
    setObjectName(BrowseFilterPopoverModel::kIdentifier);
    setToolTip(qs(BrowseFilterPopoverModel::kButtonHelp));
    // A click works as a toggle: it closes a popover that is still open and otherwise builds a new
    // one.
    connect(this, &QPushButton::clicked, this, [this] {
        if (popover_) {
            popover_->close();
            return;
        }
        showPopover();
    });
    refresh();
}

// The popover is a child of the button, but Qt deletes children only in the base class destructor,
// after model_ and name_ are gone. It refers to both, so it is deleted here while they still
// exist.
BrowseFilterButton::~BrowseFilterButton() {
    if (popover_) delete popover_.data();
}

// Brings the button and an open popover in line with the model. The icon is drawn in the text
// colour of the theme at this moment, so a theme change shows in it only after another refresh.
void BrowseFilterButton::refresh() {
    setText(qs(model_->buttonTitle()));
    const QString symbol = qs(model_->buttonSymbol());
    // A symbol name without a drawing falls back to the ellipsis circle instead of leaving the
    // button without an icon.
    setIcon(symbolIcon(hasSymbol(symbol) ? symbol : QStringLiteral("ellipsis.circle"), 14,
                       currentTheme()(SelvarinColorRole::text)));
    if (popover_) popover_->refresh();
}

// Builds a fresh popover for each opening, since closing destroys the old one. What has to outlast
// it lives in the button: the model and the unfinished name. Its top left corner goes to the
// button's bottom left, in screen coordinates.
void BrowseFilterButton::showPopover() {
    popover_ = new BrowseFilterPopover(*model_, name_, this);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
}

// Builds all the controls once and leaves their values to the refresh() at the end. That call has
// to stay last, because it touches nearly every control made here.
BrowseFilterPopover::BrowseFilterPopover(BrowseFilterPopoverModel& model, QString& name, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model), name_(name) {
    using M = BrowseFilterPopoverModel;
    setObjectName("browse.filters.popover");
    setFrameShape(QFrame::StyledPanel);
    // The size is fixed, so taller content scrolls. The scroll bar is always shown, which keeps
    // the content width steady when the date fields appear or disappear.
    setFixedSize(390, 680);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(qs(M::kTitle), content);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    count_ = caption({}, content, false);
    count_->setObjectName("browse.filters.count");
    count_->setWordWrap(false);
    header->addWidget(count_);
    auto* done = new QPushButton(qs(M::kDone), content);
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(caption(qs(M::kDisplayOnly), content));

    // Read once: the scope decides whether the picker lists reasons or categories and whether the
    // pending box exists, and the handler below keeps its own copy. A popover therefore serves one
    // scope for its whole life.
    const bool faces = model_.value().scope == BrowseScope::faces;
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(new QLabel(qs(faces ? M::kReasonTitle : M::kCategoryTitle), content));
    category_ = picker(faces ? M::reasonOptions() : M::categoryOptions(), content);
    category_->setObjectName("browse.filters.category");
    // This signal also fires when code changes the selection, hence the refreshing_ check. The
    // list is filled before connecting, so the automatic selection of the first item does not
    // reach the model.
    connect(category_, &QComboBox::currentTextChanged, this, [this, faces](const QString& text) {
        if (refreshing_) return;
        faces ? model_.setReason(text.toStdString()) : model_.setCategory(text.toStdString());
    });
    choiceRow->addWidget(category_, 1);
    column->addLayout(choiceRow);
    if (faces) {
        auto* pending = new QCheckBox(qs(M::kPendingOnly), content);
        // Set before connecting, because toggled() would otherwise report the initial value as an
        // edit.
        pending->setChecked(model_.value().pendingOnly);
        connect(pending, &QCheckBox::toggled, this, [this](bool on) { model_.setPendingOnly(on); });
        column->addWidget(pending);
    }

    search_ = new QLineEdit(content);
    search_->setObjectName("browse.filters.search");
    search_->setPlaceholderText(qs(M::kSearch));
    // textEdited fires only for typing, not for setText, so refresh() can fill the field without
    // writing back to the model.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setSearch(text.toStdString()); });
    column->addWidget(search_);

    // Makes a labelled row and stores its box in the member passed by reference. The box must be
    // assigned before connecting, since the handler copies the pointer as it is then. The handler
    // captures by value because it outlives this constructor's locals.
    auto metadataPicker = [&](const char* titleText, QComboBox*& box, const char* identifier, bool camera) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(qs(titleText), content));
        box = new QComboBox(content);
        box->setObjectName(identifier);
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box, camera](int index) {
            const QVariant item = box->itemData(index);
            // An item without data stands for no restriction and becomes nullopt, which keeps it
            // apart from an item whose value is an empty string.
            const std::optional<std::string> value =
                item.isValid() ? std::optional(item.toString().toStdString()) : std::nullopt;
            camera ? model_.setCamera(value) : model_.setSerial(value);
        });
        row->addWidget(box, 1);
        column->addLayout(row);
    };
    metadataPicker(M::kCamera, camera_, "browse.filters.camera", true);
    metadataPicker(M::kSerial, serial_, "browse.filters.serial", false);
    column->addWidget(caption(qs(M::kSerialNote), content));

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(qs(M::kMedia), content));
    media_ = picker(M::mediaOptions(), content);
    media_->setObjectName("browse.filters.media");
    // The index is cast straight to the enum, so the options must be listed in the order of the
    // enum's values, starting at 0. The same holds for the review picker below.
    connect(media_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { model_.setMedia(static_cast<BrowseMedia>(index)); });
    kinds->addWidget(media_, 1);
    kinds->addWidget(new QLabel(qs(M::kReview), content));
    review_ = picker(M::reviewOptions(), content);
    review_->setObjectName("browse.filters.review");
    connect(review_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { model_.setReview(static_cast<BrowseReview>(index)); });
    kinds->addWidget(review_, 1);
    column->addLayout(kinds);

    auto* dates = new QVBoxLayout;
    dates->setSpacing(8);
    // Makes a check box and a date field for one end of the range; `start` selects which pair of
    // model setters they call.
    auto datePair = [&](const char* toggleText, QCheckBox*& toggle, QDateTimeEdit*& edit, const char* identifier,
                        bool start) {
        toggle = new QCheckBox(qs(toggleText), content);
        toggle->setObjectName(QString::fromUtf8(identifier) + QStringLiteral(".toggle"));
        connect(toggle, &QCheckBox::clicked, this,
                [this, start](bool on) { start ? model_.setFromEnabled(on) : model_.setThroughEnabled(on); });
        dates->addWidget(toggle);
        edit = new QDateTimeEdit(content);
        edit->setObjectName(identifier);
        // Matches the UTC values that qdate() makes, so the field shows the same clock time
        // whatever zone the computer is in.
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm"));
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, start](const QDateTime& value) {
            // setDateTime in refresh() fires this signal too; without the check, showing a date
            // would write it back to the model.
            if (refreshing_) return;
            start ? model_.setFrom(fromQDate(value)) : model_.setThrough(fromQDate(value));
        });
        dates->addWidget(edit);
    };
    datePair(M::kFromToggle, fromToggle_, from_, "browse.filters.from", true);
    datePair(M::kThroughToggle, throughToggle_, through_, "browse.filters.through", false);
    unknownTime_ = new QCheckBox(qs(M::kUnknownTime), content);
    unknownTime_->setObjectName("browse.filters.unknownTime");
    connect(unknownTime_, &QCheckBox::clicked, this, [this](bool on) { model_.setIncludeUnknownTime(on); });
    dates->addWidget(unknownTime_);
    dates->addWidget(caption(qs(M::kDateNote), content));
    warning_ = caption(qs(M::kInvalidWarning), content, false);
    warning_->setObjectName("browse.filters.warning");
    warning_->setStyleSheet(QStringLiteral("color: #FF9500;"));
    dates->addWidget(warning_);
    column->addLayout(dates);

    auto* reset = new QPushButton(qs(M::kReset), content);
    reset->setObjectName("browse.filters.reset");
    connect(reset, &QPushButton::clicked, this, [this] { model_.reset(); });
    column->addWidget(reset, 0, Qt::AlignLeft);
    column->addWidget(dividerLine(content));

    auto* favoritesTitle = new QLabel(QStringLiteral("★ ") + qs(M::kFavorites), content);
    favoritesTitle->setFont(headline);
    column->addWidget(favoritesTitle);
    favorites_ = new QVBoxLayout;
    favorites_->setSpacing(4);
    column->addLayout(favorites_);

    auto* saveRow = new QHBoxLayout;
    nameField_ = new QLineEdit(content);
    nameField_->setObjectName("browse.filters.name");
    nameField_->setPlaceholderText(qs(M::kNamePlaceholder));
    nameField_->setText(name_);
    // Each keystroke goes into the button's own string, so a half-typed name is still there when
    // the popover is opened again. save_ is created further down, but this runs only on typing,
    // when it already exists.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        name_ = text;
        save_->setEnabled(model_.canSave(name_.toStdString()));
    });
    saveRow->addWidget(nameField_, 1);
    save_ = new QPushButton(qs(M::kSave), content);
    save_->setObjectName("browse.filters.save");
    connect(save_, &QPushButton::clicked, this, [this] {
        // The name is cleared only when the save succeeds; after a refusal it stays for
        // correction. The refresh in both cases updates the message, the list and the save button.
        if (model_.save(name_.toStdString())) name_.clear();
        refresh();
    });
    saveRow->addWidget(save_);
    column->addLayout(saveRow);
    message_ = caption({}, content);
    message_->setObjectName("browse.filters.message");
    column->addWidget(message_);
    column->addStretch(1);
    refresh();
}

// Copies the model's state into the controls, working from one snapshot of the value. refreshing_
// must be true throughout and cleared at the end; an early return in between would leave the
// category and date handlers ignoring the user.
void BrowseFilterPopover::refresh() {
    refreshing_ = true;
    const BrowsePresetValue value = model_.value();
    count_->setText(qs(model_.countText()));
    category_->setCurrentText(qs(value.scope == BrowseScope::faces ? value.reason : value.category));
    // Written only when different, because setText moves the cursor to the end and would disturb
    // someone typing in the middle. The name field below is treated the same way.
    if (search_->text().toStdString() != value.metadata.search) search_->setText(qs(value.metadata.search));
    // Refills a box and selects the item that matches `selected`. With the choices none, A and B,
    // nullopt selects index 0 and B selects index 2. If nothing matches, the first item stays
    // selected, as Qt chooses it when filling an empty box.
    auto fill = [](QComboBox* box, const std::vector<BrowseFilterPopoverModel::Choice>& choices,
                   const std::optional<std::string>& selected) {
        box->clear();
        for (const auto& choice : choices)
            box->addItem(qs(choice.title), choice.value ? QVariant(qs(*choice.value)) : QVariant());
        for (int i = 0; i < box->count(); ++i) {
            const QVariant item = box->itemData(i);
            if ((!selected && !item.isValid()) || (selected && item.isValid() && item.toString() == qs(*selected)))
                box->setCurrentIndex(i);
        }
    };
    fill(camera_, model_.cameraChoices(), value.metadata.camera);
    fill(serial_, model_.serialChoices(), value.metadata.serial);
    media_->setCurrentIndex(static_cast<int>(value.metadata.media));
    review_->setCurrentIndex(static_cast<int>(value.metadata.review));
    fromToggle_->setChecked(value.metadata.from.has_value());
    throughToggle_->setChecked(value.metadata.through.has_value());
    // A date field shows only while its end of the range is set. The date is written only then as
    // well, so a hidden field keeps its last content.
    from_->setVisible(value.metadata.from.has_value());
    through_->setVisible(value.metadata.through.has_value());
    if (value.metadata.from) from_->setDateTime(qdate(*value.metadata.from));
    if (value.metadata.through) through_->setDateTime(qdate(*value.metadata.through));
    unknownTime_->setVisible(model_.showsUnknownTime());
    unknownTime_->setChecked(value.metadata.includeUnknownTime);
    warning_->setVisible(model_.showsInvalidWarning());
    if (nameField_->text() != name_) nameField_->setText(name_);
    save_->setEnabled(model_.canSave(name_.toStdString()));
    message_->setText(qs(model_.messageLine()));
    rebuildFavorites();
    refreshing_ = false;
}

// Throws away all the rows and builds them again from the model. takeAt hands over the layout
// item, which is deleted at once, but the row widget goes through deleteLater: removing a
// favourite gets here from that row's own menu, which is still in use.
void BrowseFilterPopover::rebuildFavorites() {
    while (QLayoutItem* item = favorites_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (const BrowsePreset& preset : model_.favorites()) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* apply = new QPushButton(qs(preset.name), row);
        apply->setObjectName(QStringLiteral("browse.favorite.") + qs(preset.id.text()));
        apply->setStyleSheet(QStringLiteral("text-align: left;"));
        // Captures a copy of the preset, because the loop's reference does not last until the
        // click.
        connect(apply, &QPushButton::clicked, this, [this, preset] { model_.apply(preset); });
        layout->addWidget(apply, 1);
        auto* manage = new QToolButton(row);
        manage->setText(QStringLiteral("…"));
        manage->setFixedWidth(26);
        manage->setAccessibleName(qs(preset.name + "を管理"));
        manage->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(manage);
        // The action remembers the identifier rather than a position, so it still means the same
        // favourite if the list changes.
        const platform::Uuid id = preset.id;
        menu->addAction(qs(BrowseFilterPopoverModel::kRemove), this, [this, id] {
            model_.remove(id);
            refresh();
        });
        // setMenu does not take ownership; the menu is a child of the tool button and goes away
        // with its row.
        manage->setMenu(menu);
        layout->addWidget(manage);
        favorites_->addWidget(row);
    }
}

}  // namespace selvarin::ui
