#include "ui/lightroom/LightroomSettingsSheet.h"

#include "lightroom/screens/LightroomLinkSettingsModel.h"
#include "ui/lightroom/LightroomLinkSettingsView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace texts = lightroom::LightroomSettingsTexts;

LightroomSettingsSheet::LightroomSettingsSheet(lightroom::LightroomLink& link, QWidget* parent) : QDialog(parent) {
    setObjectName("sheet.lightroomSettings");
    setWindowTitle(qs(texts::kSheetTitle));
    setMinimumSize(560, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    auto* title = plainLabel(this, "sheet.lightroomSettings.title");
    title->setText(qs(texts::kSheetTitle));
    scaleFont(title, 1.3, true);
    column->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("sheet.lightroomSettings.scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(4, 4, 12, 4);
    page_ = new LightroomLinkSettingsView(link, holder);
    padded->addWidget(page_);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName("sheet.lightroomSettings.close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

}  // namespace selvarin::ui
