#include "help/ReleaseInformation.h"

#include "help/ResourceFileRead.h"
#include "platform/JsonTree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace selvarin {
namespace {

using SelvarinDistribution::Channel;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Splits at every `separator`, empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::optional<std::string> stringValue(const platform::Json& info, const char* key) {
    if (!info.is_object()) return std::nullopt;
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<bool> booleanValue(const platform::Json& info, const char* key) {
    if (!info.is_object()) return std::nullopt;
    const auto found = info.find(key);
    if (found == info.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

// Two to four numbers joined by single dots, only digits and dots, at most 32 characters.
bool isVersion(std::string_view text) {
    if (text.size() > 32) return false;
    const std::vector<std::string_view> numbers = split(text, '.');
    if (numbers.size() < 2 || numbers.size() > 4) return false;
    return std::all_of(numbers.begin(), numbers.end(),
                       [](std::string_view number) { return !number.empty() && allDigits(number); });
}

// 1 to 12 digits of a value above 0.
bool isBuild(std::string_view text) {
    return !text.empty() && text.size() <= 12 && allDigits(text) && text.find_first_not_of('0') != std::string_view::npos;
}

// At least three dot-separated labels, each a letter and then letters, digits
// and hyphens; at most 255 characters; not a development build's identifier.
bool isReleaseIdentifier(std::string_view text) {
    if (text.size() > 255) return false;
    const std::vector<std::string_view> labels = split(text, '.');
    if (labels.size() < 3) return false;
    for (const std::string_view label : labels) {
        if (label.empty() || !isLetter(label.front())) return false;
        for (const char c : label) {
            if (!isLetter(c) && !isDigit(c) && c != '-') return false;
        }
    }
    const std::string lower = lowered(text);
    for (const char* development : ReleaseInformation::kDevelopmentIdentifiers) {
        if (lower == development) return false;
    }
    for (const char* marker : {".localdev", ".candidate", ".test", "example."}) {
        if (lower.find(marker) != std::string::npos) return false;
    }
    return true;
}

// The OpenPGP fingerprint of the release-signing key: 40 upper-case hexadecimal digits.
bool isSigningKeyFingerprint(std::string_view text) {
    return text.size() == 40 &&
           std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); });
}

// Characters no URL may hold unescaped, besides the blank and what rule 3 refuses.
bool isUrlCharacter(char c) {
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
        case '[':
        case ']':
            return false;
        default:
            return true;
    }
}

bool isSchemeCharacter(char c) { return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }

bool isReservedTopLabel(std::string_view label) {
    for (const char* reserved : {"localhost", "local", "test", "invalid", "example"}) {
        if (label == reserved) return true;
    }
    return false;
}

bool isExampleDomain(std::string_view host) {
    for (const char* domain : {"example.com", "example.org", "example.net"}) {
        const std::string_view d = domain;
        if (host == d || (host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.'))
            return true;
    }
    return false;
}

}  // namespace

std::string_view SelvarinDistribution::shownName(Channel channel) {
    switch (channel) {
        case Channel::localDevelopment: return "ローカル開発候補";
        case Channel::website: return "サイト版";
        case Channel::flathub: return "Flathub版";
    }
    return {};
}

std::optional<std::string> ReleaseInformation::https(std::string_view text) {
    // 1–3: size and characters.
    if (text.size() > kMaxLinkBytes) return std::nullopt;
    for (const char c : text) {
        if (c < 33 || c > 126) return std::nullopt;
        if (c == '\\' || c == '%' || c == '@') return std::nullopt;
    }
    // 4: the components: scheme ":" "//" authority, path, "?" query, "#" fragment.
    if (!std::all_of(text.begin(), text.end(), isUrlCharacter)) return std::nullopt;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isLetter(text.front())) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) return std::nullopt;
    // 5: the scheme.
    if (scheme != "https") return std::nullopt;
    // 6: a host, and no user, password, port, query or fragment.
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (host.empty() || host.find(':') != std::string_view::npos) return std::nullopt;
    // 7: a lower-case host name with a dot, not ending in one.
    if (lowered(host) != host || host.size() > 253 || host.find('.') == std::string_view::npos || host.back() == '.')
        return std::nullopt;
    std::vector<std::string_view> labels;
    for (const std::string_view label : split(host, '.')) {
        if (!label.empty()) labels.push_back(label);
    }
    // 8: not a numeric address.
    if (std::all_of(labels.begin(), labels.end(), allDigits)) return std::nullopt;
    // 9, 10: a real top-level label, and no reserved name.
    const std::string_view top = labels.back();
    if (std::none_of(top.begin(), top.end(), isLetter)) return std::nullopt;
    if (isReservedTopLabel(top) || isExampleDomain(host)) return std::nullopt;
    // 11: every label 1 to 63 of lower-case letters, digits and inner hyphens.
    for (const std::string_view label : split(host, '.')) {
        if (label.empty() || label.size() > 63) return std::nullopt;
        const auto letterOrDigit = [](char c) { return isLowerLetter(c) || isDigit(c); };
        if (!letterOrDigit(label.front()) || !letterOrDigit(label.back())) return std::nullopt;
        for (const char c : label) {
            if (!letterOrDigit(c) && c != '-') return std::nullopt;
        }
    }
    // 12: no "." or ".." segment in the path.
    if (!path.empty()) {
        for (const std::string_view segment : split(path, '/')) {
            if (segment == "." || segment == "..") return std::nullopt;
        }
    }
    // 13: the URL written back from its parts is the text itself.
    std::string url = std::string(scheme) + "://" + std::string(host) + std::string(path);
    if (url != text) return std::nullopt;
    return url;
}

