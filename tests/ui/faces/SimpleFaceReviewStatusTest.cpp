// The simple interface's face status over the store's real face review
// slice: during an analysis run the guide's button in the simple header
// counts the photos analysed so far out of the project's, photo by photo as
// the run's worker hands them back, and goes back to its plain title when
// the run ends; the guide reads the run's status line, the saved report's
// photo count and the proposal's decisions from the same slice. The header
// is saved mid-run to $SELVARIN_SCREENSHOT_DIR or a folder of the test's own.
#include "ui/faces/SimpleFaceReviewStatus.h"

#include "faces/FaceReviewStoreRig.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/simple/ReviewFlowGuideModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

class SimpleFaceReviewStatusTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        const ui::ThemeColors colors;
        ui::setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
        // Six photos: the run hands its progress back after the first, the fifth and the last.
        const auto group = platform::Uuid::random();
        for (int i = 1; i <= 6; ++i)
            faces.addPhoto("A" + std::to_string(i) + ".jpg", i <= 3 ? group : platform::Uuid::random());
        faces.analyze = analysis.analyze();
        faces.start();
    }

    void screenshot(QWidget& widget, const std::string& name) {
        fs::path folder;
        if (const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
            folder = dir;
            fs::create_directories(folder);
        } else {
            folder = scratch_.emplace().path();
        }
        const fs::path file = folder / (name + ".png");
        ASSERT_TRUE(widget.grab().toImage().save(QString::fromStdString(file.string()), "PNG"));
        std::cout << "screenshot: " << file << "\n";
    }

    testing::FaceReviewStoreRig faces;
    testing::OneFaceAnalysis analysis;
    std::optional<testing::TempFolder> scratch_;
};

TEST_F(SimpleFaceReviewStatusTest, TheGuidesButtonCountsTheRunsPhotosAndTheGuideReadsTheReview) {
    AppStore& store = *faces.store;
    ui::SimpleFaceReviewStatus status(store.faceReview());
    ShellSession session{store.core(), store.commands(), store.keepCopyControls(),
                         faces.base.persistence.defaults.get(), faces.base.loop};
    const WorkspaceSlices slices = WorkspaceSlices::of(store);
    SimpleWorkspaceContext context{SimpleWorkspaceContextSlices::of(slices), session,
                                   SimpleWorkspaceSeams{.faceStatus = &status}};
    ReviewFlowGuideModel guide(ReviewFlowGuideSlices::of(slices), context);
    ui::SimpleWorkspaceHeader header(ui::SimpleWorkspaceHeaderViewSlices::of(slices), context);
    header.resize(900, 52);
    header.show();
    auto* button = header.findChild<QPushButton*>(QString::fromUtf8(ReviewFlowGuideButtonContent::kIdentifier));
    ASSERT_NE(button, nullptr);
    const auto title = [&] {
        header.refresh();
        return button->text().toStdString();
    };
    EXPECT_EQ(title(), "AI・進め方");

    store.faceReview().analyzeAllFaces();
    faces.base.loop.runUntilIdle();
    ASSERT_TRUE(faces.state().busy);
    EXPECT_EQ(title(), "AI解析 0/6");
    for (const int done : {1, 5}) {
        // The worker's steps until the run hands the next progress back.
        for (int steps = 0; steps < 12 && faces.state().progress < done; ++steps) ASSERT_TRUE(faces.step());
        ASSERT_EQ(faces.state().progress, done);
        ASSERT_TRUE(faces.state().busy);
        EXPECT_EQ(title(), "AI解析 " + std::to_string(done) + "/6");
        ASSERT_TRUE(guide.content().progress);
        EXPECT_EQ(guide.content().progress->value, done);
        EXPECT_EQ(guide.content().progress->total, 6);
        EXPECT_EQ(guide.content().progress->status, "顔・目元を解析中 " + std::to_string(done) + "/6枚");
    }
    QApplication::processEvents();
    screenshot(header, "simple-header-face-analysis");

    faces.settle();
    ASSERT_FALSE(faces.state().busy);
    EXPECT_EQ(title(), "AI・進め方");
    EXPECT_EQ(status.faceReviewReportAssets(), 6);
    EXPECT_EQ(guide.content().reportStatus, faces.state().status);
    EXPECT_FALSE(status.faceCullProposal());

    store.faceReview().createFaceCullProposal();
    faces.settle();
    ASSERT_TRUE(faces.state().proposal) << faces.state().status;
    const auto decisions = status.faceCullProposal();
    ASSERT_TRUE(decisions);
    EXPECT_EQ(decisions->size(), faces.state().proposal->decisions.size());
    EXPECT_FALSE(status.agentEnabled()) << "no agent link given: the link reads as off";
    EXPECT_EQ(status.agentStatus(), "");
}

}  // namespace
}  // namespace selvarin
