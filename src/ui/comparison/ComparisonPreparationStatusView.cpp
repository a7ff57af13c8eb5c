/*
 * Shows the state of a comparison preparation run, with its controls, progress bar, capacity
 * notice and a popup list of failures. The widgets are built once; refresh() then derives a fresh
 * status from the monitor's progress and the file operation flag and sets texts and visibility
 * from it. The buttons for starting, cancelling and clearing only call the image work object and
 * leave the display to the next refresh(). The popup is made on demand, and refresh() refills or
 * closes it while it is open.
 */
#include "ui/comparison/ComparisonPreparationStatusView.h"

#include "imaging/ComparisonPreparationStatus.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "ui/widgets/FlowBoxLayout.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/WrappedLabel.h"

#include <QFontDatabase>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

using Status = imaging::ComparisonPreparationStatus;

// Makes a label whose font is the default scaled by `scale`: 10 points at 0.85 become 8.5. Plain
// text keeps Qt from reading markup into failure names and reasons that happen to contain angle
// brackets.
QLabel* wrapped(const QString& text, QWidget* parent, double scale, bool secondary) {
    auto* label = new WrappedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    if (secondary) label->setProperty("secondary", true);
    return label;
}

}  // namespace

ComparisonPreparationStatusView::ComparisonPreparationStatusView(StoreCore& core, ImageWork& images, QWidget* parent)
    : QWidget(parent), core_(core), images_(images) {
    setObjectName("preparationStatus");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    status_ = wrapped(QString(), this, 0.85, false);
    status_->setObjectName("preparationStatus.line");
    // Counts that change while a run goes on keep their place: digits of one width.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Takes the size from the label, which is already scaled, because the system's fixed font
    // comes with its own size.
    mono.setPointSizeF(status_->font().pointSizeF());
    status_->setFont(mono);
    layout->addWidget(status_);

    // The controls side by side, onto further rows when the panel is narrow.
    auto* row = new FlowBoxLayout(10, 8);
    reused_ = wrapped(QString(), this, 0.85, true);
    reused_->setWordWrap(false);
    failures_ = new QPushButton(qs(Status::kFailuresButton), this);
    failures_->setObjectName("preparationStatus.failures");
    cancel_ = new QPushButton(qs(Status::kCancelButton), this);
    cancel_->setObjectName("preparationStatus.cancel");
    start_ = new QPushButton(this);
    start_->setObjectName("preparationStatus.start");
    cacheMenu_ = new QPushButton(qs(Status::kCacheMenu), this);
    cacheMenu_->setObjectName("preparationStatus.cacheMenu");
    auto* menu = new QMenu(cacheMenu_);
    QAction* clear = menu->addAction(qs(Status::kClearCacheItem));
    cacheMenu_->setMenu(menu);
    // The casts give the braced list one element type, which its deduction needs. All five
    // controls stay in the row for good, and refresh() only shows or hides them.
    for (QWidget* widget : {static_cast<QWidget*>(reused_), static_cast<QWidget*>(failures_),
                            static_cast<QWidget*>(cancel_), static_cast<QWidget*>(start_),
                            static_cast<QWidget*>(cacheMenu_)})
        row->addWidget(widget);
    layout->addLayout(row);
    connect(failures_, &QPushButton::clicked, this, [this] { showFailures(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { images_.cancelComparisonPreparation(); });
    connect(start_, &QPushButton::clicked, this, [this] { images_.startComparisonPreparation(); });
    connect(clear, &QAction::triggered, this, [this] { images_.clearComparisonPreparationCache(); });

    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);

    capacity_ = new QWidget(this);
    auto* capacity = new QVBoxLayout(capacity_);
    capacity->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(capacity_);
    symbol->setPixmap(symbolPixmap(QStringLiteral("externaldrive.badge.exclamationmark"), 14,
                                   currentTheme()(SelvarinColorRole::caution), devicePixelRatioF()));
    titleRow->addWidget(symbol);
    auto* title = wrapped(qs(Status::kCapacityTitle), capacity_, 0.85, false);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    capacity->addLayout(titleRow);
    capacity->addWidget(wrapped(qs(Status::kCapacityBody), capacity_, 0.85, false));
    capacity->addWidget(wrapped(qs(Status::kCapacityNote), capacity_, 0.75, true));
    layout->addWidget(capacity_);
    layout->addWidget(wrapped(qs(Status::kClosingLine), this, 0.75, true));
    // Comes last because it touches the widgets created above, and fills those created with empty
    // text.
    refresh();
}

// Left to the QWidget destructor, the popup would go as a child after this class's members had
// ended, and its destroyed handler would then write to showingFailures_. Deleting null when no
// list is open does nothing.
ComparisonPreparationStatusView::~ComparisonPreparationStatusView() {
    // The open list goes while this view is still whole: its end tells the view.
    delete failureList_.data();
}

QWidget* ComparisonPreparationStatusView::failureList() const { return failureList_.data(); }

void ComparisonPreparationStatusView::refresh() {
    const Status status = Status::of(images_.comparisonPreparationMonitor().progress, core_.isFileOperationRunning());
    setEnabled(status.enabled);
    status_->setText(qs(status.statusLine));
    // The status lists the controls to show; a control not in that list is hidden.
    auto has = [&](Status::Control control) {
        return std::find(status.controls.begin(), status.controls.end(), control) != status.controls.end();
    };
    reused_->setVisible(has(Status::Control::reusedCount));
    reused_->setText(qs(status.reusedText));
    failures_->setVisible(has(Status::Control::failuresButton));
    cancel_->setVisible(has(Status::Control::cancelButton));
    start_->setVisible(has(Status::Control::startButton));
    start_->setText(qs(status.startTitle));
    cacheMenu_->setVisible(has(Status::Control::cacheMenu));
    bar_->setVisible(status.progressBar.has_value());
    if (status.progressBar) {
        // The range is set before the value because QProgressBar ignores a value outside its
        // range. The pair is done and total: 12 of 40 fills the bar to 30 percent.
        bar_->setRange(0, static_cast<int>(status.progressBar->second));
        bar_->setValue(static_cast<int>(status.progressBar->first));
    }
    capacity_->setVisible(status.showsCapacityNotice);
    // The list hangs below the failures button, so it closes once that button is no longer
    // offered.
    if (!has(Status::Control::failuresButton) && failureList_) {
        failureList_->close();
    } else if (failureList_ && status.failures != listedFailures_) {
        fillFailureList(qs(status.failureHeading), status.failures);  // the failures found since it opened
    }
}

void ComparisonPreparationStatusView::showFailures() {
    // Derived anew at the click, so the list opens with the failures known now rather than those
    // of the last refresh().
    const Status status = Status::of(images_.comparisonPreparationMonitor().progress, core_.isFileOperationRunning());
    auto* popup = new QScrollArea(this);
    popup->setObjectName("preparationStatus.failureList");
    // The popup flag makes this child a window of its own, which Qt closes on a click outside it;
    // the attribute below then deletes it.
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFixedSize(420, 300);
    // Lets the content follow the viewport's width, so that long reasons wrap.
    popup->setWidgetResizable(true);
    // Must be set before the fill, which installs its content through this pointer.
    failureList_ = popup;
    fillFailureList(qs(status.failureHeading), status.failures);
    // A window is placed in screen coordinates, hence the mapping. For a button 24 high whose top
    // left corner is at (100, 200) on screen, the list opens at (100, 224).
    popup->move(failures_->mapToGlobal(QPoint(0, failures_->height())));
    showingFailures_ = true;
    // Tied to the popup's destruction, so the flag is reset however the list ends: by an outside
    // click, by refresh() or by this view's destructor.
    connect(popup, &QObject::destroyed, this, [this] { showingFailures_ = false; });
    popup->show();
}

void ComparisonPreparationStatusView::fillFailureList(
    const QString& headingText, const std::vector<imaging::ComparisonPreparationFailure>& failures) {
    // Kept as a copy for refresh() to compare against, since the status passed in lives only as
    // long as the caller.
    listedFailures_ = failures;
    // Has no parent until the scroll area takes ownership at the end; the labels are its children
    // and go with it when a later fill replaces it.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(8);
    auto* heading = new QLabel(headingText, content);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    layout->addWidget(heading);
    for (const auto& failure : failures) {
        auto* name = wrapped(qs(failure.name), content, 0.85, false);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        layout->addWidget(name);
        layout->addWidget(wrapped(qs(failure.reason), content, 0.85, false));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    layout->addStretch(1);
    // Installed only once its layout is filled, because QScrollArea expects the layout to be in
    // place before the widget is set.
    failureList_->setWidget(content);  // deletes the list drawn before
}

}  // namespace selvarin::ui
