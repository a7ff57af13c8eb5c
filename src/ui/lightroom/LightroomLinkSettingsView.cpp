#include "ui/lightroom/LightroomLinkSettingsView.h"

#include "lightroom/store/LightroomLink.h"
#include "store/core/StoreObservation.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SimpleMenus.h"
#include "ui/lightroom/LightroomSyncStatusPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace texts = lightroom::LightroomSettingsTexts;
using lightroom::LightroomLinkMode;
using lightroom::LightroomLinkSettings;
using lightroom::LightroomLinkSettingsModel;

namespace {

QLabel* caption(QWidget* parent, const char* objectName, const char* text, bool secondary = true) {
    QLabel* label = plainLabel(parent, objectName, secondary, true);
    label->setText(qs(text));
    scaleFont(label, 0.85);
    return label;
}

QVBoxLayout* groupColumn(QWidget* box, int spacing, int margin) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    return column;
}

// A section that opens and closes with its title button; closed at first.
QWidget* disclosure(QWidget* parent, const char* objectName, const char* title, QVBoxLayout** content,
                    std::vector<QToolButton*>& toggles) {
    auto* section = new QWidget(parent);
    section->setObjectName(objectName);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toggle = new QToolButton(section);
    toggle->setObjectName(QString::fromUtf8(objectName) + QStringLiteral(".toggle"));
    toggle->setText(qs(title));
    toggle->setCheckable(true);
    toggle->setChecked(false);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggles.push_back(toggle);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    auto* body = new QWidget(section);
    body->setObjectName(QString::fromUtf8(objectName) + QStringLiteral(".content"));
    *content = new QVBoxLayout(body);
    (*content)->setContentsMargins(0, 10, 0, 0);
    (*content)->setSpacing(10);
    body->setVisible(false);
    column->addWidget(body);
    QObject::connect(toggle, &QToolButton::toggled, body, [toggle, body](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(open);
    });
    return section;
}

}  // namespace

