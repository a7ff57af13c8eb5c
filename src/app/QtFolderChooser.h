// The store's folder question as a Qt folder dialog: shown window-modal over
// the active window, answered through the store's completion on the main
// thread. Main thread only.
#pragma once

#include "store/AppStoreHooks.h"

namespace selvarin::app {

class QtFolderChooser final : public StoreInputHooks {
public:
    void chooseFolder(const std::string& message, const std::optional<std::filesystem::path>& start,
                      std::function<void(std::optional<std::filesystem::path>)> chosen) override;
};

}  // namespace selvarin::app
