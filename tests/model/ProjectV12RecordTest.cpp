/*
 * Checks a record that is tied to a project by id and revision and holds preparation counts, undo
 * and redo history and face pages. Bootstrap builds it from a project; the tests encode the
 * result, remove or damage parts, and decode it again. Unset optional parts are left out of the
 * JSON, but a nested entry that is present must be complete or the whole record fails. The last
 * test covers the rule that pairs a record with its project.
 */
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;
using platform::Uuid;

// Replaces the caller's project as well as returning the encoded record, because makeNew picks a
// new id that the caller may need for comparison.
Json builtFor(std::int64_t revision, ProjectRecord& project) {
    project = ProjectRecord::makeNew("/p/S", platform::Date::now());
    project.revision = revision;
    return ProjectV12Record::bootstrap(project).toJson(platform::JsonCoding::iso8601());
}

TEST(ProjectV12Record, BootstrapEncodesRequiredKeysOnly) {
    ProjectRecord project;
    const Json j = builtFor(7, project);
    const Json expected = {{"schemaVersion", 1},
                           {"projectID", project.projectID.text()},
                           {"coreRevision", 7},
                           {"fastBestMode", false},
                           {"preparation",
                            {{"assetStamps", Json::array()},
                             {"totalShots", 0},
                             {"preparedShots", 0},
                             {"previewReadyShots", 0},
                             {"nextGroupPreloaded", false}}},
                           {"undoHistory", Json::array()},
                           {"redoHistory", Json::array()}};
    // Equality covers the whole object, so an unset optional written as null would fail here.
    EXPECT_EQ(j, expected);
}

TEST(ProjectV12Record, RequiredKeysAndOptionalDefaults) {
    ProjectRecord project;
    const Json built = builtFor(2, project);
    for (const char* key : {"schemaVersion", "projectID", "coreRevision", "fastBestMode", "preparation",
                            "undoHistory", "redoHistory"}) {
        Json j = built;
        j.erase(key);
        EXPECT_FALSE(decodes<ProjectV12Record>(j)) << key;
    }
    Json j = built;
    // Null reads as absent, and absent counts as true in effectiveRejectUnchosen. Just an explicit
    // false turns it off.
    j["rejectUnchosen"] = nullptr;
    const auto r = decode<ProjectV12Record>(j);
    EXPECT_TRUE(r.effectiveRejectUnchosen());
    EXPECT_FALSE(r.faceMode || r.eyesOnly || r.focusWorkflow || r.facePages || r.autoKeepSingletons);
    j["rejectUnchosen"] = false;
    EXPECT_FALSE(decode<ProjectV12Record>(j).effectiveRejectUnchosen());

    Json prep = built;
    // The key is missing one level down, yet the outer record must fail too.
    prep["preparation"].erase("nextGroupPreloaded");
    EXPECT_FALSE(decodes<ProjectV12Record>(prep));
    Json stamp = built;
    stamp["preparation"]["assetStamps"] = Json::array({{{"assetID", kAssetA}, {"byteSize", 10}}});
    EXPECT_TRUE(decodes<ProjectV12Record>(stamp)) << "a stamp without modifiedAt";
}

TEST(ProjectV12Record, BrokenHistoryEntryFailsTheRecord) {
    ProjectRecord project;
    Json j = builtFor(1, project);
    j["undoHistory"] = Json::array({{{"id", kGroupA}, {"label", "x"}}});
    EXPECT_FALSE(decodes<ProjectV12Record>(j));
    // Starting again removes the broken undo entry, which would otherwise make the next check fail
    // for the wrong reason.
    j = builtFor(1, project);
    j["facePages"] = {{"k", {{"personIndex", 0}}}};
    EXPECT_FALSE(decodes<ProjectV12Record>(j)) << "a face page without choices";
    j["facePages"] = {{"k", {{"personIndex", 0}, {"choices", Json::object()}}}};
    EXPECT_TRUE(decodes<ProjectV12Record>(j)) << "a face page without eye points";
}

TEST(ProjectV12Record, FullRecordRoundTrips) {
    ProjectRecord project = ProjectRecord::makeNew("/p/S", platform::Date::now());
    ProjectV12Record r = ProjectV12Record::bootstrap(project);
    r.preparation.totalShots = 5;
    // The times in this test are whole seconds, matching a text form that is read without
    // fractions.
    r.preparation.updatedAt = *platform::parseIso8601("2024-05-01T00:00:00Z");
    r.preparation.assetStamps = {{*Uuid::parse(kAssetA), 99, std::nullopt}};
    FastUndoEntry e;
    e.label = "2ショットを不採用";
    e.createdAt = *platform::parseIso8601("2024-05-01T00:00:01Z");
    r.undoHistory = {e};
    r.batchMode = true;
    // An empty list that is present must stay distinct from an absent one, so it has to be written
    // even though it holds nothing. The false in eyesOnly is the same case.
    r.pendingKeepIDs = std::vector<Uuid>{};
    r.eyesOnly = false;
    r.autoKeepSingletons = true;
    FacePageMemory page;
    page.personIndex = 1;
    page.choices[FacePageMemory::choiceKey(0, *Uuid::parse(kAssetA))] = 3;
    page.eyePoints = std::map<std::string, NormalizedPoint>{
        {FacePageMemory::eyePointKey(0, *Uuid::parse(kAssetA), EyeTarget::imageLeft), {0.4, 0.4}}};
    r.facePages = std::map<std::string, FacePageMemory>{{std::string(64, 'f'), page}};
    r.focusWorkflow = FocusWorkflowRecord{};
    EXPECT_EQ(roundTrip(r), r);
    // The key joins the index, the upper-case asset id and the eye name with colons. It is stored
    // as text, so a changed format would no longer find entries already saved.
    EXPECT_EQ(page.eyePoints->begin()->first, "0:" + std::string(kAssetA) + ":imageLeft");
}

TEST(ProjectV12Record, BelongsToItsProjectUpToItsRevision) {
    ProjectRecord project = ProjectRecord::makeNew("/p/S", platform::Date::now());
    project.revision = 4;
    ProjectV12Record r = ProjectV12Record::bootstrap(project);
    EXPECT_TRUE(r.belongsTo(project));
    // A record may lag behind its project, so 3 against 4 is accepted, but 5 would be ahead of it
    // and is refused.
    r.coreRevision = 3;
    EXPECT_TRUE(r.belongsTo(project));
    r.coreRevision = 5;
    EXPECT_FALSE(r.belongsTo(project));
    // The revision is put back to a matching value first, so the final refusal comes from the id
    // alone.
    r.coreRevision = 4;
    r.projectID = Uuid::random();
    EXPECT_FALSE(r.belongsTo(project));
}

}  // namespace
}  // namespace selvarin
