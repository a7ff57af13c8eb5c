// The window's side of the store's switch of the data folder: its folder
// panel and the question asked when the chosen folder holds other records.
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace selvarin {

// The folder panel of the switch: folders only, new folders allowed, one item.
struct DataFolderPanel {
    std::string message;
    std::string prompt;  // the confirming button

    friend bool operator==(const DataFolderPanel&, const DataFolderPanel&) = default;
};

// The question a conflicting switch asks: both sides and the two answers,
// the first of which keeps both.
struct StorageConflictQuestion {
    std::string message;
    std::string informativeText;
    std::string keepBoth;
    std::string keepPrevious;

    friend bool operator==(const StorageConflictQuestion&, const StorageConflictQuestion&) = default;
};

// The window's side. Each request is answered once, on the main thread,
// possibly later; the switch waits without blocking the main thread.
class StorageSwitchDialogs {
public:
    virtual ~StorageSwitchDialogs() = default;
    // `chosen` gets the chosen folder, or none when the panel was cancelled.
    virtual void chooseDataFolder(const DataFolderPanel& panel,
                                  std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
    // `answered` gets true only for the first answer (keep both).
    virtual void askStorageConflict(const StorageConflictQuestion& question,
                                    std::function<void(bool keepBoth)> answered) = 0;
};

}  // namespace selvarin