ReleaseInformation::ReleaseInformation(const platform::Json& info, Channel givenChannel) : channel(givenChannel) {
    const std::optional<std::string> shortVersion = stringValue(info, "CFBundleShortVersionString");
    if (shortVersion && isVersion(*shortVersion)) version = *shortVersion;
    const std::optional<std::string> bundleVersion = stringValue(info, "CFBundleVersion");
    if (bundleVersion && isBuild(*bundleVersion)) build = *bundleVersion;
    const std::optional<bool> preparedOnly = booleanValue(info, "SelvarinPreparedOnly");
    prepared = preparedOnly.value_or(false);

    const std::optional<std::string> identifier = stringValue(info, "CFBundleIdentifier");
    const bool identifierPasses = identifier && isReleaseIdentifier(*identifier);
    const std::optional<std::string> team = stringValue(info, "SelvarinDeveloperTeam");
    const bool teamPasses = team && isSigningKeyFingerprint(*team);

    const auto link = [&](const char* key) -> std::optional<std::string> {
        const std::optional<std::string> text = stringValue(info, key);
        return text ? https(*text) : std::nullopt;
    };
    std::optional<std::string> supportLink = link("SelvarinSupportURL");
    std::optional<std::string> updateLink = link("SelvarinUpdateURL");

    const std::optional<std::string> method = stringValue(info, "SelvarinUpdateMethod");
    bool channelPasses = false;
    switch (channel) {
        case Channel::localDevelopment:
            channelPasses = false;
            break;
        case Channel::website:
            channelPasses = method == "signed-download" && updateLink.has_value();
            break;
        case Channel::flathub: {
            const std::optional<std::string> storeID = stringValue(info, "SelvarinAppStoreID");
            channelPasses = method == "flathub" && storeID && identifierPasses && *storeID == *identifier &&
                            updateLink && *updateLink == kFlathubPagePrefix + *storeID;
            break;
        }
    }

    const std::optional<std::string> distribution = stringValue(info, "SelvarinDistributionChannel");
    configured = preparedOnly == false && distribution == rawValue(channel) && channel != Channel::localDevelopment &&
                 identifierPasses && teamPasses && channelPasses && supportLink.has_value() &&
                 version != kUnverified && build != kUnverified;
    if (configured) {
        support = std::move(supportLink);
        update = std::move(updateLink);
    }
}

std::string_view ReleaseInformation::status() const {
    if (channel == Channel::localDevelopment)
        return "公開販売用の配布物ではありません。更新はこの候補の案内を確認してください。";
    if (prepared) return "配布準備用です。公開用の署名・配布確認が終わった版ではありません。";
    if (!configured) return "配布元の設定を確認できません。入手元の正式な案内を確認してください。";
    if (channel == Channel::website)
        return "サイト版の更新先を開けます。この画面ではダウンロードや入替えを自動実行しません。";
    return "この版の更新はFlathubを使います。サイト版のファイルを上書きしないでください。";
}

platform::Json readReleaseInformationDictionary(const std::optional<std::filesystem::path>& resources) {
    const std::optional<std::string> bytes = readResourceFile(platform::realFileSystem(), resources, "",
                                                              ReleaseInformation::kInfoFile,
                                                              ReleaseInformation::kMaxInfoBytes);
    if (!bytes) return platform::Json::object();
    try {
        platform::Json info = platform::parseJson(*bytes);
        if (info.is_object()) return info;
    } catch (const platform::JsonDecodeError&) {
        // A damaged file tells nothing: the page then says the settings cannot be confirmed.
    }
    return platform::Json::object();
}

}  // namespace selvarin
