// The sheet that says every photo has been culled (object name
// "sheet.selectionCompletion"): the check mark, the title, the note and the
// two ways on, closing it or closing it onto the overview board, both told
// to the root view model. Main thread only.
#pragma once

#include <QDialog>

namespace selvarin {
class RootViewModel;
}

namespace selvarin::ui {

class SelectionCompletionSheet final : public QDialog {
    Q_OBJECT
public:
    // `model` must outlive the sheet; `parent` is the root view it covers.
    SelectionCompletionSheet(RootViewModel& model, QWidget* parent);
};

}  // namespace selvarin::ui
