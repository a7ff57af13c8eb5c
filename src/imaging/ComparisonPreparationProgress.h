// The observable progress of preparing comparison previews for a project: how
// many shots there are, how many are ready (of them how many were already
// prepared), how many the full prepared-preview store left for the display to
// decode, which failed and why, and whether the run goes on or was stopped.
// Plain values; the monitor is the store's and is read on the main thread.
#pragma once

#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {

struct ComparisonPreparationFailure {
    platform::Uuid id;   // the asset's
    std::string name;    // its current path relative to the project folder
    std::string reason;  // the failed result's message

    friend bool operator==(const ComparisonPreparationFailure&, const ComparisonPreparationFailure&) = default;
};

struct ComparisonPreparationProgress {
    std::int64_t total = 0;       // candidates: one per shot
    std::int64_t totalFiles = 0;  // the project's files
    std::int64_t ready = 0;
    std::int64_t reused = 0;      // of ready, found already prepared
    std::int64_t deferredForCapacity = 0;
    std::vector<ComparisonPreparationFailure> failures;  // in processing order
    bool running = false;
    bool cancelled = false;

    // The status line ("比較プレビュー確認 3/10（準備済み2・失敗1）", …); empty
    // for the empty progress.
    std::string text() const;
    // The short form of the quick status ("比較プレビューを準備中", …).
    std::string shortText() const;
    // Candidates counted so far.
    std::int64_t done() const { return ready + static_cast<std::int64_t>(failures.size()) + deferredForCapacity; }

    friend bool operator==(const ComparisonPreparationProgress&, const ComparisonPreparationProgress&) = default;
};

// The store's one monitor: the progress last published and the project of the
// last run started.
struct ComparisonPreparationMonitor {
    ComparisonPreparationProgress progress;
    std::optional<platform::Uuid> projectID;
};

}  // namespace selvarin::imaging
