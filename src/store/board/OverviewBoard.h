// The overview board: the full-window board on which every photo of the open
// project is shown at once, as the review board ("採否一覧", while the review
// screen's flag is set) or as the intake board ("一覧ボード", after a fresh
// open). It keeps the board's own state (its AI filter, browse setting,
// adopted snapshot, lightbox selection and loading mark) for as long as the
// board is up, rebuilds the snapshot off the main thread whenever its key
// changes and adopts only the newest result. It never changes a decision.
// Its state is published as `overviewBoard`. Main thread only.
#pragma once

#include "imaging/ImageWorkQueue.h"
#include "model/BrowsePreset.h"
#include "store/core/ReviewCounts.h"
#include "store/board/OverviewBoardSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class BrowseSettings;
class ProjectOpening;
class ReviewNavigation;
class StoreCore;

enum class OverviewBoardPurpose { session, intake };

// The board on screen (published: overviewBoard).
struct OverviewBoardState {
    // The board shown now; none while neither board is up.
    std::optional<OverviewBoardPurpose> purpose;
    VisualCullFilter aiFilter = VisualCullFilter::all;
    BrowsePresetValue browse;
    OverviewBoardSnapshot snapshot;  // the last adopted one
    std::optional<OverviewLightboxSelection> lightbox;
    bool snapshotLoading = true;
};

class OverviewBoard {
public:
    // Follows the store's notifications: the board comes up and goes with the
    // review screen's and the opening's flags.
    // `snapshots` builds the board's snapshots off the main thread; none: the
    // board's own queue "Selvarin.overview-snapshot" (one at a time).
    OverviewBoard(StoreCore& core, ReviewNavigation& navigation, BrowseSettings& browse, ProjectOpening& opening,
                  std::shared_ptr<imaging::ImageWorkQueue> snapshots);
    ~OverviewBoard();
    OverviewBoard(const OverviewBoard&) = delete;
    OverviewBoard& operator=(const OverviewBoard&) = delete;

    const OverviewBoardState& state() const noexcept { return state_; }

    // The key of the snapshot the board should show now.
    OverviewBoardTaskKey snapshotKey() const;
    // The snapshot's rows while it belongs to the open project, else none.
    const std::vector<OverviewBoardRow>& visibleRows() const;
    // The line under the board's title.
    std::string subtitle() const;
    // The whole project's file counts; zeros without a project.
    GlobalDecisionSummary counts() const;
    // Whether the lightbox is shown: a selection of the open project's snapshot.
    bool showsLightbox() const;
    // The open project's photo folder; none without an open folder.
    std::optional<std::filesystem::path> rootFolder() const;

    void setAIFilter(VisualCullFilter filter);
    // The review board also keeps the value as the next review board's start.
    void setBrowse(const BrowsePresetValue& value);
    // The default browse value and the AI filter `all`.
    void resetFilters();
    // The default browse value with only the review state `review`, and the AI filter `all`.
    void chooseReview(BrowseReview review);

    void openLightbox(const platform::Uuid& assetID);
    // Steps the selection over the visible rows; nothing past either end.
    void moveLightbox(std::int64_t step);
    void closeLightbox();

    // Closes the board shown now.
    void close();
    // The intake board's two buttons: the session starts (which refuse on
    // their own when they cannot run), then the board closes all the same.
    void startSingleShotSession();
    void startDuplicateSession();

    // A change of the store was told: brings the board up or down and rebuilds on a new key.
    void follow();

private:
    void present(std::optional<OverviewBoardPurpose> purpose);
    void rebuild(const OverviewBoardTaskKey& key);
    void adopt(const std::shared_ptr<const int>& ticket, OverviewBoardSnapshot snapshot);
    void publish();

    StoreCore& core_;
    ReviewNavigation& navigation_;
    BrowseSettings& browse_;
    ProjectOpening& opening_;
    OverviewBoardState state_;
    std::optional<OverviewBoardTaskKey> lastKey_;
    std::optional<platform::Uuid> lastProjectID_;
    std::optional<platform::Uuid> lastSessionID_;
    std::shared_ptr<const int> ticket_;  // the current rebuild's, compared by identity
    imaging::ImageJobHandle job_;
    std::shared_ptr<imaging::ImageWorkQueue> queue_;
    std::uint64_t observer_ = 0;
    std::shared_ptr<OverviewBoard*> alive_;
};

}  // namespace selvarin
