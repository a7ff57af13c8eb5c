/*
 * Translates between the naming mode a user picks and the three project settings that store it:
 * renameEnabled, renameTemplate and outputNaming. Reading goes through modeOf and optionsOf,
 * writing through applyTo. The apply function tries the rule out, writes through the host, then
 * reads the project back with landed to decide what to report; saveAndCheck adds the preview
 * request on top. Sample names are rendered without changing the project, and typed numbers are
 * parsed by wholeNumber.
 */
#include "output/OutputNamingSettings.h"

#include "output/OutputNamingRule.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <unordered_map>
#include <vector>

namespace selvarin::OutputNamingSettings {

namespace {

// The date an undated photo sorts by: after every date a camera writes.
constexpr platform::Date kDistantFuture = platform::Date::fromSecondsSinceReferenceDate(63113904000.0);

OutputNamingOptions originalNameRule() { return OutputNamingOptions{"{元の名前}", 1, 4, 1}; }

}  // namespace

const char* label(OutputNamingMode mode) {
    switch (mode) {
        case OutputNamingMode::original: return "元のファイル名";
        case OutputNamingMode::custom: return "自由に組み合わせる";
        case OutputNamingMode::legacy: return "以前の命名設定を維持";
    }
    return "";
}

// The switch is read first: with renaming off the mode is original, whatever the template holds.
// With it on, any template other than the marker counts as legacy.
OutputNamingMode modeOf(const ProjectSettings& settings) {
    if (!settings.renameEnabled) return OutputNamingMode::original;
    return settings.renameTemplate == kCustomMarker ? OutputNamingMode::custom : OutputNamingMode::legacy;
}

bool offersLegacy(const ProjectSettings& settings) { return modeOf(settings) == OutputNamingMode::legacy; }

OutputNamingOptions optionsOf(const ProjectSettings& settings) {
    return settings.outputNaming ? *settings.outputNaming : OutputNamingRule::defaultOptions();
}

std::string withPart(std::string_view templateText, std::string_view part) {
    return std::string(templateText) + "{" + std::string(part) + "}";
}

std::string preview(const ProjectRecord* project, OutputNamingMode mode, const OutputNamingOptions& options) {
    if (!project) return kNoProjectPreview;
    struct Kept {
        const AssetRecord* asset;
        platform::Date when;
        std::string path;  // canonically composed, compared by code point
    };
    std::vector<Kept> kept;
    for (const auto& asset : project->assets)
        if (asset.review == ReviewState::keep) kept.push_back({&asset, asset.captureTime.parsed.value_or(kDistantFuture), {}});
    if (kept.empty()) return kNothingKeptPreview;
    // Only a photo no later than the third earliest can be among the first
    // three, so a wedding's kept photos are neither composed nor sorted whole.
    constexpr std::size_t kShown = 3;
    if (kept.size() > kShown) {
        std::vector<platform::Date> times;
        times.reserve(kept.size());
        for (const auto& entry : kept) times.push_back(entry.when);
        // Puts the third smallest time at index 2 without a full sort. For times 5, 1, 3, 3, 9
        // that is 3, so 5 and 9 go and 1, 3, 3 remain. Ties can leave more than three entries for
        // the path to settle; with fewer than three dated photos the third time is kDistantFuture
        // and every undated one stays.
        std::nth_element(times.begin(), times.begin() + (kShown - 1), times.end());
        const platform::Date third = times[kShown - 1];
        std::erase_if(kept, [&](const Kept& entry) { return third < entry.when; });
    }
    for (auto& entry : kept) entry.path = platform::normalizeNfc(entry.asset->currentRelativePath);
    // Photos equal in both time and path keep their project order, since the sort is stable.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.when != b.when) return a.when < b.when;
        return a.path < b.path;
    });
    if (kept.size() > kShown) kept.resize(kShown);

    std::unordered_map<platform::Uuid, std::int64_t> ordinals;
    std::string text;
    try {
        for (const auto& entry : kept) {
            const AssetRecord& asset = *entry.asset;
            // Photos of one shot share a serial. The map's size is taken before the insertion, so
            // a new shot gets the next number, and a known shot keeps its old one: shots A, A, B
            // give 0, 0, 1.
            const auto ordinal = ordinals.try_emplace(asset.shotID, static_cast<std::int64_t>(ordinals.size())).first->second;
            const std::string name = mode == OutputNamingMode::original
                                         ? asset.originalName
                                         : OutputNamingRule::name(options, asset, project->originalProjectName, ordinal);
            if (!text.empty()) text += "\n";
            text += asset.originalName + " → " + name;
        }
    } catch (const std::exception& error) {
        // One failing name replaces the whole preview; the lines already built are dropped.
        return error.what();
    }
    return text;
}

// Both applyTo and landed take the rule from here; if they differed, a good save would be reported
// as not applied. Outside custom mode the given options are ignored.
OutputNamingOptions writtenRule(OutputNamingMode mode, const OutputNamingOptions& options) {
    return mode == OutputNamingMode::custom ? options : originalNameRule();
}

