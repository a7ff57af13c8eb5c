// The disk's floors for writing a record, with none of the record writer's
// checks, timed beside the real write:
// - the fresh-file floor: the bytes written to a new temporary file, fully
//   synced, renamed into place and the folder synced (as a record written
//   without a kept file is: the replaced file is freed);
// - the kept-file floor: the bytes written the way the recovery snapshot is
//   written, over a file kept from an earlier write (see RecordSpare), only
//   its data synced, with the previous copy's link and swap, the rename into
//   place and the one folder sync.
// A ratio to "the floor" is to the kept-file one wherever the code writes
// over a kept file; the fresh-file one is shown beside it.
#pragma once

#include "storage/persistence/PersistenceService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::bench {

// Writes `bytes` as "floor.json" in `folder` the way the fresh-file floor is
// measured; aborts on a failed write. `folderDescriptor` is an open
// descriptor of `folder`.
void writeFreshLikeTheFloor(std::string_view bytes, const std::filesystem::path& folder, int folderDescriptor);

// The kept-file floor of one record, "floor-kept.json" in a folder, with its
// previous copy "floor-kept.previous.json" and the file kept between writes,
// in the steps the record writer takes with a kept file:
//   the kept file moved to a temporary name and opened for writing;
//   the record linked to a second temporary name and that name swapped with
//   the previous copy in one rename (the replaced previous copy is the file
//   kept for the next write);
//   the bytes written over the kept file from its start, cut to length, its
//   data synced, the file closed and renamed over the record, the folder synced.
// The first three writes make their files (a new file fully synced, as the
// writer does); `warm` makes them, so that every timed write is over a kept
// file. Aborts on a failed write.
class KeptFileFloor {
public:
    explicit KeptFileFloor(const std::filesystem::path& folder);
    ~KeptFileFloor();
    KeptFileFloor(const KeptFileFloor&) = delete;
    KeptFileFloor& operator=(const KeptFileFloor&) = delete;

    void write(std::string_view bytes);
    // Writes until a file is kept: the next write is over it.
    void warm(std::string_view bytes);
    int folder() const { return folder_; }

private:
    int folder_ = -1;
    bool kept_ = false;  // whether a file is kept for the next write
};

// The main-thread time of each timed operation of a benchmark beside the two
// floors for the snapshot it left, measured right after it (outside the
// timed part, in turn: the kept-file floor first after one operation, the
// fresh-file one first after the next) so that all see the same load, and the
// steps of its snapshot write. Reports medians in milliseconds: "floor_ms"
// (kept file) and "freshFloor_ms", the ratios "toFloor" and "toFreshFloor"
// of the medians, the operation's time less its snapshot write (its own
// main-thread work beside the synced write), its processor time where given,
// the last snapshot's size and the 99th percentiles.
class FloorComparison {
public:
    explicit FloorComparison(std::filesystem::path snapshot);
    ~FloorComparison();
    FloorComparison(const FloorComparison&) = delete;
    FloorComparison& operator=(const FloorComparison&) = delete;

    // Notes one operation's time and its snapshot write's steps, then (once
    // the files it replaced are freed) writes the snapshot's bytes as both
    // floors do and notes their times. `cpu`, when not negative: the
    // operation's main-thread processor time.
    void add(std::chrono::nanoseconds operation, const RecoverySaveStatistics& steps,
             std::chrono::nanoseconds cpu = std::chrono::nanoseconds(-1));
    void report(benchmark::State& state) const;
    // The medians, for a verdict (see BenchSummary.h): the operation's wall
    // and processor seconds, the kept-file floor's wall seconds.
    double operationSeconds() const;
    double operationCpuSeconds() const;
    double floorSeconds() const;

private:
    std::filesystem::path snapshot_;
    KeptFileFloor kept_;
    std::vector<double> operations_, cpus_, floors_, freshFloors_, checks_, encodes_, writes_, readBacks_;
    double snapshotBytes_ = 0;
};

}  // namespace selvarin::bench
