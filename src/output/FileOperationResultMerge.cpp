/*
 * Matches the assets of a finished operation to the open project's by id and copies over only
 * paths and output records. Assets the result doesn't know stay as they are, and other fields are
 * not touched.
 */
#include "output/FileOperationResultMerge.h"

#include <algorithm>

namespace selvarin::FileOperationResultMerge {

std::unordered_map<platform::Uuid, std::size_t> firstIndices(const std::vector<AssetRecord>& assets) {
    // try_emplace keeps the first position when an id occurs twice.
    std::unordered_map<platform::Uuid, std::size_t> out;
    for (std::size_t i = 0; i < assets.size(); ++i) out.try_emplace(assets[i].id, i);
    return out;
}

void integrated(const std::vector<AssetRecord>& result, std::vector<AssetRecord>& open) {
    const auto indices = firstIndices(result);
    for (auto& asset : open) {
        const auto found = indices.find(asset.id);
        if (found == indices.end()) continue;
        const AssetRecord& from = result[found->second];
        asset.currentRelativePath = from.currentRelativePath;
        asset.outputRecords = from.outputRecords;
    }
}

void external(const std::vector<AssetRecord>& result, std::vector<AssetRecord>& open) {
    const auto indices = firstIndices(result);
    for (auto& asset : open) {
        const auto found = indices.find(asset.id);
        if (found == indices.end()) continue;
        // An open list {A} and a result {A, B, B} give {A, B}: the search also sees what was just
        // appended.
        for (const auto& record : result[found->second].outputRecords)
            if (std::find(asset.outputRecords.begin(), asset.outputRecords.end(), record) == asset.outputRecords.end())
                asset.outputRecords.push_back(record);
    }
}

}  // namespace selvarin::FileOperationResultMerge
