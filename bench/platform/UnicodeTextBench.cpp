// File-name search over a shoot's worth of names: the insensitive search the
// browse filter uses, beside a plain ASCII lower-case search as the floor.
#include "platform/UnicodeText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Times searching and ordering over generated names that mix accented Latin, Japanese and plain
// ASCII. The names depend on the index alone, so benchmarks given the same count work on equal
// lists. Two benchmarks count the names that contain a needle; the other two sort, one comparing
// names directly and one comparing keys worked out beforehand.
std::vector<std::string> fileNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The prefix follows i % 3 and the ending i % 2: 0 gives Résumé_10000.JPG, 1 gives
        // がっこう_10001.ARW and 2 gives DSC_10002.JPG.
        names.push_back((i % 3 == 0 ? "Résumé_" : i % 3 == 1 ? "がっこう_" : "DSC_") + std::to_string(10000 + i) +
                        (i % 2 ? ".ARW" : ".JPG"));
    }
    return names;
}

void BM_ContainsInsensitive(benchmark::State& state) {
    const auto names = fileNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int hits = 0;
        // The needle has no accents, so a hit on a Résumé_ name needs accents ignored as well as
        // case.
        for (const std::string& name : names) hits += selvarin::platform::containsInsensitive(name, "resume_1") ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainsInsensitive)->Arg(10000);

void BM_AsciiLowerCaseSearch(benchmark::State& state) {
    const auto names = fileNames(static_cast<int>(state.range(0)));
    const std::string needle = "resume_1";
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& name : names) {
            std::string lower = name;
            // tolower needs a value in unsigned char range, and UTF-8 bytes may be negative as
            // plain char. The accented letters do not become e, so hits stays 0 and each search
            // runs through the whole name.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            hits += lower.find(needle) != std::string::npos ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AsciiLowerCaseSearch)->Arg(10000);

void BM_CompareInsensitive(benchmark::State& state) {
    const auto names = fileNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Copied each round so that the sort starts from the unsorted order; the copy is part of
        // the measured time.
        auto sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return selvarin::platform::compareInsensitive(a, b) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_CompareInsensitive)->Arg(1000);

void BM_SortByInsensitiveKey(benchmark::State& state) {
    const auto names = fileNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::pair<std::string, const std::string*>> keyed;
        keyed.reserve(names.size());
        // One key per name replaces the key work of each comparison. The pointers lead into names,
        // which stays unchanged, and they order equal keys by original position.
        for (const std::string& name : names) keyed.emplace_back(selvarin::platform::insensitiveKey(name), &name);
        std::sort(keyed.begin(), keyed.end());
        benchmark::DoNotOptimize(keyed.data());
    }
}
BENCHMARK(BM_SortByInsensitiveKey)->Arg(1000);

}  // namespace
