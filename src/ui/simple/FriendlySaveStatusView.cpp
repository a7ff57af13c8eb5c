/*
 * Shows two buttons, each with a pop-over under its control, and redraws them from the model's
 * content in refresh(). The two open states live in different places: the save health panel's is
 * in the model, while the preparation panel's is the view's own preparationOpen_. Clicks change
 * one of these states and then call refresh(), which presents or hides both pop-overs to match.
 */
#include "ui/simple/FriendlySaveStatusView.h"

#include "ui/comparison/ComparisonPreparationStatusView.h"
#include "ui/sheets/SaveHealthPanelView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimplePopover.h"
#include "ui/widgets/SimpleSymbols.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/simple/FriendlySaveStatusModel.h"
#include "workspace/sheets/SaveHealthPanelModel.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

FriendlySaveStatusView::FriendlySaveStatusView(const FriendlySaveStatusSlices& store, SimpleWorkspaceContext& context,
                                               QWidget* parent)
    : QWidget(parent), model_(std::make_unique<FriendlySaveStatusModel>(store)) {
    setObjectName("friendlySaveStatus");
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(30);
    // The function given to the panel's model closes through model_, since that is where refresh()
    // reads whether the panel shows.
    panelModel_ = std::make_unique<SaveHealthPanelModel>(store.core, context, [this] {
        model_->closeSaveHealth();
        refresh();
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(16);
    save_ = new QPushButton(this);
    save_->setObjectName(FriendlySaveStatusContent::kIdentifier);
    save_->setAccessibleName(qs(FriendlySaveStatusContent::kIdentifier));
    save_->setToolTip(qs(FriendlySaveStatusContent::kHelp));
    save_->setFlat(true);
    scaleFont(save_, 0.85);
    connect(save_, &QPushButton::clicked, this, [this] {
        model_->openSaveHealth();
        refresh();
    });
    layout->addWidget(save_, 0);
    layout->addStretch(1);
    preparation_ = new QPushButton(this);
    preparation_->setObjectName("friendlySaveStatus.preparation");
    preparation_->setFlat(true);
    scaleFont(preparation_, 0.85);
    connect(preparation_, &QPushButton::clicked, this, [this] {
        // Toggles, so a second click closes the panel, unlike the save button, whose click always
        // asks the model to open.
        preparationOpen_ = !preparationOpen_;
        refresh();
    });
    layout->addWidget(preparation_);

    panelPopover_ = new SimplePopover(save_, "friendlySaveStatus.saveHealth");
    auto* panelLayout = new QVBoxLayout(panelPopover_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panel_ = new SaveHealthPanelView(*panelModel_, panelPopover_);
    panelLayout->addWidget(panel_);
    preparationPopover_ = new SimplePopover(preparation_, "friendlySaveStatus.preparationPanel");
    auto* preparationLayout = new QVBoxLayout(preparationPopover_);
    preparationLayout->setContentsMargins(20, 20, 20, 20);
    preparationView_ = new ComparisonPreparationStatusView(store.core, store.images, preparationPopover_);
    preparationView_->setFixedWidth(480);
    preparationLayout->addWidget(preparationView_);
    refresh();
}

// Deleting in the body also removes the save health panel before panelModel_, which it was given
// by reference, is destroyed with the members.
FriendlySaveStatusView::~FriendlySaveStatusView() {
    // The pop-overs live in the window, which may outlive the bar.
    delete panelPopover_;
    delete preparationPopover_;
}

void FriendlySaveStatusView::refresh() {
    const FriendlySaveStatusContent content = model_->content();
    const ThemeColors& colors = currentTheme();
    const QColor color = colors(content.color);
    // A long line is cut to one line; the bar keeps its height.
    const QString text = qs(content.text);
    // The limit is 640 pixels measured in the button's own font; a shorter line stays as it is.
    // The fullText property keeps the uncut line.
    save_->setText(save_->fontMetrics().elidedText(text, Qt::ElideRight, 640));
    save_->setProperty("fullText", text);
    save_->setProperty("symbol", qs(content.symbol));
    // The symbol is drawn in a given colour, so it is made anew here to follow both the status and
    // the theme.
    save_->setIcon(simpleSymbolIcon(qs(content.symbol), 14, color));
    save_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; }").arg(color.name()));
    preparation_->setVisible(content.preparation.has_value());
    if (content.preparation) {
        const QColor quick = colors(content.preparation->color);
        preparation_->setText(qs(content.preparation->text));
        preparation_->setToolTip(qs(content.preparation->help));
        preparation_->setProperty("symbol", qs(content.preparation->symbol));
        preparation_->setIcon(simpleSymbolIcon(qs(content.preparation->symbol), 14, quick));
        preparation_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(quick.name()));
    } else {
        // Forgets the open state along with the indicator; otherwise the panel would open again by
        // itself when a preparation next appears.
        preparationOpen_ = false;
    }
    // Each panel is redrawn only while open, and before it is presented, so that it does not
    // appear with old content.
    if (content.showingSaveHealth) panel_->refresh();
    panelPopover_->present(content.showingSaveHealth);
    if (preparationOpen_) preparationView_->refresh();
    // Comes after the reset above, so a preparation that has ended also closes its panel in this
    // same call.
    preparationPopover_->present(preparationOpen_);
}

}  // namespace selvarin::ui
