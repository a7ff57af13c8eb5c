// The key under which a face page's memory is kept: a SHA-256 over the page's
// group, reference photo, the face engine's identity and the identity of every
// photo file on the page, so that a changed page or a changed engine gets a new
// key. Pure; any thread.
#pragma once

#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

struct FacePagePhoto {
    platform::Uuid assetID;
    std::string fileFingerprint;  // the face analysis's identity of the photo file
};

// 64 lower-case hex digits: SHA-256 of group text "|" reference text "|"
// engine identity "|" the photos' "<UUID>:<fingerprint>" lines, sorted and
// joined with line feeds. An absent id contributes empty text.
std::string facePageKey(const std::optional<platform::Uuid>& group, const std::optional<platform::Uuid>& reference,
                        const std::vector<FacePagePhoto>& photos, const std::string& engineIdentity);

}  // namespace selvarin
