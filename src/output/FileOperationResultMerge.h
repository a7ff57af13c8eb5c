// Carries what a background file operation changed on its own copy of the
// project into the open project's assets, so that decisions taken meanwhile
// survive. Pure functions on asset lists; never adds, removes or reorders assets.
#pragma once

#include "model/AssetRecord.h"
#include "platform/Uuid.h"

#include <unordered_map>
#include <vector>

namespace selvarin::FileOperationResultMerge {

// Asset id → position of the first asset with that id.
std::unordered_map<platform::Uuid, std::size_t> firstIndices(const std::vector<AssetRecord>& assets);

// After an in-project keep-copy or an organisation: the current path and the
// whole output-record list of every asset the result knows.
void integrated(const std::vector<AssetRecord>& result, std::vector<AssetRecord>& open);

// After an external keep-copy: the result's output records not yet held, appended once each.
void external(const std::vector<AssetRecord>& result, std::vector<AssetRecord>& open);

}  // namespace selvarin::FileOperationResultMerge
