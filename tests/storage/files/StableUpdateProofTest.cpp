/*
 * Checks that StableUpdateProof gives equal digests to records that mean the same and different
 * ones to records that differ. A record first goes through component, which brings maps and sets
 * keyed by UUID into one form according to the role name passed with it, and the result then goes
 * to digest. The role decides which places are treated this way, and the final flag can leave the
 * preparation part out. Data that cannot be normalised throws instead of giving a digest.
 */
#include "storage/files/StableUpdateProof.h"

#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "platform/Sha256.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Json;

constexpr const char* kA = "0F6A3C3E-1D2B-4C5D-8E9F-00112233AABB";
constexpr const char* kB = "7B1E9A44-2C3D-4E5F-9A0B-CCDDEEFF0011";
// The same UUID as kA in lower case, used to show that letter case does not make a different key.
constexpr const char* kALower = "0f6a3c3e-1d2b-4c5d-8e9f-00112233aabb";

// Places the value under settings.displayRotationSteps, where the "project" role expects a map
// written as a flat array.
Json projectWithRotations(Json rotations) {
    return Json{{"schema_version", 1}, {"settings", Json{{"displayRotationSteps", std::move(rotations)}}}};
}

std::string projectDigest(const Json& project) {
    return StableUpdateProof::digest(StableUpdateProof::component(project, "project", false));
}

TEST(StableUpdateProof, UuidMapsGiveOneDigestWhateverTheirPairOrderOrLetterCase) {
    // Keys and values alternate in the array, so this reads as kA with 1 and kB with 3. Swapping
    // the pairs keeps the digest, while changing the value of kA to 2 must change it.
    const std::string digest = projectDigest(projectWithRotations(Json::array({kA, 1, kB, 3})));
    EXPECT_EQ(projectDigest(projectWithRotations(Json::array({kB, 3, kA, 1}))), digest);
    EXPECT_EQ(projectDigest(projectWithRotations(Json::array({kB, 3, kALower, 1}))), digest);
    EXPECT_NE(projectDigest(projectWithRotations(Json::array({kA, 2, kB, 3}))), digest);
}

TEST(StableUpdateProof, DraftRejectSetsAreSortedAndRefusedWithDuplicates) {
    const auto v12 = [](Json draft) {
        return Json{{"focusWorkflow",
                     Json{{"inspectionSession", Json{{"batches", Json::array({Json{{"draftReject", std::move(draft)}}})}}}}}};
    };
    const std::string digest = StableUpdateProof::digest(StableUpdateProof::component(v12(Json::array({kA, kB})), "v12", false));
    EXPECT_EQ(StableUpdateProof::digest(StableUpdateProof::component(v12(Json::array({kB, kALower})), "v12", false)),
              digest);
    // The two texts differ only in case and so name one UUID twice. A set with a duplicate is
    // refused, not reduced to one entry.
    EXPECT_THROW(StableUpdateProof::component(v12(Json::array({kA, kALower})), "v12", false), SelvarinAgentFailure);
}

TEST(StableUpdateProof, MalformedMapsAndSetsCannotBeProved) {
    const Json malformed[] = {
        Json::array({kA}),             // odd length
        Json::array({"not-a-uuid", 1}),  // key not UUID text
        Json::array({kA, 1, kALower, 2}),  // one UUID twice
        Json::object(),                 // not an array
    };
    for (const auto& rotations : malformed) {
        try {
            StableUpdateProof::component(projectWithRotations(rotations), "project", false);
            FAIL() << rotations.dump();
        } catch (const SelvarinAgentFailure& error) {
            // Input that cannot be normalised is reported as a failed save, unlike the invalid
            // case used for refused files.
            EXPECT_EQ(error.which(), SelvarinAgentFailure::Case::save);
        }
    }
}

TEST(StableUpdateProof, RolesReachMapsInsideUndoEntriesAndWorkflows) {
    const auto v12 = [](Json records) {
        return Json{{"undoHistory", Json::array({Json{{"beforeWorkflow", Json{{"records", std::move(records)}}}}})}};
    };
    // The flat pair becomes an object whose key is the upper-case form, so kALower comes back as
    // kA.
    const auto normalized = StableUpdateProof::component(v12(Json::array({kALower, Json{{"x", 1}}})), "v12", false);
    EXPECT_EQ(normalized["undoHistory"][0]["beforeWorkflow"]["records"], (Json{{kA, Json{{"x", 1}}}}));
    // The same key outside its role is left as it is.
    const auto plain = StableUpdateProof::component(v12(Json::array({kALower, 1})), "extensionRecord", false);
    EXPECT_EQ(plain["undoHistory"][0]["beforeWorkflow"]["records"], Json::array({kALower, 1}));
}

TEST(StableUpdateProof, OmittingPreparationIgnoresOnlyTheCompanionsPreparation) {
    // The two records differ only in preparation.done, 1 against 7. Their digests agree only when
    // the role is "v12" and the flag is true; with the flag false, or with the role "project", the
    // difference still counts.
    const Json first{{"preparation", Json{{"done", 1}}}, {"batchMode", false}};
    const Json second{{"preparation", Json{{"done", 7}}}, {"batchMode", false}};
    EXPECT_EQ(StableUpdateProof::digest(StableUpdateProof::component(first, "v12", true)),
              StableUpdateProof::digest(StableUpdateProof::component(second, "v12", true)));
    EXPECT_NE(StableUpdateProof::digest(StableUpdateProof::component(first, "v12", false)),
              StableUpdateProof::digest(StableUpdateProof::component(second, "v12", false)));
    EXPECT_NE(StableUpdateProof::digest(StableUpdateProof::component(first, "project", true)),
              StableUpdateProof::digest(StableUpdateProof::component(second, "project", true)));
}

TEST(StableUpdateProof, DigestIsOfSortedCompactJsonWithEscapedSlashes) {
    const Json parsed = platform::parseJson(R"({"b":"x/y","a":1})");
    EXPECT_EQ(StableUpdateProof::digest(parsed), platform::sha256Hex(R"({"a":1,"b":"x\/y"})"));
}

}  // namespace
}  // namespace selvarin
