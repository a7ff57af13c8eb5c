// The per-page summary of an inspection session that the batch sidebar
// lists: one row per batch with its representative photo, its decision counts
// and its state line, the session's progress and the search and pending-only
// filter. A plain value computed from the project, the session and the
// project's review catalog (the shots' effective decisions and the file that
// stands for each shot); any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/FocusWorkflowRecord.h"
#include "model/ProjectRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

struct ProjectReviewCatalog;

struct InspectionSidebarCatalog {
    // The file that stands for a row's first shot, as the list shows it.
    struct Representative {
        std::string originalName;
        std::string currentRelativePath;
        friend bool operator==(const Representative&, const Representative&) = default;
    };
    // Whether the rows list their files' names (what a search looks in).
    enum class Names { listed, left };

    struct Row {
        platform::Uuid id;       // the batch's
        std::int64_t number = 0;  // from 1, in session order
        std::vector<platform::Uuid> shotIDs;  // without repeats, in batch order
        std::optional<Representative> representative;  // the file that stands for the first shot
        // Every file of the shots, shot by shot, in project order; empty when the names were left.
        std::vector<std::string> names;
        std::int64_t kept = 0;
        std::int64_t rejected = 0;
        std::int64_t unreviewed = 0;  // unreviewed or without a state
        std::int64_t held = 0;
        std::int64_t unavailable = 0;  // shots with no file in the project
        bool confirmed = false;        // committed, and nothing in it open

        // "採用 k · 不採用 r · 未確認 u" with " · 保留 h" and " · 所在不明 m" when not 0.
        std::string decisions() const;
        // "確認済み", "判定済み・Enterで確認", or "未確認 u枚" with "・保留 h枚" and "・所在不明 m枚".
        std::string state() const;

        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> rows;
    std::optional<platform::Uuid> currentID;
    bool sessionCompleted = false;
    bool namesListed = false;

    InspectionSidebarCatalog() = default;
    // `review` is the catalog of `project`; without one every shot counts as
    // unreviewed and no row has a representative. With the names left the
    // project's files are not walked (the review catalog says which shots
    // have files): linear in the session's shots.
    InspectionSidebarCatalog(const ProjectRecord* project, const std::optional<InspectionSession>& session,
                             const ProjectReviewCatalog* review, Names names = Names::listed);

    const Row* current() const;
    std::int64_t completed() const;
    std::int64_t remainingShots() const;
    // The rows to list: the current one always; with `onlyPending` no
    // confirmed one; with a search text only those whose "バッチ " + number or
    // a file name holds it, ignoring case. The rows themselves, not copies:
    // valid while the catalog is.
    std::vector<const Row*> visible(const std::string& search, bool onlyPending) const;

    friend bool operator==(const InspectionSidebarCatalog&, const InspectionSidebarCatalog&) = default;
};

}  // namespace selvarin
