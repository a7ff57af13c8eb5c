// Projects and face reports made to measure for the planner, catalog and
// review tests: groups of shots of named photos, each photo's analysis with
// faces of a given quality and eye estimates, under a method text of the
// test's choosing.
#pragma once

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewReport.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

// One face of an analysis: its capture quality (none: not rated) and the two eyes' estimates.
struct FaceSpec {
    std::optional<double> quality = 0.8;
    EyeEstimate left = EyeEstimate::openLikely;
    EyeEstimate right = EyeEstimate::openLikely;
};

// A good face with one eye possibly closed.
inline const FaceSpec kClosed{0.8, EyeEstimate::closedPossible, EyeEstimate::openLikely};

class FaceReviewBuilder {
public:
    explicit FaceReviewBuilder(std::string method, std::string root = "/photos/shoot") {
        project.projectID = platform::Uuid::random();
        project.revision = 3;
        project.projectRootPath = std::move(root);
        report.algorithm = std::move(method);
        report.projectID = project.projectID;
        report.rootKey = digest(project.projectRootPath);
        report.createdAt = platform::Date::fromSecondsSinceReferenceDate(750'000'000);
    }

    // A new group, listed after the others.
    platform::Uuid group() {
        GroupRecord g;
        g.id = platform::Uuid::random();
        project.groups.push_back(g);
        return g.id;
    }
    // A photo of `group` in shot `shot` (a new shot when none), named `name`.
    platform::Uuid photo(const platform::Uuid& group, const std::string& name,
                         std::optional<platform::Uuid> shot = std::nullopt) {
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = shot.value_or(platform::Uuid::random());
        a.groupID = group;
        a.originalName = name;
        a.originalRelativePath = name;
        a.currentRelativePath = name;
        project.assets.push_back(a);
        for (GroupRecord& g : project.groups)
            if (g.id == group) g.assetIDs.push_back(a.id);
        return a.id;
    }
    AssetRecord& asset(const platform::Uuid& id) {
        for (AssetRecord& a : project.assets)
            if (a.id == id) return a;
        throw std::out_of_range("no such photo");
    }
    const platform::Uuid& shotOf(const platform::Uuid& id) { return asset(id).shotID; }

    // The analysis of `id` with these faces, numbered left to right from 0.
    FaceAssetReview& analyse(const platform::Uuid& id, std::initializer_list<FaceSpec> faces = {FaceSpec{}}) {
        FaceAssetReview result;
        result.id = id;
        result.source = {digest(id.text()), 1000, 700'000'000.5};
        result.pixelWidth = 1200;
        result.pixelHeight = 800;
        std::int64_t n = 0;
        for (const FaceSpec& wanted : faces) {
            FaceReviewFace face;
            face.id = n;
            face.bounds = {0.05 + 0.09 * static_cast<double>(n % 10), 0.1 + 0.07 * static_cast<double>(n / 10), 0.08, 0.06};
            face.detectionConfidence = 0.9;
            face.landmarkConfidence = 0.9;
            face.captureQuality = wanted.quality;
            face.leftEye.estimate = wanted.left;
            face.rightEye.estimate = wanted.right;
            result.faces.push_back(face);
            ++n;
        }
        result.detectedFaceCount = n;
        report.assets.push_back(result);
        return report.assets.back();
    }
    FaceAssetReview& failed(const platform::Uuid& id, const std::string& message = "解析用の画像を読み込めません") {
        FaceAssetReview& result = analyse(id, {});
        result.failure = message;
        return result;
    }

    ProjectRecord project;
    FaceReviewReport report;
};

}  // namespace selvarin::testing
