// How the AI agent sees a project: one ordered list of shots
// (VisualSelection::Shot of project/VisualSelection.h), pages of at most 16
// shots for one contact sheet, and the drawing of such a page as a labelled
// JPEG contact sheet. The list is made
// afresh from the project value on every call; nothing is stored. The list
// and pages are pure (any thread); the drawing decodes and must run on a
// background thread.
#pragma once

#include "platform/Json.h"
#include "platform/Uuid.h"
#include "project/VisualSceneSignature.h"
#include "project/VisualSelection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;

namespace imaging {
class ImageCache;
}

namespace VisualSelection {

inline constexpr std::int64_t kMaximumPageShots = 16;
inline constexpr std::size_t kMaximumJpegBytes = 1'200'000;

// The whole list: groups in their stored order with their listed photos,
// then every photo no group reached, in asset order. Never fails.
std::vector<Shot> shots(const ProjectRecord& project);

// The shots from `offset` (0-based), at most `limit`, with their
// project-wide indexes. Throws SelvarinAgentFailure::invalid for a negative
// offset, a limit outside 1...16 or an offset at or past the last shot.
std::vector<Shot> page(const ProjectRecord& project, std::int64_t offset, std::int64_t limit);

// The JSON array of `shots`.
platform::Json encodeShots(const std::vector<Shot>& shots);

// A drawn contact sheet.
struct RenderPacket {
    std::vector<std::uint8_t> jpeg;  // at most 1,200,000 bytes
    // Per shot of the page when asked for and a signature could be made.
    std::map<platform::Uuid, VisualSceneSignature> sceneSignatures;
};

// What drawing needs besides the project: the shared decoder, and a test of
// whether the task was cancelled (empty: never).
struct RenderServices {
    imaging::ImageCache* images = nullptr;
    std::function<bool()> cancelled;
};

// Decodes the representative of each shot of `page` at the page's decode
// size, lays the sheet out, draws pictures and two-line labels into a new
// picture, checks that no photo file changed meanwhile and encodes the
// JPEG. Writes nothing. Throws SelvarinAgentFailure::invalid (page of 0 or
// more than 16, undecodable picture, layout or encoding refused, JPEG over
// the cap), ::stale (a representative the project no longer has),
// FaceReviewFailure::sourceChanged (a file changed between readings), the
// refusals of the path and stamp reads, and platform::CancellationError.
// Needs a Qt GUI application (for the label font); blocking, never on the
// main thread.
RenderPacket renderPacket(const ProjectRecord& project, const std::filesystem::path& root,
                          const std::vector<Shot>& page, bool collectSceneSignatures, const RenderServices& services);

}  // namespace VisualSelection
}  // namespace selvarin
