// The floating-loupe comparison grid over a real store: which photos get a
// tile, the grid's columns and tile height, the rows around it, the tiles'
// words, the filmstrip and the cells its scroll area shows, and what each
// tile hands its lens.
#include "workspace/loupe/ComparisonGridModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include "store/DecisionFixtures.h"
#include "store/facemode/FaceModeRig.h"
#include "support/PhotoFixtures.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

namespace selvarin {
namespace {

// Checks the comparison grid at two levels. The static calculations of columns, tile heights,
// frames and filmstrip cells are tested with plain numbers, while the model itself runs over a
// real store. The model is asked anew after each change to the store or to the fake seams, and its
// tiles, rows and cells are compared with the state just set. Changes also go the other way,
// through the lens callbacks, the rotation menu and the filmstrip click, and are then read from
// the store.
struct TableCase {
    const char* name;
    std::size_t count;
    bool portrait;
    double height;
    ComparisonGridTable expected;
    friend void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
};

class GridTable : public ::testing::TestWithParam<TableCase> {};

// The tile height is the height offered less 16, halved as soon as there is more than one row, and
// never under 120. For 716 that gives 700 or 350; for 100 and four photos, (100 − 16) ÷ 2 = 42 is
// raised to 120.
TEST_P(GridTable, ColumnsAndTileHeightForTheCountAndTheHeightOffered) {
    EXPECT_EQ(ComparisonGridModel::table(GetParam().count, GetParam().portrait, GetParam().height),
              GetParam().expected);
}

// In landscape one photo takes one column, two to four take two, and the rows with five or more
// take three. Portrait photos stand in one row up to three. Eight landscape photos need three rows
// but keep 350, since the height is never split further than in two, and the third row has to be
// scrolled to. An empty set gets two columns, and a height that is not a number falls back to 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridTable,
    ::testing::Values(TableCase{"portraitOne", 1, true, 716, {1, 700}}, TableCase{"portraitTwo", 2, true, 716, {2, 700}},
                      TableCase{"portraitThreeInOneRow", 3, true, 716, {3, 700}},
                      TableCase{"portraitFour", 4, true, 716, {2, 350}},
                      TableCase{"portraitSeven", 7, true, 716, {3, 350}},
                      TableCase{"nothingChosen", 0, false, 716, {2, 700}},
                      TableCase{"landscapeOne", 1, false, 716, {1, 700}},
                      TableCase{"landscapeTwo", 2, false, 716, {2, 700}},
                      TableCase{"landscapeThree", 3, false, 716, {2, 350}},
                      TableCase{"landscapeFour", 4, false, 716, {2, 350}},
                      TableCase{"landscapeEightThirdRowOverflows", 8, false, 716, {3, 350}},
                      TableCase{"landscapeTwelve", 12, false, 716, {3, 350}},
                      TableCase{"veryLowWindow", 4, false, 100, {2, 120}},
                      TableCase{"veryLowPortrait", 2, true, 50, {2, 120}},
                      TableCase{"notANumber", 5, false, std::numeric_limits<double>::quiet_NaN(), {3, 120}},
                      TableCase{"portraitNotANumber", 1, true, std::numeric_limits<double>::quiet_NaN(), {1, 120}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

struct WindowCase {
    const char* name;
    std::size_t count;
    double offset;
    double width;
    std::size_t first;
    std::size_t end;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class FilmstripCells : public ::testing::TestWithParam<WindowCase> {};

// Cells are 106 wide (100 and 3 either side), 6 apart, after a margin of 6:
// cell i covers 6 + 112 i to 112 + 112 i.
TEST_P(FilmstripCells, TheCellsTheScrollAreaShows) {
    // The range is half open: end is the first cell no longer shown. A cell that begins exactly at
    // the right edge is left out, so a width of 454 from offset 0 ends at cell 4.
    const FilmstripWindow w = FilmstripWindow::of(GetParam().count, GetParam().offset, GetParam().width);
    EXPECT_EQ(w.first, GetParam().first);
    EXPECT_EQ(w.end, GetParam().end);
}

// At offset 1950 the view reaches to 2450, past the last cell, and end stops at the count of 20.
// The first cell is 17, which covers 1910 to 2016. A width of 0 gives an empty range even though
// cells exist.
INSTANTIATE_TEST_SUITE_P(
    Windows, FilmstripCells,
    ::testing::Values(WindowCase{"empty", 0, 0, 500, 0, 0}, WindowCase{"allFit", 3, 0, 1000, 0, 3},
                      WindowCase{"firstFive", 20, 0, 500, 0, 5},  // 500 − 6 reaches into cell 4 (454 … 560)
                      WindowCase{"edgeExactlyAtACellsStart", 20, 0, 454, 0, 4},
                      WindowCase{"scrolledIntoTheMiddle", 20, 1000, 300, 8, 12},  // 1000 lies in cell 8 (902 … 1008)
                      WindowCase{"scrolledPastTheGap", 20, 1010, 100, 9, 10},     // 1008 … 1014 is the gap
                      WindowCase{"scrolledToTheEnd", 20, 1950, 500, 17, 20}, WindowCase{"noWidth", 20, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(FilmstripContent, TheStripIsAsWideAsItsCellsWithItsMargins) {
    // An empty strip still has its two margins of 6. Three cells make 12 + 318 + 12 = 342, because
    // there are two gaps between three cells.
    EXPECT_EQ(FilmstripWindow::of(0, 0, 100).contentWidth, 12);
    EXPECT_EQ(FilmstripWindow::of(3, 0, 100).contentWidth, 12 + 3 * 106 + 2 * 6);
    EXPECT_EQ(FilmstripWindow::cellX(2), 6 + 2 * 112);
}

// Group 一 on the page: the ARW of a JPG+ARW pair (1), then JPEGs 2, 3 and 4.
class FloatingGrid : public ::testing::Test, public testing::DecisionFixture {
public:
    // Declared before the grid, which is constructed with it. The grid reads it at each call, so a
    // test can set fakes.simple and see the effect in the next rows() or tiles().
    testing::FakeWorkspaceSeams fakes;
    ComparisonGridModel grid{ComparisonGridSlices::of(WorkspaceSlices::of(rig.store)), fakes};
    StoreCore& core() { return rig.store.core(); }
    // Gives a photo a measured size: a real PNG is written at the photo's path, whatever its
    // extension, and the image cache is asked for its pixels. The join makes sure the size has
    // been read before the test goes on, since the portrait check counts an unmeasured photo as 1
    // × 1.
    void recordSize(int i, int width, int height) {
        const auto file = std::filesystem::path(project().projectRootPath) / asset(i).currentRelativePath;
        std::filesystem::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        fixtures::writePngFixture(file, options);
        auto cache = rig.imageCache;
        std::thread([cache, file] { cache->pixelSize(file); }).join();
    }
    static std::vector<platform::Uuid> idsOf(const std::vector<AssetRecord>& assets) {
        std::vector<platform::Uuid> out;
        for (const auto& a : assets) out.push_back(a.id);
        return out;
    }
};

TEST_F(FloatingGrid, EveryShownPhotoGetsATileInPageOrder) {
    EXPECT_EQ(idsOf(grid.comparisonAssets()), list({1, 2, 3, 4}));
    const auto tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 4u);
    // The number shown to the user counts from 1, the slot from 0.
    EXPECT_EQ(tiles[2].number, 3);
    EXPECT_EQ(tiles[2].slot, 2);
    EXPECT_FALSE(tiles[0].compactStateButtons) << "symbol and word up to five photos";
}

// The symbols are C strings, so EXPECT_STREQ compares their text and not their addresses.
TEST(FloatingTileButtons, EachDecisionHasItsSymbol) {
    EXPECT_STREQ(FloatingTile::buttonSymbol(ReviewState::keep), "checkmark");
    EXPECT_STREQ(FloatingTile::buttonSymbol(ReviewState::reject), "xmark");
    EXPECT_STREQ(FloatingTile::buttonSymbol(ReviewState::hold), "pause");
    EXPECT_STREQ(FloatingTile::buttonSymbol(ReviewState::unreviewed), "circle.dotted");
}

TEST_F(FloatingGrid, ABModeWithTwoPhotosShowsOnlyTheActiveOne) {
    core().setSelectedAssetIDs(list({2, 3}));
    core().setViewABMode(true);
    EXPECT_EQ(idsOf(grid.comparisonAssets()), list({2})) << "unset: the first";
    core().setViewABActiveAssetID(id(3));
    EXPECT_EQ(idsOf(grid.comparisonAssets()), list({3}));
    core().setViewABActiveAssetID(id(7));
    EXPECT_EQ(idsOf(grid.comparisonAssets()), list({2})) << "naming neither photo: the first";
    // The row names both photos even though just one of them has a tile, so the other can still be
    // reached.
    EXPECT_EQ(grid.rows().abRow, list({2, 3}));

    // A/B mode is still on here. The third chosen photo alone brings back all the tiles and
    // empties the row.
    core().setSelectedAssetIDs(list({2, 3, 4}));
    EXPECT_EQ(idsOf(grid.comparisonAssets()), list({2, 3, 4})) << "A/B needs exactly two";
    EXPECT_TRUE(grid.rows().abRow.empty());
}

TEST_F(FloatingGrid, APortraitSetNeedsEveryPhotoMeasuredAndHigherThanWide) {
    const std::vector<AssetRecord> shown = grid.comparisonAssets();
    EXPECT_FALSE(grid.isPortraitSet(shown)) << "unmeasured photos count as 1 × 1";
    for (int i : {1, 2, 3}) recordSize(i, 40, 60);
    EXPECT_FALSE(grid.isPortraitSet(shown)) << "photo 4 is still unmeasured";
    recordSize(4, 40, 60);
    EXPECT_TRUE(grid.isPortraitSet(shown));
    recordSize(5, 60, 60);
    EXPECT_FALSE(grid.isPortraitSet({asset(1), asset(5)})) << "a square photo is not portrait";
    // An empty set needs its own answer, because "every photo is higher than wide" would hold for
    // no photos at all.
    EXPECT_FALSE(grid.isPortraitSet({}));
}

TEST_F(FloatingGrid, TheRowsFollowTheirConditions) {
    ComparisonGridRows rows = grid.rows();
    EXPECT_FALSE(rows.quickNote);
    EXPECT_FALSE(rows.referenceBar);
    EXPECT_TRUE(rows.filmstrip);
    EXPECT_FALSE(rows.selectionBar);

    // Three conditions are switched on together: fast-best mode, a reference photo and the simple
    // interface. The three rows that were absent above must now all be there.
    AppStoreTestAccess::setViewFastBestMode(core(), true);
    core().setViewReferenceAssetID(id(3));
    fakes.simple = true;
    rows = grid.rows();
    EXPECT_TRUE(rows.quickNote);
    ASSERT_TRUE(rows.referenceBar);
    EXPECT_EQ(rows.referenceBar->text, "基準固定: " + asset(3).originalName);
    EXPECT_FALSE(rows.referenceBar->abButtons);
    EXPECT_TRUE(rows.selectionBar);

    rig.store.commands().toggleFocusMode();
    rows = grid.rows();
    EXPECT_FALSE(rows.quickNote) << "focus mode hides the note and the filmstrip";
    EXPECT_FALSE(rows.filmstrip);
    EXPECT_TRUE(rows.referenceBar) << "but not the reference bar";
    // Focus mode is switched back off, so the test leaves it as it was found.
    rig.store.commands().toggleFocusMode();
}

TEST_F(FloatingGrid, TileWordsBordersAndBadges) {
    arrange({{2, {ReviewState::keep, DecisionOrigin::manual, std::nullopt}}});
    core().setViewActiveAssetID(id(3));
    const auto tiles = grid.tiles();
    const auto words = [&](std::size_t i) {
        std::vector<std::string> out;
        for (const auto& w : tiles[i].words) out.push_back(w.text);
        return out;
    };
    EXPECT_EQ(words(0), (std::vector<std::string>{"RAW + JPEG"})) << "the ARW's partner is a JPG in capitals";
    EXPECT_EQ(words(2), (std::vector<std::string>{"判定対象"}));
    EXPECT_TRUE(tiles[2].activeBadge);
    EXPECT_EQ(tiles[0].borderWidth, 1) << "unreviewed";
    // The border tells a decided photo from an undecided one by its width: 3 for photo 2, which
    // was just kept, against 1 for the unreviewed photo.
    EXPECT_EQ(tiles[1].borderWidth, 3);
    EXPECT_EQ(tiles[1].decisionWord, "採用");
    EXPECT_EQ(tiles[1].referenceTitle, "固定");
    // The tooltip is the raw capture time, or the words for an unknown time when the file has
    // none.
    EXPECT_EQ(tiles[1].nameToolTip, asset(2).captureTime.raw.value_or("撮影日時不明"));
}


// The tiles find a shot's RAW and JPEG files in a lookup kept between asks:
// it follows every change of the files' shots, paths and list.
TEST_F(FloatingGrid, RawAndJpegFollowTheFilesOfEachShot) {
    // Asks for new tiles at every call, so the lookup has to notice each change of the project.
    // The argument is a position on the page, not a photo's index.
    const auto paired = [&](std::size_t tile) {
        const auto tiles = grid.tiles();
        const auto& words = tiles.at(tile).words;
        return std::any_of(words.begin(), words.end(), [](const TileWord& w) { return w.text == "RAW + JPEG"; });
    };
    ASSERT_TRUE(paired(0));
    EXPECT_FALSE(paired(1));

    // One copy of the project is edited step by step and set again each time, so every stage
    // builds on the changes before it.
    ProjectRecord changed = project();
    changed.assets[1].shotID = changed.assets[2].shotID;  // the ARW joins the shot of JPEG 2
    AppStoreTestAccess::setProject(rig.store, changed);
    // The page changes here: tile 0 is now photo 0, tile 1 is photo 2 and tile 2 is photo 3. The
    // checks below use these positions.
    core().setSelectedAssetIDs(list({0, 2, 3}));
    EXPECT_FALSE(paired(0)) << "the JPEG alone in its shot now";
    EXPECT_TRUE(paired(1)) << "JPEG 2 has the ARW beside it";

    // The shot still has two files, but the path now ends in .xmp, so neither counts as a RAW
    // file. The pair depends on the current path, not just on the number of files.
    changed.assets[1].currentRelativePath += ".xmp";  // no RAW file any more
    AppStoreTestAccess::setProject(rig.store, changed);
    EXPECT_FALSE(paired(1));

    changed.assets.push_back(changed.assets[3]);  // a second JPEG of shot 3, with an ID of its own
    changed.assets.back().id = platform::Uuid::random();
    AppStoreTestAccess::setProject(rig.store, changed);
    EXPECT_TRUE(paired(2)) << "two JPEGs of one shot count as a pair, as before";

    // Two records with one ID are one file. What makes a pair is a second file with a different
    // ID, not a second entry in the list.
    changed.assets.back().id = changed.assets[3].id;  // the same file listed twice is no pair
    AppStoreTestAccess::setProject(rig.store, changed);
    EXPECT_FALSE(paired(2));
}
TEST_F(FloatingGrid, TheBadgeShowsAStagedDecisionAsTheDockedTilesDo) {
    arrange({{2, {ReviewState::keep, DecisionOrigin::manual, std::nullopt}}});
    // The staged reject is held in the view and not in the project. Photo 2 has a saved keep and
    // photo 3 a staged reject, so the two sources of the badge can be compared side by side; the
    // staged one adds "・未確定" to its word.
    AppStoreTestAccess::setViewExplicitBatchMode(core(), true);
    AppStoreTestAccess::setViewPendingRejectIDs(core(), {id(3)});
    const auto tiles = grid.tiles();
    EXPECT_EQ(tiles[1].badge, (DecisionBadge{ReviewState::keep, "採用", "checkmark.circle.fill"}));
    EXPECT_EQ(tiles[2].badge, (DecisionBadge{ReviewState::reject, "不採用・未確定", "xmark.circle.fill"}))
        << "the staged reject, not yet saved";
    EXPECT_EQ(tiles[2].decision, ReviewState::unreviewed) << "the frame keeps the saved decision";
    EXPECT_EQ(tiles[0].badge, (DecisionBadge{ReviewState::unreviewed, "未判定", "circle"}));
}

TEST_F(FloatingGrid, TheStateBarAndTheInformationOverlayFollowTheInterfaceAndTheMode) {
    EXPECT_TRUE(grid.tiles()[0].stateBar);
    EXPECT_FALSE(grid.tiles()[0].overlay) << "the overlay is off at first";
    // One step of the cycle turns on the smallest overlay, which has the tile's number as its
    // single line.
    rig.store.display().cyclePhotoInfoOverlay();
    const auto tiles = grid.tiles();
    ASSERT_TRUE(tiles[2].overlay);
    EXPECT_EQ(tiles[2].overlay->lines, std::vector<std::string>{"3"}) << "the tile's number";
    fakes.simple = true;
    EXPECT_FALSE(grid.tiles()[0].stateBar) << "the simple interface has no state bar";
}

// (A file replaced on disk, under an open folder, is the floating page's window test.)
TEST_F(FloatingGrid, APhotoOnTheDockedPageSharesItsKeyAndOneBeyondItHasItsOwn) {
    const auto& slots = core().presentation().presentation.slots;
    ASSERT_FALSE(slots.empty());
    for (int i : {1, 2, 3, 4})
        for (const PresentationSlot& slot : slots)
            if (slot.assetID == id(i))
                EXPECT_EQ(grid.imageKey(asset(i)), slot.fingerprint) << "the docked page's key: one resource for both";
    // Photo 6 is of the next group, beyond the page, and this store has no folder to examine it in.
    EXPECT_EQ(grid.imageKey(asset(6)), "missing:" + id(6).text()) << "a file that cannot be examined gets a key of its own";
    // The key for such a file contains the photo's ID, so two photos whose files cannot be
    // examined do not end up sharing one image.
    EXPECT_NE(grid.imageKey(asset(6)), grid.imageKey(asset(5)));
}

TEST_F(FloatingGrid, AnchorSyncMarksPhotosWithoutAnAnchor) {
    rig.store.display().updateSettings([](ProjectSettings& s) { s.syncMode = SyncMode::anchor; });
    const auto tiles = grid.tiles();
    // back() on an empty vector is undefined behaviour, so the test stops here if there are no
    // words. The anchor's word comes last, after any others the tile has.
    ASSERT_FALSE(tiles[3].words.empty());
    EXPECT_EQ(tiles[3].words.back().text, "この位置は未設定");
}

TEST_F(FloatingGrid, ThePendingKeepButtonShowsInNumberKeyBatchModeOnly) {
    EXPECT_FALSE(grid.tiles()[0].pendingKeep);
    AppStoreTestAccess::setViewBatchMode(core(), true);
    EXPECT_EQ(grid.tiles()[0].pendingKeep, "採用候補に追加");
    // Photo 2 is the second tile, so its button is read at index 1.
    grid.togglePendingKeep(id(2));
    EXPECT_EQ(grid.tiles()[1].pendingKeep, "採用候補 ✓（Enterで確定）");
    EXPECT_TRUE(grid.tiles()[1].pendingKeepOn);
    grid.togglePendingKeep(id(8));  // not on the page: nothing
    EXPECT_EQ(core().view().viewPendingKeepIDs, ids({2}));
}

TEST_F(FloatingGrid, TheFilmstripNamesEachShotsStateAndMarksTheChosenOnes) {
    // Photo 3 is both excluded and seen, which is what puts the order of the labels to the test.
    // The seen IDs can be set only if the project has a position set, so the check for "見た" below
    // is conditional too.
    rig.editExtension([&](ProjectExtensionRecord& r) {
        r.excludedComparisonAssetIDs = {id(3)};
        if (!r.positionSets.empty()) r.positionSets.front().seenAssetIDs = {id(3), id(4)};
    });
    core().setSelectedAssetIDs(list({1, 2}));
    const auto cells = grid.filmstrip();
    ASSERT_EQ(cells.size(), 4u) << "one cell per shot: the pair once";
    std::map<platform::Uuid, FilmstripCell> by;
    for (const auto& c : cells) by.emplace(c.assetID, c);
    EXPECT_EQ(by.at(id(3)).label, "比較外") << "excluded wins over seen";
    if (rig.store.navigation().activePositionSet()) EXPECT_EQ(by.at(id(4)).label, "見た");
    EXPECT_EQ(by.at(id(2)).label, "未判定");
    EXPECT_TRUE(by.at(id(2)).chosen);
    EXPECT_FALSE(by.at(id(4)).chosen);

    // Photo 4 was not among the chosen ones. A click both makes it the active photo and adds it to
    // the selection.
    grid.filmstripClick(id(4));
    EXPECT_EQ(core().view().viewActiveAssetID, id(4));
    EXPECT_NE(std::find(core().view().selectedAssetIDs.begin(), core().view().selectedAssetIDs.end(), id(4)),
              core().view().selectedAssetIDs.end());
}

TEST_F(FloatingGrid, TheLensLooksAtTheSharedPointOrAtNothing) {
    const AssetRecord a = asset(2);
    EXPECT_FALSE(grid.displayPoint(a)) << "no live point yet: the lens shows the centre";
    rig.store.loupe().setDirectLoupeHover({0.3, 0.7});
    EXPECT_EQ(grid.displayPoint(a), (NormalizedPoint{0.3, 0.7}));
    // The hover point from above has not been cleared. Locking makes the stored point the one that
    // counts, and with none stored the lens gets nothing instead of the old hover.
    rig.store.display().updateSettings([](ProjectSettings& s) {
        s.loupeLocked = true;
        s.loupePoint = std::nullopt;
    });
    EXPECT_FALSE(grid.displayPoint(a)) << "locked without a stored point";
}

// In face mode (its own slice, locked without a stored point) the lens looks
// at the photo's eye, and at nothing on a photo without one.
TEST(FloatingGridInFaceMode, TheLensLooksAtTheEyeOrAtNothing) {
    testing::FaceModeRig r;
    testing::FakeWorkspaceSeams fakes;
    ComparisonGridModel grid{ComparisonGridSlices::of(WorkspaceSlices::of(r.s())), fakes};
    r.s().display().updateSettings([](ProjectSettings& s) {
        s.loupeLocked = true;
        s.loupePoint = std::nullopt;
    });
    // The script must be in place before detectPage() runs. Just photo 0 gets a face, so photo 1
    // serves as the one without an eye.
    r.detection->script(r.name(0), {testing::faceAt(0.3, 0.5)});
    r.detectPage();
    const auto eye = grid.displayPoint(r.asset(0));
    ASSERT_TRUE(eye);
    EXPECT_NEAR(eye->x, 0.3, 1e-12);
    // The eye lies 0.025 above the 0.5 the face was placed at. Both coordinates are compared with
    // a tolerance, as they are calculated in floating point.
    EXPECT_NEAR(eye->y, 0.475, 1e-12);
    EXPECT_FALSE(grid.displayPoint(r.asset(1))) << "face mode without an eye";
}

TEST_F(FloatingGrid, TheLensInputsComeFromTheSettingsWithTheLiveValuesOverThem) {
    rig.store.display().updateSettings([](ProjectSettings& s) {
        s.loupeSize = 300;
        s.magnification = 2;
        s.loupeShape = LoupeShape::square;
    });
    // A preview changes the live value alone, so the saved 300 stays in the settings while the
    // lens is given 500. Magnification and shape have no live value here and come straight from
    // the settings.
    rig.store.display().previewLoupeSize(500);
    const FloatingLensInputs in = grid.lensInputs(asset(2), 1, 4);
    EXPECT_EQ(in.loupeSize, 500);
    EXPECT_EQ(in.magnification, 2);
    EXPECT_EQ(in.shape, LoupeShape::square);
    EXPECT_EQ(in.slot, 1);
    EXPECT_EQ(in.slotCount, 4);
}

TEST_F(FloatingGrid, TheLensCommitsKeepTheirLimitsAndClearTheLiveValue) {
    const FloatingLensCallbacks c = grid.lensCallbacks(id(2));
    c.onLoupeSizePreview(700);
    EXPECT_EQ(rig.store.loupe().liveLoupe().size(), 700.0);
    c.onLoupeSizeCommit(3000);
    // The size is held between 80 and 2000: 3000 becomes 2000, and 40 below becomes 80.
    EXPECT_EQ(core().displaySettings().loupeSize, 2000);
    // The live value has to go with the commit, since it would otherwise lie over the saved size
    // and hide it.
    EXPECT_FALSE(rig.store.loupe().liveLoupe().size());
    c.onLoupeSizeCommit(40);
    EXPECT_EQ(core().displaySettings().loupeSize, 80);

    c.onLoupePlacementPreview({0.1, 0.2});
    c.onLoupePlacementCommit({20, -0.4});
    // Each coordinate is limited by itself: 20 comes down to 10, while −0.4 is within the limits
    // and stays, so a placement may be negative.
    EXPECT_EQ(core().displaySettings().loupePlacement, (NormalizedPoint{10, -0.4}));
    EXPECT_FALSE(rig.store.loupe().liveLoupe().placement());

    c.onMagnificationCommit(6.0);
    EXPECT_EQ(core().displaySettings().magnification, 4.0);
    c.onMagnificationCommit(std::nan(""));
    EXPECT_EQ(core().displaySettings().magnification, 4.0) << "a value that is not finite changes nothing";
    c.onMagnificationCommit(0.05);
    // Magnification is held between 0.1 and 4: 6.0 was lowered to 4.0 above, and 0.05 is raised to
    // 0.1.
    EXPECT_EQ(core().displaySettings().magnification, 0.1);
}

TEST_F(FloatingGrid, TheDefaultPlacementIsTheFirstPlaceAndTheLensAsksTheStoreWhereItStands) {
    const FloatingLensCallbacks c = grid.lensCallbacks(id(2));
    EXPECT_TRUE(grid.lensInputs(asset(2), 1, 4).home) << "never dragged: each lens beside its photo";
    // The second value of the pair tells whether the lenses still stand at home, each beside its
    // own photo.
    EXPECT_EQ(c.resolvePlacement(), (std::pair<NormalizedPoint, bool>{kDefaultLoupePlacement, true}));
    c.onLoupePlacementCommit({0.4, 0.3});
    EXPECT_FALSE(grid.lensInputs(asset(2), 1, 4).home) << "dragged: the formation stands where it was put";
    EXPECT_EQ(grid.lensInputs(asset(2), 1, 4).placement, (NormalizedPoint{0.4, 0.3}));
    EXPECT_EQ(c.resolvePlacement(), (std::pair<NormalizedPoint, bool>{{0.4, 0.3}, false}));
    // Home is recognised by the placement being the default value, not by a record of dragging, so
    // committing that value brings the lenses back.
    c.onLoupePlacementCommit(kDefaultLoupePlacement);
    EXPECT_TRUE(grid.lensInputs(asset(2), 1, 4).home);
}

TEST(FloatingGridFrames, TilesShareTheGridsWidthInWholePointsWithTheSpacingAroundThem) {
    // Four landscape photos in 1000 × 600: two columns of (1000 − 10 − 5) ÷ 2 = 492 (floored), rows of (600 − 16) ÷ 2.
    const std::vector<Rect> four = ComparisonGridModel::tileFrames(4, false, Size{1000, 600});
    ASSERT_EQ(four.size(), 4u);
    // The first tile begins one spacing of 5 in from each edge. Its height is (600 − 16) ÷ 2 =
    // 292.
    EXPECT_EQ(four[0], (Rect{5, 5, 492, 292}));
    EXPECT_EQ(four[3], (Rect{5 + 492 + 5, 5 + 292 + 5, 492, 292}));
    // Three portrait photos stand in one row, each the whole height.
    const std::vector<Rect> portrait = ComparisonGridModel::tileFrames(3, true, Size{1000, 600});
    // The width is (1000 − 10 − 2 × 5) ÷ 3 = 326.67, floored to 326, so the third tile begins at
    // 667. One row takes the whole 600 − 16 = 584.
    EXPECT_EQ(portrait[2], (Rect{5 + 2 * (326 + 5), 5, 326, 584}));
    EXPECT_TRUE(ComparisonGridModel::tileFrames(0, false, Size{1000, 600}).empty());
}

TEST(FloatingGridFrames, TilesNeverLowerThanTheirMinimumReachBelowTheAreaAndTheContentHoldsThem) {
    // Twelve photos in 1200 × 500: three columns; the table's (500 − 16) ÷ 2 = 242 is raised to 300.
    const std::vector<Rect> twelve = ComparisonGridModel::tileFrames(12, false, Size{1200, 500}, 300);
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve[0].height, 300);
    EXPECT_EQ(twelve[11].y, 5 + 3 * (300 + 5)) << "the fourth row";
    // The content is 1225 high: one spacing above, four rows of 300, and one spacing after each
    // row, the last included.
    EXPECT_EQ(ComparisonGridModel::contentHeight(twelve), 5 + 4 * 300 + 4 * 5);
    // A minimum below the table's height changes nothing.
    EXPECT_EQ(ComparisonGridModel::tileFrames(4, false, Size{1000, 600}, 200),
              ComparisonGridModel::tileFrames(4, false, Size{1000, 600}));
    EXPECT_EQ(ComparisonGridModel::contentHeight({}), 0);
}

TEST_F(FloatingGrid, ATileIsHighEnoughForItsLensAtTheSizeLensesStartAt) {
    // The default loupe size asks for 220: the lens starts at no less than 108 beside its photo.
    const double chrome = 112;
    // The chrome is the part of the tile's height that the photo does not get. It is added to the
    // height the lens needs and taken off again below, where just the photo's area is passed on.
    const double tile = grid.minimumTileHeight(chrome);
    EXPECT_EQ(tile, chrome + FloatingLoupeLens::homeViewHeight(220));
    const Rect lens = FloatingLoupeLens::homeLensRect(Size{590, tile - chrome}, 220);
    EXPECT_EQ(lens.width, FloatingLoupeLens::kSmallestStartDiameter);
    // A loupe size asked below that starts the lens at that size.
    rig.store.display().updateSettings([](ProjectSettings& s) { s.loupeSize = 90; });
    EXPECT_EQ(grid.minimumTileHeight(chrome), chrome + FloatingLoupeLens::homeViewHeight(90));
    EXPECT_EQ(FloatingLoupeLens::homeLensRect(Size{590, FloatingLoupeLens::homeViewHeight(90)}, 90).width, 90);
    // Never below the table's own minimum.
    EXPECT_GE(grid.minimumTileHeight(0), ComparisonGridModel::kMinimumTileHeight);
}

TEST_F(FloatingGrid, TheTilesContextMenuTurnsThePhotoAndEveryShownPhoto) {
    const std::vector<FloatingTile> tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_FALSE(tiles[0].decisionMenuItems) << "the detailed interface";
    std::vector<std::string> titles;
    // The empty titles are the separators. They count as items, so index 1 turns this photo right,
    // index 3 turns all the shown photos left, and the last item resets this photo.
    for (const TileMenuItem& item : tiles[1].rotationMenu) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"この写真を左へ90°", "この写真を右へ90°", "", "表示中の写真をすべて左へ90°",
                                                "表示中の写真をすべて右へ90°", "", "この写真の表示回転を戻す"}));
    grid.rotate(tiles[1].rotationMenu[1]);
    EXPECT_EQ(rig.store.display().displayRotationSteps(id(2)), 1);
    EXPECT_EQ(rig.store.display().displayRotationSteps(id(1)), 0);
    // Every shown photo: the page's four.
    grid.rotate(tiles[1].rotationMenu[3]);
    // Steps are quarter turns to the right, kept from 0 to 3. Photo 2 stood at 1 and goes back to
    // 0, while the others go from 0 to the left and arrive at 3.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(rig.store.display().displayRotationSteps(id(i)), i == 2 ? 0 : 3) << i;
    grid.rotate(tiles[1].rotationMenu.back());
    EXPECT_EQ(rig.store.display().displayRotationSteps(id(2)), 0);
    fakes.simple = true;
    EXPECT_TRUE(grid.tiles()[0].decisionMenuItems) << "the simple interface: the four decisions in the menu";
}

TEST_F(FloatingGrid, AHoverOnATileIsDeliveredAsTheSharedPointAtTheNextFrame) {
    const FloatingLensCallbacks c = grid.lensCallbacks(id(2));
    c.onHover({0.25, 0.5});
    EXPECT_FALSE(rig.store.loupe().liveLoupe().point()) << "coalesced to one delivery per frame";
    // The test loop's time has to move by one delivery interval before the waiting hover becomes
    // due, and the loop must then run to deliver it.
    rig.loop.advance(LoupeDisplay::kHoverDeliveryInterval);
    rig.loop.runUntilIdle();
    EXPECT_EQ(rig.store.loupe().liveLoupe().point(), (NormalizedPoint{0.25, 0.5}));
    EXPECT_EQ(c.resolvePoint(), (NormalizedPoint{0.25, 0.5}));
    // The callback carries the ID that was given to lensCallbacks(), so it activates photo 2
    // without being told which tile was used.
    c.onActivate();
    EXPECT_EQ(core().view().viewActiveAssetID, id(2));
}

}  // namespace
}  // namespace selvarin
