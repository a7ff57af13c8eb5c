// The user preferences: typed values under string keys ("Selvarin.simpleInterface").
// A read of the wrong type gives none, as if the key were absent. Stores are
// safe for concurrent use.
#pragma once

#include "platform/Error.h"
#include "platform/PreferenceValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::platform {

// A preference that cannot be stored, read or written; the message says which.
class PreferencesError : public Error {
public:
    using Error::Error;
};

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<PreferenceValue> value(std::string_view key) const = 0;
    // Throws PreferencesError for a value that cannot be saved (a NaN or
    // infinite double, text or a key that is not UTF-8).
    virtual void setValue(std::string_view key, PreferenceValue value) = 0;
    virtual void removeValue(std::string_view key) = 0;
    // Every key, in byte order.
    virtual std::vector<std::string> keys() const = 0;
    // Makes every change so far durable. Throws PreferencesError.
    virtual void flush() = 0;

    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<PreferenceValue::Data> dataValue(std::string_view key) const;
    std::optional<PreferenceValue::Array> arrayValue(std::string_view key) const;
    std::optional<PreferenceValue::Dictionary> dictionaryValue(std::string_view key) const;
};

// Throws PreferencesError unless `key` and `value` can be saved as JSON.
void validatePreference(std::string_view key, const PreferenceValue& value);

}  // namespace selvarin::platform
