/*
 * Exercises the saved view state of a project in two stages. Decoding checks only the form of the
 * JSON, so a record with an unexpected version still reads; validated() then compares it with a
 * project and returns either nothing, when version, project ID or root path do not match, or a
 * repaired copy. Most validation tests start from a Fixture project, change one view made for it
 * and look at the copy. The parameterized suite at the end runs the same repair with and without a
 * caller's photo index and requires equal results.
 */
#include "model/LocalViewResume.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <vector>

namespace selvarin {
namespace {

using namespace test;
using platform::Uuid;

// A project with one group of 14 photos (one shot each) and a second group.
struct Fixture {
    // These members are initialized in the order they are declared, before the constructor body
    // runs, so the body can already use group, otherGroup and otherAsset.
    ProjectRecord project;
    std::vector<Uuid> assets;
    Uuid group = id(kGroupA);
    Uuid otherGroup = id(kGroupB);
    Uuid otherAsset = Uuid::random();

    Fixture() {
        project = ProjectRecord::makeNew("/home/u/Shoot", platform::Date::now());
        GroupRecord g{group, "G", {}};
        for (int i = 0; i < 14; ++i) {
            AssetRecord a;
            a.id = Uuid::random();
            // Photo and shot share one ID, which lets tests use an entry of assets wherever a shot
            // ID is expected.
            a.shotID = a.id;
            a.groupID = group;
            assets.push_back(a.id);
            g.assetIDs.push_back(a.id);
            project.assets.push_back(a);
        }
        AssetRecord other;
        other.id = otherAsset;
        other.shotID = otherAsset;
        other.groupID = otherGroup;
        project.assets.push_back(other);
        // The group is copied into the project here, so it has to come after the loop that fills
        // its assetIDs.
        project.groups = {g, GroupRecord{otherGroup, "H", {otherAsset}}};
    }

