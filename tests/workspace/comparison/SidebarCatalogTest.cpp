/*
 * Checks the rows that SidebarCatalog derives from a project and a list of groups: how many shots
 * a group has, how they split into pending, kept and rejected, and which file stands for the
 * group. Each case fills an empty project and one group through the small builders file() and
 * add(), then the catalog is constructed once and its row looked up by the group's id. The counts
 * are by shot, not by file, so files that share a shot id are judged together. A separate test
 * covers a missing project and two groups with the same id.
 */
#include "workspace/comparison/SidebarCatalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using platform::Uuid;

// Every call makes a new asset id, so files form a pair only when the caller passes the same shot
// id. The default date is the same for all, which leaves the choice between files to other rules
// unless a case sets dates; nullopt leaves the parsed date unset.
AssetRecord file(const std::string& name, const std::string& ext, const Uuid& shot, ReviewState review,
                 std::optional<double> captured = 1000) {
    AssetRecord asset;
    asset.id = Uuid::random();
    asset.shotID = shot;
    asset.originalName = name;
    asset.ext = ext;
    asset.review = review;
    if (captured) asset.captureTime.parsed = platform::Date::fromSecondsSince1970(*captured);
    return asset;
}

struct CatalogCase {
    std::string name;
    friend void PrintTo(const CatalogCase& c, std::ostream* os) { *os << c.name; }
    // Builds the project and the one group listed; gives the expected row
    // and the original name of the representative ("" for none).
    std::function<void(ProjectRecord&, GroupRecord&)> build;
    // The expected numbers are in shots: a RAW and JPEG pair adds 1 to total.
    std::int64_t total, pending, kept, rejected;
    std::string representative;
};

class SidebarCatalogRows : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(SidebarCatalogRows, countsShotsByTheirFilesAndPicksTheRepresentative) {
    const auto& c = GetParam();
    ProjectRecord project;
    GroupRecord group;
    group.id = Uuid::random();
    // Must run before the catalog is built, because the braced list below takes a copy of the
    // group.
    c.build(project, group);
    const SidebarCatalog catalog(project, {group});
    // Holds for a group with no known file as well: it gets a row of zeros instead of being left
    // out.
    ASSERT_EQ(catalog.rows.count(group.id), 1u);
    const SidebarGroupRow& row = catalog.rows.at(group.id);
    EXPECT_EQ(row.total, c.total);
    EXPECT_EQ(row.pending, c.pending);
    EXPECT_EQ(row.kept, c.kept);
    EXPECT_EQ(row.rejected, c.rejected);
    // Every shot falls into exactly one of the three states.
    EXPECT_EQ(row.pending + row.kept + row.rejected, row.total);
    // A null representative is compared as "", the value a case uses for none.
    EXPECT_EQ(row.representative ? row.representative->originalName : "", c.representative);
}

// With listed false the file joins the project but not the group's ids, which makes a shot only
// partly listed in its group.
void add(ProjectRecord& project, GroupRecord& group, const AssetRecord& asset, bool listed = true) {
    project.assets.push_back(asset);
    if (listed) group.assetIDs.push_back(asset.id);
}

