// The face review from analysis to an undone apply on the test portrait
// (NASA, public domain; tests/data/faces/README.md) and pictures made from
// it, with the real face engine; and a restart in the middle of a run.
#include "faces/FaceEngineRig.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewRig.h"
#include "imaging/PreviewDecoder.h"
#include "storage/PersistenceFakes.h"

#include <gtest/gtest.h>

#include <set>

namespace selvarin::testing {
namespace {

class FaceReviewScenario : public ::testing::Test, public FaceReviewRig {
protected:
    void SetUp() override {
        faceEngine();
        access->addRoot(photos.path());
        auto analysis = std::make_shared<FaceReviewAnalysis>(FaceReviewAnalysis::Services{
            access,
            [](const std::filesystem::path& file, int maxPixel) -> std::shared_ptr<const imaging::Image> {
                try {
                    return std::make_shared<const imaging::Image>(imaging::decodePreview(file, maxPixel).image);
                } catch (const std::exception&) {
                    return nullptr;  // as the image cache answers for a file it cannot decode
                }
            },
            FaceEngine::shared()});
        analyzer = [this, analysis](const AssetRecord& a, const std::filesystem::path& root, const FaceReviewRun::Cancelled& c) {
            {
                const std::lock_guard lock(mutex);
                analysed.push_back(a.originalName);
            }
            return analysis->analyze(a, root, c);
        };
        makeService();
        // Group 1: the portrait, its mirror image a little smaller; group 2: the body without the head.
        const auto portraits = platform::Uuid::random(), body = platform::Uuid::random();
        addPhoto("P1.jpg", portraits);
        addPhoto("P2.jpg", portraits);
        addPhoto("B1.jpg", body);
        writePhoto(photos.path() / "P1.jpg", imaging::resizeImage(astronaut(), 800, 800));
        writePhoto(photos.path() / "P2.jpg", imaging::resizeImage(mirrored(astronaut()), 700, 700));
        writePhoto(photos.path() / "B1.jpg", imaging::cropImage(astronaut(), 0, 300, 512, 212));
        open();
    }
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
};

TEST_F(FaceReviewScenario, AnalyseProposeChangeThePolicyApplyAndUndo) {
    service->openFaceReview();
    settle();
    EXPECT_EQ(state().status, "未解析。このコンピュータだけで解析できます");
    service->analyzeAllFaces();
    settle();
    EXPECT_EQ(state().status, "解析記録保存済み 3枚（失敗0・顔未検出1）。検出・目の開きは推定です");
    ASSERT_EQ(state().report->assets.size(), 3u);
    EXPECT_EQ(state().report->assets[0].faces.size(), 1u);
    EXPECT_EQ(state().report->assets[1].faces.size(), 1u);

    service->createFaceCullProposal();
    settle();
    ASSERT_TRUE(state().proposal) << state().status;
    const auto keeps = [&] {
        std::size_t n = 0;
        for (const auto& d : state().proposal->decisions) n += d.review == ReviewState::keep;
        return n;
    };
    EXPECT_EQ(keeps(), 1u) << "one pick in the portraits' group; the body photo has no face and is held";

    service->changeFaceReviewPolicy([](FaceReviewPolicy& p) { p.picksPerGroup = 2; });
    settle();
    EXPECT_FALSE(state().proposal);
    service->createFaceCullProposal();
    settle();
    ASSERT_TRUE(state().proposal);
    EXPECT_EQ(keeps(), 2u);

    std::optional<bool> committed;
    service->applyFaceCullProposal(false, false, std::nullopt, [&](bool ok) { committed = ok; });
    settle();
    EXPECT_EQ(committed, true);
    EXPECT_EQ(current().assets[0].review, ReviewState::keep);
    EXPECT_EQ(current().assets[1].review, ReviewState::keep);
    EXPECT_EQ(current().assets[2].review, ReviewState::unreviewed);
    ASSERT_TRUE(host.undo());
    for (const AssetRecord& a : current().assets) EXPECT_EQ(a.review, ReviewState::unreviewed);
}

TEST_F(FaceReviewScenario, QuittingInTheMiddleOfARunAndStartingAgainReusesTheFinishedPhotos) {
    service->analyzeAllFaces();
    step();  // the start
    step();  // the first photo, handed back and saved
    step();  // the second photo, not yet saved
    ASSERT_EQ(saved()->assets.size(), 1u);
    // Quit: the service goes with its run; the worker's queue is dropped.
    service.reset();
    worker.drop();
    loop.runUntilIdle();
    makeService();
    analysed.clear();
    service->openFaceReview();
    settle();
    EXPECT_EQ(state().status, "保存済みの解析があります。提案時に写真の識別情報を再照合します");
    service->analyzeAllFaces();
    settle();
    EXPECT_EQ(analysed, (std::vector<std::string>{"P2.jpg", "B1.jpg"}));
    EXPECT_EQ(state().report->assets.size(), 3u);
    EXPECT_TRUE(state().lastCompletedGeneration);
}

// The photos ahead analysed at once give the report, the saved file and the
// status of one photo after another: the same entries in the project's
// order, a photo away at its turn keeping its earlier result and its
// confirmations, a replaced one analysed again without them, an undecodable
// one a failure.
TEST_F(FaceReviewScenario, ManyAnalysersGiveTheReportOfOnePhotoAfterAnother) {
    const auto more = platform::Uuid::random();
    addPhoto("S1.jpg", more);
    addPhoto("N1.jpg", more);
    addPhoto("D1.jpg", more);
    addPhoto("X1.jpg", more);  // not a picture
    addPhoto("A1.jpg", more);
    addPhoto("R1.jpg", more);
    writePhoto(photos.path() / "S1.jpg", sideBySide(astronaut(), mirrored(astronaut())));
    writePhoto(photos.path() / "N1.jpg", noisy(astronaut(), 12));
    writePhoto(photos.path() / "D1.jpg", exposed(imaging::resizeImage(astronaut(), 600, 600), -1.5));
    writePhoto(photos.path() / "A1.jpg", imaging::resizeImage(astronaut(), 640, 640));
    writePhoto(photos.path() / "R1.jpg", astronaut());
    open();
    service->analyzeAllFaces();
    settle();
    ASSERT_TRUE(state().lastCompletedGeneration) << state().status;
    const platform::Uuid portrait = project.assets[0].id, away = project.assets[7].id, replaced = project.assets[8].id;
    service->changeFaceReviewPolicy([&](FaceReviewPolicy& p) {
        p.eyeConfirmations[portrait][0] = HumanEyeConfirmation::open;
        p.eyeConfirmations[away][0] = HumanEyeConfirmation::closed;
        p.excludedFaces[replaced] = {0};
    });
    settle();
    const FaceReviewReport base = *state().report;
    std::filesystem::rename(photos.path() / "A1.jpg", photos.path() / "aside.bin");
    writePhoto(photos.path() / "R1.jpg", blurred(astronaut(), 2.0));

    struct Outcome {
        FaceReviewReport report;
        std::optional<FaceReviewReport> file;
        std::string status;
        std::set<std::string> analysed;
    };
    // A run of `count` analysers from the same saved report, as after a restart.
    const auto runWith = [&](std::size_t count) {
        analysers = count;
        makeService();
        storage->save(base, current());
        analysed.clear();
        service->analyzeAllFaces();
        settle();
        EXPECT_TRUE(state().lastCompletedGeneration) << state().status;
        return Outcome{*state().report, saved(), state().status, {analysed.begin(), analysed.end()}};
    };
    const Outcome one = runWith(1);
    const Outcome many = runWith(4);
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.file, one.file);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.analysed, one.analysed);

    ASSERT_EQ(one.report.assets.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(one.report.assets[i].id, project.assets[i].id) << i;
    EXPECT_EQ(one.analysed, (std::set<std::string>{"X1.jpg", "R1.jpg"})) << "the rest reused or away";
    EXPECT_EQ(one.report.assets[7], base.assets[7]) << "away at its turn: its earlier result";
    EXPECT_EQ(one.report.policy.eyeConfirmations.at(away).at(0), HumanEyeConfirmation::closed);
    EXPECT_EQ(one.report.policy.eyeConfirmations.at(portrait).at(0), HumanEyeConfirmation::open);
    EXPECT_FALSE(one.report.policy.excludedFaces.contains(replaced)) << "analysed again";
    EXPECT_EQ(one.report.assets[6].failure, std::string(FaceReviewAnalysis::kUnreadable));
    EXPECT_EQ(one.report.assets[3].faces.size(), 2u) << "the pair side by side";
}

}  // namespace
}  // namespace selvarin::testing