    LocalViewResume view() const {
        // forProject leaves the group unset, and without a group validation would empty the photo
        // lists, so the baseline view names one.
        LocalViewResume v = LocalViewResume::forProject(project);
        v.groupID = group;
        return v;
    }
};

// Holds just the keys that decoding insists on. Tests add optional keys to a fresh copy, so a
// failure can be traced to the key they added or changed.
Json minimalView() {
    return {{"version", 1},          {"projectID", kProject},          {"rootPath", "/p"},
            {"visibleAssetIDs", Json::array()}, {"abMode", false},     {"batchMode", false},
            {"faceMode", false},     {"eyesOnly", true},               {"fastBestMode", false},
            {"pendingKeepIDs", Json::array()},  {"pendingRejectAll", false}, {"personIndex", 0},
            {"singletonReview", false}};
}

TEST(LocalViewResume, ThirteenRequiredKeys) {
    const auto v = decode<LocalViewResume>(minimalView());
    EXPECT_FALSE(v.display || v.groupID || v.explicitBatchMode || v.scopedExposurePreview || v.loupeLayout);
    const Json full = minimalView();
    // Each round starts again from the full object and breaks a single key, first by erasing it
    // and then by setting it to null. A required key refuses null, unlike an optional one, which
    // reads null as absent.
    for (auto it = full.begin(); it != full.end(); ++it) {
        Json missing = minimalView();
        missing.erase(it.key());
        EXPECT_FALSE(decodes<LocalViewResume>(missing)) << it.key();
        Json null = minimalView();
        null[it.key()] = nullptr;
        EXPECT_FALSE(decodes<LocalViewResume>(null)) << it.key();
    }
    // The loop tests whatever keys minimalView() has, so it would not notice one being lost there;
    // this count does.
    EXPECT_EQ(full.size(), 13u);
}

TEST(LocalViewResume, ReadingRules) {
    // Three things decoding tolerates at once: null for an optional key, a key it does not know,
    // and a version other than 1. The version is refused later, by validated().
    Json j = minimalView();
    j["explicitBatchMode"] = nullptr;
    j["extra"] = 1;
    j["version"] = 2;
    const auto absent = decode<LocalViewResume>(j);
    EXPECT_FALSE(absent.explicitBatchMode);
    EXPECT_EQ(absent.version, 2);
    j["explicitBatchMode"] = false;
    const auto present = decode<LocalViewResume>(j);
    // Compares the optional with a value, so an empty optional would fail. An explicit false is a
    // different state from absent, and it must be written out to stay so.
    EXPECT_EQ(present.explicitBatchMode, false);
    EXPECT_NE(absent, present);
    EXPECT_EQ(present.toJson(platform::JsonCoding::platformDefault())["explicitBatchMode"], false);

    const auto display = LocalDisplayPreferences{}.toJson(platform::JsonCoding::iso8601());
    Json withDisplay = minimalView();
    withDisplay["display"] = display;
    // The stored text for ZoomLevel::one is "100"; the enumerator's own name, tried below, is not
    // accepted.
    withDisplay["display"]["zoom"] = "100";
    withDisplay["display"]["extra"] = true;
    EXPECT_EQ(decode<LocalViewResume>(withDisplay).display->zoom, ZoomLevel::one);
    withDisplay["display"]["zoom"] = "one";
    EXPECT_FALSE(decodes<LocalViewResume>(withDisplay));
    // Puts back a good display first, so that the missing magnification is the only reason left
    // for the failure. The display as a whole may be absent, but once present it must be complete
    // apart from optional parts such as loupePoint.
    withDisplay["display"] = display;
    withDisplay["display"].erase("magnification");
    EXPECT_FALSE(decodes<LocalViewResume>(withDisplay));
    EXPECT_FALSE(decode<LocalDisplayPreferences>(display).loupePoint);

    Json exposures = minimalView();
    // The nested braces build a JSON object here, which is why the accepted forms below call
    // Json::array explicitly.
    exposures["scopedExposurePreview"] = {{kGroupA, 1.0}};
    EXPECT_FALSE(decodes<LocalViewResume>(exposures)) << "an object is not the map form";
    exposures["scopedExposurePreview"] = Json::array({kGroupA, 1.0});
    EXPECT_EQ(decode<LocalViewResume>(exposures).scopedExposurePreview->size(), 1u);
    // Elements are taken in pairs, so two make one entry, while the third here is a key with no
    // value.
    exposures["scopedExposurePreview"] = Json::array({kGroupA, 1.0, kGroupB});
    EXPECT_FALSE(decodes<LocalViewResume>(exposures));
    // The third element is the first key in lower case. Both parse to the same ID, so the map ends
    // with one entry for it, and 2.0 replaces 1.0.
    exposures["scopedExposurePreview"] = Json::array({kGroupA, 1.0, "3d806f51-4e70-4192-bdce-3f4051627d8e", 2.0});
    EXPECT_EQ(decode<LocalViewResume>(exposures).scopedExposurePreview->at(id(kGroupA)), 2.0)
        << "a repeated key keeps its later value";

    Json lower = minimalView();
    // IDs are compared and written by value, not by their original text: the lower-case input
    // comes back in the spelling of kProject.
    lower["projectID"] = "5fa28173-6092-43b4-dfe0-5162738495a0";
    EXPECT_EQ(decode<LocalViewResume>(lower).toJson(platform::JsonCoding::iso8601())["projectID"], kProject);
}

TEST(LocalViewResume, NonFiniteRealCannotBeWritten) {
    LocalViewResume v;
    v.display = LocalDisplayPreferences{};
    v.display->magnification = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, and record equality compares the fields, so a record holding one
    // does not even equal itself. A round-trip comparison could therefore not test this case.
    EXPECT_NE(v, v);
    EXPECT_THROW(platform::writeJson(v.toJson(platform::JsonCoding::iso8601()), platform::JsonWriteOptions::platformDefault()),
                 platform::JsonEncodingError);
}

TEST(LocalViewResume, FullRecordRoundTrips) {
    Fixture f;
    LocalViewResume v = f.view();
    v.visibleAssetIDs = {f.assets[0], f.assets[1]};
    v.explicitBatchMode = true;
    // A list that is present but empty must not come back as an absent one. The same goes for the
    // other optional fields set here: equality covers whether they are set as well as their
    // values.
    v.pendingRejectIDs = std::vector<Uuid>{};
    v.facePageKey = std::string(64, 'a');
    v.scopedExposurePreview = std::map<Uuid, double>{{f.group, -0.5}};
    v.inspectionPositions = std::map<Uuid, IndependentLoupePosition>{
        {f.assets[0], {"1:2", {0.5, 0.5}, false, "中央"}}, {f.assets[1], {"3:4", {0.1, 0.2}, true, "手動位置"}}};
    v.comparisonCount = 5;
    v.destination = LoupeDestination::legacyFloating;
    v.loupeLayout = DockLoupeLayoutPreference{DockSide::right, 0.4, ViewportShape::circle, true};
    v.display = LocalDisplayPreferences::from(ProjectSettings{});
    v.display->loupePoint = NormalizedPoint{0.2, 0.3};
    EXPECT_EQ(roundTrip(v), v);
}

TEST(LocalDisplayPreferences, LaidOverAndTakenBackGiveTheStoredValues) {
    LocalDisplayPreferences stored;
    stored.magnification = 3.0;
    stored.zoom = ZoomLevel::two;
    stored.loupePoint = NormalizedPoint{0.1, 0.9};
    stored.syncMode = SyncMode::anchor;
    ProjectSettings settings;
    // Not one of the display preferences, so it shows that laying them over the settings leaves
    // other settings alone. Taking the preferences back out must then return the stored values,
    // not the defaults that settings started with.
    settings.timeWindowSeconds = 9;
    const ProjectSettings effective = stored.laidOver(settings);
    EXPECT_EQ(effective.timeWindowSeconds, 9);
    EXPECT_EQ(LocalDisplayPreferences::from(effective), stored);
}

TEST(LocalViewResumeValidation, IdentityMismatchYieldsNothing) {
    Fixture f;
    EXPECT_TRUE(f.view().validated(f.project));
    LocalViewResume v = f.view();
    v.version = 2;
    EXPECT_FALSE(v.validated(f.project));
    v = f.view();
    v.projectID = Uuid::random();
    EXPECT_FALSE(v.validated(f.project));
    v = f.view();
    // Even a trailing slash makes it another root: the path is not normalized as a path, only as
    // Unicode text, as the end of this test shows.
    v.rootPath += "/";
    EXPECT_FALSE(v.validated(f.project));

    // Canonically equivalent text is the same root.
    f.project.projectRootPath = "/home/u/Caf\xC3\xA9";
    // The view is made again because the project's root has just changed. The project spells the
    // last letter as one code point (C3 A9), the view as a plain e followed by a combining accent
    // (CC 81).
    v = LocalViewResume::forProject(f.project);
    v.rootPath = "/home/u/Cafe\xCC\x81";
    EXPECT_TRUE(v.validated(f.project));
}

TEST(LocalViewResumeValidation, VisiblePhotosAndReferences) {
    Fixture f;
    LocalViewResume v = f.view();
    // One more than the twelve photos that may be visible. The first twelve stay, so index 12 is
    // cut, and the active photo and the pending keep that name it go too. The reference at index 0
    // and the keep at index 1 remain.
    v.visibleAssetIDs.assign(f.assets.begin(), f.assets.begin() + 13);
    v.activeAssetID = f.assets[12];
    v.referenceAssetID = f.assets[0];
    v.pendingKeepIDs = {f.assets[12], f.assets[1], f.otherAsset};
    auto r = *v.validated(f.project);
    EXPECT_EQ(r.visibleAssetIDs, std::vector<Uuid>(f.assets.begin(), f.assets.begin() + 12));
    EXPECT_FALSE(r.activeAssetID);
    EXPECT_EQ(r.referenceAssetID, f.assets[0]);
    EXPECT_EQ(r.pendingKeepIDs, std::vector<Uuid>{f.assets[1]});

    // Ids of another group's photo, or listed by the group but no asset, are dropped.
    const Uuid ghost = Uuid::random();
    f.project.groups[0].assetIDs.push_back(ghost);
    v = f.view();
    // Four IDs go in and two come out. The ghost and the other group's photo are dropped, but the
    // repeated photo stays twice, since validation keeps order and does not remove duplicates.
    v.visibleAssetIDs = {ghost, f.otherAsset, f.assets[2], f.assets[2]};
    EXPECT_EQ(v.validated(f.project)->visibleAssetIDs, (std::vector<Uuid>{f.assets[2], f.assets[2]}));

    // Without a current group nothing is visible.
    for (std::optional<Uuid> group : {std::optional<Uuid>{}, std::optional<Uuid>{Uuid::random()}}) {
        // Runs once with no group and once with an ID the project does not have. Either way the
        // record itself survives, with the group unset and everything that depends on the visible
        // photos cleared.
        v = f.view();
        v.groupID = group;
        v.visibleAssetIDs = {f.assets[0]};
        v.activeAssetID = v.referenceAssetID = v.abActiveAssetID = f.assets[0];
        v.pendingKeepIDs = {f.assets[0]};
        r = *v.validated(f.project);
        EXPECT_FALSE(r.groupID);
        EXPECT_TRUE(r.visibleAssetIDs.empty());
        EXPECT_FALSE(r.activeAssetID || r.referenceAssetID || r.abActiveAssetID);
        EXPECT_TRUE(r.pendingKeepIDs.empty());
    }
}

TEST(LocalViewResumeValidation, ExplicitBatch) {
    Fixture f;
    LocalViewResume v = f.view();
    v.visibleAssetIDs = {f.assets[0], f.assets[1]};
    v.pendingKeepIDs = {f.assets[0]};
    v.explicitBatchMode = true;
    v.batchMode = true;
    v.instantReturnGroupID = f.group;
    // Photo 0 is already a pending keep and photo 5 is not visible, so only photo 1 can stay a
    // pending reject.
    v.pendingRejectIDs = std::vector<Uuid>{f.assets[0], f.assets[1], f.assets[5]};
    auto r = *v.validated(f.project);
    EXPECT_EQ(r.explicitBatchMode, true);
    EXPECT_EQ(r.instantReturnGroupID, f.group);
    EXPECT_EQ(r.pendingRejectIDs, std::vector<Uuid>{f.assets[1]}) << "keeps and photos not shown are dropped";

    // This group exists in the project but is not the view's current group, and the return group
    // has to be the current one.
    v.instantReturnGroupID = f.otherGroup;
    v.pendingRejectIDs.reset();
    r = *v.validated(f.project);
    EXPECT_FALSE(r.instantReturnGroupID);
    EXPECT_EQ(r.pendingRejectIDs, std::vector<Uuid>{}) << "absent becomes an empty list";

    // explicitBatchMode is still true in the input, yet it counts only together with batchMode.
    // Without it, the return group and the pending rejects are unset as well, not merely emptied.
    v.batchMode = false;
    v.instantReturnGroupID = f.group;
    r = *v.validated(f.project);
    EXPECT_FALSE(r.explicitBatchMode || r.instantReturnGroupID || r.pendingRejectIDs);
    EXPECT_FALSE(r.batchMode);

    // Singleton review rules out an explicit batch even with batchMode on.
    v.batchMode = true;
    v.singletonReview = true;
    EXPECT_FALSE(v.validated(f.project)->explicitBatchMode);
}

TEST(LocalViewResumeValidation, ClampsAndFilters) {
    Fixture f;
    struct Case {
        std::function<void(LocalViewResume&)> set;
        std::function<bool(const LocalViewResume&)> holds;
        const char* what;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Out-of-range values are handled in three ways. The person index is clamped to 0 to 128. A
    // face page key, comparison count, batch size or dock fraction out of range unsets its field,
    // and a bad fraction takes the whole loupe layout with it, although a layout with no fraction
    // is fine. A second display falls back to docked, while the floating destination is kept.
    const Case cases[] = {
        {[](auto& v) { v.personIndex = -5; }, [](auto& r) { return r.personIndex == 0; }, "person -5"},
        {[](auto& v) { v.personIndex = 500; }, [](auto& r) { return r.personIndex == 128; }, "person 500"},
        {[](auto& v) { v.personIndex = 128; }, [](auto& r) { return r.personIndex == 128; }, "person 128"},
        {[](auto& v) { v.facePageKey = std::string(512, 'a'); }, [](auto& r) { return r.facePageKey.has_value(); },
         "512 bytes"},
        {[](auto& v) {
             // The limit is 512 bytes, not characters: each of these takes three bytes in UTF-8,
             // so 171 of them make 513.
             std::string key;
             for (int i = 0; i < 171; ++i) key += "あ";
             v.facePageKey = key;
         },
         [](auto& r) { return !r.facePageKey; }, "513 bytes"},
        {[&](auto& v) {
             // Each dropped entry fails for its own reason: the second group is in the project but
             // its value lies just below -3, and the last has a valid value but an unknown group.
             // The limit 3 itself is accepted.
             v.scopedExposurePreview =
                 std::map<Uuid, double>{{f.group, 3}, {f.otherGroup, -3.0001}, {Uuid::random(), 1}};
         },
         [&](auto& r) { return *r.scopedExposurePreview == std::map<Uuid, double>{{f.group, 3}}; }, "exposures"},
        {[&](auto& v) { v.scopedExposurePreview = std::map<Uuid, double>{{f.group, inf}}; },
         [](auto& r) { return r.scopedExposurePreview->empty(); }, "infinite exposure"},
        {[&](auto& v) { v.selectedShotID = Uuid::random(); }, [](auto& r) { return !r.selectedShotID; }, "shot"},
        {[&](auto& v) { v.selectedShotID = f.assets[3]; }, [&](auto& r) { return r.selectedShotID == f.assets[3]; },
         "known shot"},
        {[](auto& v) { v.comparisonCount = 0; }, [](auto& r) { return !r.comparisonCount; }, "count 0"},
        {[](auto& v) { v.comparisonCount = 13; }, [](auto& r) { return !r.comparisonCount; }, "count 13"},
        {[](auto& v) { v.comparisonCount = 12; }, [](auto& r) { return r.comparisonCount == 12; }, "count 12"},
        {[](auto& v) { v.singletonBatchSize = 3; }, [](auto& r) { return !r.singletonBatchSize; }, "batch 3"},
        {[](auto& v) { v.singletonBatchSize = 10; }, [](auto& r) { return !r.singletonBatchSize; }, "batch 10"},
        {[](auto& v) { v.singletonBatchSize = 6; }, [](auto& r) { return r.singletonBatchSize == 6; }, "batch 6"},
        {[](auto& v) { v.destination = LoupeDestination::secondaryDisplay; },
         [](auto& r) { return r.destination == LoupeDestination::docked; }, "second display"},
        {[](auto& v) { v.destination = LoupeDestination::legacyFloating; },
         [](auto& r) { return r.destination == LoupeDestination::legacyFloating; }, "floating"},
        {[](auto& v) { v.loupeLayout = DockLoupeLayoutPreference{DockSide::right, 0.2, ViewportShape::square, {}}; },
         [](auto& r) { return r.loupeLayout.has_value(); }, "fraction 0.2"},
        {[](auto& v) { v.loupeLayout = DockLoupeLayoutPreference{DockSide::right, 0.6, ViewportShape::square, {}}; },
         [](auto& r) { return r.loupeLayout.has_value(); }, "fraction 0.6"},
        {[](auto& v) { v.loupeLayout = DockLoupeLayoutPreference{DockSide::right, 0.19, ViewportShape::square, {}}; },
         [](auto& r) { return !r.loupeLayout; }, "fraction 0.19"},
        {[](auto& v) { v.loupeLayout = DockLoupeLayoutPreference{DockSide::right, 0.61, ViewportShape::square, {}}; },
         [](auto& r) { return !r.loupeLayout; }, "fraction 0.61"},
        {[](auto& v) { v.loupeLayout = DockLoupeLayoutPreference{DockSide::bottom, {}, ViewportShape::square, {}}; },
         [](auto& r) { return r.loupeLayout.has_value(); }, "no fraction"},
    };
    for (const auto& c : cases) {
        // A fresh view for each case, so no change carries over into the next.
        LocalViewResume v = f.view();
        c.set(v);
        const auto r = v.validated(f.project);
        // Stops the test before the empty optional would be dereferenced on the next line.
        ASSERT_TRUE(r) << c.what;
        EXPECT_TRUE(c.holds(*r)) << c.what;
    }
}

TEST(LocalViewResumeValidation, InspectionPositions) {
    Fixture f;
    LocalViewResume v = f.view();
    std::map<Uuid, IndependentLoupePosition> positions;
    // Nine valid entries, one over the limit of eight. The map sorts by ID and the IDs are random,
    // so the entry that is dropped is the last in the map, which need not be photo 8.
    for (int i = 0; i < 9; ++i) positions[f.assets[i]] = {"fp", {0.5, 0.5}, false, "中央"};
    v.inspectionPositions = positions;
    auto r = *v.validated(f.project);
    ASSERT_EQ(r.inspectionPositions->size(), 8u);
    EXPECT_FALSE(r.inspectionPositions->contains(std::prev(positions.end())->first))
        << "the eight whose keys sort first remain";

    // Every entry but the last breaks one rule: an empty fingerprint, the fingerprint "missing", a
    // coordinate just outside 0 to 1, a source of 129 bytes, a fingerprint of 2049 bytes, or an ID
    // unknown to the project. The last has its center at (1, 0), which shows that both limits are
    // allowed.
    std::map<Uuid, IndependentLoupePosition> bad = {
        {f.assets[0], {"", {0.5, 0.5}, false, "中央"}},
        {f.assets[1], {"missing", {0.5, 0.5}, false, "中央"}},
        {f.assets[2], {"fp", {1.0000001, 0.5}, false, "中央"}},
        {f.assets[3], {"fp", {0.5, -0.0001}, false, "中央"}},
        {f.assets[4], {"fp", {0.5, 0.5}, false, std::string(129, 's')}},
        {f.assets[5], {std::string(2049, 'f'), {0.5, 0.5}, false, "中央"}},
        {Uuid::random(), {"fp", {0.5, 0.5}, false, "中央"}},
        {f.assets[6], {"fp", {1, 0}, true, "手動位置"}},
    };
    v.inspectionPositions = bad;
    r = *v.validated(f.project);
    ASSERT_EQ(r.inspectionPositions->size(), 1u);
    EXPECT_TRUE(r.inspectionPositions->contains(f.assets[6]));
}

TEST(LocalViewResumeValidation, DefaultComesBackWithEmptyMapsAndIsIdempotent) {
    Fixture f;
    const LocalViewResume def = LocalViewResume::forProject(f.project);
    EXPECT_EQ(def.version, 1);
    EXPECT_TRUE(def.eyesOnly);
    EXPECT_FALSE(def.faceMode || def.batchMode || def.display || def.groupID);
    const auto once = *def.validated(f.project);
    // Validation turns the two absent maps into empty ones, so even a default record changes the
    // first time. The second pass must find nothing more to do.
    EXPECT_NE(once, def);
    EXPECT_EQ(once.scopedExposurePreview, (std::map<Uuid, double>{}));
    EXPECT_EQ(once.inspectionPositions, (std::map<Uuid, IndependentLoupePosition>{}));
    EXPECT_EQ(*once.validated(f.project), once);

    // Needs several repairs at once: 14 visible photos are over the limit, person 900 is over 128,
    // and the second display becomes docked. The repaired record must then pass validation
    // unchanged and also survive being written and read.
    LocalViewResume busy = f.view();
    busy.visibleAssetIDs = f.assets;
    busy.explicitBatchMode = true;
    busy.batchMode = true;
    busy.personIndex = 900;
    busy.destination = LoupeDestination::secondaryDisplay;
    const auto repaired = *busy.validated(f.project);
    EXPECT_EQ(*repaired.validated(f.project), repaired);
    EXPECT_EQ(roundTrip(repaired), repaired);
}

// A caller's index of the project's photos gives the same record as the pass
// over every photo, and is asked only of the IDs the record names.
struct LookupCase {
    const char* name;
    // GoogleTest finds this through argument-dependent lookup and shows the case's name in its
    // messages; a std::function member has no useful printed form.
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
    // Receives the ghost ID from the test body, because it is created anew for each run and the
    // case cannot know it beforehand.
    std::function<void(LocalViewResume&, const Fixture&, const Uuid& ghost)> set;
};

class LocalViewResumeLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LocalViewResumeLookup, givesWhatThePassOverEveryPhotoGives) {
    Fixture f;
    const Uuid ghost = Uuid::random();  // listed by the group, but no photo of the project
    f.project.groups[0].assetIDs.push_back(ghost);
    // Collected after the ghost was added to the group, but from the project's assets, so the
    // index does not know the ghost.
    std::set<Uuid> photos, shots;
    for (const auto& asset : f.project.assets) {
        photos.insert(asset.id);
        shots.insert(asset.shotID);
    }
    std::size_t asked = 0;
    // The comma operator counts the question and then answers it. The lambdas hold references to
    // asked and the two sets, so the lookup can be used only while those are alive.
    const ProjectPhotoLookup lookup{[&](const Uuid& id) { return ++asked, photos.contains(id); },
                                    [&](const Uuid& id) { return ++asked, shots.contains(id); }};
    LocalViewResume v = f.view();
    GetParam().set(v, f, ghost);
    const auto scanned = v.validated(f.project);
    const auto looked = v.validated(f.project, &lookup);
    // An assertion, because the next line dereferences looked on the strength of scanned having a
    // value.
    ASSERT_EQ(scanned.has_value(), looked.has_value());
    if (scanned) EXPECT_EQ(*looked, *scanned);
    // Counted from the input, since validation may drop IDs after asking about them, and a
    // repeated ID counts each time. Active, reference and pending keep IDs are left out: they are
    // settled without asking the index.
    const std::size_t named = v.visibleAssetIDs.size() + (v.selectedShotID ? 1 : 0) +
                              (v.inspectionPositions ? v.inspectionPositions->size() : 0);
    // Each named ID is asked once: no pass over the photos goes through the index.
    EXPECT_EQ(asked, scanned ? named : 0);
}

std::vector<LookupCase> lookupCases() {
    // A position that passes all the checks on its content, so an entry can be dropped only
    // because of its ID. The case below captures this lambda by value, as it runs after this
    // function has returned.
    const auto position = [] { return IndependentLoupePosition{"fp", {0.5, 0.5}, false, "中央"}; };
    // The cases reach different paths. Four visible IDs with one repeated mean four questions, an
    // unknown group still has its one photo looked up, and another project's record is refused
    // before the index is asked at all.
    return {
        {"nothingNamed", [](LocalViewResume&, const Fixture&, const Uuid&) {}},
        {"visiblePhotosWithReferences",
         [](LocalViewResume& v, const Fixture& f, const Uuid&) {
             v.visibleAssetIDs.assign(f.assets.begin(), f.assets.begin() + 5);
             v.activeAssetID = f.assets[4];
             v.referenceAssetID = f.assets[0];
             v.pendingKeepIDs = {f.assets[1], f.otherAsset};
         }},
        {"ghostOtherGroupAndTwice",
         [](LocalViewResume& v, const Fixture& f, const Uuid& ghost) {
             v.visibleAssetIDs = {ghost, f.otherAsset, f.assets[2], f.assets[2]};
             v.activeAssetID = ghost;
         }},
        {"unknownGroup",
         [](LocalViewResume& v, const Fixture& f, const Uuid&) {
             v.groupID = Uuid::random();
             v.visibleAssetIDs = {f.assets[0]};
         }},
        {"knownAndUnknownShots",
         [position](LocalViewResume& v, const Fixture& f, const Uuid& ghost) {
             v.singletonReview = true;
             v.selectedShotID = ghost;
             v.inspectionPositions = std::map<Uuid, IndependentLoupePosition>{
                 {f.assets[3], position()}, {Uuid::random(), position()}, {f.otherAsset, position()}};
         }},
        {"selectedShotKnown",
         [](LocalViewResume& v, const Fixture& f, const Uuid&) { v.selectedShotID = f.assets[7]; }},
        {"anotherProject", [](LocalViewResume& v, const Fixture&, const Uuid&) { v.projectID = Uuid::random(); }},
    };
}

// The case name becomes part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Records, LocalViewResumeLookup, ::testing::ValuesIn(lookupCases()),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
