// Preferences held only in memory, for tests and as the fallback when the
// preferences file cannot be used. flush() does nothing. Safe for concurrent use.
#pragma once

#include "platform/PreferenceStore.h"

#include <map>
#include <mutex>

namespace selvarin::platform {

class InMemoryPreferenceStore final : public PreferenceStore {
public:
    InMemoryPreferenceStore() = default;
    explicit InMemoryPreferenceStore(std::map<std::string, PreferenceValue, std::less<>> values)
        : values_(std::move(values)) {}

    std::optional<PreferenceValue> value(std::string_view key) const override;
    void setValue(std::string_view key, PreferenceValue value) override;
    void removeValue(std::string_view key) override;
    std::vector<std::string> keys() const override;
    void flush() override {}

private:
    mutable std::mutex mutex_;
    std::map<std::string, PreferenceValue, std::less<>> values_;
};

}  // namespace selvarin::platform
