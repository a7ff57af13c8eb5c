// The face review sheet's detail of the chosen photo: its header row, its
// reasons, the whole photo with numbered face boxes, one card per face and
// the policy block, and the pending proposal.
#include "ui/faces/FaceReviewSheet.h"

#include "ui/faces/FaceCardFrame.h"
#include "ui/faces/FaceEvidenceView.h"
#include "ui/faces/FaceReviewColours.h"
#include "ui/faces/FaceReviewPhotoView.h"
#include "ui/faces/FaceReviewSheetControls.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/ThemedSymbol.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {
namespace {

namespace T = FaceReviewSheetText;
using R = SelvarinColorRole;
using namespace FaceReviewSheetControls;

// A disclosure: an arrow button with its title; the content shown while open.
QToolButton* disclosure(const QString& title, bool open, QWidget* parent) {
    // The arrow is fixed from `open` here and does not turn by itself: callers store the new state
    // in their toggled handler and ask for a refresh, which draws the button anew. Checking it
    // before any handler is connected keeps the build from counting as a click.
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setCheckable(true);
    button->setChecked(open);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    button->setAutoRaise(true);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * kCaption);
    button->setFont(font);
    return button;
}

}  // namespace

// Replaces the whole detail pane with one built from `row`, or with the empty notice when `row` is
// null. What must survive a rebuild, such as the open disclosures, the loads and the chosen face,
// lives in the sheet or the model, never in the widgets.
void FaceReviewSheet::rebuildDetail(const FaceReviewRow* row) {
    // Read before the old pane goes, because replacing the scroll area's widget changes the scroll
    // bar's range and can move its value.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // Must be worked out before loadsOf_ is set to the new photo below; afterwards the two would
    // match for every photo.
    const bool samePhoto = row && loadsOf_ == row->id();
    // The old pane dies at once with all its children, so handlers inside it go through act(),
    // which puts the refresh off until they have returned. It also has to go before loads_ is
    // cleared, since its evidence views hold callbacks that return references to those loads.
    if (detail_) delete detail_.data();
    photo_ = nullptr;
    cards_.clear();
    evidenceViews_.clear();
    // Switching photos cancels the loads of the one before.
    if (!row || loadsOf_ != row->id()) {
        loads_.clear();
        // With no row this becomes empty, so the next photo counts as new even if it is the one
        // shown before. The open reasons belong to one photo and close here, while policyExpanded_
        // is left alone and carries over from photo to photo.
        loadsOf_ = row ? std::optional(row->id()) : std::nullopt;
        reasonsExpanded_ = false;
    }
    auto* pane = new QWidget;
    pane->setObjectName("faceReview.detail");
    auto* column = new QVBoxLayout(pane);
    if (!row) {
        column->setContentsMargins(30, 30, 30, 30);
        auto* empty = plain(qs(T::kNothingListed), pane);
        empty->setObjectName("faceReview.empty");
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        column->addStretch(1);
        // The scroll area takes ownership of the pane; detail_ only watches it and turns null if
        // the pane is destroyed elsewhere.
        scroll_->setWidget(pane);
        detail_ = pane;
        return;
    }
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    const AssetRecord& asset = row->asset;
    const std::filesystem::path root = model_->root();

    // 1. The header row.
    auto* top = new QHBoxLayout;
    auto* name = plain(qs(asset.originalName), pane, 1.1);
    name->setObjectName("faceReview.detailName");
    name->setFont(bold(name->font()));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(name, 1);
    auto* state = plain(qs(FaceReviewSheetModel::detailStatus(asset)), pane, kCaption, true);
    state->setObjectName("faceReview.detailStatus");
    state->setWordWrap(false);
    top->addWidget(state);
    column->addLayout(top);

    // 2. The reasons.
    auto* reasons = new QGroupBox(qs(T::kReasonsTitle), pane);
    reasons->setObjectName("faceReview.reasons");
    auto* reasonLines = new QVBoxLayout(reasons);
    reasonLines->setSpacing(6);
    for (const std::string& line : FaceReviewSheetModel::reasonLines(*row))
        reasonLines->addWidget(plain(qs(line), reasons, kCaption));
    if (const auto more = FaceReviewSheetModel::hiddenReasonsTitle(*row)) {
        QToolButton* toggle = disclosure(qs(*more), reasonsExpanded_, reasons);
        toggle->setObjectName("faceReview.moreReasons");
        // The empty change passed to act() is there for the refresh alone: the hidden lines exist
        // only in a pane built while reasonsExpanded_ is true, and this button cannot be destroyed
        // while it is still sending its signal.
        connect(toggle, &QToolButton::toggled, this, [this](bool open) {
            reasonsExpanded_ = open;
            act([] {});
        });
        reasonLines->addWidget(toggle);
        if (reasonsExpanded_)
            for (const std::string& line : FaceReviewSheetModel::hiddenReasonLines(*row))
                reasonLines->addWidget(plain(qs(line), reasons, kCaption));
    }
    column->addWidget(reasons);

    // 3. The whole photo.
    QToolButton* whole = disclosure(qs(T::kWholePhoto), model_->showWholePhoto(), pane);
    whole->setObjectName("faceReview.showWholePhoto");
    // Unlike the other two disclosures, this one keeps its state in the model, so it is not tied
    // to the sheet's own flags or reset with the photo here.
    connect(whole, &QToolButton::toggled, this, [this](bool open) {
        model_->setShowWholePhoto(open);
        act([] {});
    });
    column->addWidget(whole);
    if (model_->showWholePhoto()) {
        // No face rectangle in the last place asks for the whole photo; the cards fill it with
        // their face's bounds. The source is passed on only when there is an analysis, so the
        // photo can be shown before one exists.
        FaceEvidenceRequest request{asset, root, row->analysis ? std::optional(row->analysis->source) : std::nullopt,
                                    std::nullopt};
        // The view fetches its load through a callback that owns a copy of the request, so it can
        // ask again after `row` is gone. Clicking a face box changes the selection in the model,
        // the same one that the cards read when they are built.
        photo_ = new FaceReviewPhotoView([this, request]() -> const FaceEvidenceLoad& { return evidence(request); },
                                         row->analysis, model_->selectedFace(),
                                         [this](std::int64_t face) {
                                             model_->selectFace(face);
                                             act([] {});
                                         },
                                         pane);
        photo_->setFixedHeight(245);
        // Without this the window colour set below would not be painted. Its alpha of 102 out of
        // 255 makes the backdrop 40 percent black.
        photo_->setAutoFillBackground(true);
        QPalette palette = photo_->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 102));
        photo_->setPalette(palette);
        // The photo's image is registered first and the crops follow in face order, because
        // buildCard() appends its own as the cards are made.
        evidenceViews_.emplace_back(&photo_->image());
        column->addWidget(photo_);
    }

    // 4. The analysis.
    if (!row->analysis) {
        auto* hint = plain(qs(T::kAnalyzeHint), pane, kCaption, true);
        hint->setObjectName("faceReview.analyzeHint");
        column->addWidget(hint);
    } else {
        const FaceAssetReview& analysis = *row->analysis;
        // A failure does not end the section: its text comes on top of whatever counts and faces
        // the analysis still holds.
        if (const auto failure = FaceReviewSheetModel::failureText(analysis)) {
            auto* failed = plain(qs(*failure), pane);
            failed->setObjectName("faceReview.analysisFailure");
            colour(failed, kFaceReviewOrange);
            column->addWidget(failed);
        }
        auto* countRow = new QHBoxLayout;
        auto* detected = plain(qs(FaceReviewSheetModel::detectedText(analysis)), pane, 1.05);
        detected->setObjectName("faceReview.detected");
        detected->setFont(bold(detected->font()));
        detected->setWordWrap(false);
        countRow->addWidget(detected);
        countRow->addWidget(plain(qs(T::kNumbersNote), pane, kCaption, true), 1);
        column->addLayout(countRow);
        if (analysis.faces.empty()) {
            auto* none = plain(qs(T::kNoFacesFound), pane, kCaption);
            none->setObjectName("faceReview.noFaces");
            colour(none, kFaceReviewOrange);
            column->addWidget(none);
        }
        // The analysis can hold fewer faces than were detected: with 12 detected and 10 held, the
        // notice appears above 10 cards. The size is cast to a signed type so that both sides
        // compare as signed numbers.
        if (static_cast<std::int64_t>(analysis.faces.size()) < analysis.detectedFaceCount) {
            auto* many = plain(qs(T::kTooManyFaces), pane);
            many->setObjectName("faceReview.tooManyFaces");
            colour(many, kFaceReviewOrange);
            column->addWidget(many);
        }
        if (!analysis.faces.empty()) {
            auto* grid = new QGridLayout;
            grid->setHorizontalSpacing(12);
            grid->setVerticalSpacing(12);
            // Read once, so that every card is placed by the same width, and it must be at least 1
            // because it divides below. Cards fill row by row: with 3 columns, the face at index 4
            // lands in row 1, column 1, counting from 0.
            const int columns = cardColumns();
            for (std::size_t i = 0; i < analysis.faces.size(); ++i) {
                QWidget* card = buildCard(*row, analysis.faces[i], pane);
                grid->addWidget(card, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
            }
            // Equal stretch shares the width evenly, even with a column that has no card, so a
            // lone card does not spread over the full row.
            for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
            column->addLayout(grid);
        }
        column->addWidget(buildPolicy(asset, pane));
    }

    // 5. The pending proposal for the shot.
    if (row->proposal) {
        const FaceCullDecision& decision = *row->proposal;
        auto* box = new QGroupBox(qs(T::kProposalBoxTitle), pane);
        box->setObjectName("faceReview.proposal");
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(6, 6, 6, 6);
        lines->setSpacing(7);
        auto* first = new QHBoxLayout;
        auto* title = plain(qs(FaceReviewSheetModel::decisionTitle(decision.review)), box);
        title->setFont(bold(title->font()));
        first->addWidget(title);
        first->addStretch(1);
        if (const auto score = FaceReviewSheetModel::scoreText(decision))
            first->addWidget(plain(qs(*score), box, kCaption));
        lines->addLayout(first);
        for (const std::string& reason : decision.reasons) lines->addWidget(plain(qs("• " + reason), box, kCaption));
        lines->addWidget(plain(qs(T::kScoreNote), box, kSmallCaption, true));
        column->addWidget(box);
    }
    column->addStretch(1);
    scroll_->setWidget(pane);
    detail_ = pane;
    // The new pane has not been laid out yet, so the scroll bar's range may still be too short and
    // would cut the value down. Waiting for the event loop lets the layout settle first; if the
    // new content is shorter, the bar stops at its end. Another photo gets no such restore.
    if (samePhoto) {
        // The same photo drawn again keeps its place.
        QTimer::singleShot(0, this, [this, scrolled] { scroll_->verticalScrollBar()->setValue(scrolled); });
    }
}

