// The simple sidebar's group list offscreen over a real store whose photos
// are real files: the rows' pictures are the image cache's small previews,
// decoded off the main thread (a RAW file's embedded preview too), and a
// store change draws again only the rows it changed, decoding nothing anew.
#include "ui/simple/FriendlySidebarView.h"

#include "imaging/ImageCache.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/navigation/ReviewNavigation.h"
#include "support/PhotoFixtures.h"
#include "support/ProjectEdits.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"
#include "ui/simple/GroupRowPictures.h"
#include "ui/appearance/ThemePalette.h"
#include "workspace/simple/FriendlySidebarModel.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>
#include <iostream>
#include <optional>

namespace selvarin::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 16;  // four groups of four

class FriendlySidebarViewTest : public testing::QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        ThemeColors colors;
        setCurrentTheme(colors);
        application().setPalette(colors.palette());
        application().setStyleSheet(colors.styleSheet());
        ProjectRecord project = r.rig.makeProject("夏の撮影", kPhotos);
        // Every file is there: a solid red RAW with its embedded preview for
        // the first group, solid blue JPEGs (under the same names) for the others.
        for (std::size_t i = 0; i < project.assets.size(); ++i) {
            const fs::path file = fs::path(project.projectRootPath) / project.assets[i].currentRelativePath;
            fs::create_directories(file.parent_path());
            fixtures::PhotoFixtureOptions options;
            options.width = 320;
            options.height = 240;
            options.pattern = fixtures::FixturePattern::solid;
            options.colour = i < 4 ? std::array<std::uint8_t, 3>{220, 20, 20} : std::array<std::uint8_t, 3>{20, 20, 220};
            if (i < 4) {
                options.rawPixels = false;
                fixtures::writeArwFixture(file, options);
            } else {
                fixtures::writeJpegFixture(file, options);
            }
        }
        r.rig.open(project);
        AppStoreTestAccess::setActiveContext(r.rig.store.core(), r.rig.contextAt(project.projectRootPath));
        r.rig.loop.runUntilIdle();
        view = std::make_unique<FriendlySidebarView>(FriendlySidebarSlices::of(r.slices), r.context);
        view->resize(300, 900);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        view.reset();
        r.rig.imageCache->decodeQueue().waitUntilAllFinished();
        r.rig.loop.runUntilIdle();
        QtTest::TearDown();
    }
    // The decodes asked for so far have finished and their results reached the main thread.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            r.rig.imageCache->decodeQueue().waitUntilAllFinished();
            r.rig.loop.runUntilIdle();
            QApplication::processEvents();
        }
    }
    QListWidget& list() { return *view->groupList(); }
    // Saves the sidebar as drawn now to $SELVARIN_SCREENSHOT_DIR or a folder of the test's own.
    void screenshot(const std::string& name) {
        QApplication::processEvents();
        const char* dir = std::getenv("SELVARIN_SCREENSHOT_DIR");
        const fs::path folder = dir && *dir ? fs::path(dir) : scratch.emplace().path();
        fs::create_directories(folder);
        const fs::path file = folder / (name + ".png");
        ASSERT_TRUE(view->grab().toImage().save(QString::fromStdString(file.string()), "PNG"));
        std::cout << "screenshot: " << file << "\n";
    }
    // The colour at the middle of the row's icon.
    QColor iconColour(int row) {
        const QImage icon = list().item(row)->icon().pixmap(40, 40).toImage();
        return icon.pixelColor(icon.width() / 2, icon.height() / 2);
    }

    testing::SimpleWorkspaceRig r;
    std::unique_ptr<FriendlySidebarView> view;
    std::optional<testing::TempFolder> scratch;
};

TEST_F(FriendlySidebarViewTest, rowsShowTheCachesPreviewsDecodedOffTheMainThreadRawIncluded) {
    ASSERT_EQ(list().count(), kPhotos / 4);
    // Nothing is decoded while the list is drawn: every row waits with the symbol.
    for (int row = 0; row < list().count(); ++row) {
        EXPECT_FALSE(view->rowPictures().showsPicture(row)) << row;
        const QColor shown = iconColour(row);
        EXPECT_FALSE(shown.red() > 150 && shown.blue() < 100) << row << ": the red picture already";
        EXPECT_FALSE(shown.blue() > 150 && shown.red() < 100) << row << ": the blue picture already";
    }
    settle();
    for (int row = 0; row < list().count(); ++row) EXPECT_TRUE(view->rowPictures().showsPicture(row)) << row;
    // The RAW group shows its embedded preview, the others their JPEGs.
    const QColor raw = iconColour(0), jpeg = iconColour(1);
    EXPECT_GT(raw.red(), 150);
    EXPECT_LT(raw.blue(), 100);
    EXPECT_GT(jpeg.blue(), 150);
    EXPECT_LT(jpeg.red(), 100);
    EXPECT_GE(r.rig.imageCache->previewDecodeCount(), list().count());
    screenshot("simple-sidebar-row-pictures");
}

