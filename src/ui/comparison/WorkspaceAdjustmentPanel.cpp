#include "ui/comparison/WorkspaceAdjustmentPanel.h"

#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/ResettableSlider.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/widgets/SimpleSegmentedControl.h"
#include "ui/appearance/ThemePalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QInputDevice>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

QLabel* note(QWidget* parent, const char* text) {
    QLabel* label = plainLabel(parent, "photoDisplay.note", true, true);
    label->setText(qs(text));
    scaleFont(label, 0.85);
    return label;
}

QLabel* heading(QWidget* parent, const char* text) {
    QLabel* label = plainLabel(parent, "photoDisplay.heading");
    label->setText(qs(text));
    scaleFont(label, 0.95, true);
    return label;
}

QWidget* sectionContent(QVBoxLayout*& layout, int spacing) {
    auto* content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 4, 6, 4);
    layout->setSpacing(spacing);
    return content;
}

}  // namespace

WorkspaceAdjustmentPanel::WorkspaceAdjustmentPanel(std::unique_ptr<WorkspaceAdjustmentPanelModel> model,
                                                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
    setObjectName("photoDisplay.panel");
    // 580 by 500; shorter, down to its least height, where the window has no
    // other room beside the loupe (its sections scroll).
    setFixedWidth(WorkspaceAdjustmentPanelModel::kWidth);
    setMinimumHeight(WorkspaceAdjustmentPanelModel::kLeastHeight);
    setMaximumHeight(WorkspaceAdjustmentPanelModel::kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    QLabel* title = plainLabel(this, "photoDisplay.title");
    title->setText(qs(WorkspaceAdjustmentPanelModel::kTitle));
    scaleFont(title, 1.05, true);
    header->addWidget(title);
    QLabel* subtitle = plainLabel(this, "photoDisplay.subtitle", true);
    subtitle->setText(qs(WorkspaceAdjustmentPanelModel::kSubtitle));
    scaleFont(subtitle, 0.85);
    header->addWidget(subtitle);
    layout->addLayout(header);

    std::vector<QString> labels;
    for (const auto& [section, raw] : RawTextEnum<WorkspaceAdjustmentSection>::cases) labels.push_back(qs(sectionLabel(section)));
    sections_ = new SimpleSegmentedControl(labels, "photoDisplay.sections", this);
    sections_->setAccessibleName(qs(WorkspaceAdjustmentPanelModel::kSectionsTitle));
    sections_->onChoose = [this](int index) {
        showSection(RawTextEnum<WorkspaceAdjustmentSection>::cases[static_cast<std::size_t>(index)].first);
    };
    layout->addWidget(sections_);
    layout->addWidget(dividerLine(this));

    stack_ = new QStackedWidget(this);
    stack_->addWidget(scrolled(buildLoupe(), WorkspaceAdjustmentSection::loupe));
    stack_->addWidget(scrolled(buildLayout(), WorkspaceAdjustmentSection::layout));
    stack_->addWidget(scrolled(buildPhotograph(), WorkspaceAdjustmentSection::photograph));
    stack_->addWidget(scrolled(buildFaces(), WorkspaceAdjustmentSection::faces));
    stack_->addWidget(scrolled(buildComparison(), WorkspaceAdjustmentSection::comparison));
    layout->addWidget(stack_, 1);
    layout->addWidget(dividerLine(this));

    auto* footer = new QHBoxLayout;
    QLabel* footnote = plainLabel(this, "photoDisplay.footer", true);
    footnote->setText(qs(WorkspaceAdjustmentPanelModel::kFooter));
    scaleFont(footnote, 0.85);
    footer->addWidget(footnote);
    footer->addStretch(1);
    auto* close = new QPushButton(qs(WorkspaceAdjustmentPanelModel::kClose), this);
    close->setObjectName("photoDisplay.close");
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    footer->addWidget(close);
    layout->addLayout(footer);
    showSection(WorkspaceAdjustmentSection::loupe);
}

QSize WorkspaceAdjustmentPanel::sizeHint() const {
    return {WorkspaceAdjustmentPanelModel::kWidth, WorkspaceAdjustmentPanelModel::kHeight};
}

WorkspaceAdjustmentPanel::~WorkspaceAdjustmentPanel() = default;

QScrollArea* WorkspaceAdjustmentPanel::scrolled(QWidget* content, WorkspaceAdjustmentSection section) {
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("photoDisplay.content.") + qs(std::string(rawValue(section))));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // The panel's own colour shows through the section area.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    pages_.push_back(area);
    return area;
}

