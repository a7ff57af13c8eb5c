/*
 * Turns the list of browse favourites into versioned JSON text and back, treating stored bytes as
 * untrusted. decode goes from the cheapest test to the dearest: byte size, parsing, version, then
 * the rules across the whole list. One broken favourite rejects the whole list, and no partial
 * result is returned. The name helpers serve both this check and callers comparing or testing a
 * name.
 */
#include "model/BrowseFavoritesArchive.h"

#include "model/BrowseFilterFailure.h"
#include "model/RecordJson.h"
#include "model/TextCase.h"
#include "platform/UnicodeText.h"

#include <exception>
#include <set>

namespace selvarin::BrowseFavoritesArchive {

namespace {

struct Archive {
    std::int64_t version = kVersion;
    std::vector<BrowsePreset> presets;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static Archive fromJson(const platform::JsonReader& reader);
};

constexpr auto archiveFields = [](auto&& visit, auto&... archives) {
    visit("version", archives.version...);
    visit("presets", archives.presets...);
};

SELVARIN_RECORD_JSON_FROM_FIELDS(Archive, archiveFields)

// Controls and separators are characters of their own, so a scalar check
// finds exactly the characters the rule refuses.
bool isRefusedScalar(char32_t c) {
    return c <= 0x1F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// NFC gives a letter with a combining mark and its precomposed form the same key.
std::string caseKey(std::string_view name) { return platform::normalizeNfc(text::lowercased(name)); }

bool keepsScopeRules(const std::vector<BrowsePreset>& presets, BrowseScope scope) {
    std::set<std::string> names;
    for (const auto& preset : presets) {
        if (preset.value.scope != scope) continue;
        if (!names.insert(caseKey(preset.name)).second) return false;
    }
    // A duplicate has already returned, so the number of keys equals the number of favourites in
    // this scope.
    return names.size() <= kMaxPresetsPerScope;
}

bool isReadable(const std::vector<BrowsePreset>& presets) {
    if (presets.size() > kMaxPresets) return false;
    std::set<platform::Uuid> ids;
    for (const auto& preset : presets)
        if (!ids.insert(preset.id).second) return false;
    for (const auto& preset : presets) {
        try {
            // Only whether this throws matters here; the result is dropped.
            preset.value.metadata.validated();
        } catch (const BrowseFilterFailure&) {
            return false;
        }
        if (!preset.value.hasKnownChoices() || !isValidName(preset.name)) return false;
    }
    return keepsScopeRules(presets, BrowseScope::overview) && keepsScopeRules(presets, BrowseScope::faces);
}

}  // namespace

// Applies none of the limits: nine favourites of one scope are written, yet decode refuses them.
std::string encode(const std::vector<BrowsePreset>& presets) {
    const Archive archive{kVersion, presets};
    return platform::writeJson(archive.toJson(platform::JsonCoding::platformDefault()),
                               platform::JsonWriteOptions::platformDefault());
}

std::vector<BrowsePreset> decode(std::string_view bytes) {
    if (bytes.size() > kMaxBytes) throw BrowseFilterFailure::corrupt();
    Archive archive;
    try {
        const platform::Json value = platform::parseJson(bytes);
        archive = Archive::fromJson(platform::JsonReader(value, platform::JsonCoding::platformDefault()));
    } catch (const std::exception&) {
        // Every fault of the stored value reads the same to the user.
        throw BrowseFilterFailure::corrupt();
    }
    if (archive.version != kVersion || !isReadable(archive.presets)) throw BrowseFilterFailure::corrupt();
    // A member of a local is not moved implicitly on return; without std::move the vector would be
    // copied.
    return std::move(archive.presets);
}

// Trimming serves only the emptiness test, so outer spaces count towards the 40. Length is in
// grapheme clusters: a letter with its combining marks counts once.
bool isValidName(std::string_view name) {
    if (text::trimmedWhiteSpace(name).empty()) return false;
    if (platform::graphemeCount(name) > kMaxNameCharacters) return false;
    // nextCodePoint moves `at` forward itself, hence no loop step.
    for (std::size_t at = 0; at < name.size();)
        if (isRefusedScalar(text::nextCodePoint(name, at))) return false;
    return true;
}

bool sameName(std::string_view a, std::string_view b) { return caseKey(a) == caseKey(b); }

}  // namespace selvarin::BrowseFavoritesArchive
