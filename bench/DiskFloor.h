// The disk's floor for writing a record: the same bytes written to a
// temporary file, synced, renamed into place and the folder synced, with none
// of the record writer's checks. Benchmarks time it beside the real write.
#pragma once

#include "storage/persistence/PersistenceService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

namespace selvarin::bench {

// Writes `bytes` as "floor.json" in `folder` the way the floor is measured;
// aborts on a failed write. `folderDescriptor` is an open descriptor of `folder`.
void writeAndSyncLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor);

// The floor of a writer that keeps a file between writes: `bytes` written
// over the file "floor-kept.tmp" in `folder` from its start (made at the
// first call), cut to length, its data synced, swapped with
// "floor-rewrite.json" in one rename (so the replaced file is the next one
// written over) and the folder synced. Aborts on a failed write.
void rewriteAndSyncLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor);

// The main-thread time of each timed operation of a benchmark beside the
// floor for the snapshot it left, measured right after it (outside the timed
// part) so that both see the same load, and the steps of its snapshot write.
// Reports medians in milliseconds and the ratio of the two medians, the
// operation's time less its snapshot write (its own main-thread work beside
// the synced write), the last snapshot's size, and the 99th percentiles.
class FloorComparison {
public:
    explicit FloorComparison(std::filesystem::path snapshot);
    ~FloorComparison();
    FloorComparison(const FloorComparison&) = delete;
    FloorComparison& operator=(const FloorComparison&) = delete;

    // Notes one operation's time and its snapshot write's steps, then (once
    // the files it replaced are freed) writes the snapshot's bytes as the
    // floor does and notes that time.
    void add(std::chrono::nanoseconds operation, const RecoverySaveStatistics& steps);
    void report(benchmark::State& state) const;

private:
    std::filesystem::path snapshot_;
    int folder_ = -1;
    std::vector<double> operations_, floors_, checks_, encodes_, writes_, readBacks_;
    double snapshotBytes_ = 0;
};

}  // namespace selvarin::bench
