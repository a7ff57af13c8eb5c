// Enumerations stored by their raw text in the saved records: the cases and
// their texts, and the reading of one from a JSON value. Needs no JSON tree, so
// a header declaring an enumeration includes this. Pure; safe on any thread.
#pragma once

#include "platform/JsonReader.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace selvarin {

// An enumeration stored by its raw text. Specialise with
// `static constexpr std::array<std::pair<E, std::string_view>, N> cases`,
// listed in declaration order.
template <class E>
struct RawTextEnum;

template <class E>
concept RawTextEnumeration = requires { RawTextEnum<E>::cases; };

template <RawTextEnumeration E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : RawTextEnum<E>::cases)
        if (c == value) return raw;
    return {};
}

// Exact text match; none for any other text (letter case included).
template <RawTextEnumeration E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : RawTextEnum<E>::cases)
        if (text == raw) return c;
    return std::nullopt;
}

template <RawTextEnumeration E>
constexpr auto allCases() {
    std::array<E, RawTextEnum<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RawTextEnum<E>::cases[i].first;
    return out;
}

}  // namespace selvarin

namespace selvarin::platform {

template <RawTextEnumeration E>
struct JsonDecode<E> {
    static E decode(const JsonReader& reader) {
        const std::string raw = reader.asString();
        auto value = fromRawValue<E>(raw);
        if (!value) reader.fail("\"" + raw + "\" is not a known value");
        return *value;
    }
};

}  // namespace selvarin::platform