void WorkspaceAdjustmentPanel::showSection(WorkspaceAdjustmentSection section) {
    model_->select(section);
    const auto index = static_cast<int>(section);
    stack_->setCurrentIndex(index);
    // A section always opens from its top.
    pages_[static_cast<std::size_t>(index)]->verticalScrollBar()->setValue(0);
    refresh();
}

void WorkspaceAdjustmentPanel::refresh() {
    sections_->restyle();
    sections_->setChosen(static_cast<int>(model_->selected()));
    for (const auto& redraw : redraws_) redraw();
}

void WorkspaceAdjustmentPanel::refreshLater() {
    // A slider's report arrives inside its own binding, which a refresh replaces.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

SimpleSegmentedControl* WorkspaceAdjustmentPanel::segmented(QWidget* parent, QVBoxLayout* into, const char* title,
                                                            const char* objectName,
                                                            std::function<std::vector<AdjustmentOption>()> options,
                                                            std::function<void(std::size_t)> choose) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(qs(title), parent);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    // The control is made again when the number of options changes.
    auto* holder = new QWidget(parent);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto made = std::make_shared<SimpleSegmentedControl*>(nullptr);
    auto build = [this, holder, holderLayout, objectName, title, made, choose](const std::vector<AdjustmentOption>& now) {
        std::vector<QString> labels;
        for (const auto& option : now) labels.push_back(qs(option.label));
        // The old control may be the one whose click is being handled.
        if (*made) {
            (*made)->hide();
            (*made)->deleteLater();
        }
        *made = new SimpleSegmentedControl(labels, objectName, holder);
        (*made)->setAccessibleName(qs(title));
        (*made)->onChoose = [this, choose](int index) {
            choose(static_cast<std::size_t>(index));
            refresh();
        };
        holderLayout->addWidget(*made);
    };
    build(options());
    row->addWidget(holder, 1);
    into->addLayout(row);
    redraws_.push_back([made, options, build] {
        const std::vector<AdjustmentOption> now = options();
        if (static_cast<int>(now.size()) != (*made)->count()) build(now);
        int chosen = -1;
        for (std::size_t i = 0; i < now.size(); ++i) {
            (*made)->segment(static_cast<int>(i))->setText(qs(now[i].label));
            if (now[i].chosen) chosen = static_cast<int>(i);
        }
        (*made)->restyle();
        (*made)->setChosen(chosen);
    });
    return *made;
}

QComboBox* WorkspaceAdjustmentPanel::popup(QWidget* parent, QVBoxLayout* into, const char* title, const char* objectName,
                                           std::function<std::vector<AdjustmentOption>()> options,
                                           std::function<void(std::size_t)> choose) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(qs(title), parent);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(qs(title));
    connect(box, &QComboBox::activated, this, [this, choose](int index) {
        if (index >= 0) choose(static_cast<std::size_t>(index));
        refresh();
    });
    row->addWidget(box);
    row->addStretch(1);
    into->addLayout(row);
    redraws_.push_back([box, options] {
        const std::vector<AdjustmentOption> now = options();
        QStringList labels;
        int chosen = -1;
        for (std::size_t i = 0; i < now.size(); ++i) {
            labels << qs(now[i].label);
            if (now[i].chosen) chosen = static_cast<int>(i);
        }
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        if (shown != labels) {
            box->clear();
            box->addItems(labels);
        }
        box->setCurrentIndex(chosen);
    });
    return box;
}

