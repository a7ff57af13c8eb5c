// The help centre's main-thread work on a move between topics: the guide read
// afresh (from the page cache, the disk having given it once), parsed into
// blocks, its links rewritten and every block read into styled runs. Each
// guide is the largest the library accepts (128 KiB) of headings, bullets and
// paragraphs full of links, emphasis and code. Also the inline reading and the
// link matcher on one 128 KiB line of delimiters that never close, where a
// backtracking reader would take quadratic time. Goal: each far inside a
// 16 ms frame.
#include "help/HelpCenterModel.h"
#include "help/HelpInlineText.h"
#include "help/HelpLibrary.h"
#include "help/HelpTopics.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace selvarin::bench {
namespace {

std::string largestGuide(const std::string& title) {
    std::string text = "# " + title + "\n\n";
    const std::string section =
        "## 保存と復元\n\n"
        "選別記録は**このコンピュータ**と案件フォルダに保存します。詳しくは"
        "[保存と復元](SAVE-AND-RECOVERY.md)と[外部の案内](https://example.invalid/)を見てください。\n"
        "- `Ctrl+Z` で直前の判定を取り消します。*元の写真*は変更しません。\n"
        "- __重要__：書き込めないフォルダは\\*読み取り専用\\*として表示します。\n"
        "### 困ったとき\n\n"
        "問題が続くときは[サポート](SUPPORT.md)の手順で診断情報を書き出します。\n\n";
    while (text.size() + section.size() <= HelpLibrary::kMaxGuideBytes) text += section;
    return text;
}

void BM_HelpTopicSwitchLargestGuides(benchmark::State& state) {
    testing::TempFolder resources;
    std::filesystem::create_directory(resources / HelpLibrary::kGuidesFolder);
    for (const HelpTopic topic : {HelpTopic::recovery, HelpTopic::privacy}) {
        testing::writeFile(resources.path() / HelpLibrary::kGuidesFolder / HelpLibrary::guideFileName(topic),
                           largestGuide(std::string(helpTopicTitle(topic))));
    }
    HelpCenterModel model(HelpLibrary(resources.path()), HelpTopic::recovery);
    bool toPrivacy = true;
    std::size_t rows = 0;
    for (auto _ : state) {
        model.select(toPrivacy ? HelpTopic::privacy : HelpTopic::recovery);
        toPrivacy = !toPrivacy;
        const auto shown = model.rows();
        rows = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    if (model.document().unavailable) state.SkipWithError("the guide was not read");
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HelpTopicSwitchLargestGuides)->Unit(benchmark::kMicrosecond);

std::string unclosedDelimiters() {
    std::string text;
    while (text.size() < HelpLibrary::kMaxGuideBytes) text += "[a](b *c _d `e **f __g [h](";
    return text;
}

void BM_HelpInlineRunsUnclosedDelimiters(benchmark::State& state) {
    const std::string text = unclosedDelimiters();
    for (auto _ : state) {
        const auto runs = HelpInlineText::blockRuns(text);
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HelpInlineRunsUnclosedDelimiters)->Unit(benchmark::kMicrosecond);

void BM_HelpLinkMatcherUnclosedDelimiters(benchmark::State& state) {
    const std::string text = unclosedDelimiters();
    for (auto _ : state) {
        const std::string rewritten = HelpLibrary::internalLinks(text);
        benchmark::DoNotOptimize(rewritten.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HelpLinkMatcherUnclosedDelimiters)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace selvarin::bench
