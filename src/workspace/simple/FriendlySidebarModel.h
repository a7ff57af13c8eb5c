// The simple interface's sidebar without drawing: the product header, the
// project menu (open a folder, the recent projects, the sample), the welcome
// without a project, and for an open project the progress with its resume
// button, the decision counts that open the review overview, the search,
// the section title with its filter menu, the candidate group list (rows
// counted and pictured as the SidebarCatalog does, from the store's review
// catalog) and the export.
// No state of its own; the selection, search and filter are the store's.
// Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "store/core/ReviewCounts.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "workspace/comparison/SidebarGroupShapes.h"
#include "workspace/shell/MainMenuModel.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class SimpleWorkspaceContext;
class GroupEdits;
class ImageWork;
class InspectionReview;
class ProjectOpening;
class ReviewDecisions;
class ReviewNavigation;
class StoreCore;
class WorkspaceCommands;

// The slices the sidebar reads and its actions write (the view's row pictures
// read the image work); they outlive the sidebar.
struct FriendlySidebarSlices {
    StoreCore& core;
    WorkspaceCommands& commands;
    ProjectOpening& opening;
    ReviewNavigation& navigation;
    ReviewDecisions& decisions;
    GroupEdits& groups;
    InspectionReview& inspection;
    ImageWork& images;  // the view's row pictures

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static FriendlySidebarSlices of(const Slices& s) {
        return {s.core, s.commands, s.opening, s.navigation, s.decisions, s.groups, s.inspection, s.images};
    }
};

struct FriendlyRecentItem {
    RecentProjectEntry entry;
    std::string title;  // the name, with "（再許可待ち）" without a grant
    friend bool operator==(const FriendlyRecentItem&, const FriendlyRecentItem&) = default;
};

struct FriendlyGroupRow {
    platform::Uuid groupID;
    std::string title;
    bool current = false;     // semibold on the accent tint, with the selected trait
    bool selected = false;    // in the store's sidebar selection
    bool done = false;        // nothing pending: the check mark
    std::string countLine;    // "8枚 · 残り 3" or "8枚 · 確認済み"
    std::optional<std::filesystem::path> thumbnail;  // the representative under the open folder; none: "photo"
    friend bool operator==(const FriendlyGroupRow&, const FriendlyGroupRow&) = default;
};

struct FriendlyProjectContent {
    // Shots (a RAW and its JPEG are one), as every other count: decided ones have no held or unreviewed file.
    std::int64_t decided = 0;
    std::int64_t total = 0;
    std::int64_t progressMaximum = 1;
    std::string ratio;  // "12 / 40 ショット"; the counts below are of shots too
    std::string resumeTitle;
    std::string resumeSymbol;
    bool resumeEnabled = false;
    std::string keptTitle;
    std::string rejectedTitle;
    std::string unreviewedTitle;
    bool countsEnabled = false;
    std::string searchText;
    std::string searchPlaceholder;
    std::string sectionTitle;
    std::string filterTitle;  // "未確認" while pending only, else "すべて"
    std::vector<MenuItem> filterMenu;
    bool singleShotReview = false;  // the inspection batches take the group list's place
    std::vector<FriendlyGroupRow> groups;
    bool exportEnabled = true;
    std::string exportNote;
    friend bool operator==(const FriendlyProjectContent&, const FriendlyProjectContent&) = default;
};

struct FriendlySidebarContent {
    static constexpr const char* kProductName = "Selvarin";
    static constexpr const char* kSymbol = "square.stack.3d.up.fill";
    static constexpr const char* kProjectMenuHelp = "案件を開く・最近の案件";
    static constexpr const char* kOpenFolder = "写真フォルダを開く…";
    static constexpr const char* kSample = "サンプルを試す";
    static constexpr const char* kWelcomeTitle = "写真選びを、心地よく。";
    static constexpr const char* kWelcomeBody = "上の「写真を開く」から、\n選別したいフォルダを選んでね。";
    static constexpr const char* kProgressTitle = "選別のすすみ具合";
    static constexpr const char* kResumeHelp = "比較候補と単独写真の残りを探して再開。採否は変更しません";
    static constexpr const char* kResumeIdentifier = "sidebar.continueRemainingReview";
    static constexpr const char* kCountsHelp = "クリックして、この判定の全写真を一覧表示";
    static constexpr const char* kFilterHelp = "候補の絞り込み・整理";
    static constexpr const char* kExport = "採用を書き出す";
    static constexpr const char* kExportHelp = "元写真を残して、採用写真の書き出し予定を確認します";
    static constexpr const char* kRestartItem = "この候補の選別をやり直す（Ctrl+Zで戻せます）";
    static constexpr std::size_t kRecentItems = 6;

    std::string projectTitle;  // the project's name, or "写真を開く"
    std::vector<FriendlyRecentItem> recents;
    std::optional<FriendlyProjectContent> project;  // none: the welcome
    friend bool operator==(const FriendlySidebarContent&, const FriendlySidebarContent&) = default;
};

class FriendlySidebarModel {
public:
    // `store` and `context` must outlive the model.
    FriendlySidebarModel(const FriendlySidebarSlices& store, SimpleWorkspaceContext& context)
        : store_(store), context_(context) {}

    FriendlySidebarContent content();
    // What a row's context menu restarts: the whole selection when the row is
    // in it, else the row alone; none (no menu) in the single-shot check or
    // while the automatically kept single-shot groups are shown.
    std::set<platform::Uuid> restartTargets(const platform::Uuid& rowGroupID) const;
    // The row to centre: the current group while it is listed; none otherwise.
    std::optional<platform::Uuid> followTarget();

    void openFolder();
    void openRecent(const RecentProjectEntry& entry);
    void openSample();
    void continueRemainingReview();
    void showKept();
    void showRejected();
    void showUnreviewed();
    void setSearch(const std::string& text);
    // Runs the filter menu item `id` when it is present.
    void activateFilter(const std::string& id);
    void selectGroups(const std::set<platform::Uuid>& ids);
    void restart(const platform::Uuid& rowGroupID);
    // The list appeared or the current group changed: the selection follows it.
    void alignSelection();
    void exportKept();

private:
    // The group rows as the project and the list's filter make them, without
    // the current and selected marks; kept while what made them stays. A
    // decision counts the groups again from their kept shapes and the store's
    // review catalog, never from a pass over the project's files, and makes
    // again only the rows whose counts or title changed: the others are the
    // rows kept from before, taken over as they were.
    struct RowsInputs {
        platform::Uuid projectGeneration;  // new at every change of the project record
        std::string search;
        bool onlyPending = false;
        bool singleGroups = false;
        bool singleShotReview = false;  // no group rows then
        std::optional<platform::Uuid> listedCurrent;  // with a filter on, the current group is listed whatever it holds
        std::optional<std::filesystem::path> root;
        friend bool operator==(const RowsInputs&, const RowsInputs&) = default;
    };
    struct KeptRows {
        RowsInputs inputs;
        std::uint64_t filesGeneration = 0;  // of the rows' shapes
        std::vector<FriendlyGroupRow> rows;
        std::vector<ShotReviewCounts> counts;  // each row's, beside it
        std::int64_t unreviewedShots = 0;
    };
    const KeptRows& rows(const RowsInputs& inputs);

    FriendlySidebarSlices store_;
    SimpleWorkspaceContext& context_;
    std::optional<KeptRows> kept_;
    SidebarGroupShapes shapes_;
};

}  // namespace selvarin
