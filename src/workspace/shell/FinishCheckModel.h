// What the finish check of the kept set shows and does, without drawing. It
// takes the review area's place while the store's showingFinishCheck is on
// and is a plain overview, no verdict: the single-shot check's summary and the
// way into it, the way back to the comparison, and four panels drawn from the
// published project and companion record — every group with its kept, held
// and undecided shot counts, the manual checklist with its entry row and the
// assignment of the active photo, the differences between the kept set and
// the copies already made, and a contact sheet of the kept photos. Counts are
// of shots: the RAW and JPEG of one exposure count once. Every way out turns
// the finish check off. The content is kept with what it was made from (the
// project's generation, the folder, whether a photo is active, the companion
// record's checklist) and made again only when one of them changed; after a
// change of the files' own fields alone (a decision, its undo) only the
// groups holding a changed file are counted again, and the count of kept
// shots without a copy follows the changed files alone. The window's checklist
// draft is edited in place. Main thread only.
#pragma once

#include "model/CaptureTime.h"
#include "model/GroupRecord.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class InspectionReview;
class ReviewNavigation;
class StoreCore;
struct AssetRecord;
struct ProjectRecord;

struct FinishGroupRow {
    platform::Uuid groupID;
    std::string title;
    std::int64_t kept = 0;
    std::int64_t held = 0;
    std::int64_t undecided = 0;
    std::string counts;        // "採用 k / 保留 h / 未判定 u"
    bool showsNoKeepMark = false;  // the orange mark when nothing of the group is kept

    friend bool operator==(const FinishGroupRow&, const FinishGroupRow&) = default;
};

struct FinishChecklistRow {
    platform::Uuid itemID;
    std::string title;
    std::string keepCount;  // "採用 n"

    friend bool operator==(const FinishChecklistRow&, const FinishChecklistRow&) = default;
};

// A button that assigns the active photo's shot to a checklist item or removes it.
struct FinishAssignButton {
    platform::Uuid itemID;
    std::string title;

    friend bool operator==(const FinishAssignButton&, const FinishAssignButton&) = default;
};

// A photo copied out earlier that is no longer kept.
struct FinishDifferenceLine {
    platform::Uuid assetID;
    std::string text;

    friend bool operator==(const FinishDifferenceLine&, const FinishDifferenceLine&) = default;
};

struct FinishContactTile {
    platform::Uuid assetID;
    std::string name;
    std::optional<std::filesystem::path> thumbnail;  // only with an open folder

    friend bool operator==(const FinishContactTile&, const FinishContactTile&) = default;
};

struct FinishCheckContent {
    std::string summary;  // the single-shot check's line
    std::vector<FinishGroupRow> groups;
    std::vector<FinishChecklistRow> checklist;
    std::vector<FinishAssignButton> assignButtons;  // empty without an active photo
    std::int64_t keptWithoutCopy = 0;
    std::string keptWithoutCopyLine;
    std::vector<FinishDifferenceLine> differences;  // empty: the no-difference line
    std::vector<FinishContactTile> tiles;           // empty: the no-kept line

    friend bool operator==(const FinishCheckContent&, const FinishCheckContent&) = default;
};

class FinishCheckModel {
public:
    // The layout.
    static constexpr double kSpacing = 12;
    static constexpr double kPadding = 24;
    static constexpr double kMinimumWidth = 720;
    static constexpr double kMinimumHeight = 540;
    static constexpr double kPanelSpacing = 12;
    static constexpr double kPanelPadding = 16;
    static constexpr double kPanelRadius = 12;
    static constexpr double kPanelWhiteOpacity = 0.045;
    static constexpr double kTileMinimumWidth = 150;
    static constexpr double kTileRowSpacing = 12;
    static constexpr double kTileSpacing = 8;
    static constexpr double kTilePadding = 10;
    static constexpr double kTileRadius = 10;
    static constexpr double kTileWhiteOpacity = 0.04;
    static constexpr double kThumbnailHeight = 100;
    static constexpr int kThumbnailMaxPixel = 300;

    static constexpr const char* kInspectionButton = "単独チェック（没だけ除く）";
    static constexpr const char* kTitle = "採用セットの仕上げチェック";
    static constexpr const char* kBack = "比較に戻る";
    static constexpr const char* kNote =
        "これはAI判定ではありません。採用0枚・保留・未判定・未割当を隠さず、必要なら元の比較へ戻るための一覧です。";
    static constexpr const char* kGroupsPanel = "候補グループ";
    static constexpr const char* kChecklistPanel = "案件チェック項目（手動）";
    static constexpr const char* kDifferencePanel = "採用写真と出力との差";
    static constexpr const char* kContactPanel = "採用コンタクト";
    static constexpr const char* kNoKeepMark = "採用0・確認対象";
    static constexpr const char* kRemove = "削除";
    static constexpr const char* kDraftPlaceholder = "例：家族";
    static constexpr const char* kAdd = "追加";
    static constexpr const char* kNoDifference = "採用取消と出力済みコピーの相違はありません。";
    static constexpr const char* kNoKept = "採用写真はまだありません。";
    static constexpr const char* kTileHelp = "この写真を比較画面で確認";

