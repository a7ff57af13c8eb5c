// The two spreadsheet lists of a portable save, built from the project record.
#include "model/DecisionLook.h"
#include "storage/persistence/PersistenceService.h"

#include <string_view>

namespace selvarin {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// Every value is quoted, so commas and line breaks inside it stay in one cell. A first character
// that a spreadsheet would take as the start of a formula gets an apostrophe before it, and inner
// quotes are doubled: =A"1 becomes "'=A""1".
std::string cell(std::string_view text) {
    std::string out = "\"";
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@'))
        out.push_back('\'');
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

const char* reviewWord(ReviewState review) { return reviewStateWord(review); }

// Gives "b.jpg" for "a/b.jpg", the whole text when there is no slash, and an empty string when the
// path ends in one.
std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PersistenceService::reviewCSV(const ProjectRecord& project) {
    std::string out(kByteOrderMark);
    out += "ショットID,元名,相対パス,撮影日時,採否,グループID,出力状態";
    out += kLineEnd;
    for (const auto& asset : project.assets) {
        // The cells must keep the order of the header's columns. A missing capture time still
        // gives a quoted empty cell, so later columns don't shift.
        out += cell(asset.shotID.text()) + "," + cell(asset.originalName) + "," + cell(asset.currentRelativePath) +
               "," + cell(asset.captureTime.raw.value_or("")) + "," + cell(reviewWord(asset.review)) + "," +
               cell(asset.groupID.text()) + "," + cell(asset.outputRecords.empty() ? "未出力" : "出力済み");
        out += kLineEnd;
    }
    // Without assets, one blank line follows the header; mappingCSV adds none.
    if (project.assets.empty()) out += kLineEnd;
    return out;
}

std::string PersistenceService::mappingCSV(const ProjectRecord& project) {
    std::string out(kByteOrderMark);
    out += "元相対パス,新ファイル名,出力相対パス,出力世代ID";
    out += kLineEnd;
    for (const auto& asset : project.assets) {
        // One row per output record: an asset with two outputs gives two rows, one without outputs
        // gives none.
        for (const auto& output : asset.outputRecords) {
            out += cell(asset.currentRelativePath) + "," + cell(lastComponent(output.outputRelativePath)) + "," +
                   cell(output.outputRelativePath) + "," + cell(output.generationID.text());
            out += kLineEnd;
        }
    }
    return out;
}

}  // namespace selvarin
