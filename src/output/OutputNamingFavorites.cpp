#include "output/OutputNamingFavorites.h"

#include "model/TextCase.h"
#include "output/OutputNamingRule.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace selvarin {

namespace {

using platform::Json;

// One element of the stored array: a favourite, or the text of what could
// not be read as one, kept as it stands.
struct Element {
    std::optional<SavedOutputName> favorite;
    std::string raw;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The texts of the elements of `text`, which parses as a JSON array, each
// without the white space around it.
std::vector<std::string_view> elementTexts(std::string_view text) {
    std::vector<std::string_view> out;
    const std::size_t open = text.find('[');
    int depth = 0;
    bool inString = false;
    std::size_t start = open + 1;
    const auto take = [&](std::size_t end) {
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && isJsonSpace(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && isJsonSpace(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) out.push_back(piece);
    };
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') ++at;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if (c == ']') {
            take(at);
            break;
        } else if (c == ',' && depth == 0) {
            take(at);
            start = at + 1;
        }
    }
    return out;
}

// The stored list, element by element; none when the stored value is not a
// text holding a JSON array (it is then never written over).
std::optional<std::vector<Element>> readStored(const platform::PreferenceStore& defaults) {
    const auto value = defaults.value(OutputNamingFavorites::kKey);
    if (!value) return std::vector<Element>{};
    const std::string* text = value->ifString();
    if (!text || text->size() > OutputNamingFavorites::kMaxStoredBytes) return std::nullopt;
    try {
        if (!platform::parseJson(*text).is_array()) return std::nullopt;
    } catch (const platform::JsonDecodeError&) {
        return std::nullopt;
    }
    std::vector<Element> elements;
    for (const std::string_view piece : elementTexts(*text)) {
        Element out;
        try {
            const Json element = platform::parseJson(piece);
            const platform::JsonReader reader(element, platform::JsonCoding::platformDefault());
            reader.requireObject();
            SavedOutputName favorite;
            favorite.id = reader.get<platform::Uuid>("id");
            favorite.title = reader.get<std::string>("title");
            favorite.options = reader.get<OutputNamingOptions>("options");
            out.favorite = std::move(favorite);
        } catch (const platform::JsonDecodeError&) {
            out.raw = std::string(piece);
        }
        elements.push_back(std::move(out));
    }
    return elements;
}

// A favourite's text: compact, its keys in the order of the record, slashes escaped.
std::string encodeFavorite(const SavedOutputName& favorite) {
    const auto text = [](const std::string& value) {
        return platform::writeJson(Json(value), platform::JsonWriteOptions::platformDefault());
    };
    const OutputNamingOptions& options = favorite.options;
    return "{\"id\":" + text(favorite.id.text()) + ",\"title\":" + text(favorite.title) +
           ",\"options\":{\"template\":" + text(options.templateText) + ",\"start\":" + std::to_string(options.start) +
           ",\"digits\":" + std::to_string(options.digits) + ",\"increment\":" + std::to_string(options.increment) +
           "}}";
}

// Stores the list; a list that cannot be encoded is not stored.
void writeStored(platform::PreferenceStore& defaults, const std::vector<Element>& elements) {
    std::string text = "[";
    try {
        for (const auto& element : elements) {
            if (text.size() > 1) text += ",";
            text += element.favorite ? encodeFavorite(*element.favorite) : element.raw;
        }
    } catch (const platform::JsonEncodingError&) {
        return;  // a title or template that is not UTF-8: nothing is stored
    }
    text += "]";
    defaults.setValue(OutputNamingFavorites::kKey, std::move(text));
}

}  // namespace

std::vector<SavedOutputName> OutputNamingFavorites::saved() const {
    std::vector<SavedOutputName> out;
    if (const auto elements = readStored(defaults_))
        for (const auto& element : *elements)
            if (element.favorite) out.push_back(*element.favorite);
    return out;
}

bool OutputNamingFavorites::canSave(std::string_view title) { return !text::trimmedWhiteSpace(title).empty(); }

std::string OutputNamingFavorites::savedTitle(std::string_view title) {
    return text::prefixCharacters(text::trimmedWhiteSpace(title), kMaxTitleCharacters);
}

std::string OutputNamingFavorites::save(std::string_view title, const OutputNamingOptions& options) {
    try {
        OutputNamingRule::validate(options);
    } catch (const std::exception& error) {
        return error.what();
    }
    std::optional<std::vector<Element>> elements = readStored(defaults_);
    if (!elements) return kUnreadable;
    const std::string name = savedTitle(title);
    const std::string key = platform::normalizeNfc(name);
    std::erase_if(*elements, [&](const Element& element) {
        return element.favorite && platform::normalizeNfc(element.favorite->title) == key;
    });
    elements->push_back(Element{SavedOutputName{platform::Uuid::random(), name, options}, {}});

    // Only the last 30 favourites are kept; what could not be read stays where it is.
    std::size_t favorites = static_cast<std::size_t>(
        std::count_if(elements->begin(), elements->end(), [](const Element& e) { return e.favorite.has_value(); }));
    for (auto it = elements->begin(); favorites > kMaxFavorites && it != elements->end();) {
        if (it->favorite) {
            it = elements->erase(it);
            --favorites;
        } else {
            ++it;
        }
    }
    writeStored(defaults_, *elements);
    return kSaved;
}

void OutputNamingFavorites::remove(const platform::Uuid& id) {
    std::optional<std::vector<Element>> elements = readStored(defaults_);
    if (!elements) return;
    std::erase_if(*elements, [&](const Element& element) { return element.favorite && element.favorite->id == id; });
    writeStored(defaults_, *elements);
}

}  // namespace selvarin
