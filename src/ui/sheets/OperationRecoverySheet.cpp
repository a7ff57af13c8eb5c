#include "ui/sheets/OperationRecoverySheet.h"

#include "output/OperationRecoverySheetModel.h"
#include "ui/widgets/QtStrings.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {
namespace {

using M = OperationRecoverySheetModel;

QLabel* text(const QString& value, QWidget* parent, double scale, bool selectable) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

}  // namespace

OperationRecoverySheet::OperationRecoverySheet(std::unique_ptr<OperationRecoverySheetModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
    setObjectName("sheet.operationRecovery");
    setWindowTitle(qs(M::kTitle));
    setMinimumSize(static_cast<int>(M::kMinimumWidth), static_cast<int>(M::kMinimumHeight));
    auto* layout = new QVBoxLayout(this);
    const int margin = static_cast<int>(M::kMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(static_cast<int>(M::kSpacing));
    auto* title = text(qs(M::kTitle), this, 1.35, false);
    title->setFont(weighted(title->font(), QFont::Bold));
    title->setObjectName("operationRecovery.title");
    layout->addWidget(title);
    auto* intro = text(qs(M::kIntro), this, 1.0, false);
    intro->setProperty("secondary", true);
    layout->addWidget(intro);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("operationRecovery.scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setObjectName("operationRecovery.rows");
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(static_cast<int>(M::kRowsSpacing));
    rows_->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // What a resume under way is doing: the store's activity and a busy bar.
    progress_ = new QWidget(this);
    progress_->setObjectName("operationRecovery.progress");
    auto* progressLayout = new QHBoxLayout(progress_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(progress_);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    progressLayout->addWidget(bar);
    progressText_ = text(QString(), progress_, 0.85, false);
    progressText_->setObjectName("operationRecovery.progressText");
    progressLayout->addWidget(progressText_, 1);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    auto* recheck = new QPushButton(qs(M::kRecheck), this);
    recheck->setObjectName("operationRecovery.recheck");
    recheck->setAutoDefault(false);
    auto* close = new QPushButton(qs(M::kClose), this);
    close->setObjectName("operationRecovery.close");
    close->setAutoDefault(false);
    buttons->addWidget(recheck);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The store's list and flag drive the sheet: the root view refreshes or closes it.
    connect(recheck, &QPushButton::clicked, this, [this] { model_->recheck(); });
    connect(close, &QPushButton::clicked, this, [this] { model_->close(); });
    refresh();
}

OperationRecoverySheet::~OperationRecoverySheet() = default;

void OperationRecoverySheet::refresh() {
    const std::optional<std::string> progress = model_->progressLine();
    progress_->setVisible(progress.has_value());
    if (progress) progressText_->setText(qs(*progress));
    // Everything but the closing stretch is drawn anew.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QWidget* content = rows_->parentWidget();
    int index = 0;
    for (const OperationRecoveryRow& row : model_->rows()) {
        const QString id = qs(row.operationID.text());
        auto* frame = new QFrame(content);
        frame->setObjectName("operationRecovery.row." + id);
        frame->setAttribute(Qt::WA_StyledBackground, true);
        frame->setProperty("recoveryRow", true);
        frame->setStyleSheet(
            QStringLiteral("QFrame[recoveryRow=\"true\"] { background: rgba(255, 255, 255, %1); border-radius: %2px; }")
                .arg(static_cast<int>(M::kRowWhiteOpacity * 255 + 0.5))
                .arg(static_cast<int>(M::kRowRadius)));
        auto* layout = new QVBoxLayout(frame);
        const int padding = static_cast<int>(M::kRowPadding);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->setSpacing(static_cast<int>(M::kRowSpacing));
        auto* headline = text(qs(row.headline), frame, 1.1, false);
        headline->setFont(weighted(headline->font(), QFont::DemiBold));
        headline->setObjectName("operationRecovery.headline");
        layout->addWidget(headline);
        auto* explanation = text(qs(row.explanation), frame, 0.85, false);
        explanation->setProperty("secondary", true);
        explanation->setObjectName("operationRecovery.explanation");
        layout->addWidget(explanation);

        auto* disclosure = new QToolButton(frame);
        disclosure->setObjectName("operationRecovery.details");
        disclosure->setText(qs(M::kDetails));
        disclosure->setCheckable(true);
        disclosure->setChecked(row.detailsOpen);
        disclosure->setArrowType(row.detailsOpen ? Qt::DownArrow : Qt::RightArrow);
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setAutoRaise(true);
        disclosure->setFont([&] {
            QFont font = disclosure->font();
            font.setPointSizeF(font.pointSizeF() * 0.85);
            return font;
        }());
        layout->addWidget(disclosure, 0, Qt::AlignLeft);
        if (row.detailsOpen) {
            // A list of its own, scrolled inside the row once it is taller than a few lines.
            auto* box = new QScrollArea(frame);
            box->setObjectName("operationRecovery.detailScroll");
            box->setWidgetResizable(true);
            box->setFrameShape(QFrame::NoFrame);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            auto* details = new QWidget(box);
            details->setObjectName("operationRecovery.detailLines");
            auto* lines = new QVBoxLayout(details);
            lines->setContentsMargins(0, static_cast<int>(M::kDetailsTopPadding), 0, 0);
            lines->setSpacing(static_cast<int>(M::kDetailsSpacing));
            auto* reportTitle = text(qs(row.detailTitle), details, 0.85, true);
            reportTitle->setFont(weighted(reportTitle->font(), QFont::DemiBold));
            lines->addWidget(reportTitle);
            for (const auto& line : row.detailLines) lines->addWidget(text(qs(line), details, 0.85, true));
            lines->addStretch(1);
            box->setWidget(details);
            // The lines' height at the row's width (they wrap), at most the bound.
            const int width = std::max(content->width() - 2 * padding, 200);
            const int wanted = lines->hasHeightForWidth() ? lines->totalHeightForWidth(width) : details->sizeHint().height();
            box->setFixedHeight(std::min(wanted, static_cast<int>(M::kDetailsMaximumHeight)));
            layout->addWidget(box);
        }
        const platform::Uuid operation = row.operationID;
        connect(disclosure, &QToolButton::clicked, this, [this, operation] {
            model_->toggleDetails(operation);
            refresh();
        });

        if (row.footer != OperationRecoveryRow::Footer::none || row.showsStopTracking) {
            auto* footer = new QHBoxLayout;
            if (row.footer == OperationRecoveryRow::Footer::resume) {
                auto* resume = new QPushButton(row.resumeTitle.empty() ? qs(M::kResume) : qs(row.resumeTitle), frame);
                resume->setObjectName("operationRecovery.resume");
                resume->setProperty("prominent", true);
                resume->setAutoDefault(false);
                resume->setEnabled(row.resumeEnabled);
                const bool external = row.external;
                connect(resume, &QPushButton::clicked, this, [this, operation, external] {
                    // An external run asks for its destination, then puts its
                    // plan up: nothing comes up over an open sheet, so this one
                    // closes first (it is deleted only later).
                    if (external) reject();
                    model_->resume(operation);
                });
                footer->addWidget(resume);
                if (!row.resumeEnabled && !row.resumeReason.empty()) {
                    auto* reason = text(qs(row.resumeReason), frame, 0.85, false);
                    reason->setObjectName("operationRecovery.resumeReason");
                    reason->setProperty("secondary", true);
                    footer->addWidget(reason, 1);
                }
            } else if (row.footer == OperationRecoveryRow::Footer::note) {
                auto* note = text(qs(row.note), frame, 0.85, false);
                note->setObjectName("operationRecovery.note");
                note->setStyleSheet(QStringLiteral("color: #E8871E;"));
                footer->addWidget(note, 1);
            }
            if (row.showsStopTracking) {
                footer->addStretch(row.footer == OperationRecoveryRow::Footer::note ? 0 : 1);
                auto* aside = new QPushButton(qs(M::kStopTracking), frame);
                aside->setObjectName("operationRecovery.stopTracking");
                aside->setToolTip(qs(M::kStopTrackingHelp));
                aside->setAutoDefault(false);
                aside->setEnabled(row.stopTrackingEnabled);
                connect(aside, &QPushButton::clicked, this, [this, operation] { model_->stopTracking(operation); });
                footer->addWidget(aside);
            } else if (row.footer != OperationRecoveryRow::Footer::note) {
                footer->addStretch(1);  // the note takes the row's width itself
            }
            layout->addLayout(footer);
        }
        rows_->insertWidget(index++, frame);
    }
    // Laid out now, so that the new rows are drawn at once, not at the next scroll.
    rows_->activate();
    content->adjustSize();
    content->update();
}

}  // namespace selvarin::ui
