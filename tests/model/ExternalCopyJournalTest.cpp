/*
 * Fixes the stored JSON form of the journal of an external copy: the exact bytes written, what
 * reading refuses and what it tolerates. Most tests take the tree of smallJournal, change one
 * place and ask journalDecodes whether it is still accepted. Writing drops the fraction of
 * updatedAt, so comparisons after a round trip use a whole-second date.
 */
#include "model/ExternalCopyJournal.h"

#include "platform/Json.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <string>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

// Given in lower case here; the encoder writes ids in upper case.
const Uuid kJournal = *Uuid::parse("0a5f3c2e-1b4d-4e6f-8a9b-0c1d2e3f4a5b");
const Uuid kJournalProject = *Uuid::parse("5fa28173-6092-43b4-dfe0-5162738495a0");
const Uuid kAsset = *Uuid::parse("1b6e4d3f-2c5e-4f70-9bac-1d2e3f405b6c");

// 2024-05-01T09:30:15.75Z
const platform::Date kUpdated = platform::Date::fromSecondsSince1970(1714555815.75);
// What kUpdated becomes once written: 1714555815.75 is cut to 1714555815, not rounded up to
// 1714555816.
const platform::Date kUpdatedWhole = platform::Date::fromSecondsSince1970(1714555815);

// A journal with the optional parts, detail and the step's sha256, left unset. Its path has
// slashes and non-ASCII letters and its date a fraction, so the byte test meets each of those
// rules in one value.
ExternalCopyJournal smallJournal() {
    ExternalCopyJournal journal;
    journal.id = kJournal;
    journal.projectID = kJournalProject;
    journal.revision = 7;
    journal.destinationPath = "/media/disk/採用";
    journal.destinationIdentity = "1234-ABCD:42";
    journal.sourceBinding = StorageBinding{1, kJournalProject, "fsid-1:2", "ab"};
    journal.steps = {ExternalCopyStep{CopyItem{kAsset, "day1/A.ARW", "A.ARW", 10}, std::nullopt, false}};
    journal.phase = ExternalCopyPhase::awaitingRecord;
    journal.updatedAt = kUpdated;
    return journal;
}

// Builds a new tree on each call, so a test may alter its own freely.
Json smallJournalJson() { return platform::parseJson(encodeExternalCopyJournal(smallJournal())); }

// Writes the tree back to text, so the real decoder sees it. Only JsonDecodeError counts as a
// refusal; another exception escapes and fails the test.
bool journalDecodes(const Json& json) {
    try {
        decodeExternalCopyJournal(platform::writeJson(json, platform::JsonWriteOptions::platformDefault()));
        return true;
    } catch (const platform::JsonDecodeError&) {
        return false;
    }
}

TEST(ExternalCopyJournal, writesCompactSortedEscapedBytesWithoutAbsentKeys) {
    // Keys are sorted at each level with no spaces between tokens, "/" is written as "\/", and
    // non-ASCII text stays as it is. The unset detail and sha256 leave no key behind.
    const std::string expected =
        R"({"destinationIdentity":"1234-ABCD:42","destinationPath":"\/media\/disk\/採用",)"
        R"("id":"0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B","phase":"awaiting-record",)"
        R"("projectID":"5FA28173-6092-43B4-DFE0-5162738495A0","revision":7,)"
        R"("sourceBinding":{"fingerprint":"ab","photoRootIdentity":"fsid-1:2",)"
        R"("projectID":"5FA28173-6092-43B4-DFE0-5162738495A0","version":1},)"
        R"("steps":[{"item":{"assetID":"1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C","byteSize":10,)"
        R"("destinationName":"A.ARW","source":"day1\/A.ARW"},"placed":false}],)"
        R"("updatedAt":"2024-05-01T09:30:15Z","version":1})";
    EXPECT_EQ(encodeExternalCopyJournal(smallJournal()), expected);
}

