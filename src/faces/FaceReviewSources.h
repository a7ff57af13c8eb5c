// The checks that guard face results against changed files and a changed
// project, and the report a project-wide analysis starts from: whether every
// photo of a report is still the file it describes, whether one new result
// would pass the report's validation, the entry a photo gets when its
// analysis fails, and a report whose project changed cut down to what is
// still true. Pure apart from the file-attribute reads said; any thread.
#pragma once

#include "faces/FaceReviewReport.h"
#include "platform/Date.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin {

class ActiveProjectContext;
struct AssetRecord;
struct ProjectRecord;

namespace FaceReviewSources {

// Returns when `context` still matches `project` (its identity error is
// thrown otherwise) and every photo of `report`, failure entries included,
// is still in the project (FaceReviewFailure::sourceChanged otherwise) with a
// file whose stamp under the context's root equals the entry's (the stamp's
// read errors are thrown as they are; a different stamp is sourceChanged).
// Reads the disk.
void validate(const FaceReviewReport& report, const ProjectRecord& project, const ActiveProjectContext& context);

// `review` unchanged when a report of `project` under `algorithm` holding
// only it, with the empty policy, validates; otherwise throws
// FaceReviewFailure::invalidReport. Cost independent of the project's size.
const FaceAssetReview& validatedAsset(const FaceAssetReview& review, const ProjectRecord& project,
                                      std::string_view algorithm);

// The entry of a photo whose analysis failed with `message`: the stamp read
// for it, the picture's size 0 × 0, no faces. Without a stamp (the file could
// not be reached), one that no file ever has: a key named after the photo's
// path, size 0, time 0.
FaceAssetReview failureEntry(const AssetRecord& asset, const std::optional<FaceSourceStamp>& stamp,
                             std::string message);

// `report` cut down to `project`: nothing when it is of another schema,
// method, project or folder (its results and confirmations mean nothing
// there); otherwise the results of photos still in the project (the first of
// a repeated id), the policy's group entries of groups still in it, and the
// exclusions and eye confirmations of faces its photos' kept results still
// hold, the picks brought into range. Whatever is kept is unchanged. None as
// well when even that does not validate.
std::optional<FaceReviewReport> repaired(const FaceReviewReport& report, const ProjectRecord& project,
                                         std::string_view algorithm);

}  // namespace FaceReviewSources

}  // namespace selvarin
