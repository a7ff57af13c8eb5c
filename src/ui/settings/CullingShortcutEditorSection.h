// The shortcut part of the settings sheet: the summary of the decision keys,
// one editor row per decision (keep, reject, hold, unreviewed), the notes on
// how entries apply, and the picker of the focus-mode shortcut. It follows
// the store: rows and summary redraw on every published change.
// Main thread only.
#pragma once

#include "store/core/StoreObservation.h"
#include "ui/widgets/KeptSheet.h"

#include <QGroupBox>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;

namespace selvarin {
class WorkspaceCommands;
}

namespace selvarin::ui {

class CullingShortcutEditor;

class CullingShortcutEditorSection final : public QGroupBox, public KeptSheetPart {
    Q_OBJECT
public:
    // `observation` (the store's change notification it redraws on) and `commands` must outlive the section.
    CullingShortcutEditorSection(StoreObservation& observation, WorkspaceCommands& commands, QWidget* parent = nullptr);
    ~CullingShortcutEditorSection() override;
    void refresh();
    // Every key field again from the keys in force.
    void sheetReopened() override;

    const std::vector<CullingShortcutEditor*>& rows() const { return rows_; }
    QComboBox* focusPicker() const { return focus_; }

private:
    StoreObservation& observation_;
    WorkspaceCommands& commands_;
    QLabel* summary_ = nullptr;
    std::vector<CullingShortcutEditor*> rows_;
    QComboBox* focus_ = nullptr;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
