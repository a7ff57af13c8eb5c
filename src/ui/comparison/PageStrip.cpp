#include "ui/comparison/PageStrip.h"

#include "ui/widgets/ClearLayout.h"
#include "ui/widgets/WidgetFonts.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/comparison/WorkspaceControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace selvarin::ui {

PageStrip::PageStrip(WorkspaceControls& controls, QWidget* parent) : QWidget(parent), controls_(controls) {
    setObjectName("workspace.pages");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    text_ = new QLabel(this);
    text_->setObjectName("workspace.pages.text");
    text_->setFont(pixelFont(font(), 11));
    layout->addWidget(text_);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(5);
    layout->addLayout(buttons_);
}

void PageStrip::refresh() {
    const std::optional<PageNavigation> nav = controls_.pageNavigation();
    setVisible(nav.has_value());
    if (!nav) return;
    QString key = qs(nav->text);
    for (const PageButton& b : nav->buttons) key += QStringLiteral("|%1%2").arg(b.number).arg(b.current ? "*" : "");
    if (key == shown_) return;
    shown_ = key;
    text_->setText(qs(nav->text));
    clearLayout(buttons_);
    for (const PageButton& b : nav->buttons) {
        if (b.gapBefore) buttons_->addWidget(new QLabel(QStringLiteral("…"), this));
        auto* button = new QPushButton(QString::number(static_cast<long long>(b.number)), this);
        button->setObjectName(QStringLiteral("workspace.page.%1").arg(static_cast<long long>(b.number)));
        button->setFont(pixelFont(font(), 11, b.current));
        button->setEnabled(!b.current);
        button->setProperty("prominent", b.current);
        button->setAccessibleName(qs(b.accessibility));
        button->setToolTip(QStringLiteral("判定を変えずにこのページを表示します"));
        button->setFixedWidth(30);
        const std::int64_t number = b.number;
        connect(button, &QPushButton::clicked, this, [this, number] { controls_.showPage(number); });
        buttons_->addWidget(button);
    }
}

}  // namespace selvarin::ui
