/*
 * Maps typed letters to culling decisions and edits that mapping. Text from the user goes through
 * validatedKeys, whose list can then be handed to set, while action answers which decision a
 * pressed key takes. set keeps a letter from serving two actions, but lists read from a preference
 * bypass it, so there a shared letter goes to the first action in order.
 */
#include "model/CullingShortcutConfiguration.h"

#include "model/RecordJson.h"
#include "model/TextCase.h"

#include <algorithm>
#include <utility>

namespace selvarin {
namespace {

bool isSeparator(char32_t c) {
    return text::isWhiteSpace(c) || c == U',' || c == U'/' || c == U';' || c == U'、' || c == U'，';
}

// std::unique drops only neighbouring equals, so the sort must come first.
void sortUnique(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

}  // namespace

// "P, z/p" splits into p, z, p and gives {p, z}; "pz" is one piece of two letters and gives none.
std::optional<std::vector<std::string>> CullingShortcutConfiguration::validatedKeys(std::string_view typed) {
    const std::string lower = text::lowercased(typed);
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t at = 0;
    while (at < lower.size()) {
        const std::size_t start = at;
        const char32_t c = text::nextCodePoint(lower, at);
        if (isSeparator(c)) {
            // Adjacent separators leave an empty piece, which is skipped. The clear below is
            // needed because a moved-from string has no specified content.
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            // Copies all bytes of the character, so a non-ASCII one makes the piece longer than
            // one byte and fails the size test below.
            piece.append(lower, start, at - start);
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.empty()) return std::nullopt;
    for (const auto& p : pieces) {
        // One character, ASCII and a letter (lower case after the mapping above).
        if (p.size() != 1 || p[0] < 'a' || p[0] > 'z') return std::nullopt;
    }
    sortUnique(pieces);
    return pieces;
}

const std::vector<std::string>& CullingShortcutConfiguration::keys(CullingShortcutAction action) const {
    switch (action) {
        case CullingShortcutAction::pick: return pick;
        case CullingShortcutAction::reject: return reject;
        case CullingShortcutAction::hold: return hold;
        case CullingShortcutAction::unreviewed: return unreviewed;
    }
    // Reached only by a value outside the four enumerators.
    return unreviewed;
}

std::vector<std::string>& CullingShortcutConfiguration::list(CullingShortcutAction action) {
    // Casting const away is sound because this member runs on a non-const object; it saves a
    // second switch.
    return const_cast<std::vector<std::string>&>(std::as_const(*this).keys(action));
}

std::optional<CullingShortcutAction> CullingShortcutConfiguration::action(std::string_view key) const {
    const std::string lower = text::lowercased(key);
    for (const auto candidate : allCases<CullingShortcutAction>()) {
        const auto& entries = keys(candidate);
        if (std::find(entries.begin(), entries.end(), lower) != entries.end()) return candidate;
    }
    return std::nullopt;
}

// On the defaults, giving "X" to pick empties reject and leaves pick with just "x"; "p" and "z"
// then do nothing. An empty list clears the action. Working on a copy lets `newKeys` refer to one
// of this object's own lists.
void CullingShortcutConfiguration::set(const std::vector<std::string>& newKeys, CullingShortcutAction action) {
    std::vector<std::string> lower;
    lower.reserve(newKeys.size());
    for (const auto& k : newKeys) lower.push_back(text::lowercased(k));
    // The binary search below needs this order.
    sortUnique(lower);
    for (const auto candidate : allCases<CullingShortcutAction>()) {
        auto& entries = list(candidate);
        std::erase_if(entries, [&](const std::string& e) {
            return std::binary_search(lower.begin(), lower.end(), e);
        });
    }
    list(action) = std::move(lower);
}

namespace {

// Renaming a key here makes preferences saved under the old one fail to decode, and the user gets
// the defaults.
constexpr auto shortcutFields = [](auto&& visit, auto&... records) {
    visit("pick", records.pick...);
    visit("reject", records.reject...);
    visit("hold", records.hold...);
    visit("unreviewed", records.unreviewed...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(CullingShortcutConfiguration, shortcutFields)

CullingShortcutConfiguration CullingShortcutConfiguration::fromPreference(const std::optional<std::string>& bytes) {
    if (!bytes) return {};
    try {
        const platform::Json value = platform::parseJson(*bytes);
        return fromJson(platform::JsonReader(value, platform::JsonCoding::platformDefault()));
    } catch (const platform::JsonDecodeError&) {
        // A damaged or hand-edited preference falls back to the defaults as a whole.
        return {};
    }
}

}  // namespace selvarin
