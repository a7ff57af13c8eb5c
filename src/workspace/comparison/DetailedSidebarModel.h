// The detailed sidebar without drawing: what it shows, top to bottom, as
// plain values computed from the store each time, and the one operation each
// of its controls calls. Of each group it keeps only what the project's files
// and groups alone decide (its shots and the photo that stands for it) until
// they change, and the group rows until the project, the folder, the list's
// filters or the current group change (opening a sheet over the window, for
// one, makes none of them again): then only the rows whose counts, title or
// mark changed are made again, and a move of the current group over the whole
// list only moves the mark. The list selection lives in the store. Main thread only.
#pragma once

#include "model/GroupRecord.h"
#include "platform/Uuid.h"
#include "store/core/ReviewCounts.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "workspace/comparison/SidebarGroupShapes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

class GroupEdits;
class InspectionReview;
class KeepCopyControls;
class ProjectOpening;
class ReviewDecisions;
class ReviewNavigation;
class StoreCore;
class ShellSession;

struct SidebarRecentRow {
    RecentProjectEntry entry;
    std::string title;  // the name, with "（再許可待ち）" when access must be granted again
    std::string help;   // the path
    friend bool operator==(const SidebarRecentRow&, const SidebarRecentRow&) = default;
};

struct SidebarGroupListRow {
    platform::Uuid groupID;
    std::string title;
    bool current = false;          // the capsule, "表示中" and the highlighted background
    bool done = false;             // nothing pending: "checkmark.circle.fill", else "circle.dotted"
    std::string countsLine;        // "採用 %lld · 不採用 %lld · 残り %lld"
    std::int64_t total = 0;
    std::optional<std::filesystem::path> thumbnail;  // the representative's file under the open folder
    friend bool operator==(const SidebarGroupListRow&, const SidebarGroupListRow&) = default;
};

// The group list's rows, shared and never changed once made: the model hands
// the same rows to every refresh that makes none again, so a block and its
// copies share one list, and two blocks with the same list compare at once.
class SidebarGroupRows {
public:
    SidebarGroupRows() = default;
    explicit SidebarGroupRows(std::vector<SidebarGroupListRow> rows)
        : rows_(std::make_shared<const std::vector<SidebarGroupListRow>>(std::move(rows))) {}

