// The overview board's snapshot: the photo entries of the open project that
// pass the board's scope, its photo filter and its AI verdict filter, in the
// chosen order, each with its shot's verdict and inspections; the input it is
// made from (a value copy taken on the main thread), the key whose change
// starts a rebuild, and the lightbox's selection with its stepping rule.
// Plain values; make() is pure and runs off the main thread.
#pragma once

#include "model/BrowsePreset.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/board/OverviewBoardEntry.h"
#include "store/board/OverviewSortOrder.h"
#include "store/board/VisualCullEvidence.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

// What the board watches: a change of any field starts a rebuild.
struct OverviewBoardTaskKey {
    platform::Uuid project;   // the store's project generation
    platform::Uuid evidence;  // the store's evidence generation
    BrowsePresetValue browse;
    VisualCullFilter filter = VisualCullFilter::all;
    OverviewSortOrder order = OverviewSortOrder::chronological;
    bool intake = false;

    friend bool operator==(const OverviewBoardTaskKey&, const OverviewBoardTaskKey&) = default;
};

// What a rebuild reads, taken on the main thread without copying the
// project or the cull session: both are shared immutable values.
struct OverviewBoardSnapshotInput {
    std::shared_ptr<const ProjectRecord> project;
    BrowsePresetValue browse;
    VisualCullFilter aiFilter = VisualCullFilter::all;
    OverviewSortOrder order = OverviewSortOrder::chronological;
    bool intake = false;
    // The cull session only when it belongs to the open project at its revision.
    std::shared_ptr<const OverviewCullSession> session;
    std::vector<OverviewInspectionEntry> inspections;

};

// One tile: the photo, its shot's verdict and its shot's inspections, newest first.
struct OverviewBoardRow {
    OverviewBoardEntry entry;
    std::optional<OverviewCullChoice> choice;
    std::vector<OverviewInspectionEntry> inspections;

    friend bool operator==(const OverviewBoardRow&, const OverviewBoardRow&) = default;
};

struct OverviewBoardSnapshot {
    std::optional<platform::Uuid> projectID;
    std::vector<OverviewBoardRow> rows;  // in board order

    // Without a project, the empty snapshot. An intake board lists every
    // photo in `order` without verdicts or inspections. Otherwise the scope
    // is the filter named by the browse category (any other text: all), then
    // the photo filter and the AI filter drop entries; the two files of a
    // shot pass or fail the AI filter together.
    static OverviewBoardSnapshot make(const OverviewBoardSnapshotInput& input);

    friend bool operator==(const OverviewBoardSnapshot&, const OverviewBoardSnapshot&) = default;
};

// The photo open in the lightbox.
struct OverviewLightboxSelection {
    platform::Uuid assetID;

    // The asset `step` rows away from the selected one; none when the
    // selection is not among `rows` or the step leaves them (no wrap-around).
    std::optional<platform::Uuid> neighbor(std::int64_t step, const std::vector<OverviewBoardRow>& rows) const;

    friend bool operator==(const OverviewLightboxSelection&, const OverviewLightboxSelection&) = default;
};

}  // namespace selvarin
