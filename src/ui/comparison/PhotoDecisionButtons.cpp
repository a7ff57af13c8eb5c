#include "ui/comparison/PhotoDecisionButtons.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "workspace/comparison/DecisionControls.h"
#include "workspace/comparison/PhotoGridModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace selvarin::ui {
namespace {

QFont sized(const QFont& base, int pixels) {
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

QColor tintOf(ReviewState state) {
    const DecisionColour c = PhotoGridModel::colour(state);
    if (c.systemGray) return QColor(142, 142, 147, 115);
    return QColor(c.red, c.green, c.blue);
}

}  // namespace

PhotoDecisionButtons::PhotoDecisionButtons(StagedDecisions& staged, QWidget* parent)
    : QWidget(parent), staged_(staged) {
    setObjectName("photoDecisionButtons");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(this);
        button->setFont(sized(font(), 12));
        row->addWidget(button);
        buttons_.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, i] {
            const PhotoDecisionButtonsModel model = PhotoDecisionButtonsModel::of(staged_, assetID_);
            if (static_cast<std::size_t>(i) < model.buttons.size())
                PhotoDecisionButtonsModel::press(staged_, assetID_, model.buttons[static_cast<std::size_t>(i)].decision);
        });
    }
    savedNote_ = new QLabel(this);
    savedNote_->setFont(sized(font(), 10));
    savedNote_->setProperty("secondary", true);
    row->addWidget(savedNote_);
    row->addStretch(1);
}

void PhotoDecisionButtons::refresh(const platform::Uuid& assetID) {
    assetID_ = assetID;
    PhotoDecisionButtonsModel model = PhotoDecisionButtonsModel::of(staged_, assetID);
    if (shown_ == model) return;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QPushButton* button = buttons_[i];
        button->setVisible(i < model.buttons.size());
        if (i >= model.buttons.size()) continue;
        const PhotoDecisionButtonModel& b = model.buttons[i];
        button->setObjectName(qs(b.accessibilityIdentifier));
        button->setText(qs(b.title));
        button->setToolTip(qs(b.help));
        button->setAccessibleName(qs(b.accessibilityLabel));
        button->setIcon(symbolIcon(qs(b.symbol), 14, tintOf(b.decision)));
        QFont f = button->font();
        f.setBold(b.bold);
        button->setFont(f);
        button->setProperty("prominent", b.chosen);
    }
    savedNote_->setVisible(model.savedNote.has_value());
    if (model.savedNote) savedNote_->setText(qs(*model.savedNote));
    shown_ = std::move(model);
}

}  // namespace selvarin::ui