QCheckBox* WorkspaceAdjustmentPanel::toggle(QWidget* parent, QVBoxLayout* into, const char* title, const char* objectName,
                                            std::function<bool()> value, std::function<void(bool)> set) {
    auto* box = new QCheckBox(qs(title), parent);
    box->setObjectName(objectName);
    connect(box, &QCheckBox::clicked, this, [this, set](bool on) {
        set(on);
        // A refused change shows the value in force again.
        refresh();
    });
    into->addWidget(box);
    redraws_.push_back([box, value] { box->setChecked(value()); });
    return box;
}

QWidget* WorkspaceAdjustmentPanel::buildLoupe() {
    using M = WorkspaceAdjustmentPanelModel;
    QVBoxLayout* layout = nullptr;
    QWidget* content = sectionContent(layout, 18);
    auto* m = model_.get();
    auto* loupeRow = new QHBoxLayout;
    QCheckBox* loupe = new QCheckBox(qs(M::kLoupeToggle), content);
    loupe->setObjectName("photoDisplay.loupeEnabled");
    connect(loupe, &QCheckBox::clicked, this, [this, m](bool on) {
        m->setLoupeEnabled(on);
        refresh();
    });
    loupeRow->addWidget(loupe);
    QLabel* key = plainLabel(content, "photoDisplay.loupeKey", true);
    loupeRow->addWidget(key);
    loupeRow->addStretch(1);
    layout->addLayout(loupeRow);
    redraws_.push_back([m, loupe, key] {
        loupe->setChecked(m->loupeEnabled());
        const auto hint = m->loupeKeyHint();
        key->setVisible(hint.has_value());
        key->setText(qs(hint.value_or("")));
    });
    segmented(content, layout, M::kMagnificationTitle, "photoDisplay.magnification",
              [m] { return m->magnificationOptions(); }, [m](std::size_t i) { m->chooseMagnification(i); });
    layout->addWidget(dividerLine(content));

    auto* destination = new QVBoxLayout;
    destination->setSpacing(8);
    destination->addWidget(heading(content, M::kDestinationHeading));
    auto* control = new QToolButton(content);
    control->setObjectName("photoDisplay.destination");
    control->setAccessibleName(QStringLiteral("虫眼鏡の表示先"));
    control->setPopupMode(QToolButton::InstantPopup);
    control->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(control);
    connect(menu, &QMenu::aboutToShow, this, [this, m, menu] {
        fillSimpleMenu(*menu, m->destinationMenu(), [this, m](const std::string& id) {
            m->chooseDestination(id);
            refresh();
        });
    });
    control->setMenu(menu);
    destination->addWidget(control, 0, Qt::AlignLeft);
    destination->addWidget(note(content, M::kDestinationNote));
    layout->addLayout(destination);
    auto* redraw = new QPushButton(content);
    redraw->setObjectName("photoDisplay.refreshLoupe");
    connect(redraw, &QPushButton::clicked, this, [this, m] {
        m->refreshLoupe();
        refresh();
    });
    layout->addWidget(redraw, 0, Qt::AlignLeft);
    redraws_.push_back([m, control, redraw] {
        control->setText(qs(m->destinationTitle()));
        control->setAccessibleDescription(qs(m->destinationTitle()));
        redraw->setText(qs(m->refreshTitle()));
    });
    QLabel* loupeNote = note(content, M::loupeNote(PhotoCanvasWidget::pinchReaches(QInputDevice::devices())));
    loupeNote->setObjectName("photoDisplay.loupeNote");
    layout->addWidget(loupeNote);
    layout->addStretch(1);
    return content;
}

