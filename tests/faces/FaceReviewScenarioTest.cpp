// The face review from analysis to an undone apply on the shared portrait
// (NASA, public domain; shared/data/faces/README.md) and pictures made from
// it, with the real face engine; and a restart in the middle of a run.
#include "faces/FaceEngineRig.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewRig.h"
#include "imaging/PreviewDecoder.h"
#include "storage/PersistenceFakes.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace selvarin::testing
