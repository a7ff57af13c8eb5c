// The status bar at the foot of the review screen without drawing: the save
// line, the shot counts, the face and eye analysis's progress while it runs
// in the background, the activity and undo lines, whether the comparison
// preview preparation is shown, and the loupe-lock binding of the toolbar.
// No state of its own; the shot counts are the store's review catalog's,
// which follows each decision without counting every file again. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

class ReviewDecisions;
class StoreCore;
struct ProjectReviewCatalog;

struct ShotCounts {
    std::int64_t kept = 0;  // shots with a kept file
    std::int64_t all = 0;
    friend bool operator==(const ShotCounts&, const ShotCounts&) = default;
};

// Distinct shots of the catalog's project; a RAW+JPEG pair is one shot, kept when any of its files is.
ShotCounts shotCounts(const ProjectReviewCatalog& catalog);

struct StatusBarContent {
    bool showsPreparation = false;      // a project is open and it is not the sample
    std::string saveLine;               // the store's save status, with "storage.status"
    std::optional<std::string> counts;  // "採用 %lld / 全 %lld ショット" while a project is open
    // The face review's status line while its analysis runs ("顔・目元を解析中 12/340枚"),
    // so that the run's progress stays in sight once its sheet is closed.
    std::optional<std::string> faceAnalysis;
    std::string activity;
    std::string undoHint;
    friend bool operator==(const StatusBarContent&, const StatusBarContent&) = default;
};

class StatusBarModel {
public:
    static constexpr const char* kSaveSymbol = "externaldrive.badge.checkmark";
    static constexpr const char* kSaveIdentifier = "storage.status";

    StatusBarModel(StoreCore& core, ReviewDecisions& decisions) : core_(core), decisions_(decisions) {}

    StatusBarContent content() const;
    // The loupe lock as the toolbar's toggle sees it (changed by the loupe's own lock).
    bool loupeLocked() const;

private:
    StoreCore& core_;
    ReviewDecisions& decisions_;
};

}  // namespace selvarin