QWidget* WorkspaceAdjustmentPanel::buildLayout() {
    using M = WorkspaceAdjustmentPanelModel;
    QVBoxLayout* layout = nullptr;
    QWidget* content = sectionContent(layout, 10);
    auto* m = model_.get();
    layout->addWidget(heading(content, M::kLayoutTitle));
    toggle(content, layout, M::kAutomaticFraction, "photoDisplay.automaticFraction", [m] { return m->automaticFraction(); },
           [m](bool on) { m->setAutomaticFraction(on); });
    auto* fraction = new QWidget(content);
    auto* fractionColumn = new QVBoxLayout(fraction);
    fractionColumn->setContentsMargins(0, 0, 0, 0);
    auto* slider = new ResettableSlider(fraction);
    slider->setObjectName("photoDisplay.fraction");
    fractionColumn->addWidget(slider);
    auto* ends = new QHBoxLayout;
    QLabel* photos = plainLabel(fraction, "photoDisplay.fraction.photos");
    photos->setText(qs(M::kFractionPhotos));
    scaleFont(photos, 0.85);
    QLabel* loupe = plainLabel(fraction, "photoDisplay.fraction.loupe");
    loupe->setText(qs(M::kFractionLoupe));
    scaleFont(loupe, 0.85);
    ends->addWidget(photos);
    ends->addStretch(1);
    ends->addWidget(loupe);
    fractionColumn->addLayout(ends);
    layout->addWidget(fraction);
    redraws_.push_back([this, m, fraction, slider] {
        fraction->setVisible(!m->automaticFraction());
        slider->update(0.2, 0.6, M::kFractionReset, m->fractionShown(),
                       {[m](double v) { m->previewFraction(v); },
                        [this, m, slider](bool editing) {
                            if (!editing) m->commitFraction(slider->doubleValue());
                            if (!editing) refreshLater();
                        }});
    });
    segmented(content, layout, M::kSideTitle, "photoDisplay.side", [m] { return m->sideOptions(); },
              [m](std::size_t i) { m->chooseSide(i); });
    SimpleSegmentedControl* shape = segmented(content, layout, M::kShapeTitle, "photoDisplay.shape",
                                              [m] { return m->shapeOptions(); }, [m](std::size_t i) { m->chooseShape(i); });
    shape->setToolTip(qs(M::kShapeHelp));
    layout->addWidget(note(content, M::kLayoutNote));
    layout->addStretch(1);
    return content;
}

QWidget* WorkspaceAdjustmentPanel::buildPhotograph() {
    using M = WorkspaceAdjustmentPanelModel;
    QVBoxLayout* layout = nullptr;
    QWidget* content = sectionContent(layout, 14);
    auto* m = model_.get();
    segmented(content, layout, M::kPresentationTitle, "photoDisplay.presentation",
              [m] { return m->presentationOptions(); }, [m](std::size_t i) { m->choosePresentation(i); });
    auto* scaleRow = new QHBoxLayout;
    auto* scaleTitle = new QLabel(qs(M::kPhotoScaleTitle), content);
    scaleTitle->setTextFormat(Qt::PlainText);
    scaleRow->addWidget(scaleTitle);
    scaleRow->addStretch(1);
    auto* fit = new QPushButton(qs(M::kFitPhoto), content);
    fit->setObjectName("photoDisplay.fitPhoto");
    connect(fit, &QPushButton::clicked, this, [this, m] {
        m->fitPhoto();
        refresh();
    });
    scaleRow->addWidget(fit);
    layout->addLayout(scaleRow);
    auto* scale = new ResettableSlider(content);
    scale->setObjectName("photoDisplay.photoScale");
    scale->setAccessibleName(qs(M::kPhotoScaleTitle));
    layout->addWidget(scale);
    redraws_.push_back([this, m, scale] {
        scale->update(M::kPhotoScaleMinimum, M::kPhotoScaleMaximum, M::kPhotoScaleReset, m->photoScaleShown(),
                      {[m](double v) { m->previewPhotoScale(v); },
                       [this, m](bool editing) {
                           m->photoScaleEditing(editing);
                           if (!editing) refreshLater();
                       }});
    });
    layout->addWidget(dividerLine(content));

    auto* brightness = new QWidget(content);
    brightness->setObjectName("photo.display-brightness-controls");
    brightness->setToolTip(qs(M::kBrightnessHelp));
    brightness->setFixedHeight(26);
    auto* brightnessRow = new QHBoxLayout(brightness);
    brightnessRow->setContentsMargins(0, 0, 0, 0);
    brightnessRow->setSpacing(7);
    auto* brightnessTitle = new QLabel(qs(M::kBrightnessTitle), brightness);
    brightnessRow->addWidget(brightnessTitle);
    auto* exposure = new ResettableSlider(brightness);
    exposure->setObjectName("photo.display-brightness-slider");
    exposure->setAccessibleName(qs(M::kBrightnessSlider));
    brightnessRow->addWidget(exposure, 1);
    QLabel* value = plainLabel(brightness, "photo.display-brightness-value");
    brightnessRow->addWidget(value);
    layout->addWidget(brightness);
    redraws_.push_back([this, m, exposure, value] {
        exposure->update(M::kExposureMinimum, M::kExposureMaximum, 0.0, m->exposureShown(),
                         {[m, value](double v) {
                              m->previewExposure(v);
                              value->setText(qs(m->exposureText()));
                          },
                          [this, m](bool editing) {
                              m->exposureEditing(editing);
                              if (!editing) refreshLater();
                          }});
        value->setText(qs(m->exposureText()));
    });
    toggle(content, layout, M::kExposureForAll, "photoDisplay.exposureForAll", [m] { return m->exposureForAll(); },
           [m](bool on) { m->setExposureForAll(on); });
    auto* info = new QPushButton(qs(M::kCyclePhotoInfo), content);
    info->setObjectName("photoDisplay.cyclePhotoInfo");
    connect(info, &QPushButton::clicked, this, [this, m] {
        m->cyclePhotoInfo();
        refresh();
    });
    layout->addWidget(info, 0, Qt::AlignLeft);
    layout->addWidget(note(content, M::kPhotographNote));
    layout->addStretch(1);
    return content;
}

