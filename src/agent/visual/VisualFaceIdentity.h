// The face report an image request gives the application when the project
// has none: every photo identified by its file stamp, no face analysed, so
// that a proposal made from the agent's looks can be keyed and checked.
// Reads file attributes; any thread.
#pragma once

#include "faces/FaceReviewReport.h"
#include "platform/Date.h"

#include <filesystem>

namespace selvarin {

struct ProjectRecord;

inline constexpr const char* kVisualIdentityFailure = "視覚比較用の写真識別。顔解析は未実施";

// FaceReviewReport::empty of `project` at `now` with one entry per photo in
// project order: its id and current stamp under `root`, no pixels, no faces,
// the failure text above. Throws the first stamp read's failure.
FaceReviewReport identityFaceReport(const ProjectRecord& project, const std::filesystem::path& root,
                                    platform::Date now);

}  // namespace selvarin
