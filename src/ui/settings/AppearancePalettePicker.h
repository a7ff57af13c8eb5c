// The panel in which the user chooses the brightness mode and the colour
// palette: the title, the segmented brightness picker, the icon note, one row
// per offered palette (its swatch in its own accent colour, its name and
// description, a check mark when chosen) and the note that photos stay as
// they are. It draws in the session's palette, not the window's, so a choice
// recolours it at once. It keeps no state; it redraws whenever the session
// publishes a change. Main thread only.
#pragma once

#include "ui/widgets/KeptSheet.h"
#include "workspace/settings/AppearancePalettePickerModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;

namespace selvarin::ui {

class SimpleSegmentedControl;

// One palette row: a plain button that draws its swatch, texts and check mark.
class AppearancePaletteRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppearancePaletteRowButton(QWidget* parent = nullptr);
    void show(const AppearancePaletteRow& row, SelvarinTheme drawnWith);
    const AppearancePaletteRow& row() const noexcept { return row_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearancePaletteRow row_;
    SelvarinTheme drawnWith_ = SelvarinTheme::apricot;
};

class AppearancePalettePicker final : public QWidget, public KeptSheetPart {
    Q_OBJECT
public:
    // `session` must outlive the picker.
    explicit AppearancePalettePicker(ShellSession& session, QWidget* parent = nullptr);
    ~AppearancePalettePicker() override;
    void refresh();
    void sheetReopened() override { refresh(); }

    SimpleSegmentedControl* brightness() const { return brightness_; }
    const std::vector<AppearancePaletteRowButton*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ShellSession& session_;
    AppearancePalettePickerModel model_;
    AppearancePaletteContent shown_;
    QLabel* title_ = nullptr;
    QLabel* iconNote_ = nullptr;
    QLabel* photosNote_ = nullptr;
    SimpleSegmentedControl* brightness_ = nullptr;
    std::vector<AppearancePaletteRowButton*> rows_;
    std::uint64_t observer_ = 0;
};

}  // namespace selvarin::ui
