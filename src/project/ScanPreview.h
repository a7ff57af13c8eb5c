// What the readability check learned of one photo from its 96-pixel preview:
// whether it decoded, and the visual scene signature of that preview. Handed
// to the grouping keyed by asset ID so that no photo is decoded twice. A plain value.
#pragma once

#include "platform/Uuid.h"
#include "project/VisualSceneSignature.h"

#include <optional>
#include <unordered_map>

namespace selvarin {

struct ScanPreview {
    bool readable = false;
    std::optional<VisualSceneSignature> scene;  // none when undecodable or almost black

    friend bool operator==(const ScanPreview&, const ScanPreview&) = default;
};

using ScanPreviewMap = std::unordered_map<platform::Uuid, ScanPreview>;

}  // namespace selvarin
