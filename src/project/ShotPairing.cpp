// RAW+JPEG pairing: the files of one exposure share a folder and a stem.
#include "project/ProjectScanner.h"

#include <unordered_map>

namespace selvarin {
namespace {

std::string lowercasedAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Parent folder and stem (the name without its last extension) of a relative
// path, joined by "/", lower-cased.
std::string pairingKey(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
    std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return lowercasedAscii(parent.empty() ? name : parent + "/" + name);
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
            const std::string ext = lowercasedAscii(assets[i].ext);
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
