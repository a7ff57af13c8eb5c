/*
 * Joins the ids, the engine identity and the photo lines into one text and hashes it; because the
 * lines are sorted first, the page's photos may come in any order and still give the same key.
 */
#include "faces/FacePageKey.h"

#include "platform/Sha256.h"

#include <algorithm>

namespace selvarin {

std::string facePageKey(const std::optional<platform::Uuid>& group, const std::optional<platform::Uuid>& reference,
                        const std::vector<FacePagePhoto>& photos, const std::string& engineIdentity) {
    std::vector<std::string> lines;
    lines.reserve(photos.size());
    for (const auto& photo : photos) lines.push_back(photo.assetID.text() + ":" + photo.fileFingerprint);
    std::sort(lines.begin(), lines.end());
    std::string text = group ? group->text() : std::string();
    text += "|";
    text += reference ? reference->text() : std::string();
    text += "|";
    text += engineIdentity;
    text += "|";
    // Repeated lines are kept, so a photo listed twice changes the key.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\n";
        text += lines[i];
    }
    return platform::sha256Hex(text);
}

}  // namespace selvarin
