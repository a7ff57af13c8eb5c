#include "ui/comparison/EndOfSessionView.h"

#include "ui/widgets/WidgetFonts.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/comparison/WorkspaceControls.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

EndOfSessionView::EndOfSessionView(WorkspaceControls& controls, QWidget* parent)
    : QWidget(parent), controls_(controls) {
    setObjectName("workspace.endOfSession");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("このセッションの終端です"), this);
    title->setFont(pixelFont(font(), 20, true));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    counts_ = new QLabel(this);
    counts_->setObjectName("workspace.endOfSession.counts");
    layout->addWidget(counts_, 0, Qt::AlignHCenter);
    button_ = new QPushButton(this);
    button_->setObjectName("workspace.endOfSession.next");
    button_->setProperty("prominent", true);
    connect(button_, &QPushButton::clicked, this, [this] { controls_.endOfSessionAction(); });
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void EndOfSessionView::refresh() {
    const EndOfSessionPanel panel = controls_.endOfSession();
    counts_->setText(qs(panel.counts));
    button_->setText(qs(panel.button));
}

}  // namespace selvarin::ui