TEST_F(FriendlySidebarViewTest, aDecisionRedrawsItsRowOnlyAndDecodesNothingAgain) {
    settle();
    const std::int64_t decoded = r.rig.imageCache->previewDecodeCount();
    constexpr int kMark = Qt::UserRole + 40;
    for (int row = 0; row < list().count(); ++row) list().item(row)->setData(kMark, row);
    const QString before = list().item(1)->text();
    r.decide({{4, ReviewState::keep}});
    for (int i = 0; i < 3; ++i) view->refresh();
    settle();
    // The same items: the list was not made again, and each still shows its picture.
    for (int row = 0; row < list().count(); ++row) {
        EXPECT_EQ(list().item(row)->data(kMark), QVariant(row)) << row;
        EXPECT_TRUE(view->rowPictures().showsPicture(row)) << row;
    }
    EXPECT_NE(list().item(1)->text(), before);
    EXPECT_EQ(r.rig.imageCache->previewDecodeCount(), decoded);
}

TEST_F(FriendlySidebarViewTest, aFilteredListKeepsThePicturesOfTheGroupsStillListed) {
    settle();
    const std::int64_t decoded = r.rig.imageCache->previewDecodeCount();
    r.rig.store.navigation().setGroupSearch("グループ3");
    view->refresh();
    r.rig.store.navigation().setGroupSearch("");
    view->refresh();
    settle();
    ASSERT_EQ(list().count(), kPhotos / 4);
    for (int row = 0; row < list().count(); ++row) EXPECT_TRUE(view->rowPictures().showsPicture(row)) << row;
    EXPECT_EQ(r.rig.imageCache->previewDecodeCount(), decoded);
}

TEST_F(FriendlySidebarViewTest, theCurrentTintMovesWithTheCurrentGroupWithoutMakingTheListAgain) {
    ASSERT_TRUE(list().item(0)->data(Qt::BackgroundRole).isValid());
    constexpr int kMark = Qt::UserRole + 40;
    list().item(2)->setData(kMark, 2);
    r.rig.store.navigation().select(r.rig.store.core().project()->groups[1].id);
    r.rig.loop.runUntilIdle();
    view->refresh();
    // The old row has no ground of its own again (a selected row then gets the faint tint), the new one has.
    EXPECT_FALSE(list().item(0)->data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(list().item(1)->data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(list().item(1)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("selected"));
    EXPECT_EQ(list().item(2)->data(kMark), QVariant(2));
}


// What a list shows, row by row: the text, the current row's ground, the
// selection and the file of the row's picture.
struct ShownRow {
    QString text;
    bool ground = false;
    bool selected = false;
    std::optional<fs::path> picture;
    friend bool operator==(const ShownRow&, const ShownRow&) = default;
    friend void PrintTo(const ShownRow& row, std::ostream* os) {
        *os << row.text.toStdString() << (row.ground ? " ground" : "") << (row.selected ? " selected" : "") << " "
            << (row.picture ? row.picture->string() : "symbol");
    }
};

std::vector<ShownRow> shownRows(const FriendlySidebarView& view) {
    std::vector<ShownRow> rows;
    QListWidget& list = *view.groupList();
    for (int i = 0; i < list.count(); ++i)
        rows.push_back({list.item(i)->text(), list.item(i)->data(Qt::BackgroundRole).isValid(),
                        list.item(i)->isSelected(), view.rowPictures().file(i)});
    return rows;
}

// A view kept across the steps of culling and of edits of the files shows
// after each what a view made afresh shows: the rows it drew again in place
// and the pictures it handed on only when a file changed.
TEST_F(FriendlySidebarViewTest, aViewKeptAcrossStepsShowsWhatAFreshOneShows) {
    ReviewDecisions& decisions = r.rig.store.decisions();
    const auto edit = [this](const std::function<void(ProjectRecord&)>& change) {
        ASSERT_TRUE(testing::commitProjectEdit(r.rig.store.core(), change));
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"a photo kept", [&] { decisions.setReview(ReviewState::keep, r.ids({4})); }},
        {"a whole group rejected", [&] { decisions.setReview(ReviewState::reject, r.ids({8, 9, 10, 11})); }},
        {"a photo held", [&] { decisions.setReview(ReviewState::hold, r.ids({12})); }},
        {"the hold undone", [&] { decisions.undoReview(); }},
        {"the next group", [&] { r.rig.store.navigation().moveGroup(1); }},
        {"a file moved to another group", [&] { edit([](ProjectRecord& p) { testing::moveFileToGroup(p, 13, 3, 2); }); }},
        {"a RAW of a new shot added", [&] {
             edit([](ProjectRecord& p) { testing::addRawOfNewShot(p, 0, 1, "DSC0001.ARW"); });
         }},
        {"a file renamed so that it comes first in its group", [&] {
             edit([](ProjectRecord& p) { p.assets[7].originalName = "A0007.ARW"; });
         }},
        {"only the pending groups", [&] { view->model().activateFilter("filter.onlyPending"); }},
        {"a pending group decided while filtered", [&] { decisions.setReview(ReviewState::keep, r.ids({0, 1, 2, 3})); }},
        {"that decision undone while filtered", [&] { decisions.undoReview(); }},
        {"the filter off", [&] { view->model().activateFilter("filter.onlyPending"); }},
    };
    view->refresh();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        r.rig.loop.runUntilIdle();
        view->refresh();
        FriendlySidebarView fresh(FriendlySidebarSlices::of(r.slices), r.context);
        fresh.resize(300, 900);
        EXPECT_EQ(shownRows(*view), shownRows(fresh));
        EXPECT_FALSE(shownRows(*view).empty());
    }
    settle();
    screenshot("simple-sidebar-after-steps");
}

}  // namespace
}  // namespace selvarin::ui
