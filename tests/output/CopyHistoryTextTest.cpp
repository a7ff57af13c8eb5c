/*
 * Checks the copy history at two levels: the text composed from parts, and the file that a whole
 * output run leaves behind. The first test feeds one CopyHistoryText a changing list of rows and
 * compares each result with the JSON writer's text for the same document. The second runs the
 * output service and alters the history file from a journal hook midway, to see whether the run
 * notices.
 */
#include "model/OLError.h"
#include "output/CopyHistoryText.h"
#include "output/OutputService.h"
#include "output/ShootRig.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;

const platform::JsonWriteOptions kHistoryWriting{true, true, true};

// The name goes into both source and destination, so a character that needs escaping is tested in
// two values of each row.
Json row(const std::string& name) {
    return Json{{"asset_id", "A1"},   {"source", "00_全データ/" + name}, {"destination", "01_採用/" + name},
                {"sha256", "ab"},     {"status", "completed"},           {"completed_at", "2025-12-06T05:46:40Z"}};
}

// The history composed from parts is the writer's own text for the whole
// document, as the rows grow and when names need escapes.
TEST(CopyHistoryText, ComposesTheWritersOwnTextOfTheWholeHistory) {
    // The middle entry has the id of the generation being composed, so it must be left out of the
    // others. The last one has the number 7 as its id, which is not "G", and must be kept.
    const Json earlier = Json::array({Json{{"generation_id", "OLD"}, {"mode", "RAW優先"}, {"x", {1, "a/b"}}},
                                      Json{{"generation_id", "G"}, {"items", Json::array()}},
                                      Json{{"generation_id", 7}, {"items", Json::array({Json{{"q", "\"\n"}}})}}});
    CopyHistoryText text;
    text.takeOthers(earlier, "G");
    std::vector<Json> rows;
    // Captures rows by reference, so each call describes the rows as they stand then. The current
    // generation comes after the others, as compose must place it.
    const auto expected = [&] {
        Json generations = Json::array({earlier[0], earlier[2]});
        generations.push_back(Json{{"generation_id", "G"}, {"items", Json(rows)}, {"mode", "RAW＋JPEG"},
                                   {"updated_at", "2025-12-06T05:46:40Z"}});
        return platform::writeJson(Json{{"generations", generations}, {"schema_version", 1}}, kHistoryWriting);
    };
    EXPECT_EQ(text.compose(rows, "G", "RAW＋JPEG", "2025-12-06T05:46:40Z"), expected()) << "no rows";
    // The same object composes every step, so text kept from an earlier call must still fit once a
    // row is added. The names bring in quotes, a backslash, a tab and a slash.
    for (const std::string name : {"a.ARW", "b \"引用\"\\n.JPG", "c\t/d.xmp"}) {
        rows.push_back(row(name));
        EXPECT_EQ(text.compose(rows, "G", "RAW＋JPEG", "2025-12-06T05:46:40Z"), expected()) << name;
    }
    rows[0]["sha256"] = "cd";  // a row that changed is rendered again
    EXPECT_EQ(text.compose(rows, "G", "RAW＋JPEG", "2025-12-06T05:46:40Z"), expected()) << "a row changed";
    // A shorter list must leave no trace of the removed row or of the comma before it.
    rows.pop_back();
    EXPECT_EQ(text.compose(rows, "G", "RAW＋JPEG", "2025-12-06T05:46:40Z"), expected()) << "a row went";

    // With no other generations and no rows, both lists are at their smallest, and the empty items
    // array must look just as the writer prints it.
    CopyHistoryText fresh;
    fresh.takeOthers(Json::array(), "G");
    EXPECT_EQ(fresh.compose({}, "G", "m", "t"),
              platform::writeJson(Json{{"generations", Json::array({Json{{"generation_id", "G"},
                                                                          {"items", Json::array()},
                                                                          {"mode", "m"},
                                                                          {"updated_at", "t"}}})},
                                       {"schema_version", 1}},
                                  kHistoryWriting));
}

// The run keeps the other generations between its writes only while the file
// holds what it wrote last: a generation another writer added meanwhile stays,
// and a history damaged meanwhile is refused, not overwritten.
TEST(CopyHistoryText, ARunReadsTheHistoryAgainOnceSomeoneElseChangedIt) {
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "another generation");
        testing::ShootRig rig;
        for (int shot = 1; shot <= 3; ++shot) rig.addShot({.stem = "DSC0000" + std::to_string(shot)});
        const OutputPlan plan = OutputService(rig.services()).makePlan(rig.project, OutputMode::both, {});
        const fs::path file = rig.root / rig.project.recordsRelativePath / OutputService::kHistoryFile;
        // The hook is set on a copy of the services, after the plan was made with others, so only
        // saves of the run itself are counted.
        OutputServices services = rig.services();
        std::size_t saves = 0;
        services.journalSaved = [&](const OutputTransactionJournal&) {
            // After the second file's history is confirmed.
            if (++saves != 1 + 7 * 2) return;
            Json history = platform::parseJson(testing::fileBytes(file));
            // Put at the front, so the run's own generation moves to index 1; the checks at the
            // end rely on that order.
            history["generations"].insert(history["generations"].begin(), Json{{"generation_id", "OTHER"}});
            // The temporary stream closes at the end of this statement, so the changed bytes are
            // in the file before the run goes on. "[]" parses as JSON but is not the object a
            // history has to be.
            std::ofstream(file, std::ios::trunc) << (damage ? std::string("[]") : platform::writeJson(history, {}));
        };
        ProjectRecord result = rig.project;
        if (damage) {
            EXPECT_THROW(OutputService(services).execute(plan, result), OLError);
            EXPECT_EQ(testing::fileBytes(file), "[]");
            continue;
        }
        OutputService(services).execute(plan, result);
        const std::string bytes = testing::fileBytes(file);
        const Json history = platform::parseJson(bytes);
        // The hook wrote the file with other options, so a match with kHistoryWriting shows that
        // the run wrote the whole file again afterwards.
        EXPECT_EQ(bytes, platform::writeJson(history, kHistoryWriting));
        // An assertion that stops the test, because the lines below index both entries.
        ASSERT_EQ(history["generations"].size(), 2u);
        EXPECT_EQ(history["generations"][0]["generation_id"], "OTHER");
        // Items copied before the interruption must be listed along with the later ones.
        EXPECT_EQ(history["generations"][1]["items"].size(), plan.items.size());
    }
}

}  // namespace
}  // namespace selvarin
