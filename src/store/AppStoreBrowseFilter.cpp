// The store's display-only browse state: the overview board's filter and the
// favourites of this computer.
#include "store/AppStore.h"

#include <utility>

namespace selvarin {

void AppStore::setOverviewBrowse(const BrowsePresetValue& value) {
    BrowsePresetValue next = browse_.overviewBrowse;
    next.metadata = value.metadata;
    next.category = value.category;
    // The board rebuilds what it shows when the setting changes, not at every assignment.
    if (next == browse_.overviewBrowse) return;
    assign(browse_.overviewBrowse, std::move(next), StoreChange::review);
}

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

bool AppStore::saveBrowseFavorite(std::string_view name, const BrowsePresetValue& value) {
    const auto [saved, changed] =
        changing(*browseFavorites_, [&](BrowseFavorites& favorites) { return favorites.save(name, value); });
    if (changed) markChanged(StoreChange::review);
    return saved;
}

bool AppStore::removeBrowseFavorite(const platform::Uuid& id) {
    const auto [removed, changed] =
        changing(*browseFavorites_, [&](BrowseFavorites& favorites) { return favorites.remove(id); });
    if (changed) markChanged(StoreChange::review);
    return removed;
}

}  // namespace selvarin
