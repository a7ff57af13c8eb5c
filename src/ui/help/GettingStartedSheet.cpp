/*
 * Draws the getting-started guide from one set of inputs and sends its button clicks back out
 * through the services. The constructor builds the lasting frame once; refresh() then asks for the
 * inputs anew and replaces the section content and the bottom row, but only when the inputs differ
 * from those last drawn in drawn_. showSection() clears drawn_ to force that redraw, because the
 * section is not part of the inputs. Clicks end in begin() or in the close service, apart from the
 * saving help button, which goes through the model.
 */
#include "ui/help/GettingStartedSheet.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/help/HelpWidgets.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using Model = GettingStartedGuideModel;
using Kind = GettingStartedItem::Kind;

// Decides in refresh() whether the sheet is drawn again. Every input that the guide's content or
// buttons depend on must be compared here, otherwise a change in that input alone would leave the
// old drawing up.
bool sameInputs(const GettingStartedGuideInputs& a, const GettingStartedGuideInputs& b) {
    return a.projectOpen == b.projectOpen && a.hasExplicitDecisions == b.hasExplicitDecisions &&
           a.exposureBeingDragged == b.exposureBeingDragged && a.canBegin == b.canBegin &&
           a.externalStorageConfigured == b.externalStorageConfigured &&
           a.externalStorageDisplayPath == b.externalStorageDisplayPath &&
           a.lightroomStatusTitle == b.lightroomStatusTitle;
}

// The names end up in object names: photos becomes "welcome.photos". The switch has no default, so
// a compiler can warn about an action added without a name; a value outside the cases yields an
// empty suffix.
const char* actionName(GettingStartedAction action) {
    switch (action) {
        case GettingStartedAction::photos: return "photos";
        case GettingStartedAction::sample: return "sample";
        case GettingStartedAction::storage: return "storage";
        case GettingStartedAction::importRecords: return "importRecords";
    }
    return "";
}

// The number of a step in a circle of the accent colour.
QLabel* stepNumber(const std::string& number, QWidget* parent) {
    auto* label = plainLabel(qs(number), {0.85, true, false, false, false, false}, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(24, 24);
    const ThemeColors& colors = currentTheme();
    // The radius of 12 is half the fixed size of 24, which is what makes the square label a
    // circle, so the two change together. The colours are written into the string as they are now;
    // a later theme shows only when the label is built again.
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px;")
                             .arg(colors(SelvarinColorRole::accent).name(), colors(SelvarinColorRole::onAccent).name()));
    return label;
}

}  // namespace

// The inputs service must be set before construction, because the closing refresh() already calls
// it. That call has to stay last, since it uses the picker, the scroll area, the warning and the
// button row.
GettingStartedSheet::GettingStartedSheet(GettingStartedSheetServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setObjectName("sheet.gettingStarted");
    setWindowTitle(qs(Model::kTitle));
    setFixedWidth(Model::kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Model::kPadding, Model::kPadding, Model::kPadding, Model::kPadding);
    layout->setSpacing(Model::kSpacing);
    auto* title = plainLabel(qs(Model::kTitle), {1.45, true}, this);
    title->setObjectName("welcome.title");
    layout->addWidget(title);
    layout->addWidget(plainLabel(qs(Model::kSubtitle), {0.95, false, false, true}, this));

    std::vector<QString> labels;
    // The labels follow the order of kSections, so the index the picker reports can be looked up
    // in the same array. refresh() goes the other way with the section's enum value, so each
    // section's value must equal its position in kSections.
    for (const GettingStartedSection section : Model::kSections) labels.push_back(qs(std::string(rawValue(section))));
    picker_ = new SimpleSegmentedControl(labels, Model::kPickerIdentifier, this);
    picker_->setAccessibleName(qs(Model::kPickerTitle));
    picker_->onChoose = [this](int index) { showSection(Model::kSections[static_cast<std::size_t>(index)]); };
    layout->addWidget(picker_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("welcome.content");
    scroll_->setFixedHeight(Model::kScrollHeight);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the viewport equally wide for short and long sections, so text
    // does not wrap differently when one appears.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll_);

    warning_ = plainLabel(qs(Model::kWarning), {0.85}, this);
    warning_->setObjectName("welcome.warning");
    tintLabel(*warning_, SelvarinColorRole::reject);
    layout->addWidget(warning_);
    layout->addWidget(dividerLine(this));
    buttonRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buttonRow_);
    refresh();
}

GettingStartedSheet::~GettingStartedSheet() = default;

