// The store's display-only browse state: the overview board's filter and the
// favourites of this computer.
#include "store/browse/BrowseSettings.h"

#include "store/core/StoreCore.h"

#include <utility>

namespace selvarin {

namespace {

// Runs `operation` on the favourites and tells whether their list or message changed.
template <class Operation>
std::pair<bool, bool> changing(BrowseFavorites& favorites, Operation&& operation) {
    const auto presets = favorites.presets();
    const auto message = favorites.message();
    const bool result = operation(favorites);
    return {result, favorites.presets() != presets || favorites.message() != message};
}

}  // namespace

BrowseSettings::BrowseSettings(StoreCore& core, const std::optional<std::filesystem::path>& favoritesFile)
    : core_(core),
      browseFavorites_(favoritesFile ? BrowseFavorites::atFile(*core.environment().persistence.files, *favoritesFile)
                                     : BrowseFavorites::unsaved()) {}

void BrowseSettings::setOverviewBrowse(const BrowsePresetValue& value) {
    BrowsePresetValue next = state_.overviewBrowse;
    next.metadata = value.metadata;
    next.category = value.category;
    // The board rebuilds what it shows when the setting changes, not at every assignment.
    if (next == state_.overviewBrowse) return;
    core_.assign(state_.overviewBrowse, std::move(next), StoreChange::review);
}

bool BrowseSettings::saveBrowseFavorite(std::string_view name, const BrowsePresetValue& value) {
    const auto [saved, changed] =
        changing(*browseFavorites_, [&](BrowseFavorites& favorites) { return favorites.save(name, value); });
    if (changed) core_.markChanged(StoreChange::review);
    return saved;
}

bool BrowseSettings::removeBrowseFavorite(const platform::Uuid& id) {
    const auto [removed, changed] =
        changing(*browseFavorites_, [&](BrowseFavorites& favorites) { return favorites.remove(id); });
    if (changed) core_.markChanged(StoreChange::review);
    return removed;
}

}  // namespace selvarin
