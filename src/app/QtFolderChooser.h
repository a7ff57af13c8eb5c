// The store's questions to the window under Qt: the folder question as Qt's
// own folder dialog titled "フォルダを選択" with the question whole inside it
// (shown window-modal over the active window, answered through the store's
// completion on the main thread) and, once the workspace's key
// filter is attached, the key window's state while a key or menu item is
// handled. Main thread only.
#pragma once

#include "store/links/StoreHooks.h"

namespace selvarin::ui {
class WorkspaceKeyFilter;
}

namespace selvarin::app {

class QtFolderChooser final : public StoreInputHooks {
public:
    void chooseFolder(const std::string& message, const std::optional<std::filesystem::path>& start,
                      std::function<void(std::optional<std::filesystem::path>)> chosen) override;

    // `filter` must outlive the chooser; before it is attached the window
    // counts as idle (no menu, sheet, text field or key).
    void attach(const ui::WorkspaceKeyFilter& filter) { keys_ = &filter; }
    bool isEditingText() const override;
    bool hasModalWindowOrSheet() const override;
    bool isMenuTracking() const override;
    std::optional<WorkflowKeyEvent> currentKeyDownEvent() const override;

private:
    const ui::WorkspaceKeyFilter* keys_ = nullptr;
};

}  // namespace selvarin::app