    const std::vector<SidebarGroupListRow>& list() const;
    operator const std::vector<SidebarGroupListRow>&() const { return list(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const SidebarGroupListRow& operator[](std::size_t i) const { return list()[i]; }
    auto begin() const { return list().begin(); }
    auto end() const { return list().end(); }

    friend bool operator==(const SidebarGroupRows& a, const SidebarGroupRows& b) {
        return a.rows_ == b.rows_ || a.list() == b.list();
    }

private:
    std::shared_ptr<const std::vector<SidebarGroupListRow>> rows_;
};

struct SidebarBatchCard {
    std::string label;        // "現在この %lld 枚を確認中"
    std::string groupTitles;  // joined with " ・ "
    friend bool operator==(const SidebarBatchCard&, const SidebarBatchCard&) = default;
};

struct SidebarProjectBlock {
    std::string title;
    std::string autoKeptLine;
    std::string duplicateSessionTitle;
    bool duplicateSessionCurrent = false;  // mint when current, gray otherwise
    std::string singleSessionTitle;
    std::optional<SidebarBatchCard> batchCard;
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t progressMaximum = 1;  // max(total, 1)
    std::string ratio;       // "%lld / %lld ファイル"
    std::string countsLine;  // "全 %lld ファイル ・ 採用 %lld ・ 不採用 %lld ・ 残り %lld"
    std::string searchPlaceholder;
    std::string onlyPendingTitle;
    std::optional<std::string> singleGroupsButton;  // while the project has single-shot groups
    std::string sessionCaption;
    std::optional<std::string> hintLine;  // while the key guide is on
    bool singleShotSession = false;       // the batch list takes the group list's place
    SidebarGroupRows rows;                  // the duplicate session's group list
    bool showsGroupEdits = true;            // "次と結合", "再解析", "仕上げを確認"
    bool exportEnabled = true;              // not for the sample project
    friend bool operator==(const SidebarProjectBlock&, const SidebarProjectBlock&) = default;
};

struct SidebarContent {
    std::vector<SidebarRecentRow> recents;  // the first four
    std::optional<std::string> recentsTitle;     // while there are recent projects
    std::optional<std::string> recentsOverflow;  // five or more
    std::optional<SidebarProjectBlock> project;
    friend bool operator==(const SidebarContent&, const SidebarContent&) = default;
};

class DetailedSidebarModel {
public:
    static constexpr const char* kSymbol = "square.stack.3d.up.fill";
    static constexpr const char* kProductName = "Selvarin";
    static constexpr const char* kHeaderLabel = "PHOTO CULLING";
    static constexpr const char* kOpenProject = "案件フォルダを開く…";
    static constexpr const char* kShowGuide = "使い方を表示";
    static constexpr const char* kCheckLastExport = "前回の書き出しを確認";
    static constexpr const char* kCheckLastExportHelp = "途中で終わった書き出しを確認します。既存ファイルは自動削除しません";
    static constexpr const char* kRecentsHelp =
        "このコンピュータ内のフォルダ名・場所・最終オープン日時だけを保存しています。写真・EXIF・判定内容は複製しません。";
    static constexpr const char* kForgetRecentHelp = "この案件を履歴から外す";
    static constexpr const char* kSessionCaption = "選別セッション";
    static constexpr const char* kDuplicateSessionHelp = "似た複数写真から採用を選びます。P＝採用、X＝不採用。";
    static constexpr const char* kSingleSessionHelp =
        "重複がない写真だけを、ブレ・ピンぼけ確認のために原寸で確認します。複数候補は表示しません。";
    static constexpr const char* kProgressTitle = "案件全体の選別";
    static constexpr const char* kNextPending = "次の未完了へ";
    static constexpr const char* kSingleGroupsHelp =
        "単独ショットは通常の比較一覧から外しています。ブレ・ピンぼけ確認を後でまとめて行えます。表示を分けるだけで、判定・コピー・移動は行いません。";
    static constexpr const char* kCurrentMark = "表示中";
    static constexpr const char* kRestartItem = "選別をやり直す（判定を未判定に戻す）";
    static constexpr const char* kRestartNote = "元写真・EXIF・出力コピーは変更せず、Ctrl+Zで取り消せます。";
    static constexpr const char* kMerge = "次と結合";
    static constexpr const char* kRegroup = "再解析";
    static constexpr const char* kFinishCheck = "仕上げを確認";
    static constexpr const char* kExport = "採用を書き出す…";
    static constexpr const char* kOpenSettings = "設定を開く";
    static constexpr std::size_t kRecentRows = 4;

    // Everything given must outlive the model.
    DetailedSidebarModel(StoreCore& core, ProjectOpening& opening, ReviewNavigation& navigation,
                         ReviewDecisions& decisions, GroupEdits& groups, ShellSession& session, KeepCopyControls& output,
                         InspectionReview& inspection);

    SidebarContent content();
    // The groups a row's context menu restarts: the whole selection when the
    // row is in it, else the row's group; none while single-shot groups are listed.
    std::set<platform::Uuid> restartTargets(const platform::Uuid& rowGroupID) const;
    // The current group's row, to scroll to; none without one.
    std::optional<platform::Uuid> scrollTarget() const;

    // The controls, one operation each.
    void openProject();
    void checkLastExport();
    void openRecent(const RecentProjectEntry& entry);
    void forgetRecent(const RecentProjectEntry& entry);
    void startDuplicateSession();
    void startSingleShotSession();
    void setSearch(const std::string& text);
    void setOnlyPending(bool on);
    void nextPending();
    void toggleSingleGroups();
    void selectGroups(const std::set<platform::Uuid>& ids);
    void restart(const platform::Uuid& rowGroupID);
    void mergeNext();
    void regroup();
    void showFinishCheck();
    void exportKept();
    void openSettings();
    // The list appeared or the current group changed: the selection follows it.
    void alignSelection();

private:
    bool singleShotSession() const;
    // The rows of the groups the list shows, `current` marked, with their
    // counts: a row of the last ones whose group has the same counts, title
    // and mark is taken over from them (drawn from the same files and
    // folder), the others are made.
    std::vector<SidebarGroupListRow> groupRows(const std::optional<platform::Uuid>& current,
                                               std::vector<ShotReviewCounts>& counts);

    StoreCore& core_;
    ProjectOpening& opening_;
    ReviewNavigation& navigation_;
    ReviewDecisions& decisions_;
    GroupEdits& groups_;
    ShellSession& session_;
    KeepCopyControls& output_;
    InspectionReview& inspection_;
    SidebarGroupShapes shapes_;
    // What the group rows were last made from, and the rows.
    struct RowInputs {
        platform::Uuid project;  // the project's generation: its files, groups and decisions
        const void* folder = nullptr;
        bool singleGroups = false;
        bool onlyPending = false;
        std::string search;
        std::optional<platform::Uuid> current;
        friend bool operator==(const RowInputs&, const RowInputs&) = default;
    };
    std::optional<RowInputs> rowsMadeFrom_;
    SidebarGroupRows rows_;
    // Beside the rows: each row's counts and the files generation they were
    // drawn for, so that the next rows take over those that stay as they were.
    std::vector<ShotReviewCounts> rowCounts_;
    std::uint64_t rowsFiles_ = 0;
};

}  // namespace selvarin
