// The settings' naming group "採用コピー", drawn from its model: the picker
// "写真の名前", and for a composed rule the examples and parts menus, the
// template field, the counter's start, digits and increment (with what an
// emptied number field needs beside them), and the
// favourites row; the live preview of the first copy names with
// "この命名設定を適用"; "設定を保存してコピー予定を確認…", the status line and the
// note. Text from the project and the user is shown as plain text. It follows
// the store: it redraws on every published change. Main thread only.
#pragma once

#include "output/OutputNamingSheetModel.h"
#include "store/core/StoreObservation.h"
#include "ui/widgets/KeptSheet.h"

#include <QGroupBox>

#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;
class QToolButton;
class QWidget;

namespace selvarin::ui {

class OutputNamingSection final : public QGroupBox, public KeptSheetPart {
public:
    // `observation` (the store's change notification it redraws on), `core`
    // and `display` (what its model reads and writes) must outlive the
    // section; `requestPreview` closes the settings and asks for the keep-copy plan.
    OutputNamingSection(StoreObservation& observation, StoreCore& core, DisplaySettings& display,
                        std::function<void()> requestPreview, QWidget* parent = nullptr);
    ~OutputNamingSection() override;
    void refresh();
    // The way and the rule again from the settings in effect, nothing typed
    // or said kept; drawn when next shown (the preview walks every kept photo).
    void sheetReopened() override;
    OutputNamingSheetModel& model() noexcept { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildMenus(const OutputNamingSheetContent& content);

    StoreObservation& observation_;
    OutputNamingSheetModel model_;
    QComboBox* mode_ = nullptr;
    QWidget* custom_ = nullptr;
    QToolButton* examples_ = nullptr;
    QToolButton* parts_ = nullptr;
    QLineEdit* template_ = nullptr;
    QLineEdit* start_ = nullptr;
    QComboBox* digits_ = nullptr;
    QLineEdit* increment_ = nullptr;
    QLabel* counterNeeds_ = nullptr;  // what an emptied number field needs
    QLineEdit* presetTitle_ = nullptr;
    QPushButton* savePreset_ = nullptr;
    QToolButton* remove_ = nullptr;
    QWidget* previewBox_ = nullptr;
    QLabel* preview_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* saveAndCheck_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* confirmBlocked_ = nullptr;  // why the buttons wait for a number
    std::vector<OutputNamingFavoriteEntry> menuFavorites_;
    bool menusBuilt_ = false;
    bool refreshing_ = false;
    bool drawWhenShown_ = false;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
