// RAW+JPEG pairing: the files of one exposure share a folder and a stem.
#include "project/ProjectScanner.h"

#include "model/TextCase.h"
#include "platform/UnicodeText.h"

#include <unordered_map>

namespace selvarin {
namespace {

// Parent folder and stem (the name without its last extension) of a relative
// path, joined by "/", lower-cased with the full Unicode mapping and composed
// (NFC), so "É" pairs with "é" and an accent stored as a combining mark
// with the same letter stored whole.
std::string pairingKey(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
    std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return platform::normalizeNfc(text::lowercased(parent.empty() ? name : parent + "/" + name));
}

bool agreeOrEitherAbsent(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return !a || !b || *a == *b;
}

}  // namespace

void ProjectScanner::pairShots(std::vector<AssetRecord>& assets) {
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    byKey.reserve(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) byKey[pairingKey(assets[i].originalRelativePath)].push_back(i);

    for (const auto& [key, members] : byKey) {
        std::vector<std::size_t> raws, jpegs;
        for (const std::size_t i : members) {
            const std::string ext = text::lowercased(assets[i].ext);
            if (ext == "arw") raws.push_back(i);
            else if (ext == "jpg" || ext == "jpeg") jpegs.push_back(i);
        }
        if (raws.empty() || jpegs.empty()) continue;
        for (const std::size_t i : members) assets[i].pairingUnresolved = true;
        if (raws.size() != 1 || jpegs.size() != 1) continue;
        AssetRecord& raw = assets[raws.front()];
        AssetRecord& jpeg = assets[jpegs.front()];
        const bool sameTime = raw.captureTime.raw && jpeg.captureTime.raw && *raw.captureTime.raw == *jpeg.captureTime.raw;
        if (!sameTime || !agreeOrEitherAbsent(raw.cameraModel, jpeg.cameraModel) ||
            !agreeOrEitherAbsent(raw.cameraSerial, jpeg.cameraSerial))
            continue;
        jpeg.shotID = raw.shotID;
        for (const std::size_t i : members) assets[i].pairingUnresolved = false;
    }
}

}  // namespace selvarin
