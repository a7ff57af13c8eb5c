#include "output/CopyHistoryText.h"

#include "platform/JsonParts.h"
#include "platform/JsonTree.h"

#include <string_view>

namespace selvarin {

namespace {

// The history's own writing: pretty, sorted keys, slashes escaped.
const platform::JsonWriteOptions& options() {
    static const platform::JsonWriteOptions written{true, true, true};
    return written;
}

// "generations" is a member of the top-level object; a generation is one of
// its elements, and a row an element of the generation's "items".
constexpr int kGenerationDepth = 2;
constexpr int kRowDepth = 4;

}  // namespace

void CopyHistoryText::takeOthers(const platform::Json& generations, const std::string& generationID) {
    generations_.clear();
    composed_ = false;
    for (const auto& generation : generations) {
        const auto id = generation.find("generation_id");
        if (id != generation.end() && id->is_string() && id->get<std::string>() == generationID) continue;
        generations_.push_back(platform::writeJsonNested(generation, kGenerationDepth, options()));
    }
}

std::string CopyHistoryText::compose(const std::vector<platform::Json>& rows, const std::string& generationID,
                                     const std::string& mode, const std::string& updatedAt) {
    if (rowTexts_.size() > rows.size()) {
        rows_.resize(rows.size());
        rowTexts_.resize(rows.size());
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (index < rows_.size()) {
            if (rows_[index] == rows[index]) continue;
            rows_[index] = rows[index];
            rowTexts_[index] = platform::writeJsonNested(rows[index], kRowDepth, options());
        } else {
            rows_.push_back(rows[index]);
            rowTexts_.push_back(platform::writeJsonNested(rows[index], kRowDepth, options()));
        }
    }

    platform::Json generation = platform::Json::object();
    generation["generation_id"] = generationID;
    generation["mode"] = mode;
    generation["items"] = platform::Json::array();
    generation["updated_at"] = updatedAt;
    std::string text = platform::writeJsonNested(generation, kGenerationDepth, options());
    // The empty "items" stands on a line of its own at its depth's indentation,
    // which no text inside a string can spell (a string holds no raw line break).
    std::string marker(1, '\n');
    marker.append(static_cast<std::size_t>(kGenerationDepth + 1) * 2, ' ');
    marker += "\"items\" : []";
    const auto at = text.find(marker);
    if (at == std::string::npos) throw platform::JsonEncodingError("copy history: no items");
    text.replace(at + marker.size() - 2, 2, platform::writeJsonArrayNested(rowTexts_, kGenerationDepth + 1, options()));

    if (composed_) generations_.back() = std::move(text);
    else generations_.push_back(std::move(text));
    composed_ = true;

    platform::Json document = platform::Json::object();
    document["generations"] = nullptr;
    document["schema_version"] = 1;
    const std::string list = platform::writeJsonArrayNested(generations_, kGenerationDepth - 1, options());
    return platform::writeJsonWithMembers(document, options(), {{"generations", list}});
}

}  // namespace selvarin
