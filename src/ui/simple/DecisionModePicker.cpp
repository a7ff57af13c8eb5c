/*
 * Lays out a caption, a key hint and a two-segment control, then fills them from a model computed
 * afresh in each refresh(). A click goes through the model's choose() to the staged decisions, and
 * the following refresh() draws whatever mode results. The segment order carries meaning: index 0
 * is the instant mode and index 1 the explicit one, both when reading a choice and when showing
 * the mode.
 */
#include "ui/simple/DecisionModePicker.h"

#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/comparison/DecisionControls.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace selvarin::ui {

DecisionModePicker::DecisionModePicker(const StoreCore& core, StagedDecisions& staged,
                                       std::function<bool()> showsShortcutHints, QWidget* parent)
    : QWidget(parent), core_(core), staged_(staged), showsShortcutHints_(std::move(showsShortcutHints)) {
    setObjectName(DecisionModePickerModel::kAccessibilityIdentifier);
    setFixedWidth(DecisionModePickerModel::kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    caption_ = plainLabel(this, "workspace.decisionMode.caption");
    caption_->setText(qs(DecisionModePickerModel::kCaption));
    scaleFont(caption_, 0.8);
    row->addWidget(caption_);
    // The fixed 4 pixels remain as the smallest gap when the row is tight; the stretch after them
    // pushes the hint to the right edge.
    row->addSpacing(4);
    row->addStretch(1);
    hint_ = new QWidget(this);
    hint_->setObjectName("workspace.decisionMode.hint");
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(4);
    hintKey_ = plainLabel(hint_, "workspace.decisionMode.hintKey");
    hintKey_->setText(qs(DecisionModePickerModel::kHintKey));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A pixel size keeps the hint at 10 pixels whatever point size the system's fixed font has.
    mono.setPixelSize(10);
    mono.setWeight(QFont::Medium);
    hintKey_->setFont(mono);
    hintKey_->setAccessibleName(QString());  // the help text names the key
    hintRow->addWidget(hintKey_);
    hintText_ = plainLabel(hint_, "workspace.decisionMode.hintText");
    hintText_->setText(qs(DecisionModePickerModel::kHintText));
    QFont small = hintText_->font();
    small.setPixelSize(10);
    hintText_->setFont(small);
    hintRow->addWidget(hintText_);
    row->addWidget(hint_);
    column->addLayout(row);

    segments_ = new SimpleSegmentedControl(
        {qs(DecisionModePickerModel::kInstantOption), qs(DecisionModePickerModel::kExplicitOption)},
        "workspace.decisionMode.option", this);
    segments_->setAccessibleName(qs(DecisionModePickerModel::kCaption));
    segments_->onChoose = [this](int index) {
        // Index 1 is the explicit option because it stands second in the list given to the
        // control. Reordering that list means changing this test and the setChosen() call in
        // refresh().
        DecisionModePickerModel::choose(staged_, index == 1);
        // The store may have refused: show the mode it holds now.
        refresh();
    };
    column->addWidget(segments_);
    // Needs the hint labels and the segments, so it runs after they have been created.
    refresh();
}

void DecisionModePicker::refresh() {
    // With no callback, the hints count as wanted.
    const DecisionModePickerModel model =
        DecisionModePickerModel::of(core_, staged_, showsShortcutHints_ ? showsShortcutHints_() : true);
    const ThemeColors& colors = currentTheme();
    const QColor secondaryColour = colors(SelvarinColorRole::secondaryText);
    const QString secondary = secondaryColour.name();
    // The key text is drawn a little fainter than its words.
    hint_->setVisible(model.showsHint);
    // Written as rgba() because QColor::name() leaves out the alpha by default. A colour of 90,
    // 100, 110 gives "color: rgba(90, 100, 110, 0.82);".
    hintKey_->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, 0.82);")
                                .arg(secondaryColour.red())
                                .arg(secondaryColour.green())
                                .arg(secondaryColour.blue()));
    hintText_->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
    segments_->restyle();
    // The reverse of the mapping in onChoose: explicit mode selects segment 1, instant mode
    // segment 0.
    segments_->setChosen(model.explicitMode ? 1 : 0);
    segments_->setEnabled(model.enabled);
    setToolTip(qs(model.help));
    // Exposes the mode shown as a dynamic property that can be read from outside the class.
    setProperty("explicitMode", model.explicitMode);
}

}  // namespace selvarin::ui
