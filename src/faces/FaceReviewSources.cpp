/*
 * Guards stored face results against a project or photo files that have moved on since the
 * analysis. One check rereads each reported photo's stamp from disk, while the others work on the
 * records in memory alone. A new result is tested by wrapping it in a one-photo report and running
 * the report's own validation, and a cut-down older report must pass that same validation against
 * the whole project. Folder identity is compared through a digest of the project's root path, so
 * the digest written into a report and the one compared later must be made the same way.
 */
#include "faces/FaceReviewSources.h"

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "storage/access/ActiveProjectContext.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

void FaceReviewSources::validate(const FaceReviewReport& report, const ProjectRecord& project,
                                 const ActiveProjectContext& context) {
    // Comes first so that no photo is read under a root that belongs to another project.
    context.validateIdentity(project);
    // Holds pointers into project.assets, so the project must not change during the loop.
    std::unordered_map<platform::Uuid, const AssetRecord*> photos;
    photos.reserve(project.assets.size());
    for (const AssetRecord& asset : project.assets) photos.emplace(asset.id, &asset);
    const std::filesystem::path root = context.root();
    for (const FaceAssetReview& entry : report.assets) {
        const auto photo = photos.find(entry.id);
        if (photo == photos.end()) throw FaceReviewFailure::sourceChanged();
        // The first mismatch ends the check, so one changed photo refuses the whole report.
        if (!(FaceSourceStamp::read(*photo->second, root) == entry.source)) throw FaceReviewFailure::sourceChanged();
    }
}

const FaceAssetReview& FaceReviewSources::validatedAsset(const FaceAssetReview& review, const ProjectRecord& project,
                                                         std::string_view algorithm) {
    // The one photo's own record stands for the project: with an empty
    // policy the report's checks look at nothing else of it.
    ProjectRecord alone;
    alone.projectID = project.projectID;
    alone.projectRootPath = project.projectRootPath;
    const auto asset = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& a) { return a.id == review.id; });
    if (asset == project.assets.end()) throw FaceReviewFailure::invalidReport();
    alone.assets.push_back(*asset);
    FaceReviewReport report;
    report.algorithm = std::string(algorithm);
    report.projectID = project.projectID;
    report.rootKey = digest(project.projectRootPath);
    report.createdAt = platform::Date::now();
    report.assets.push_back(review);
    // Called for its throw; the caller gets back its own reference, which lives only as long as
    // the review it passed.
    report.validated(alone, algorithm);
    return review;
}

FaceAssetReview FaceReviewSources::failureEntry(const AssetRecord& asset, const std::optional<FaceSourceStamp>& stamp,
                                                std::string message) {
    FaceAssetReview entry;
    entry.id = asset.id;
    // Hashing the path gives each unreachable photo its own key: "a/1.jpg" is hashed as
    // "unreachable|a/1.jpg".
    entry.source = stamp.value_or(FaceSourceStamp{digest("unreachable|" + asset.currentRelativePath), 0, 0});
    entry.failure = std::move(message);
    return entry;
}

std::optional<FaceReviewReport> FaceReviewSources::repaired(const FaceReviewReport& report, const ProjectRecord& project,
                                                            std::string_view algorithm) {
    if (report.schemaVersion != FaceReviewReport::kSchemaVersion || report.algorithm != algorithm ||
        report.projectID != project.projectID || report.rootKey != digest(project.projectRootPath))
        return std::nullopt;
    std::unordered_set<platform::Uuid> photos, groups;
    for (const AssetRecord& asset : project.assets) photos.insert(asset.id);
    for (const GroupRecord& group : project.groups) groups.insert(group.id);

    FaceReviewReport out;
    out.schemaVersion = report.schemaVersion;
    out.algorithm = report.algorithm;
    out.projectID = report.projectID;
    out.rootKey = report.rootKey;
    out.createdAt = report.createdAt;
    // A stored 0 becomes 1 and a 9 becomes 5.
    out.policy.picksPerGroup = std::clamp<std::int64_t>(report.policy.picksPerGroup, 1, 5);
    // Serves twice: its keys mark the photos already kept, and its sets tell which face ids the
    // policy may still name.
    std::unordered_map<platform::Uuid, std::unordered_set<std::int64_t>> faces;
    for (const FaceAssetReview& result : report.assets) {
        if (!photos.contains(result.id) || faces.contains(result.id)) continue;
        // Creates the key even for a result without faces, so a later duplicate is still skipped
        // and its empty policy entries survive.
        auto& ids = faces[result.id];
        for (const FaceReviewFace& face : result.faces) ids.insert(face.id);
        out.assets.push_back(result);
    }
    for (const auto& [group, count] : report.policy.expectedFaces)
        if (groups.contains(group)) out.policy.expectedFaces.emplace(group, count);
    for (const auto& [group, allowed] : report.policy.allowClosedEyes)
        if (groups.contains(group)) out.policy.allowClosedEyes.emplace(group, allowed);
    for (const auto& [asset, excluded] : report.policy.excludedFaces) {
        const auto held = faces.find(asset);
        if (held == faces.end()) continue;
        std::vector<std::int64_t> kept;
        for (const std::int64_t face : excluded)
            if (held->second.contains(face) && std::find(kept.begin(), kept.end(), face) == kept.end()) kept.push_back(face);
        // With faces 1 and 2 held, {2, 2, 7} becomes {2} and {7} is dropped, but a list that was
        // already empty stays.
        if (!kept.empty() || excluded.empty()) out.policy.excludedFaces.emplace(asset, std::move(kept));
    }
    for (const auto& [asset, confirmations] : report.policy.eyeConfirmations) {
        const auto held = faces.find(asset);
        if (held == faces.end()) continue;
        std::map<std::int64_t, HumanEyeConfirmation> kept;
        for (const auto& [face, confirmation] : confirmations)
            if (held->second.contains(face)) kept.emplace(face, confirmation);
        // Same rule as for exclusions: an entry goes only when filtering emptied it.
        if (!kept.empty() || confirmations.empty()) out.policy.eyeConfirmations.emplace(asset, std::move(kept));
    }
    try {
        out.validated(project, algorithm);
    } catch (const std::exception&) {
        return std::nullopt;  // damaged beyond what a changed project explains
    }
    return out;
}

}  // namespace selvarin
