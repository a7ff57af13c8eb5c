// The display-only browse settings the store keeps for its screens: the
// overview board's filter and category, and this computer's favourites.
// Nothing here changes a decision, a record or a photo; changes are published
// as `review`. Main thread only.
#pragma once

#include "model/BrowsePreset.h"
#include "platform/Uuid.h"
#include "store/browse/BrowseFavorites.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace selvarin {

class StoreCore;

// The display-only browse settings (published: review).
struct BrowseState {
    // The overview board's setting: scope overview, its filter and category;
    // the face review's fields stay at "全写真" and off.
    BrowsePresetValue overviewBrowse;
};

class BrowseSettings {
public:
    // Reads the favourites from the environment's favourites file (none: kept nowhere).
    // Keeps this computer's browse favourites in `favoritesFile`; none: nowhere, so every save of one fails.
    BrowseSettings(StoreCore& core, const std::optional<std::filesystem::path>& favoritesFile);
    BrowseSettings(const BrowseSettings&) = delete;
    BrowseSettings& operator=(const BrowseSettings&) = delete;

    const BrowseState& state() const noexcept { return state_; }
    // The favourites of this computer, read when the store was built.
    const BrowseFavorites& browseFavorites() const noexcept { return *browseFavorites_; }
    // The overview board takes the filter and the category of `value` (a
    // favourite's or its popover's); its other fields keep their values.
    void setOverviewBrowse(const BrowsePresetValue& value);
    // The favourites' save and remove, with the list and message published.
    // Touch the disk.
    bool saveBrowseFavorite(std::string_view name, const BrowsePresetValue& value);
    bool removeBrowseFavorite(const platform::Uuid& id);

private:
    StoreCore& core_;
    BrowseState state_;
    std::unique_ptr<BrowseFavorites> browseFavorites_;  // never null
};

}  // namespace selvarin
