// The settings row in which the user types the letter keys of one culling
// decision: the decision's label, a text field, and under it the message of
// a refused entry. Return, leaving the field and the row going away commit
// the typed keys through the store (the rule is the row model's).
// Main thread only.
#pragma once

#include "workspace/settings/CullingShortcutEditorModel.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace selvarin::ui {

class CullingShortcutEditor final : public QWidget {
    Q_OBJECT
public:
    // `store` must outlive the row.
    CullingShortcutEditor(WorkspaceCommands& commands, CullingShortcutAction action, QWidget* parent = nullptr);

    // The store's keys changed (another row may have taken one of ours).
    void storeChanged();
    void refresh();

    CullingShortcutEditorModel& model() { return model_; }
    QLineEdit* field() const { return field_; }
    QLabel* error() const { return error_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CullingShortcutEditorModel model_;
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QColor errorColor_;  // the colour the message's style was last set in
};

}  // namespace selvarin::ui
