// One background run of comparison preview preparation: walks the candidates
// (one photo per shot) in batches, first asking the reuse check of a whole
// batch at once (one thread per candidate), then the provider of each
// candidate not found prepared, one at a time in order; counts every result
// into the progress and hands it to `publish` for the first candidate, the
// last, and otherwise at most every 0.25 s. Once the prepared-preview store
// refuses a preview for lack of room, every later candidate not found
// prepared is deferred without any work.
//
// run() is the worker's body; it blocks and runs on the preparation queue
// (or, in tests, wherever the test calls it). It stops as soon as `stopped`
// answers true, at each batch, after each result and through the
// cancellation test handed to every provider call.
#pragma once

#include "imaging/ComparisonPreparationProgress.h"
#include "imaging/ComparisonPreviewPreparationResult.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {

struct ComparisonPreparationCandidate {
    platform::Uuid id;         // the asset's
    std::string name;          // its current relative path
    std::filesystem::path url; // the project folder plus that path

    friend bool operator==(const ComparisonPreparationCandidate&, const ComparisonPreparationCandidate&) = default;
};

class ComparisonPreparationRun {
public:
    using Cancelled = std::function<bool()>;
    using ReuseProvider =
        std::function<std::optional<ComparisonPreviewPreparationResult>(const std::filesystem::path&, const Cancelled&)>;
    using Provider = std::function<ComparisonPreviewPreparationResult(const std::filesystem::path&, const Cancelled&)>;

    static constexpr auto kPublishInterval = std::chrono::milliseconds(250);

    struct Options {
        std::vector<ComparisonPreparationCandidate> candidates;
        ReuseProvider reuse;    // none: no reuse check
        Provider provider;      // required
        std::size_t batchSize = 2;
        ComparisonPreparationProgress initial;  // the progress the run starts from
        Cancelled stopped;      // required: the run is gone or cancelled
        // Applies a progress on the main thread and returns once it has (or
        // once the run was stopped while it waited). Required.
        std::function<void(const ComparisonPreparationProgress&)> publish;
        // Monotonic time for the publishing interval; none: the system's uptime.
        std::function<std::chrono::nanoseconds()> uptime;
    };

    // Throws std::invalid_argument without a provider, a stop test or a publisher.
    explicit ComparisonPreparationRun(Options options);

    void run();

private:
    Options options_;
};

}  // namespace selvarin::imaging