LightroomLinkSettingsView::LightroomLinkSettingsView(lightroom::LightroomLink& link, QWidget* parent)
    : QWidget(parent), link_(link), model_(link) {
    setObjectName("lightroom.settings");
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(18);

    // Section 1: the automatic link.
    auto* automatic = new QGroupBox(qs(texts::kAutoSection), this);
    automatic->setObjectName("lightroom.settings.auto");
    QVBoxLayout* autoColumn = groupColumn(automatic, 12, 8);
    autoToggle_ = new QCheckBox(qs(texts::kAutoToggle), automatic);
    autoToggle_->setObjectName("lightroom.settings.autoEnabled");
    connect(autoToggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setAutoEnabled(on);
    });
    autoColumn->addWidget(autoToggle_);
    interactionToggle_ = new QCheckBox(qs(texts::kInteractionToggle), automatic);
    interactionToggle_->setObjectName("lightroom.settings.onlyWhileInteracting");
    connect(interactionToggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setOnlyWhileInteracting(on);
    });
    autoColumn->addWidget(interactionToggle_);
    autoColumn->addWidget(caption(automatic, "lightroom.settings.autoCaption", texts::kAutoCaption));
    panel_ = new LightroomSyncStatusPanel(link_, automatic);
    autoColumn->addWidget(panel_);
    folderButton_ = new QPushButton(automatic);
    folderButton_->setObjectName("lightroom.settings.folder");
    connect(folderButton_, &QPushButton::clicked, this, [this] { model_.chooseFolder(); });
    autoColumn->addWidget(folderButton_, 0, Qt::AlignLeft);
    folderPath_ = plainLabel(automatic, "lightroom.settings.folderPath", false, true);
    folderPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scaleFont(folderPath_, 0.85);
    autoColumn->addWidget(folderPath_);
    autoColumn->addWidget(caption(automatic, "lightroom.settings.folderCaption", texts::kFolderCaption));
    page->addWidget(automatic);

    // Section 2: how decisions appear in Lightroom.
    auto* mapping = new QGroupBox(qs(texts::kMappingSection), this);
    mapping->setObjectName("lightroom.settings.mapping");
    QVBoxLayout* mappingColumn = groupColumn(mapping, 12, 8);
    auto* modeRow = new QHBoxLayout;
    auto* modeTitle = plainLabel(mapping, "lightroom.settings.modeTitle");
    modeTitle->setText(qs(texts::kModePicker));
    modeRow->addWidget(modeTitle);
    mode_ = new QComboBox(mapping);
    mode_->setObjectName("lightroom.settings.mode");
    for (const LightroomLinkMode mode : {LightroomLinkMode::flags, LightroomLinkMode::stars, LightroomLinkMode::both})
        mode_->addItem(qs(LightroomLinkSettingsModel::modeLabel(mode)), static_cast<int>(mode));
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        model_.setMode(static_cast<LightroomLinkMode>(mode_->itemData(index).toInt()));
    });
    modeRow->addWidget(mode_);
    modeRow->addStretch(1);
    mappingColumn->addLayout(modeRow);
    const struct {
        const char* title;
        const char* name;
        std::int64_t LightroomLinkSettings::*field;
        bool allowPreserve;
    } rows[] = {
        {"採用", "lightroom.settings.keepStars", &LightroomLinkSettings::keepStars, false},
        {"不採用", "lightroom.settings.rejectStars", &LightroomLinkSettings::rejectStars, false},
        {"保留", "lightroom.settings.holdStars", &LightroomLinkSettings::holdStars, true},
        {"未確認", "lightroom.settings.unreviewedStars", &LightroomLinkSettings::unreviewedStars, true},
    };
    for (const auto& decision : rows) {
        StarRow row;
        row.row = new QWidget(mapping);
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        row.title = plainLabel(row.row, "lightroom.settings.starTitle");
        row.title->setText(qs(decision.title));
        row.title->setMinimumWidth(60);
        line->addWidget(row.title);
        row.picker = new QComboBox(row.row);
        row.picker->setObjectName(decision.name);
        for (const auto& choice : LightroomLinkSettingsModel::starChoices(decision.allowPreserve))
            row.picker->addItem(qs(choice.label), static_cast<qlonglong>(choice.tag));
        row.field = decision.field;
        QComboBox* picker = row.picker;
        const auto field = decision.field;
        connect(picker, &QComboBox::activated, this, [this, picker, field](int index) {
            model_.setStars(field, picker->itemData(index).toLongLong());
        });
        line->addWidget(row.picker);
        line->addStretch(1);
        mappingColumn->addWidget(row.row);
        stars_.push_back(row);
    }
    mappingColumn->addWidget(caption(mapping, "lightroom.settings.mappingCaption", texts::kMappingCaption));
    preserve_ = new QCheckBox(qs(texts::kPreserveToggle), mapping);
    preserve_->setObjectName("lightroom.settings.preserveExisting");
    connect(preserve_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setPreserveExisting(on);
    });
    mappingColumn->addWidget(preserve_);
    addMissing_ = new QCheckBox(qs(texts::kAddMissingToggle), mapping);
    addMissing_->setObjectName("lightroom.settings.addMissingPhotos");
    connect(addMissing_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setAddMissingPhotos(on);
    });
    mappingColumn->addWidget(addMissing_);
    mappingColumn->addWidget(caption(mapping, "lightroom.settings.mappingClosing", texts::kMappingClosing));
    page->addWidget(mapping);

    // Section 3: the plug-in's first set-up.
    QVBoxLayout* plugin = nullptr;
    page->addWidget(disclosure(this, "lightroom.settings.plugin", texts::kPluginSection, &plugin, disclosures_));
    QWidget* pluginBody = plugin->parentWidget();
    plugin->addWidget(caption(pluginBody, "lightroom.settings.pluginIntro", texts::kPluginIntro, false));
    auto* savePlugin = new QPushButton(qs(texts::kSavePlugin), pluginBody);
    savePlugin->setObjectName("lightroom.settings.savePlugin");
    connect(savePlugin, &QPushButton::clicked, this, [this] { model_.savePlugin(); });
    plugin->addWidget(savePlugin, 0, Qt::AlignLeft);
    plugin->addWidget(caption(pluginBody, "lightroom.settings.pluginStart", texts::kPluginStart, false));
    plugin->addWidget(caption(pluginBody, "lightroom.settings.pluginStop", texts::kPluginStop, false));
    plugin->addWidget(caption(pluginBody, "lightroom.settings.pluginXmp", texts::kPluginXmp, false));

    // Section 4: manual hand-over and trouble.
    QVBoxLayout* manual = nullptr;
    page->addWidget(disclosure(this, "lightroom.settings.manual", texts::kManualSection, &manual, disclosures_));
    QWidget* manualBody = manual->parentWidget();
    exportButton_ = new QPushButton(manualBody);
    exportButton_->setObjectName("lightroom.settings.export");
    connect(exportButton_, &QPushButton::clicked, this, [this] { model_.exportDecisions(); });
    manual->addWidget(exportButton_, 0, Qt::AlignLeft);
    manual->addWidget(caption(manualBody, "lightroom.settings.exportCaption", texts::kExportCaption, false));
    exportStatus_ = plainLabel(manualBody, "lightroom.settings.exportStatus", false, true);
    exportStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scaleFont(exportStatus_, 0.85);
    manual->addWidget(exportStatus_);
    reflectNow_ = new QPushButton(qs(texts::kReflectNow), manualBody);
    reflectNow_->setObjectName("lightroom.settings.reflectNow");
    connect(reflectNow_, &QPushButton::clicked, this, [this] { model_.reflectNow(); });
    manual->addWidget(reflectNow_, 0, Qt::AlignLeft);
    page->addStretch(1);

    QPointer<LightroomLinkSettingsView> self(this);
    observer_ = link_.observation().subscribe([self](StoreChanges) {
        if (self && !inParkedSheet(self)) self->refresh();
    });
    refresh();
}

