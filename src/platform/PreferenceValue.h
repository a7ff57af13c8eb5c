// One value of the user preferences: a bool, an integer, a double, a string,
// raw bytes, an array or a dictionary of values. A plain value compared field
// by field; the type is part of the value (1 and 1.0 differ).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace selvarin::platform {

class PreferenceValue {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PreferenceValue>;
    using Dictionary = std::map<std::string, PreferenceValue>;

    enum class Type { boolean, integer, real, string, data, array, dictionary };

    PreferenceValue(bool value) : value_(value) {}
    PreferenceValue(std::int64_t value) : value_(value) {}
    PreferenceValue(int value) : value_(std::int64_t{value}) {}
    PreferenceValue(double value) : value_(value) {}
    PreferenceValue(std::string value) : value_(std::move(value)) {}
    PreferenceValue(const char* value) : value_(std::string(value)) {}
    PreferenceValue(Data value) : value_(std::move(value)) {}
    PreferenceValue(Array value) : value_(std::move(value)) {}
    PreferenceValue(Dictionary value) : value_(std::move(value)) {}

    Type type() const noexcept { return static_cast<Type>(value_.index()); }

    // The value when it has that type, else null.
    const bool* ifBool() const noexcept { return std::get_if<bool>(&value_); }
    const std::int64_t* ifInteger() const noexcept { return std::get_if<std::int64_t>(&value_); }
    const double* ifDouble() const noexcept { return std::get_if<double>(&value_); }
    const std::string* ifString() const noexcept { return std::get_if<std::string>(&value_); }
    const Data* ifData() const noexcept { return std::get_if<Data>(&value_); }
    const Array* ifArray() const noexcept { return std::get_if<Array>(&value_); }
    const Dictionary* ifDictionary() const noexcept { return std::get_if<Dictionary>(&value_); }

    friend bool operator==(const PreferenceValue&, const PreferenceValue&) = default;

private:
    std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary> value_;
};

}  // namespace selvarin::platform