void applyTo(ProjectSettings& settings, OutputNamingMode mode, const OutputNamingOptions& options) {
    settings.renameEnabled = mode == OutputNamingMode::custom;
    // Written even with renaming off, so modeOf never gives legacy for settings stored here.
    settings.renameTemplate = kCustomMarker;
    settings.outputNaming = writtenRule(mode, options);
}

bool landed(const ProjectRecord* project, OutputNamingMode mode, const OutputNamingOptions& options,
            bool unconfirmedSave) {
    // Matching settings do not count as landed while the host still has an unconfirmed save.
    if (!project || unconfirmedSave) return false;
    const ProjectSettings& settings = project->settings;
    return settings.renameEnabled == (mode == OutputNamingMode::custom) && settings.renameTemplate == kCustomMarker &&
           settings.outputNaming && *settings.outputNaming == writtenRule(mode, options);
}

Applied apply(OutputNamingHost& host, OutputNamingMode mode, const OutputNamingOptions& options) {
    if (mode == OutputNamingMode::custom) {
        try {
            OutputNamingRule::validate(options);
            // The trial name is thrown away; it is rendered for its exceptions, such as an unknown
            // part, which validate does not look for. Only the first photo is tried, so another
            // one without a capture time can still fail later.
            if (const ProjectRecord* project = host.project(); project && !project->assets.empty())
                OutputNamingRule::name(options, project->assets.front(), project->originalProjectName, 0);
        } catch (const std::exception& error) {
            return {false, error.what()};
        }
    }
    host.updateSettings([&](ProjectSettings& settings) { applyTo(settings, mode, options); });
    if (landed(host.project(), mode, options, host.hasUnconfirmedSave())) return {true, kApplied};
    return {false, kNotApplied};
}

std::optional<std::string> saveAndCheck(OutputNamingHost& host, OutputNamingMode mode,
                                        const OutputNamingOptions& options,
                                        const std::function<void()>& requestPreview) {
    // Applying would replace the legacy template with the marker, so this mode writes nothing and
    // gives no message.
    if (mode == OutputNamingMode::legacy) {
        if (requestPreview) requestPreview();
        return std::nullopt;
    }
    Applied applied = apply(host, mode, options);
    // The preview is requested only after a confirmed save, but the message is returned either
    // way.
    if (applied.saved && requestPreview) requestPreview();
    return std::move(applied.message);
}

namespace {

// The ASCII form of the character that begins `text`, for the characters a
// typed whole number may hold (full-width digits, signs and commas map to
// theirs, the ideographic space to a space); the length it takes. {0, 1} for
// any other.
std::pair<char, std::size_t> numberCharacter(std::string_view text) {
    // The text must not be empty, as its first byte is read unchecked; the loop in wholeNumber
    // ensures that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(0) < 0x80) return {text[0], 1};
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBC) {
        // Full-width 3 is EF BC 93, and 0x93 - 0x90 gives 3.
        if (byte(2) >= 0x90 && byte(2) <= 0x99) return {static_cast<char>('0' + (byte(2) - 0x90)), 3};
        if (byte(2) == 0x8B) return {'+', 3};
        if (byte(2) == 0x8C) return {',', 3};
        if (byte(2) == 0x8D) return {'-', 3};
    }
    if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x88 && byte(2) == 0x92) return {'-', 3};  // minus sign
    if (text.size() >= 3 && byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return {' ', 3};  // ideographic space
    return {'\0', 1};
}

}  // namespace

// Works in two passes: each character is first brought to ASCII, then the sign, digits and commas
// are read. Full-width １，２００ becomes 1,200 and then 1200.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::string plain;
    for (std::size_t at = 0; at < text.size();) {
        const auto [character, length] = numberCharacter(text.substr(at));
        if (character == '\0') return std::nullopt;
        plain += character;
        at += length;
    }
    // Trimming follows the conversion, so ideographic spaces at the ends go too; a space between
    // digits is refused below.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!plain.empty() && space(plain.back())) plain.pop_back();
    std::size_t first = 0;
    while (first < plain.size() && space(plain[first])) ++first;
    plain.erase(0, first);
    std::string digits;
    std::size_t at = 0;
    if (at < plain.size() && (plain[at] == '+' || plain[at] == '-')) {
        // A plus is dropped because from_chars accepts a leading minus but no plus.
        if (plain[at] == '-') digits += '-';
        ++at;
    }
    const std::size_t body = at;
    for (; at < plain.size(); ++at) {
        const char c = plain[at];
        if (c >= '0' && c <= '9') {
            // The test against body refuses a leading comma and guards the read before it. Group
            // sizes are not checked: 1,2 gives 12, while 1,,2 and a trailing comma give none.
            digits += c;
        } else if (c == ',' && at > body && at + 1 < plain.size() && plain[at - 1] >= '0' && plain[at - 1] <= '9' &&
                   plain[at + 1] >= '0' && plain[at + 1] <= '9') {
            continue;  // a separator between digits
        } else {
            return std::nullopt;
        }
    }
    if (at == body) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 64 bits gives none, not a clamped value.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace selvarin::OutputNamingSettings