// Builds one face's card and records it in cards_ and its crop in evidenceViews_, which
// rebuildDetail() has emptied beforehand. `row` must have an analysis, as its source is read
// without a check. Handlers copy the id and the asset, because the card can outlive the references
// passed in.
QWidget* FaceReviewSheet::buildCard(const FaceReviewRow& row, const FaceReviewFace& face, QWidget* parent) {
    const AssetRecord& asset = row.asset;
    const std::int64_t id = face.id;
    const bool selected = model_->selectedFace() == id;
    const bool excluded = model_->excluded(asset, id);
    auto* card = new FaceCardFrame(selected, [this, id] {
        model_->selectFace(id);
        act([] {});
    }, parent);
    card->setObjectName(qs(FaceReviewSheetModel::faceIdentifier(asset.id, id)));
    card->setToolTip(qs(T::kCardHelp));
    card->setProperty("selectedFace", selected);
    card->setProperty("excludedFace", excluded);
    card->setMinimumWidth(235);
    // Exclusion only fades the card to 65 percent; it does not disable it, so the menu can still
    // bring the face back.
    if (excluded) {
        auto* dim = new QGraphicsOpacityEffect(card);
        dim->setOpacity(0.65);
        card->setGraphicsEffect(dim);
    }
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    // 1. The face crop.
    FaceEvidenceRequest request{asset, model_->root(), row.analysis->source,
                                NormalizedRect{face.bounds.x, face.bounds.y, face.bounds.width, face.bounds.height}};
    // Its crop starts loading once the card comes into sight.
    auto* crop = new FaceEvidenceView([this, request]() -> const FaceEvidenceLoad& { return evidence(request); }, card);
    // This request differs from the whole photo's by carrying the face's bounds, which are
    // normalized to the photo and not in pixels.
    crop->setObjectName("faceReview.crop");
    crop->setFixedHeight(130);
    crop->setAutoFillBackground(true);
    QPalette palette = crop->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
    crop->setPalette(palette);
    evidenceViews_.emplace_back(crop);
    column->addWidget(crop);

    // 2. The title row with the menu.
    auto* title = new QHBoxLayout;
    auto* heading = plain(qs(FaceReviewSheetModel::faceTitle(id)), card);
    heading->setFont(bold(heading->font()));
    heading->setWordWrap(false);
    title->addWidget(heading);
    title->addStretch(1);
    if (excluded) title->addWidget(plain(qs(T::kExcluded), card, kSmallCaption, true));
    auto* menuButton = new QToolButton(card);
    menuButton->setObjectName("faceReview.faceMenu");
    menuButton->setIcon(themedSymbolIcon(qs(T::kMenuSymbol), 16));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolTip(qs(T::kMenuHelp));
    menuButton->setEnabled(model_->cardMenuEnabled());
    // Parented to the button because setMenu() does not take ownership; this way the menu goes
    // when the card does.
    auto* menu = new QMenu(menuButton);
    for (HumanEyeConfirmation confirmation :
         {HumanEyeConfirmation::open, HumanEyeConfirmation::closed, HumanEyeConfirmation::unknown}) {
        QAction* item = menu->addAction(qs(FaceReviewSheetModel::confirmationText(confirmation)));
        // The object name comes from the raw value rather than the caption, so it stays the same
        // if the shown wording changes.
        item->setObjectName(qs(std::string(rawValue(confirmation))));
        // The asset and id are copied for the time the menu stays open. The inner lambda may
        // capture by reference because act() runs the change before it returns; only the refresh,
        // which may destroy this card, comes later.
        connect(item, &QAction::triggered, this,
                [this, asset, id, confirmation] { act([&] { model_->confirmEyes(asset, id, confirmation); }); });
    }
    QAction* clear = menu->addAction(qs(T::kClearConfirmation));
    clear->setObjectName("clearConfirmation");
    connect(clear, &QAction::triggered, this, [this, asset, id] { act([&] { model_->clearConfirmation(asset, id); }); });
    menu->addSeparator();
    // One action serves both directions: the model flips the state, while the caption reflects the
    // state at build time and is right again once the card is rebuilt.
    QAction* exclusion = menu->addAction(qs(excluded ? T::kInclude : T::kExclude));
    exclusion->setObjectName("toggleExclusion");
    connect(exclusion, &QAction::triggered, this,
            [this, asset, id] { act([&] { model_->toggleExclusion(asset, id); }); });
    menuButton->setMenu(menu);
    title->addWidget(menuButton);
    column->addLayout(title);

    // 3. The eyes: the sides as seen on screen.
    auto* eyes = new QWidget(card);
    eyes->setToolTip(qs(T::kEyeRowHelp));
    auto* eyeRow = new QHBoxLayout(eyes);
    eyeRow->setContentsMargins(0, 0, 0, 0);
    // Each eye's tooltip gives the reason for its estimate. The labels inside have none, so Qt
    // passes the request up to the pair, and from there to the row's general help if the reason is
    // empty. The colour is taken from the current theme now, so a theme change shows only after a
    // rebuild.
    auto eyeLabel = [&](const char* side, const EyeEvidence& eye) {
        auto* pair = new QWidget(eyes);
        pair->setToolTip(qs(eye.reason));
        auto* line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(3);
        line->addWidget(plain(qs(std::string(side) + ":"), pair, kCaption));
        auto* word = plain(qs(FaceReviewSheetModel::eyeLabel(eye.estimate)), pair, kCaption);
        word->setWordWrap(false);
        colour(word, currentTheme()(FaceReviewSheetModel::eyeRole(eye.estimate)));
        line->addWidget(word);
        return pair;
    };
    eyeRow->addWidget(eyeLabel(T::kLeft, face.leftEye));
    eyeRow->addStretch(1);
    eyeRow->addWidget(eyeLabel(T::kRight, face.rightEye));
    column->addWidget(eyes);

    // 4. A person's confirmation.
    if (const auto confirmation = model_->confirmation(asset, id)) {
        auto* confirmed = plain(qs(FaceReviewSheetModel::confirmationText(*confirmation)), card, kCaption);
        confirmed->setObjectName("faceReview.confirmation");
        colour(confirmed, currentTheme()(R::accent));
        column->addWidget(confirmed);
    }

    // 5. The measures.
    auto* measures = new QHBoxLayout;
    measures->addWidget(plain(qs(FaceReviewSheetModel::qualityText(face)), card, kSmallCaption, true));
    measures->addStretch(1);
    if (const auto detail = FaceReviewSheetModel::detailText(face))
        measures->addWidget(plain(qs(*detail), card, kSmallCaption, true));
    column->addLayout(measures);
    cards_.emplace_back(card);
    return card;
}

