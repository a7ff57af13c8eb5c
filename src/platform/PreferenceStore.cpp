/*
 * Reads preferences as a wanted type and checks whether a value can be saved. Each typed getter
 * goes through one template, which asks the store's virtual value() once and then picks the wanted
 * alternative. validatePreference checks the top-level key and then walks the value recursively,
 * throwing at the first part that cannot be saved.
 */
#include "platform/PreferenceStore.h"

#include "platform/UnicodeText.h"

#include <cmath>

namespace selvarin::platform {
namespace {

// `get` returns a pointer into the local `value`, so the result is copied out before that local
// goes. An integer 1 read through doubleValue gives none: ifDouble() is null for it, and nothing
// converts.
template <class T, class Get>
std::optional<T> typed(const PreferenceStore& store, std::string_view key, Get get) {
    std::optional<PreferenceValue> value = store.value(key);
    if (!value) return std::nullopt;
    const T* typedValue = get(*value);
    if (typedValue == nullptr) return std::nullopt;
    return *typedValue;
}

// `key` stays the top-level key through the whole recursion, so an error deep in a nested array
// names the preference it belongs to. Bools, integers and raw bytes match no branch and pass.
void validateValue(std::string_view key, const PreferenceValue& value) {
    // JSON numbers have no form for NaN or infinity.
    if (const double* number = value.ifDouble(); number && !std::isfinite(*number)) {
        throw PreferencesError("設定「" + std::string(key) + "」に保存できない数値です。");
    }
    if (const std::string* text = value.ifString(); text && !isValidUtf8(*text)) {
        throw PreferencesError("設定「" + std::string(key) + "」の文字列を保存できません。");
    }
    if (const auto* array = value.ifArray()) {
        for (const PreferenceValue& element : *array) validateValue(key, element);
    }
    if (const auto* dictionary = value.ifDictionary()) {
        for (const auto& [innerKey, element] : *dictionary) {
            if (!isValidUtf8(innerKey)) throw PreferencesError("設定「" + std::string(key) + "」のキーを保存できません。");
            validateValue(key, element);
        }
    }
}

}  // namespace

void validatePreference(std::string_view key, const PreferenceValue& value) {
    // Only the top-level key must be non-empty; an empty key inside a dictionary passes.
    if (key.empty() || !isValidUtf8(key)) throw PreferencesError("設定のキーが正しくありません。");
    validateValue(key, value);
}

std::optional<bool> PreferenceStore::boolValue(std::string_view key) const {
    return typed<bool>(*this, key, [](const PreferenceValue& v) { return v.ifBool(); });
}
std::optional<std::int64_t> PreferenceStore::integerValue(std::string_view key) const {
    return typed<std::int64_t>(*this, key, [](const PreferenceValue& v) { return v.ifInteger(); });
}
std::optional<double> PreferenceStore::doubleValue(std::string_view key) const {
    return typed<double>(*this, key, [](const PreferenceValue& v) { return v.ifDouble(); });
}
std::optional<std::string> PreferenceStore::stringValue(std::string_view key) const {
    return typed<std::string>(*this, key, [](const PreferenceValue& v) { return v.ifString(); });
}
std::optional<PreferenceValue::Data> PreferenceStore::dataValue(std::string_view key) const {
    return typed<PreferenceValue::Data>(*this, key, [](const PreferenceValue& v) { return v.ifData(); });
}
std::optional<PreferenceValue::Array> PreferenceStore::arrayValue(std::string_view key) const {
    return typed<PreferenceValue::Array>(*this, key, [](const PreferenceValue& v) { return v.ifArray(); });
}
std::optional<PreferenceValue::Dictionary> PreferenceStore::dictionaryValue(std::string_view key) const {
    return typed<PreferenceValue::Dictionary>(*this, key, [](const PreferenceValue& v) { return v.ifDictionary(); });
}

}  // namespace selvarin::platform
