/*
 * Checks which display exposures a regrouped project takes over from the project before it. Each
 * case prepares a prior project of six photos, returns a candidate with other groups, and states
 * the map that inheritedGroupExposures must give, or no map when the regrouping has to be refused.
 * The arrange step runs first and edits the prior project in place, so the expected step reads
 * both projects as the function saw them. Candidate groups get random ids unless a case passes its
 * own, so expectations look ids up by position.
 */
#include "store/groups/GroupExposureInheritance.h"
#include "store/ReviewFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using platform::Uuid;
using Exposures = std::map<Uuid, double>;

// Three groups of two single-file shots each: photos 0-1, 2-3, 4-5.
ProjectRecord prior() {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}}, {{"jpg"}, {"jpg"}}, {{"jpg"}, {"jpg"}}});
    // With true the prior map is kept even across a mix of exposures, as the first case shows, so
    // the per-group cases need false.
    project.settings.applyExposureToAllGroups = false;
    return project;
}

// A copy of `original` regrouped into the given runs of photo indices.
ProjectRecord regrouped(const ProjectRecord& original, const std::vector<std::vector<std::size_t>>& runs,
                        const std::vector<Uuid>& ids = {}) {
    // The settings are copied too, so a case sets its exposures before it calls this.
    ProjectRecord candidate = original;
    candidate.groups.clear();
    for (std::size_t k = 0; k < runs.size(); ++k) {
        // Runs past the end of ids get a random id, so leaving ids out makes every group a new
        // one.
        GroupRecord group{k < ids.size() ? ids[k] : Uuid::random(), "候補", {}};
        for (const std::size_t i : runs[k]) {
            group.assetIDs.push_back(original.assets[i].id);
            // Membership is held twice, in the group's list and on the photo, and both sides have
            // to agree.
            candidate.assets[i].groupID = group.id;
        }
        candidate.groups.push_back(group);
    }
    return candidate;
}

struct InheritanceCase {
    std::string name;
    // Sets the prior project's exposures; returns the candidate.
    std::function<ProjectRecord(ProjectRecord&)> arrange;
    // The expected result, given the prior project and the candidate; none: refused.
    std::function<std::optional<Exposures>(const ProjectRecord&, const ProjectRecord&)> expected;
};
void PrintTo(const InheritanceCase& c, std::ostream* os) { *os << c.name; }

class ExposureInheritance : public ::testing::TestWithParam<InheritanceCase> {};

TEST_P(ExposureInheritance, givesEachNewGroupTheExposureItsPhotosWereShownAt) {
    ProjectRecord original = prior();
    const ProjectRecord candidate = GetParam().arrange(original);
    EXPECT_EQ(inheritedGroupExposures(candidate, original), GetParam().expected(original, candidate));
}

Uuid g(const ProjectRecord& project, std::size_t i) { return project.groups[i].id; }

