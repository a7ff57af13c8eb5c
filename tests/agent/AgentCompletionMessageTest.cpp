/*
 * Checks the Japanese status line that AgentCompletionMessage::make derives from the JSON result
 * of an operation. Each row pairs a result with its exact text, and a single parameterized test
 * compares the two. The rows cover the fallback for a phase other than "completed", the choice
 * between the texts for saved and unsaved work, and values of the wrong JSON type, which count as
 * absent.
 */
#include "agent/AgentCompletionMessage.h"

#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

struct AgentCase {
    std::string name;
    friend void PrintTo(const AgentCase& c, std::ostream* os) { *os << c.name; }
    platform::Json result;
    std::string text;
};
class AgentCompletion : public ::testing::TestWithParam<AgentCase> {};
TEST_P(AgentCompletion, makesTheStatusLine) { EXPECT_EQ(AgentCompletionMessage::make(GetParam().result), GetParam().text); }
// With "rejectedShots" 5.5 the count is dropped, so the line falls back to the candidates text;
// "changedAssets" is missing there too and shows as 0. That text takes its number from
// "changedAssets" (8), never from "keptShots" (3).
INSTANTIATE_TEST_SUITE_P(
    Texts, AgentCompletion,
    ::testing::Values(
        AgentCase{"empty", platform::Json::object(), "ChatGPTの処理結果を確認してください"},
        AgentCase{"running", {{"phase", "running"}, {"saved", true}}, "ChatGPTの処理結果を確認してください"},
        AgentCase{"phaseNotText", {{"phase", 1}}, "ChatGPTの処理結果を確認してください"},
        AgentCase{"keptAndRejected",
                  {{"phase", "completed"}, {"saved", true}, {"keptShots", 3}, {"rejectedShots", 5}},
                  "ChatGPT：採用3・不採用5ショットを保存しました。一覧で確認できます"},
        AgentCase{"candidates", {{"phase", "completed"}, {"saved", true}, {"keptShots", 3}, {"changedAssets", 8}},
                  "ChatGPT：採用候補8ファイルを保存しました。一覧で確認できます"},
        AgentCase{"candidatesWithoutCount", {{"phase", "completed"}, {"saved", true}},
                  "ChatGPT：採用候補0ファイルを保存しました。一覧で確認できます"},
        AgentCase{"fractionalCountIsAbsent",
                  {{"phase", "completed"}, {"saved", true}, {"keptShots", 3}, {"rejectedShots", 5.5}},
                  "ChatGPT：採用候補0ファイルを保存しました。一覧で確認できます"},
        AgentCase{"notSavedWithMessage", {{"phase", "completed"}, {"saved", false}, {"message", "確認しました"}},
                  "ChatGPT：確認しました"},
        AgentCase{"savedAsTextIsAbsent", {{"phase", "completed"}, {"saved", "true"}, {"analysisSaved", true}},
                  "ChatGPT：解析記録を保存しました。採否は変更していません"},
        AgentCase{"nothingSaved", {{"phase", "completed"}}, "ChatGPTの処理を完了しました。採否の追加保存はありません"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
