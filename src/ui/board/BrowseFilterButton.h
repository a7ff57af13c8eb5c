// The browse filter button of a photo screen's header and its popover: the
// camera, body, date range, file-name, media, review and screen-choice
// controls over the screen's browse value, and this computer's favourites.
// Thin over BrowseFilterPopoverModel. Main thread only.
#pragma once

#include "workspace/board/BrowseFilterPopoverModel.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace selvarin::ui {

class BrowseFilterPopover;

class BrowseFilterButton final : public QPushButton {
public:
    BrowseFilterButton(std::unique_ptr<BrowseFilterPopoverModel> model, QWidget* parent = nullptr);
    ~BrowseFilterButton() override;

    void refresh();
    BrowseFilterPopoverModel& model() noexcept { return *model_; }
    // The popover while it is open.
    BrowseFilterPopover* popover() const { return popover_; }
    void showPopover();

private:
    std::unique_ptr<BrowseFilterPopoverModel> model_;
    QPointer<BrowseFilterPopover> popover_;
    QString name_;  // the favourite name field, kept while the screen keeps the button
};

class BrowseFilterPopover final : public QFrame {
public:
    BrowseFilterPopover(BrowseFilterPopoverModel& model, QString& name, QWidget* parent);
    void refresh();

private:
    void rebuildFavorites();

    BrowseFilterPopoverModel& model_;
    QString& name_;
    bool refreshing_ = false;
    QLabel* count_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* camera_ = nullptr;
    QComboBox* serial_ = nullptr;
    QComboBox* media_ = nullptr;
    QComboBox* review_ = nullptr;
    QCheckBox* fromToggle_ = nullptr;
    QCheckBox* throughToggle_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* through_ = nullptr;
    QCheckBox* unknownTime_ = nullptr;
    QLabel* warning_ = nullptr;
    QVBoxLayout* favorites_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace selvarin::ui
