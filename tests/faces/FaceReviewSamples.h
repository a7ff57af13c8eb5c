// A small project (two groups, three photos, the first two one RAW and JPEG
// shot) and a report for it whose every optional field is present, for the
// face review's record, validation, proposal and storage tests.
#pragma once

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewReport.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <string>

namespace selvarin::testing {

// The parse result is dereferenced unchecked, so pass only well-formed UUID text.
inline platform::Uuid uuid(const char* text) { return *platform::Uuid::parse(text); }

inline const platform::Uuid kProject = uuid("3D806F51-4E70-4192-BDCE-3F4051627D8E");
inline const platform::Uuid kGroupA = uuid("A0000000-0000-4000-8000-00000000000A");
inline const platform::Uuid kGroupB = uuid("B0000000-0000-4000-8000-00000000000B");
inline const platform::Uuid kShot1 = uuid("51000000-0000-4000-8000-000000000001");
inline const platform::Uuid kShot2 = uuid("52000000-0000-4000-8000-000000000002");
inline const platform::Uuid kRaw1 = uuid("0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B");
inline const platform::Uuid kJpeg1 = uuid("1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C");
inline const platform::Uuid kJpeg2 = uuid("2C7F5E40-3D6F-4081-ACBD-2E3F40516C7D");

// Each photo's group is recorded twice, in the asset's groupID and in the group's assetIDs; change
// both together or the project contradicts itself. The root is only stored as text, and no folder
// or file is created.
inline ProjectRecord sampleProject(const std::string& root = "/photos/wedding") {
    ProjectRecord project;
    project.projectID = kProject;
    project.revision = 7;
    project.originalProjectName = "wedding";
    project.projectRootPath = root;
    // One name fills the original name and both relative paths, so each photo lies directly under
    // the root and has not been renamed or moved.
    const auto asset = [](platform::Uuid id, platform::Uuid shot, platform::Uuid group, const char* name) {
        AssetRecord a;
        a.id = id;
        a.shotID = shot;
        a.groupID = group;
        a.originalName = name;
        a.originalRelativePath = name;
        a.currentRelativePath = name;
        return a;
    };
    project.assets = {asset(kRaw1, kShot1, kGroupA, "DSC00001.ARW"), asset(kJpeg1, kShot1, kGroupA, "DSC00001.JPG"),
                      asset(kJpeg2, kShot2, kGroupB, "DSC00002.JPG")};
    GroupRecord a;
    a.id = kGroupA;
    a.assetIDs = {kRaw1, kJpeg1};
    GroupRecord b;
    b.id = kGroupB;
    b.assetIDs = {kJpeg2};
    project.groups = {a, b};
    return project;
}

// Only x varies. The fixed height 0.62 falls inside the vertical span 0.4 to 0.7 that sampleFace
// gives its bounds.
inline EyeEvidence sampleEye(double x) {
    EyeEvidence eye;
    eye.estimate = EyeEstimate::openLikely;
    eye.apertureRatio = 0.31;
    eye.pixelWidth = 42.5;
    eye.center = NormalizedPoint{x, 0.62};
    eye.reason = "目の輪郭の縦横比による試験的推定。眼鏡・表情・見え方は全体でも確認";
    return eye;
}

inline FaceReviewFace sampleFace(std::int64_t id, double x) {
    FaceReviewFace face;
    face.id = id;
    face.bounds = {x, 0.4, 0.2, 0.3};
    face.detectionConfidence = 0.93;
    face.landmarkConfidence = 0.88;
    face.captureQuality = 0.71;
    face.detailMeasure = 512.25;
    // The eyes sit symmetrically about the middle of the 0.2 wide bounds: with x = 0.05 the face
    // spans 0.05 to 0.25 and the eyes are at 0.11 and 0.19.
    face.leftEye = sampleEye(x + 0.06);
    face.rightEye = sampleEye(x + 0.14);
    return face;
}

inline FaceAssetReview sampleResult(platform::Uuid id, int faces) {
    FaceAssetReview result;
    result.id = id;
    result.source = {std::string(64, 'a'), 24'117'248, 1718445600.25};
    result.pixelWidth = 3200;
    result.pixelHeight = 2133;
    result.detectedFaceCount = faces;
    // Ids count from 0 and left edges step by 0.25, so the 0.2 wide faces never overlap. Four fit,
    // the last spanning 0.80 to 1.00; a fifth would start at 1.05, outside the normalized picture.
    for (int i = 0; i < faces; ++i) result.faces.push_back(sampleFace(i, 0.05 + 0.25 * i));
    return result;
}

// A report for `project` under the method text `algorithm`, with results
// for the JPEG of shot 1 (two faces) and shot 2 (a failure), and one entry in
// every policy map.
inline FaceReviewReport sampleReport(const ProjectRecord& project, const std::string& algorithm) {
    FaceReviewReport report;
    report.algorithm = algorithm;
    report.projectID = project.projectID;
    // Derived from the project passed in, so a report made for one root does not carry the key of
    // another.
    report.rootKey = digest(project.projectRootPath);
    report.createdAt = platform::Date::fromSecondsSinceReferenceDate(740'000'000.5);
    report.policy.picksPerGroup = 2;
    report.policy.expectedFaces[kGroupA] = 2;
    report.policy.allowClosedEyes[kGroupB] = true;
    // Face ids here and in the next line refer to the two faces, 0 and 1, built below for kJpeg1.
    // With fewer faces there, the exclusion of face 1 would point at nothing.
    report.policy.excludedFaces[kJpeg1] = {1};
    report.policy.eyeConfirmations[kJpeg1][0] = HumanEyeConfirmation::closed;
    report.assets.push_back(sampleResult(kJpeg1, 2));
    // Asking for zero faces keeps the count at 0 and the face list empty beside the failure text,
    // while the source stamp and pixel size stay filled in.
    FaceAssetReview failed = sampleResult(kJpeg2, 0);
    failed.failure = "解析用の画像を読み込めません";
    report.assets.push_back(failed);
    return report;
}

inline constexpr const char* kTestMethod = "vision-landmarks-geometry-v1/test engine";

}  // namespace selvarin::testing