INSTANTIATE_TEST_SUITE_P(
    GroupOperations, ExposureInheritance,
    ::testing::Values(
        InheritanceCase{"oneExposureForAllGroupsKeepsThePriorMap",
                        [](ProjectRecord& p) {
                            p.settings.applyExposureToAllGroups = true;
                            p.settings.groupDisplayExposures = {{g(p, 0), 0.5}};
                            // Joins photos at 0.5 with photos that have no entry, which the
                            // per-group rule would refuse.
                            return regrouped(p, {{0, 1, 2, 3, 4, 5}});
                        },
                        [](const ProjectRecord& p, const ProjectRecord&) {
                            return std::optional<Exposures>(p.settings.groupDisplayExposures);
                        }},
        InheritanceCase{"noCandidateGroupsKeepThePriorMap",
                        [](ProjectRecord& p) {
                            p.settings.groupDisplayExposures = {{g(p, 1), -1.0}};
                            // Only the group list becomes empty; the photos keep the groupID they
                            // had.
                            return regrouped(p, {});
                        },
                        [](const ProjectRecord& p, const ProjectRecord&) {
                            return std::optional<Exposures>(p.settings.groupDisplayExposures);
                        }},
        InheritanceCase{"everyNewGroupGetsAnEntryAndVanishedOnesStay",
                        [](ProjectRecord& p) {
                            p.settings.groupDisplayExposures = {{g(p, 0), 0.5}};
                            // Photos 0 and 1 come from the group at 0.5, so both of their new
                            // groups get 0.5. Photos 2 to 5 had no entry and count as 0.0.
                            return regrouped(p, {{0}, {1}, {2, 3, 4, 5}});
                        },
                        [](const ProjectRecord& p, const ProjectRecord& c) {
                            return std::optional<Exposures>(
                                Exposures{{g(p, 0), 0.5}, {g(c, 0), 0.5}, {g(c, 1), 0.5}, {g(c, 2), 0.0}});
                        }},
        InheritanceCase{"photosShownAtDifferentExposuresAreNotJoined",
                        [](ProjectRecord& p) {
                            p.settings.groupDisplayExposures = {{g(p, 0), 0.5}};
                            // Photo 2 counts as 0.0 beside two photos at 0.5. One mixed run
                            // refuses the whole result, though photos 3 to 5 agree.
                            return regrouped(p, {{0, 1, 2}, {3, 4, 5}});
                        },
                        [](const ProjectRecord&, const ProjectRecord&) { return std::optional<Exposures>(); }},
        InheritanceCase{"anExplicitZeroJoinsAGroupWithoutAnEntry",
                        [](ProjectRecord& p) {
                            p.settings.groupDisplayExposures = {{g(p, 0), 0.0}};
                            // Photos 0 and 1 have a stored 0.0, photos 2 and 3 have no entry, and
                            // the two count as equal.
                            return regrouped(p, {{0, 1, 2, 3}, {4, 5}});
                        },
                        [](const ProjectRecord& p, const ProjectRecord& c) {
                            return std::optional<Exposures>(Exposures{{g(p, 0), 0.0}, {g(c, 0), 0.0}, {g(c, 1), 0.0}});
                        }},
        InheritanceCase{"aReusedGroupKeepsItsMatchingEntry",
                        [](ProjectRecord& p) {
                            p.settings.groupDisplayExposures = {{g(p, 2), 1.5}};
                            // The second run keeps the id of the group its photos came from, so
                            // 1.5 already stands under the right key and the result has two
                            // entries, not three.
                            return regrouped(p, {{0, 1, 2, 3}, {4, 5}}, {Uuid::random(), g(p, 2)});
                        },
                        [](const ProjectRecord& p, const ProjectRecord& c) {
                            return std::optional<Exposures>(Exposures{{g(p, 2), 1.5}, {g(c, 0), 0.0}});
                        }},
        InheritanceCase{"aReusedGroupIDWhoseEntryDiffersIsRefused",
                        [](ProjectRecord& p) {
                            p.settings.groupDisplayExposures = {{g(p, 2), 1.5}};
                            // Each run is uniform, but the first puts photos shown at 0.0 under an
                            // id whose stored entry is 1.5, and one key can't hold both values.
                            return regrouped(p, {{0, 1}, {2, 3}, {4, 5}}, {g(p, 2), Uuid::random(), Uuid::random()});
                        },
                        [](const ProjectRecord&, const ProjectRecord&) { return std::optional<Exposures>(); }},
        InheritanceCase{"aGroupOfPhotosThePriorProjectLacksIsRefused",
                        [](ProjectRecord& p) {
                            ProjectRecord c = regrouped(p, {{0, 1, 2, 3, 4, 5}});
                            // No exposures are set, so the first group alone would pass; the
                            // refusal rests on a photo id that the prior project doesn't contain.
                            c.groups.push_back(GroupRecord{Uuid::random(), "新", {Uuid::random()}});
                            return c;
                        },
                        [](const ProjectRecord&, const ProjectRecord&) { return std::optional<Exposures>(); }}),
    [](const ::testing::TestParamInfo<InheritanceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