void LightroomLinkSettingsView::sheetReopened() {
    for (QToolButton* toggle : disclosures_) toggle->setChecked(false);
    panel_->refresh();
    refresh();
}

LightroomLinkSettingsView::~LightroomLinkSettingsView() { link_.observation().unsubscribe(observer_); }

void LightroomLinkSettingsView::refresh() {
    const lightroom::LightroomLinkSettingsContent content = model_.content();
    refreshing_ = true;
    autoToggle_->setChecked(content.autoEnabled);
    interactionToggle_->setChecked(content.onlyWhileInteracting);
    interactionToggle_->setEnabled(content.interactionToggleEnabled);
    interactionToggle_->setToolTip(qs(content.interactionToggleReason));
    folderButton_->setText(qs(content.folderButton));
    folderPath_->setVisible(content.folderPath.has_value());
    folderPath_->setText(qs(content.folderPath.value_or("")));
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(content.mode)));
    for (StarRow& row : stars_) {
        const auto shown = std::find_if(content.starPickers.begin(), content.starPickers.end(),
                                        [&](const lightroom::LightroomStarPicker& p) { return p.field == row.field; });
        row.row->setVisible(shown != content.starPickers.end());
        if (shown != content.starPickers.end())
            row.picker->setCurrentIndex(row.picker->findData(static_cast<qlonglong>(shown->value)));
    }
    preserve_->setChecked(content.preserveExisting);
    addMissing_->setChecked(content.addMissingPhotos);
    exportButton_->setText(qs(content.exportButton));
    exportButton_->setEnabled(content.exportEnabled);
    exportStatus_->setVisible(content.exportStatus.has_value());
    exportStatus_->setText(qs(content.exportStatus.value_or("")));
    reflectNow_->setEnabled(content.reflectNowEnabled);
    refreshing_ = false;
}

}  // namespace selvarin::ui