// Choosing the section already shown changes nothing, not even the scroll position.
void GettingStartedSheet::showSection(GettingStartedSection section) {
    if (section == section_) return;
    section_ = section;
    // The inputs are usually the same as before, so without this reset refresh() would return
    // early and leave the previous section on screen.
    drawn_.reset();
    refresh();
    // Must follow refresh(), because rebuildContent() puts the old section's scroll offset back; a
    // newly chosen section starts at its top.
    scroll_->verticalScrollBar()->setValue(0);
}

// Can be called as often as wanted. The picker and the warning are brought up to date on each
// call, ahead of the comparison that may skip the costlier rebuild.
void GettingStartedSheet::refresh() {
    const GettingStartedGuideInputs inputs = services_.inputs();
    picker_->setChosen(static_cast<int>(section_));
    picker_->restyle();
    warning_->setVisible(Model::warning(inputs).has_value());
    // Leaving the widgets alone when nothing changed also keeps keyboard focus and a half-finished
    // click on them intact.
    if (drawn_ && sameInputs(*drawn_, inputs)) return;
    drawn_ = inputs;
    rebuildContent(inputs);

    auto* row = static_cast<QHBoxLayout*>(buttonRow_->layout());
    // takeAt() hands over the layout item but not its widget, so the two are released separately;
    // the stretch has no widget, and the loop ends when takeAt() returns null. deleteLater() lets
    // a button finish delivering its click if that click led to this refresh.
    while (QLayoutItem* old = row->takeAt(0)) {
        if (QWidget* widget = old->widget()) widget->deleteLater();
        delete old;
    }
    bool stretched = false;
    for (const GettingStartedButton& button : Model::bottomRow(inputs)) {
        auto* push = new QPushButton(qs(button.title), buttonRow_);
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press
        // one of them by accident.
        push->setAutoDefault(false);
        push->setEnabled(button.enabled);
        if (button.prominent) push->setProperty("prominent", true);
        // The first match names the button: its own identifier, then its action, then its title.
        // With no identifier and the action storage it is "welcome.storage"; with neither, only
        // the title kClose gives "welcome.close".
        if (!button.identifier.empty()) {
            push->setObjectName(qs(button.identifier));
        } else if (button.action) {
            push->setObjectName(QStringLiteral("welcome.") + actionName(*button.action));
        } else {
            push->setObjectName(button.title == Model::kClose ? QStringLiteral("welcome.close")
                                                              : QStringLiteral("welcome.backToCulling"));
        }
        if (button.action) {
            // Captured by value, because the click comes long after the loop variable is gone.
            const GettingStartedAction action = *button.action;
            connect(push, &QPushButton::clicked, this, [this, action] { begin(action); });
        } else {
            connect(push, &QPushButton::clicked, this, [this] { services_.close(); });
        }
        row->addWidget(push);
        // "閉じる", then the space, then the actions.
        if (!stretched) {
            row->addStretch(1);
            stretched = true;
        }
    }
}

// Passes the close service on instead of calling it, so the sheet stays up until the begin service
// decides to close it.
void GettingStartedSheet::begin(GettingStartedAction action) {
    services_.begin(action, services_.close);
}