// Builds the policy block; when the model does not allow changes the whole block is disabled, its
// toggle included. Closed, it holds just the toggle, and the values are read from the model only
// when it is open.
QWidget* FaceReviewSheet::buildPolicy(const AssetRecord& asset, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName("faceReview.policy");
    block->setEnabled(model_->policyEnabled());
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton* toggle = disclosure(qs(T::kPolicyTitle), policyExpanded_, block);
    toggle->setObjectName("faceReview.policyToggle");
    connect(toggle, &QToolButton::toggled, this, [this](bool open) {
        policyExpanded_ = open;
        act([] {});
    });
    column->addWidget(toggle);
    if (!policyExpanded_) return block;
    const FaceReviewPolicyValues values = model_->policy(asset);
    auto* content = new QWidget(block);
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(0, 8, 0, 0);
    items->setSpacing(10);

    // Adds a caption and a spin box that reports each new value to `changed` through act(). The
    // caption is made from the value at build time, so it follows a change only through the
    // refresh.
    auto stepper = [&](const QString& text, const char* name, int low, int high, std::int64_t value,
                       std::function<void(std::int64_t)> changed) {
        auto* line = new QHBoxLayout;
        auto* label = plain(text, content, kCaption);
        label->setObjectName(QString::fromUtf8(name) + ".label");
        line->addWidget(label, 1);
        auto* spin = new QSpinBox(content);
        spin->setObjectName(QString::fromUtf8(name));
        spin->setRange(low, high);
        // Clamped as a 64-bit number before the cast, so a huge stored value ends at `high`
        // instead of wrapping; with a low of 0, a stored -3 shows as 0. The signal is connected
        // further down, so this first fill is not written back to the model.
        spin->setValue(static_cast<int>(std::clamp<std::int64_t>(value, low, high)));
        // Typing 12 then reports once, on Enter or when focus leaves, instead of first 1 and then
        // 12. An early report would also start a refresh that could replace the box in the middle
        // of typing.
        spin->setKeyboardTracking(false);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this,
                [this, changed](int v) { act([&] { changed(v); }); });
        line->addWidget(spin);
        items->addLayout(line);
    };
    // The expected count, like the closed-eyes box below, is stored for this photo, so the handler
    // keeps a copy of the asset.
    stepper(qs(FaceReviewSheetModel::expectedFacesText(values.expectedFaces)), "faceReview.expectedFaces", 0,
            static_cast<int>(FaceReviewSheetModel::kMaximumExpectedFaces), values.expectedFaces,
            [this, asset](std::int64_t v) { model_->setExpectedFaces(asset, v); });
    items->addWidget(plain(qs(T::kExpectedNote), content, kCaption, true));
    auto* closed = new QCheckBox(qs(T::kAllowClosedEyes), content);
    closed->setObjectName("faceReview.allowClosedEyes");
    closed->setChecked(values.allowClosedEyes);
    connect(closed, &QCheckBox::toggled, this,
            [this, asset](bool on) { act([&] { model_->setAllowClosedEyes(asset, on); }); });
    items->addWidget(closed);
    // The picks are set without naming a photo, although they are read along with this photo's
    // policy, so a change here is not tied to the photo shown.
    stepper(qs(FaceReviewSheetModel::picksText(values.picksPerGroup)), "faceReview.picksPerGroup",
            static_cast<int>(FaceReviewSheetModel::kMinimumPicks), static_cast<int>(FaceReviewSheetModel::kMaximumPicks),
            values.picksPerGroup, [this](std::int64_t v) { model_->setPicksPerGroup(v); });
    column->addWidget(content);
    return block;
}

}  // namespace selvarin::ui