INSTANTIATE_TEST_SUITE_P(
    SidebarCatalog, SidebarCatalogRows,
    ::testing::Values(
        CatalogCase{"unknownIDsOnly", [](ProjectRecord&, GroupRecord& g) { g.assetIDs = {Uuid::random()}; }, 0, 0, 0, 0, ""},
        CatalogCase{"rawListedAloneWithItsJpegRejected",
                    [](ProjectRecord& p, GroupRecord& g) {
                        // The group lists only the unreviewed RAW, yet the shot counts as
                        // rejected: the state is taken from all the shot's files in the project,
                        // the unlisted JPEG included.
                        const Uuid shot = Uuid::random();
                        add(p, g, file("A.ARW", "ARW", shot, ReviewState::unreviewed));
                        add(p, g, file("A.JPG", "JPG", shot, ReviewState::reject), false);
                    },
                    1, 0, 0, 1, "A.ARW"},
        CatalogCase{"keptRawAndRejectedJpegCountAsKept",
                    [](ProjectRecord& p, GroupRecord& g) {
                        // One keep outweighs a reject in the same shot. The JPEG is listed first,
                        // so the RAW is not chosen by position.
                        const Uuid shot = Uuid::random();
                        add(p, g, file("B.JPG", "jpg", shot, ReviewState::reject));
                        add(p, g, file("B.ARW", "arw", shot, ReviewState::keep));
                    },
                    1, 0, 1, 0, "B.ARW"},
        CatalogCase{"heldAndUnreviewedArePending",
                    [](ProjectRecord& p, GroupRecord& g) {
                        // Hold and unreviewed both count as pending, and the two files give one
                        // pending shot, not two.
                        const Uuid shot = Uuid::random();
                        add(p, g, file("C.JPG", "jpg", shot, ReviewState::hold));
                        add(p, g, file("C.ARW", "arw", shot, ReviewState::unreviewed));
                    },
                    1, 1, 0, 0, "C.ARW"},
        CatalogCase{"pngAndTiffShotGivesItsFirstMember",
                    [](ProjectRecord& p, GroupRecord& g) {
                        // With neither a RAW nor a JPEG in the shot, the first listed member is
                        // taken.
                        const Uuid shot = Uuid::random();
                        add(p, g, file("D.png", "png", shot, ReviewState::unreviewed));
                        add(p, g, file("D.tif", "tif", shot, ReviewState::unreviewed));
                    },
                    1, 1, 0, 0, "D.png"},
        CatalogCase{"sameDateSortsByName",
                    [](ProjectRecord& p, GroupRecord& g) {
                        // Both files are dated 500, so the name decides: M comes before Z although
                        // it was added second, and although Z is the kept one.
                        add(p, g, file("Z.JPG", "jpg", Uuid::random(), ReviewState::keep, 500));
                        add(p, g, file("M.JPG", "jpg", Uuid::random(), ReviewState::unreviewed, 500));
                    },
                    2, 1, 1, 0, "M.JPG"},
        CatalogCase{"undatedLosesToAnyDatedFile",
                    [](ProjectRecord& p, GroupRecord& g) {
                        // By name A.JPG would win, so this shows that having a date is weighed
                        // before the name. A rejected file can still represent the group.
                        add(p, g, file("A.JPG", "jpg", Uuid::random(), ReviewState::unreviewed, std::nullopt));
                        add(p, g, file("Z.JPG", "jpg", Uuid::random(), ReviewState::reject, 9e8));
                    },
                    2, 1, 0, 1, "Z.JPG"}),
    [](const ::testing::TestParamInfo<CatalogCase>& info) { return info.param.name; });

TEST(SidebarCatalog, noProjectNoRowsAndALaterGroupReplacesAnEarlierOne) {
    GroupRecord group;
    group.id = Uuid::random();
    // Without a project even a listed group gets no row.
    EXPECT_TRUE(SidebarCatalog(std::nullopt, {group}).rows.empty());

    ProjectRecord project;
    project.assets.push_back(file("A.JPG", "jpg", Uuid::random(), ReviewState::keep));
    project.assets.push_back(file("B.JPG", "jpg", Uuid::random(), ReviewState::reject));
    // Both copies keep the same id, so they compete for one row.
    GroupRecord first = group;
    first.assetIDs = {project.assets[0].id};
    GroupRecord second = group;
    second.assetIDs = {project.assets[0].id, project.assets[1].id};
    const SidebarCatalog catalog(project, {first, second});
    ASSERT_EQ(catalog.rows.size(), 1u);
    // The second group lists two shots. A total of 1 would mean the first group had won, and 3
    // that the two had been added up.
    EXPECT_EQ(catalog.rows.at(group.id).total, 2);
}

}  // namespace
}  // namespace selvarin