TEST(ExternalCopyJournal, roundTripsEveryPhaseWithAndWithoutOptionalKeys) {
    const std::pair<ExternalCopyPhase, const char*> phases[] = {
        {ExternalCopyPhase::planned, "planned"},           {ExternalCopyPhase::copying, "copying"},
        {ExternalCopyPhase::verified, "verified"},         {ExternalCopyPhase::awaitingRecord, "awaiting-record"},
        {ExternalCopyPhase::completed, "completed"},       {ExternalCopyPhase::failed, "failed"},
        {ExternalCopyPhase::cancelled, "cancelled"},
    };
    for (const auto& [phase, raw] : phases) {
        ExternalCopyJournal journal = smallJournal();
        // A fractional date would lose its fraction in writing, and the comparison with the
        // original would fail.
        journal.updatedAt = kUpdatedWhole;
        journal.phase = phase;
        journal.detail = "出力先が取り外されました。";
        // The second step covers what the first lacks: a digest, placed set to true, and a file of
        // zero bytes.
        journal.steps.push_back(ExternalCopyStep{CopyItem{kAsset, "day1/A.xmp", "A.xmp", 0},
                                                 std::string(64, 'e'), true});
        const std::string bytes = encodeExternalCopyJournal(journal);
        EXPECT_EQ(platform::parseJson(bytes)["phase"], raw);
        EXPECT_EQ(decodeExternalCopyJournal(bytes), journal) << raw;

        // The same journal again with both optional values removed; steps[1] is the step added
        // above, the only one that had a digest.
        journal.detail.reset();
        journal.steps[1].sha256.reset();
        EXPECT_EQ(decodeExternalCopyJournal(encodeExternalCopyJournal(journal)), journal) << raw;
    }
}

TEST(ExternalCopyJournal, readsOnlyWholeSecondUtcDates) {
    EXPECT_EQ(decodeExternalCopyJournal(encodeExternalCopyJournal(smallJournal())).updatedAt, kUpdatedWhole);
    // A fraction, an offset other than Z and a date without a time are all refused, though each is
    // a common ISO 8601 form.
    for (const char* date : {"2024-05-01T09:30:15.750Z", "2024-05-01T11:30:15+02:00", "2024-05-01"}) {
        Json json = smallJournalJson();
        json["updatedAt"] = date;
        EXPECT_FALSE(journalDecodes(json)) << date;
    }
    Json number = smallJournalJson();
    // A date must be text; a JSON number is refused.
    number["updatedAt"] = 736241415;
    EXPECT_FALSE(journalDecodes(number));
}

