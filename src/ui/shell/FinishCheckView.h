// The finish check of the kept set in the review area's place, drawn from its
// model: the single-shot check's summary and button, the title row with the
// way back to the comparison, the note, and a scrolling column of four
// panels (groups, manual checklist, differences with the copies made, and a
// contact sheet of the kept photos). refresh() redraws only the parts whose
// data changed, so the checklist field keeps its text and focus while the
// user types; the group rows are kept by their group and only a row whose
// counts or title changed is drawn again, the scroll staying where it is.
// The contact sheet builds tiles only for the rows in view and
// the row either side, dropping them again once they scroll away, and a
// tile asks for its thumbnail only once it is in view. Main thread only.
#pragma once

#include "workspace/shell/FinishCheckModel.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace selvarin {
class ComparisonViewEdits;
class ImageWork;
class InspectionReview;
class ReviewNavigation;
class StoreCore;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class FinishContactTileButton;

class FinishCheckView final : public QWidget {
    Q_OBJECT
public:
    // The slices, `checklistDraft` (the window's draft) and `mainQueue` must
    // outlive the view.
    FinishCheckView(StoreCore& core, ReviewNavigation& navigation, ComparisonViewEdits& viewEdits, ImageWork& images,
                    InspectionReview& inspection, std::string& checklistDraft, platform::MainQueue& mainQueue,
                    QWidget* parent = nullptr);
    ~FinishCheckView() override;

    FinishCheckModel& model() noexcept { return model_; }
    void refresh();
    // How many contact tiles show their thumbnail image now.
    std::size_t thumbnailsShown() const;
    // How many contact tiles exist now.
    std::size_t tilesBuilt() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* panel(const char* title, const char* name, QWidget* parent, QVBoxLayout* column);
    // A group's row: its widgets and what they show.
    struct GroupRow {
        QWidget* row = nullptr;
        QPushButton* open = nullptr;
        QLabel* counts = nullptr;
        QLabel* mark = nullptr;  // empty while the group has a kept shot
        FinishGroupRow shown;
    };
    // The rows of the groups as the content has them, each kept by its group.
    void updateGroups(const FinishCheckContent& content);
    GroupRow makeGroupRow(const FinishGroupRow& group);
    void drawGroupRow(GroupRow& row, const FinishGroupRow& group);
    void rebuildChecklist(const FinishCheckContent& content);
    void rebuildDifferences(const FinishCheckContent& content);
    void rebuildTiles(const FinishCheckContent& content);
    // Lays the sheet out in as many columns of at least the tile width as
    // fit, then shows the tiles in view.
    void placeTiles();
    // Builds the tiles of the rows in view (and one row either side), drops
    // the others and asks for the thumbnails of those in view.
    void showVisibleTiles();
    QRect tilePlace(std::size_t index) const;
    void discardTile(std::map<std::size_t, FinishContactTileButton*>::iterator at);

    ImageWork& images_;
    platform::MainQueue& mainQueue_;
    FinishCheckModel model_;
    std::string& draft_;
    std::optional<std::uint64_t> shownRevision_;
    std::string shownSummary_;
    std::unordered_map<platform::Uuid, GroupRow> groupRows_;
    std::vector<platform::Uuid> groupOrder_;
    std::vector<std::uint64_t> shownStamps_;  // the model's stamps of the rows as shown
    std::optional<std::vector<FinishChecklistRow>> shownChecklist_;
    std::vector<FinishAssignButton> shownAssignButtons_;
    std::optional<std::string> shownKeptWithoutCopy_;
    std::vector<FinishDifferenceLine> shownDifferences_;
    bool tilesShown_ = false;

    QLabel* summary_ = nullptr;
    QPushButton* inspection_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* groups_ = nullptr;
    QWidget* checklistItems_ = nullptr;
    QLineEdit* draftField_ = nullptr;
    QWidget* assignments_ = nullptr;
    QLabel* keptWithoutCopy_ = nullptr;
    QWidget* differences_ = nullptr;
    QWidget* contact_ = nullptr;
    QLabel* noKept_ = nullptr;
    std::vector<FinishContactTile> tileData_;
    std::map<std::size_t, FinishContactTileButton*> built_;  // by tile index
    int columns_ = 0;
    int tileWidth_ = 0;
    int tileHeight_ = 0;
};

}  // namespace selvarin::ui
