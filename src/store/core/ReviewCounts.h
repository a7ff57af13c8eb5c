// The review counts every screen shows: shot counts (a RAW and its JPEG are one
// shot) and the file counts of the overview board. Plain values; any thread.
#pragma once

#include "model/AssetRecord.h"

#include <cstdint>
#include <vector>

namespace selvarin {

// Counts of distinct shots. A shot whose files disagree counts in every bucket
// one of its files falls into, so the buckets need not add up to `total`.
struct ShotReviewCounts {
    std::int64_t total = 0;
    std::int64_t pending = 0;  // shots with a held or unreviewed file
    std::int64_t kept = 0;
    std::int64_t rejected = 0;

    friend bool operator==(const ShotReviewCounts&, const ShotReviewCounts&) = default;
};

// Counts of files: all, kept, rejected and still to decide (held or unreviewed).
struct GlobalDecisionSummary {
    std::int64_t total = 0;
    std::int64_t adopted = 0;
    std::int64_t rejected = 0;
    std::int64_t remaining = 0;

    GlobalDecisionSummary() = default;
    explicit GlobalDecisionSummary(const std::vector<AssetRecord>& assets) {
        for (const auto& asset : assets) {
            ++total;
            switch (asset.review) {
                case ReviewState::keep: ++adopted; break;
                case ReviewState::reject: ++rejected; break;
                case ReviewState::hold:
                case ReviewState::unreviewed: ++remaining; break;
            }
        }
    }

    friend bool operator==(const GlobalDecisionSummary&, const GlobalDecisionSummary&) = default;
};

// Held and unreviewed files are still to be decided.
inline bool isUndecided(ReviewState review) {
    return review == ReviewState::hold || review == ReviewState::unreviewed;
}

}  // namespace selvarin
