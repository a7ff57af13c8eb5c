/*
 * Counts a project's photo files by review state for the overview board's chips, and describes and
 * handles the button that opens that overview. The chips come from a plain function of the files
 * and the chosen state, while the button model asks the workspace context on each call and stores
 * no result.
 */
#include "workspace/simple/ReviewFilterChipsModel.h"

#include "model/RecordJson.h"
#include "workspace/keys/ShortcutHintText.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <array>

namespace selvarin {
namespace {

// Names for the chip identifiers, kept apart from the raw values shown in the titles. A value
// outside the enum falls through to "all".
const char* caseName(BrowseReview review) {
    switch (review) {
        case BrowseReview::all: return "all";
        case BrowseReview::unreviewed: return "unreviewed";
        case BrowseReview::keep: return "keep";
        case BrowseReview::reject: return "reject";
        case BrowseReview::hold: return "hold";
    }
    return "all";
}

bool counts(BrowseReview chip, ReviewState state) {
    switch (chip) {
        case BrowseReview::all: return true;
        case BrowseReview::unreviewed: return state == ReviewState::unreviewed;
        case BrowseReview::keep: return state == ReviewState::keep;
        case BrowseReview::reject: return state == ReviewState::reject;
        case BrowseReview::hold: return state == ReviewState::hold;
    }
    return false;
}

}  // namespace

std::vector<ReviewFilterChip> reviewFilterChips(const std::vector<AssetRecord>& assets, BrowseReview selected) {
    static constexpr std::array<BrowseReview, 5> kOrder{BrowseReview::all, BrowseReview::unreviewed,
                                                        BrowseReview::keep, BrowseReview::reject, BrowseReview::hold};
    // One pass over the files counts every chip.
    std::array<std::int64_t, kOrder.size()> tally{};
    // Each file adds to `all` and to the chip of its own state. Three unreviewed and two kept
    // files give 5, 3, 2, 0, 0 in the order of kOrder, whose positions the tally shares.
    for (const AssetRecord& asset : assets)
        for (std::size_t i = 0; i < kOrder.size(); ++i)
            if (counts(kOrder[i], asset.review)) ++tally[i];
    std::vector<ReviewFilterChip> chips;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const BrowseReview review = kOrder[i];
        ReviewFilterChip chip;
        chip.review = review;
        chip.count = tally[i];
        chip.title = std::string(rawValue(review)) + " " + std::to_string(chip.count);
        chip.selected = review == selected;
        chip.identifier = std::string("overview.review.") + caseName(review);
        chips.push_back(std::move(chip));
    }
    return chips;
}

ReviewOverviewButtonContent ReviewOverviewButtonModel::content() const {
    ReviewOverviewButtonContent content;
    // The hint depends on the context's shortcut hint setting, whereas the help text names the key
    // regardless.
    content.keyHint = shortcutKeyHint(std::string(ReviewOverviewButtonContent::kKey), context_.showsShortcutHints());
    content.enabled = context_.canOpenOverviewBoard();
    content.help = ReviewOverviewButtonContent::kHelp;
    return content;
}

void ReviewOverviewButtonModel::press() {
    context_.openReviewOverview(BrowseReview::all);
}

}  // namespace selvarin