TEST(ExternalCopyJournal, everyKeyButDetailIsRequired) {
    const Json full = smallJournalJson();
    // Without this, the refusals below could come from a base document that never decoded.
    ASSERT_TRUE(journalDecodes(full));
    for (const char* key : {"version", "id", "projectID", "revision", "destinationPath", "destinationIdentity",
                            "sourceBinding", "steps", "phase", "updatedAt"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_FALSE(journalDecodes(missing)) << key;
        // For a required key null is as bad as no key, unlike the optional detail and sha256,
        // where null reads as absent.
        Json null = full;
        null[key] = nullptr;
        EXPECT_FALSE(journalDecodes(null)) << key << " null";
    }
    // The same holds inside a step, and below for the nested binding and item: one missing inner
    // key refuses the whole journal.
    for (const char* key : {"item", "placed"}) {
        Json missing = full;
        missing["steps"][0].erase(key);
        EXPECT_FALSE(journalDecodes(missing)) << "step " << key;
    }
    Json bindingWithoutFingerprint = full;
    bindingWithoutFingerprint["sourceBinding"].erase("fingerprint");
    EXPECT_FALSE(journalDecodes(bindingWithoutFingerprint));
    Json itemWithoutSize = full;
    itemWithoutSize["steps"][0]["item"].erase("byteSize");
    EXPECT_FALSE(journalDecodes(itemWithoutSize));
}

TEST(ExternalCopyJournal, wrongTypesFail) {
    const Json full = smallJournalJson();
    // Values are not converted: "1" is no version and 7.5 no revision. The detail case shows that
    // an optional key, when present, must still have the right type.
    const std::pair<const char*, Json> cases[] = {
        {"version", "1"},         {"revision", 7.5},  {"id", "not-a-uuid"}, {"projectID", 5},
        {"destinationPath", false}, {"steps", Json::object()}, {"sourceBinding", "binding"}, {"phase", 1},
        {"detail", 3},
    };
    for (const auto& [key, value] : cases) {
        Json json = full;
        json[key] = value;
        EXPECT_FALSE(journalDecodes(json)) << key;
    }
    Json placedAsNumber = full;
    // Zero is not taken for false.
    placedAsNumber["steps"][0]["placed"] = 0;
    EXPECT_FALSE(journalDecodes(placedAsNumber));
    Json digestAsNumber = full;
    digestAsNumber["steps"][0]["sha256"] = 12;
    EXPECT_FALSE(journalDecodes(digestAsNumber));
    // A wrong top-level shape and cut-off text raise the same exception type, so a caller can
    // handle both in one place.
    EXPECT_THROW(decodeExternalCopyJournal("[]"), platform::JsonDecodeError);
    EXPECT_THROW(decodeExternalCopyJournal("{\"version\":1"), platform::JsonDecodeError);
}

TEST(ExternalCopyJournal, aPhaseOutsideTheSevenFails) {
    // The stored word must match exactly, in case and hyphen. "awaitingRecord" is the name in the
    // code, while the stored word is "awaiting-record".
    for (const char* phase : {"complete", "Completed", "awaiting_record", "awaitingRecord", "", "paused"}) {
        Json json = smallJournalJson();
        json["phase"] = phase;
        EXPECT_FALSE(journalDecodes(json)) << phase;
    }
}

TEST(ExternalCopyJournal, nullOptionalsReadAsAbsentAndUnknownKeysAreIgnored) {
    Json json = smallJournalJson();
    json["detail"] = nullptr;
    json["steps"][0]["sha256"] = nullptr;
    // Unknown keys are placed at all four levels (journal, step, binding and item), and the result
    // must equal a journal without them.
    json["comment"] = "written by a newer build";
    json["steps"][0]["attempts"] = 3;
    json["sourceBinding"]["extra"] = Json::array();
    json["steps"][0]["item"]["note"] = "x";
    ExternalCopyJournal expected = smallJournal();
    expected.updatedAt = kUpdatedWhole;
    EXPECT_EQ(decodeExternalCopyJournal(platform::writeJson(json, platform::JsonWriteOptions::platformDefault())),
              expected);
}

TEST(ExternalCopyJournal, snakeCaseKeysAreNotAccepted) {
    const std::pair<const char*, const char*> renames[] = {
        {"projectID", "project_id"},
        {"destinationPath", "destination_path"},
        {"destinationIdentity", "destination_identity"},
        {"sourceBinding", "source_binding"},
        {"updatedAt", "updated_at"},
    };
    const Json full = smallJournalJson();
    Json allSnake = full;
    // Each rename moves the value unchanged, so only the key's name can cause the refusal.
    // allSnake gathers all five renames for the check after the loop.
    for (const auto& [camel, snake] : renames) {
        Json one = full;
        one[snake] = one[camel];
        one.erase(camel);
        EXPECT_FALSE(journalDecodes(one)) << snake;
        allSnake[snake] = allSnake[camel];
        allSnake.erase(camel);
    }
    EXPECT_FALSE(journalDecodes(allSnake));

    Json snakeItem = full;
    // A reference into snakeItem, so the edits below change that tree.
    Json& item = snakeItem["steps"][0]["item"];
    item["asset_id"] = item["assetID"];
    item.erase("assetID");
    EXPECT_FALSE(journalDecodes(snakeItem));
}

TEST(ExternalCopyJournal, decodingLeavesTheVersionToItsReaders) {
    Json json = smallJournalJson();
    // Version 2 decodes without complaint and is handed back, so code that uses the journal must
    // check the version itself.
    json["version"] = 2;
    EXPECT_EQ(decodeExternalCopyJournal(platform::writeJson(json, platform::JsonWriteOptions::platformDefault()))
                  .version,
              2);
}

}  // namespace
}  // namespace selvarin
