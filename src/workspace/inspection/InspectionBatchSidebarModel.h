// The inspection session's sidebar as plain values, shown in place of the
// group list in both interfaces while the inspection mode is on: the small
// progress panel of the whole session, the photos of the page on display as
// numbered cells, and the session's pages as rows with their decisions and
// confirmed mark, filtered by the sidebar's search text and pending-only
// switch. Derived from the store on every call; each click calls one store
// operation and none changes a decision. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "store/inspection/InspectionSidebarCatalog.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

class InspectionReview;
class ReviewNavigation;
class StoreCore;
class WorkspaceCommands;

// The panel that tells how far the session has come, from the whole catalog.
struct InspectionProgressPanelContent {
    static constexpr const char* kIdentifier = "sidebar.inspection.progress";
    static constexpr const char* kHelp =
        "この1枚確認セッションの進み具合。残りは現在のバッチを含みます。採否を保存しただけでは確認完了にならず、"
        "Enterで確認すると進みます。RAWとJPEGのペアは1枚として数えます。上の案件全体の枚数とは対象が異なります。";

    // With a current page: "最後のバッチ" or "今のバッチ", its "n / N" and "この k枚：<decisions>".
    std::optional<std::string> title;
    std::string position;
    std::optional<std::string> decisions;
    // Without one: "確認するバッチはありません" or "表示中のバッチなし".
    std::optional<std::string> emptyLine;
    std::int64_t done = 0;
    std::int64_t barTotal = 1;  // the page count, at least 1
    std::string completedLine;  // "確認完了 d / N バッチ"
    std::string remainingLine;  // "残り s枚・b バッチ"
    std::optional<std::string> heldLine;  // "うち保留 h枚", only with a held shot

    static InspectionProgressPanelContent of(const InspectionSidebarCatalog& catalog);
    friend bool operator==(const InspectionProgressPanelContent&, const InspectionProgressPanelContent&) = default;
};

// One photo of the page on display.
struct InspectionPageCell {
    platform::Uuid shotID;
    platform::Uuid assetID;
    std::string number;
    // The photo file and the slot's fingerprint; no file without an open
    // folder; nothing is loaded for a "missing" fingerprint.
    std::optional<std::filesystem::path> url;
    std::string fingerprint;
    bool loads = false;
    bool current = false;  // the shot with the loupe
    bool enabled = false;
    std::string help;
    std::string accessibilityLabel;
    friend bool operator==(const InspectionPageCell&, const InspectionPageCell&) = default;
};

// One page of the session in the list.
struct InspectionBatchRow {
    platform::Uuid id;
    std::string identifier;  // "sidebar.inspection.batch." + the page's ID
    std::string title;       // "バッチ n"
    std::string count;       // "· k枚"
    bool current = false;
    std::optional<std::string> tag;  // current row: "最後" or "表示中"
    std::string state;
    bool confirmed = false;
    // The representative photo's file; none without one or without an open folder.
    std::optional<std::filesystem::path> thumbnail;
    bool enabled = false;
    std::string help;
    std::string accessibilityLabel;
    friend bool operator==(const InspectionBatchRow&, const InspectionBatchRow&) = default;
};

struct InspectionBatchSidebarContent {
    static constexpr const char* kPageTitle = "表示中の写真";
    static constexpr int kPageColumns = 4;
    static constexpr int kRowThumbnailPixels = 80;

    InspectionProgressPanelContent progress;
    bool showsPage = false;
    std::vector<InspectionPageCell> cells;
    std::vector<InspectionBatchRow> rows;
    std::optional<platform::Uuid> currentID;
    friend bool operator==(const InspectionBatchSidebarContent&, const InspectionBatchSidebarContent&) = default;
};

class InspectionBatchSidebarModel {
public:
    // Every reference must outlive the model.
    InspectionBatchSidebarModel(StoreCore& core, ReviewNavigation& navigation, InspectionReview& inspection,
                                WorkspaceCommands& commands)
        : core_(core), navigation_(navigation), inspection_(inspection), commands_(commands) {}

    // Whether the sidebars show this in place of their group list.
    bool shown() const;
    InspectionBatchSidebarContent content() const;

    // A page cell: that shot alone selected, with the loupe.
    void selectShot(const platform::Uuid& shotID);
    // A row: back to that page (the page on display changes nothing).
    void selectBatch(const platform::Uuid& batchID);

private:
    // What a batch's row is made from, and the row: a refresh takes over the
    // kept row of a batch whose inputs are the same instead of writing its
    // texts again (a wedding's session lists a thousand batches and more).
    struct RowInputs {
        std::int64_t number = 0;
        std::size_t shots = 0;
        std::int64_t kept = 0, rejected = 0, unreviewed = 0, held = 0, unavailable = 0;
        bool confirmed = false;
        bool current = false;
        bool last = false;  // the session completed: the current row's tag
        bool enabled = false;
        std::optional<std::string> representative;  // its file's path under the folder
        friend bool operator==(const RowInputs&, const RowInputs&) = default;
    };
    struct KeptRow {
        RowInputs inputs;
        InspectionBatchRow row;
    };
    static InspectionBatchRow makeRow(const InspectionSidebarCatalog::Row& row, const RowInputs& inputs,
                                      const std::optional<std::filesystem::path>& root);

    StoreCore& core_;
    ReviewNavigation& navigation_;
    InspectionReview& inspection_;
    WorkspaceCommands& commands_;
    // The rows last made, by batch, and the folder they were made under.
    mutable std::unordered_map<platform::Uuid, KeptRow> keptRows_;
    mutable std::optional<std::filesystem::path> keptRoot_;
};

}  // namespace selvarin
