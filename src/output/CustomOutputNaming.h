// The naming plan of the custom rule: the photos chosen for a keep-copy, in
// numbering order, become copy items with unique names, one serial number per
// shot (the RAW and the JPEG of one exposure share a stem), each photo's
// ".xmp" sidecar following under the same stem. A photo copied before keeps
// its earlier name, and every earlier copy's name counts as taken, so a second
// keep-copy never gives a new file a name already used. Pure but for sidecar
// existence and sizes; any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/OutputPlan.h"
#include "model/ProjectRecord.h"
#include "model/SettingsEnums.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::CustomOutputNaming {

inline constexpr const char* kSameFormatInShot =
    "同じショットに同じ形式の写真が複数あります。コピー名を安全に決められません。";
inline constexpr const char* kDuplicateName = "コピー名が重複しています：";
inline constexpr const char* kDuplicateSidecar = "付属ファイルのコピー名が重複しています。";

// The earlier copy name of `asset`: the file name of its last output record
// that is not a sidecar and not an ".xmp"; none when it was never copied.
std::optional<std::string> earlierName(const AssetRecord& asset);

// The sidecar beside `photo` under `root` ("x.arw" → "x.xmp") when a regular
// file (not a link) is there, with its size in `size`. Reads the disk.
std::optional<std::filesystem::path> sidecarOf(const AssetRecord& photo, const std::filesystem::path& root,
                                               std::int64_t& size);

// Throws OLError (unsafe for the rule's failures, conflict for duplicate
// names) or platform::CancellationError when `cancelled` answers true.
// The plan's contextGeneration is left absent.
OutputPlan makePlan(const std::vector<AssetRecord>& selected, const ProjectRecord& project, OutputMode mode,
                    const std::function<bool()>& cancelled);

}  // namespace selvarin::CustomOutputNaming
