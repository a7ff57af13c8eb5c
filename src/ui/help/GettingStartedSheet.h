// The getting-started guide sheet (object name "sheet.gettingStarted"), also
// the first-launch dialog: its title, the section picker, the chosen
// section's steps, boxes and buttons in a scrolling area, the warning while a
// choice waits, and the bottom row, all drawn from the guide model over what
// the application answers now. Its buttons begin the guided actions or close
// the sheet; refresh() draws it again after a store change. The section and
// the collapsed data-folder box start anew with every sheet. Main thread only.
#pragma once

#include "workspace/sheets/GettingStartedAction.h"
#include "workspace/sheets/GettingStartedGuideModel.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class SimpleSegmentedControl;

struct GettingStartedSheetServices {
    // What the guide reads now.
    std::function<GettingStartedGuideInputs()> inputs;
    // Begins `action`, calling `close` once it is accepted.
    std::function<void(GettingStartedAction, const std::function<void()>& close)> begin;
    // Why `action` cannot be started in this build at all; none: it can.
    std::function<std::optional<std::string>(GettingStartedAction)> unavailable;
    // Hides the sheet.
    std::function<void()> close;
    platform::MainQueue* mainQueue = nullptr;  // must outlive the sheet
    // The help centre's opener for "保存・復旧の説明を開く"; held weakly by the queued step.
    std::shared_ptr<const GettingStartedHelpOpener> helpOpener;
};

class GettingStartedSheet final : public QDialog {
    Q_OBJECT
public:
    GettingStartedSheet(GettingStartedSheetServices services, QWidget* parent);
    ~GettingStartedSheet() override;

    void refresh();
    GettingStartedSection section() const noexcept { return section_; }
    void showSection(GettingStartedSection section);

private:
    void rebuildContent(const GettingStartedGuideInputs& inputs);
    QWidget* item(const GettingStartedItem& item, QWidget* parent);
    void begin(GettingStartedAction action);

    GettingStartedSheetServices services_;
    GettingStartedSection section_ = GettingStartedSection::start;
    bool storageOptionsOpen_ = false;
    std::optional<GettingStartedGuideInputs> drawn_;
    SimpleSegmentedControl* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* warning_ = nullptr;
    QVBoxLayout* buttons_ = nullptr;
    QWidget* buttonRow_ = nullptr;
};

}  // namespace selvarin::ui