// Replaces the whole page of the current section but keeps the reader's place, so a store change
// does not make the text jump.
void GettingStartedSheet::rebuildContent(const GettingStartedGuideInputs& inputs) {
    const int scrolled = scroll_->verticalScrollBar()->value();
    // Built without a parent because setWidget() below takes ownership. It also deletes the
    // previous page, so no pointer into a page may be kept past a rebuild.
    auto* content = new QWidget;
    content->setObjectName("welcome.section." + QString::number(static_cast<int>(section_)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 12, 4);
    column->setSpacing(Model::sectionSpacing(section_));
    for (const GettingStartedItem& entry : Model::content(section_, inputs)) column->addWidget(item(entry, content));
    column->addStretch(1);
    scroll_->setWidget(content);
    // The scroll bar clamps the value to its range, so an offset too large for a shorter page ends
    // at the bottom.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Turns one model entry into a widget under `parent` and calls itself for the children of group
// boxes and disclosures. The caller has to add the result to a layout; it is never null, as a kind
// that matches no case gives an empty widget.
QWidget* GettingStartedSheet::item(const GettingStartedItem& entry, QWidget* parent) {
    switch (entry.kind) {
        case Kind::step: {
            auto* row = new QWidget(parent);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            layout->addWidget(stepNumber(entry.number, row), 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(5);
            texts->addWidget(plainLabel(qs(entry.title), {1.05, false, true}, row));
            texts->addWidget(plainLabel(qs(entry.text), {0.85, false, false, true}, row));
            layout->addLayout(texts, 1);
            return row;
        }
        case Kind::text: return plainLabel(qs(entry.text), {0.85}, parent);
        case Kind::note: return plainLabel(qs(entry.text), {0.85, false, false, true}, parent);
        case Kind::status: {
            auto* row = new QWidget(parent);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(plainLabel(qs(entry.title), {0.85, false, false, false, false, false}, row));
            auto* value = plainLabel(qs(entry.text), {0.85, false, true, false, false, false}, row);
            value->setObjectName("welcome.lightroomStatus");
            layout->addWidget(value);
            layout->addStretch(1);
            return row;
        }
        case Kind::dataLocation: {
            // The folder's path comes from outside: plain text, selectable.
            auto* label = plainLabel(qs(entry.text), {0.85, false, false, false, true}, parent);
            label->setObjectName("welcome.dataLocation");
            return label;
        }
        case Kind::actionButton: {
            auto* holder = new QWidget(parent);
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            auto* button = new QPushButton(qs(entry.title), holder);
            button->setAutoDefault(false);
            // An actionButton entry must carry an action, since it is dereferenced without a check
            // here and below.
            button->setObjectName(QStringLiteral("welcome.") + actionName(*entry.action));
            button->setEnabled(entry.enabled);
            layout->addWidget(button, 0, Qt::AlignLeft);
            // An action this build does not offer says why under its button.
            if (const auto reason = services_.unavailable ? services_.unavailable(*entry.action) : std::nullopt) {
                button->setToolTip(qs(*reason));
                auto* why = plainLabel(qs(*reason), {0.8, false, false, true}, holder);
                why->setObjectName(button->objectName() + ".unavailable");
                layout->addWidget(why);
            }
            const GettingStartedAction action = *entry.action;
            connect(button, &QPushButton::clicked, this, [this, action] { begin(action); });
            return holder;
        }
        case Kind::helpButton: {
            auto* holder = new QWidget(parent);
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* button = new QPushButton(qs(entry.title), holder);
            button->setAutoDefault(false);
            button->setObjectName("welcome.savingHelp");
            connect(button, &QPushButton::clicked, this, [this] {
                // The queue pointer is null by default and is dereferenced on the click, so it
                // must be set for a guide that contains this button.
                Model::pressSavingHelp(services_.close, *services_.mainQueue, services_.helpOpener);
            });
            layout->addWidget(button);
            layout->addStretch(1);
            return holder;
        }
        case Kind::groupBox: {
            auto* box = new QGroupBox(qs(entry.title), parent);
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(6, 6, 6, 6);
            layout->setSpacing(entry.spacing);
            for (const GettingStartedItem& child : entry.children) layout->addWidget(item(child, box));
            return box;
        }
        // The open state lives in storageOptionsOpen_ rather than in the widgets, so a rebuild
        // brings the box back as the user left it. The flag is shared by all disclosure entries of
        // the sheet.
        case Kind::disclosure: {
            auto* holder = new QWidget(parent);
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(entry.spacing);
            auto* toggle = new QToolButton(holder);
            toggle->setObjectName("welcome.storageOptions");
            toggle->setText(qs(entry.title));
            toggle->setCheckable(true);
            // Set before the handler is connected, so restoring the state does not count as a
            // toggle.
            toggle->setChecked(storageOptionsOpen_);
            toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            toggle->setArrowType(storageOptionsOpen_ ? Qt::DownArrow : Qt::RightArrow);
            toggle->setAutoRaise(true);
            layout->addWidget(toggle);
            auto* body = new QWidget(holder);
            auto* bodyLayout = new QVBoxLayout(body);
            bodyLayout->setContentsMargins(0, 8, 0, 0);
            bodyLayout->setSpacing(entry.spacing);
            // The children are built even while the box is closed; opening it only shows them and
            // needs no rebuild.
            for (const GettingStartedItem& child : entry.children) bodyLayout->addWidget(item(child, body));
            body->setVisible(storageOptionsOpen_);
            layout->addWidget(body);
            // Capturing the raw pointers works because toggle and body share one holder and go
            // away together with the page.
            connect(toggle, &QToolButton::toggled, this, [this, toggle, body](bool open) {
                storageOptionsOpen_ = open;
                toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                body->setVisible(open);
            });
            return holder;
        }
    }
    return new QWidget(parent);
}

}  // namespace selvarin::ui