QWidget* WorkspaceAdjustmentPanel::buildFaces() {
    using M = WorkspaceAdjustmentPanelModel;
    QVBoxLayout* layout = nullptr;
    QWidget* content = sectionContent(layout, 18);
    auto* m = model_.get();
    toggle(content, layout, M::kFaceMode, "photoDisplay.faceMode", [m] { return m->faceMode(); },
           [m](bool on) { m->setFaceMode(on); });
    toggle(content, layout, M::kAnchorEditing, "photoDisplay.anchorEditing", [m] { return m->anchorEditing(); },
           [m](bool on) { m->setAnchorEditing(on); });
    popup(content, layout, M::kSyncTitle, "photoDisplay.syncMode", [m] { return m->syncOptions(); },
          [m](std::size_t i) { m->chooseSync(i); });
    layout->addWidget(note(content, M::kFacesNote));
    layout->addStretch(1);
    return content;
}

QWidget* WorkspaceAdjustmentPanel::buildComparison() {
    using M = WorkspaceAdjustmentPanelModel;
    QVBoxLayout* layout = nullptr;
    QWidget* content = sectionContent(layout, 16);
    auto* m = model_.get();
    popup(content, layout, M::kCountTitle, "photoDisplay.comparisonCount", [m] { return m->countOptions(); },
          [m](std::size_t i) { m->chooseCount(i); });
    popup(content, layout, M::kBatchTitle, "photoDisplay.batchSize", [m] { return m->batchOptions(); },
          [m](std::size_t i) { m->chooseBatch(i); });
    segmented(content, layout, M::kDecisionModeTitle, "photoDisplay.decisionMode",
              [m] { return m->decisionModeOptions(); }, [m](std::size_t i) { m->chooseDecisionMode(i); });
    layout->addWidget(dividerLine(content));
    toggle(content, layout, M::kSeparateOrientation, "photoDisplay.separateOrientation",
           [m] { return m->separateOrientation(); }, [m](bool on) { m->setSeparateOrientation(on); });
    auto* regroup = new QPushButton(qs(M::kRegroup), content);
    regroup->setObjectName("photoDisplay.regroup");
    connect(regroup, &QPushButton::clicked, this, [this, m] {
        m->regroup();
        refresh();
    });
    layout->addWidget(regroup, 0, Qt::AlignLeft);
    redraws_.push_back([m, regroup] { regroup->setEnabled(m->regroupEnabled()); });
    layout->addWidget(note(content, M::kComparisonNote));
    layout->addStretch(1);
    return content;
}

}  // namespace selvarin::ui
