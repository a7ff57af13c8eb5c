// The review-state chips of the overview board (all, unreviewed, keep,
// reject, hold, each with its count of photo files) and the header button
// that opens the review overview. Counts are files, so a RAW and JPEG pair
// counts twice. Main thread only for the button.
#pragma once

#include "model/AssetRecord.h"
#include "model/PhotoBrowseFilter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class SimpleWorkspaceContext;

struct ReviewFilterChip {
    BrowseReview review = BrowseReview::all;
    std::int64_t count = 0;
    std::string title;       // the raw value, a space and the count: "未確認 12"
    bool selected = false;   // semibold on the accent capsule, with the selected trait
    std::string identifier;  // "overview.review." and the case name
    friend bool operator==(const ReviewFilterChip&, const ReviewFilterChip&) = default;
};

// The five chips in their fixed order, counted from `assets`.
std::vector<ReviewFilterChip> reviewFilterChips(const std::vector<AssetRecord>& assets, BrowseReview selected);

struct ReviewOverviewButtonContent {
    static constexpr const char* kTitle = "採否一覧";
    static constexpr const char* kSymbol = "rectangle.grid.3x2";
    static constexpr const char* kKey = "Ctrl+Shift+A";
    static constexpr const char* kHelp = "全写真の採用・不採用・未確認を一覧で見る（Ctrl+Shift+A）。判定は変えません";
    static constexpr const char* kIdentifier = "workspace.reviewOverview";
    std::optional<std::string> keyHint;
    bool enabled = false;
    std::string help;  // what it does
    friend bool operator==(const ReviewOverviewButtonContent&, const ReviewOverviewButtonContent&) = default;
};

class ReviewOverviewButtonModel {
public:
    explicit ReviewOverviewButtonModel(SimpleWorkspaceContext& context) : context_(context) {}
    // Enabled while the board may be shown (the view menu's rule).
    ReviewOverviewButtonContent content() const;
    // Opens the overview of every photo, unfiltered.
    void press();

private:
    SimpleWorkspaceContext& context_;
};

}  // namespace selvarin
