/*
 * Preferences live in one ordered map guarded by one mutex, and lookups hand out copies, so no
 * result refers to the map once the lock is released.
 */
#include "platform/InMemoryPreferenceStore.h"

namespace selvarin::platform {

std::optional<PreferenceValue> InMemoryPreferenceStore::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryPreferenceStore::setValue(std::string_view key, PreferenceValue value) {
    // Runs before the lock and before any change to the map, so if it throws, the old value stays.
    validatePreference(key, value);
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
}

void InMemoryPreferenceStore::removeValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

std::vector<std::string> InMemoryPreferenceStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(values_.size());
    // The map is ordered, so the keys come out sorted.
    for (const auto& entry : values_) out.push_back(entry.first);
    return out;
}

}  // namespace selvarin::platform
