#include "ui/simple/ReviewFilterChipsView.h"

#include "model/AssetRecord.h"
#include "model/PhotoBrowseFilter.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/simple/ReviewFilterChipsModel.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace selvarin::ui {

ReviewFilterChipsView::ReviewFilterChipsView(Assets assets, std::function<BrowseReview()> selected,
                                             std::function<void(BrowseReview)> select, QWidget* parent)
    : QWidget(parent), assets_(std::move(assets)), selected_(std::move(selected)), select_(std::move(select)) {
    setObjectName("overview.reviewChips");
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(7);
    const BrowseReview current = selected_();
    for (const ReviewFilterChip& chip : reviewFilterChips({}, current)) {
        auto* button = new QPushButton(this);
        button->setObjectName(qs(chip.identifier));
        button->setCheckable(true);
        const BrowseReview review = chip.review;
        connect(button, &QPushButton::clicked, this, [this, review] {
            if (selected_() != review) select_(review);
            refresh();
        });
        layout_->addWidget(button);
    }
    layout_->addStretch(1);
    refresh();
}

void ReviewFilterChipsView::refresh() {
    const ThemeColors& colors = currentTheme();
    QColor accent = colors(SelvarinColorRole::accent);
    accent.setAlphaF(0.2f);
    QColor plain = colors(SelvarinColorRole::text);
    plain.setAlphaF(0.055f);
    const auto chips = reviewFilterChips(assets_(), selected_());
    styles_.resize(chips.size());
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const ReviewFilterChip& chip = chips[i];
        auto* button = findChild<QPushButton*>(qs(chip.identifier));
        if (!button) continue;
        const QString title = qs(chip.title);
        if (button->text() != title) button->setText(title);
        button->setChecked(chip.selected);
        button->setAccessibleDescription(chip.selected ? QStringLiteral("selected") : QString());
        const QColor fill = chip.selected ? accent : plain;
        // A new style sheet polishes the button again: set only when its look changed.
        QString style = QStringLiteral("QPushButton { background: rgba(%1,%2,%3,%4); border: none; border-radius: 12px; "
                                             "padding: 7px 10px; font-weight: %5; color: %6; }")
                                  .arg(fill.red())
                                  .arg(fill.green())
                                  .arg(fill.blue())
                                  .arg(fill.alphaF())
                                  .arg(chip.selected ? 600 : 400)
                                  .arg(colors(SelvarinColorRole::text).name());
        if (style != styles_[i]) {
            button->setStyleSheet(style);
            styles_[i] = std::move(style);
        }
    }
}

}  // namespace selvarin::ui
