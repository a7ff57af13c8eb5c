// Shows a panel's explanation inside a Qt file dialog, where it can be read
// in full: a wrapped line above the folder list, the title left short. For
// dialogs drawn by Qt itself (DontUseNativeDialog). Main thread only.
#pragma once

class QFileDialog;
class QLabel;
class QString;

namespace selvarin::ui {

inline constexpr const char* kFolderPanelTitle = "フォルダを選択";
inline constexpr const char* kFilePanelTitle = "ファイルを選択";

// Puts `message` (plain text) in a label named "panelMessage" on top of
// `dialog` and titles the dialog by what it chooses (its file mode). Returns
// the label, which the dialog owns.
QLabel* showPanelMessage(QFileDialog& dialog, const QString& message);

}  // namespace selvarin::ui
