// The settings sheet, drawn from its model at 620 by 520 at least, resizable
// and maximisable, the tabs taking the room it gains: the header
// with "設定", its note and "完了"; the external data folder's view and the
// external keep-copy status, in a scroll view above a divider; then the six
// tabs, each in a scroll view:
// appearance, the Lightroom link, grouping and decision input, the loupe and
// information overlay, the keep-copy target with the naming editor, and the
// finish check with file management. The two views other parts of the
// program draw (the data folder's and the Lightroom link's) come from the
// makers the window gives; without one, the sheet shows what it can read
// and why the rest is not there. It follows the store and the shell session:
// it redraws on every published change while it is up. The window builds it
// once and keeps it between opens: parked (hidden, its redraws left) while
// closed, and opened again as a newly built sheet opens. Main thread only.
#pragma once

#include "store/core/StoreObservation.h"
#include "workspace/settings/SettingsSheetModel.h"

#include <QColor>
#include <QDialog>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QSplitter;
class QTabWidget;
class QVBoxLayout;

namespace selvarin {
class DisplaySettings;
class ExternalKeepCopy;
class ShellSession;
class WorkspaceCommands;
}  // namespace selvarin

namespace selvarin::ui {

class CullingShortcutEditorSection;
class OutputNamingSection;

// Makes the view of another part of the program inside `parent`; none: not there.
using SettingsViewMaker = std::function<QWidget*(QWidget* parent)>;

struct SettingsSheetViews {
    // The external data folder's status and switch ("データとキャッシュの保存先").
    SettingsViewMaker externalStorage;
    // The Lightroom link's settings page.
    SettingsViewMaker lightroomLink;
    // Without the data folder's own view: whether the records live in the
    // external data folder now (none: unknown).
    std::function<bool()> externalDataMode;
};

class SettingsSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kStorageTitle = "データとキャッシュの保存先";
    static constexpr const char* kStorageLocal = "現在：このコンピュータ内（従来のローカル保存）";
    static constexpr const char* kStorageExternal = "現在：外部の保存先";
    static constexpr const char* kStorageReason = "保存先の切り替えはこの版ではまだ使えません。";
    static constexpr const char* kLightroomRow = "Lightroom Classicと連携する";
    static constexpr const char* kLightroomReason = "Lightroom連携の設定はこの版ではまだ使えません。";

    // Everything given must outlive the sheet.
    struct Parts {
        StoreObservation& observation;  // the store's change notification the sheet and its sections redraw on
        SettingsSheetSlices slices;
        SettingsSheetDrafts drafts;
        SettingsFileActions files;
        ShellSession& session;
        ExternalKeepCopy& externalKeepCopy;  // the keep-copy slice's external part, for its section
        SettingsSheetViews views;
    };
    explicit SettingsSheet(Parts parts, QWidget* parent = nullptr);
    ~SettingsSheet() override;

    void refresh();
    // Closed and kept for the next open: store changes redraw nothing until then.
    void park();
    // Before it is shown again: back to how a newly built sheet opens (its
    // first size and place, the divider placed when shown, every scroll view
    // at its top, the keyboard on no control, what was typed or opened in
    // its sections let go), every part drawn afresh from its model.
    void reopen();
    SettingsSheetModel& model() noexcept { return model_; }
    QTabWidget* tabs() const { return tabs_; }
    // Shows the tab that holds `widget` and scrolls it into view (nothing for a widget outside the tabs).
    void reveal(QWidget* widget);

    static constexpr QSize kMinimumSize{620, 520};
    // The least height of the blocks above the tabs; at first they take at
    // most a quarter of the sheet's.
    static constexpr int kAboveTabsMinimum = 72;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // "完了": closes the sheet once nothing composed is left unapplied.
    void finish();
    QWidget* makeHeader();
    QWidget* makeStorageSlot();
    QWidget* makeLightroomSlot();
    QWidget* makeGroupingTab();
    QWidget* makeDisplayTab();
    QWidget* makeOutputTab();
    QWidget* makeFinishTab();
    // A toggle in `column` of `box` that sets its value through `set` and then shows the store's.
    QCheckBox* addToggle(QWidget* box, QVBoxLayout* column, const char* objectName, const char* text,
                         void (SettingsSheetModel::*set)(bool));

    SettingsSheetModel model_;
    SettingsSheetSlices slices_;
    ShellSession& session_;
    StoreObservation& observation_;
    ExternalKeepCopy& externalKeepCopy_;
    SettingsSheetViews views_;
    QTabWidget* tabs_ = nullptr;
    QScrollArea* aboveTabs_ = nullptr;
    QSplitter* split_ = nullptr;
    bool splitPlaced_ = false;
    OutputNamingSection* naming_ = nullptr;
    QLabel* storageState_ = nullptr;
    QLineEdit* groupingField_ = nullptr;
    QLabel* currentTime_ = nullptr;
    QLabel* timeError_ = nullptr;
    QCheckBox* visualGrouping_ = nullptr;
    QCheckBox* separateOrientation_ = nullptr;
    QCheckBox* preferInstant_ = nullptr;
    QCheckBox* explicitMode_ = nullptr;
    QCheckBox* numberMeansKeep_ = nullptr;
    QCheckBox* loupeEnabled_ = nullptr;
    QComboBox* loupeShape_ = nullptr;
    QComboBox* overlayCorner_ = nullptr;
    QComboBox* outputMode_ = nullptr;
    QComboBox* preset_ = nullptr;
    QPushButton* organize_ = nullptr;
    QPushButton* saveRecords_ = nullptr;
    QLabel* sampleNote_ = nullptr;
    QColor tabSymbolColor_;
    bool refreshing_ = false;
    std::uint64_t storeObserver_ = 0;
    std::uint64_t sessionObserver_ = 0;
};

}  // namespace selvarin::ui
