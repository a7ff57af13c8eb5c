// The store's display-only browse state: the overview board's filter and the
// favourites of this computer.
#include "store/AppStore.h"

namespace selvarin {

void AppStore::setOverviewBrowse(const BrowsePresetValue& value) {
    BrowsePresetValue next = browse_.overviewBrowse;
    next.metadata = value.metadata;
    next.category = value.category;
    // The board rebuilds what it shows when the setting changes, not at every assignment.
    if (next == browse_.overviewBrowse) return;
    assign(browse_.overviewBrowse, std::move(next), StoreChange::review);
}

bool AppStore::saveBrowseFavorite(std::string_view name, const BrowsePresetValue& value) {
    const bool saved = browseFavorites_->save(name, value);
    markChanged(StoreChange::review);
    return saved;
}

bool AppStore::removeBrowseFavorite(const platform::Uuid& id) {
    const bool removed = browseFavorites_->remove(id);
    markChanged(StoreChange::review);
    return removed;
}

}  // namespace selvarin