    // The label of a decision in the difference lines.
    static const char* decisionLabel(ReviewState review);

    // The slices and `checklistDraft` (the window's draft) must outlive the model.
    FinishCheckModel(StoreCore& core, ReviewNavigation& navigation, ComparisonViewEdits& viewEdits,
                     InspectionReview& inspection, std::string& checklistDraft);

    // What the finish check shows now; empty without a project. Valid until
    // the next call; the same value while nothing it is made from changed.
    const FinishCheckContent& content() const;
    // Moves on each time the content changes.
    std::uint64_t contentRevision() const noexcept { return revision_; }
    // One number for each of the content's group rows, in their order: a new
    // one each time that row is made again (as of the last content()).
    const std::vector<std::uint64_t>& groupRowStamps() const noexcept { return groupStamps_; }

    // "単独チェック（没だけ除く）": leaves the finish check and opens the check with earlier confirmations.
    void startInspection();
    // "比較に戻る".
    void backToComparison();
    // A group's button: its comparison is shown.
    void openGroup(const platform::Uuid& groupID);
    void removeChecklistItem(const platform::Uuid& itemID);
    // "追加": a draft that is not blank becomes a new item; the draft is emptied in every case.
    void addChecklistItem();
    // Assigns the active photo's shot to the item, or removes the assignment.
    void toggleAssignment(const platform::Uuid& itemID);
    // A contact tile: the store leaves the finish check for the photo.
    void openPhoto(const platform::Uuid& assetID);

private:
    // What the content was made from.
    struct Inputs {
        platform::Uuid project;  // the project's generation
        const void* folder = nullptr;
        bool active = false;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    // What a group's row and tiles read of one file.
    struct FileMark {
        platform::Uuid id;
        platform::Uuid shotID;
        std::string originalName;
        std::string currentRelativePath;
        std::string ext;
        CaptureTime captureTime;
        ReviewState review = ReviewState::unreviewed;
        bool copied = false;  // it has a copy made
    };
    // A shot's kept files and files with a copy, for the count of kept shots without one.
    struct ShotCopies {
        std::int64_t kept = 0;
        std::int64_t copied = 0;
    };
    static FileMark markOf(const AssetRecord& asset);
    static bool sameMark(const FileMark& mark, const AssetRecord& asset);
    Inputs inputs() const;
    // The group rows and the contact tiles made anew from every group.
    void buildGroups(const ProjectRecord& project) const;
    // Only the groups holding a file whose marks changed made again; false
    // (nothing changed) when the files or the groups differ in more than
    // their own fields.
    bool updateGroups(const ProjectRecord& project) const;
    FinishGroupRow rowOf(const GroupRecord& group, const ProjectRecord& project) const;
    std::vector<FinishContactTile> tilesOf(const GroupRecord& group, const ProjectRecord& project) const;
    // The count of kept shots without a copy, from every file's marks.
    void countCopies() const;
    // Takes one file's marks out of that count (`sign` -1) or into it (+1).
    void countCopiesOf(const FileMark& mark, int sign) const;
    // The lines of the photos copied out that are no longer kept, in project order.
    void buildDifferences(const ProjectRecord& project) const;
    // The checklist's rows and buttons made again unless the project, the
    // items, their assignments and the active photo's presence are as they were made from.
    void buildChecklist(bool projectChanged) const;

    StoreCore& core_;
    ReviewNavigation& navigation_;
    ComparisonViewEdits& viewEdits_;
    InspectionReview& inspection_;
    std::string& checklistDraft_;
    mutable FinishCheckContent content_;
    mutable std::optional<Inputs> madeFrom_;
    mutable std::uint64_t revision_ = 0;
    // What the groups' rows and tiles were made from: each file's marks in
    // the project's order, the groups, and how many tiles each group gave.
    mutable std::vector<FileMark> marks_;
    mutable std::vector<GroupRecord> groups_;
    mutable std::vector<std::size_t> tileCounts_;
    mutable std::vector<std::uint64_t> groupStamps_;
    mutable std::uint64_t lastStamp_ = 0;
    // Each shot's kept files and files with a copy, as the marks have them.
    mutable std::unordered_map<platform::Uuid, ShotCopies> shotCopies_;
    // What the checklist was made from.
    mutable std::vector<ChecklistItem> checklistItems_;
    mutable std::vector<ChecklistAssignment> checklistAssignments_;
    mutable bool checklistMade_ = false;
};

}  // namespace selvarin
