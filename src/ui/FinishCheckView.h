// The finish check of the kept set in the review area's place, drawn from its
// model: the single-shot check's summary and button, the title row with the
// way back to the comparison, the note, and a scrolling column of four
// panels (groups, manual checklist, differences with the copies made, and a
// contact sheet of the kept photos). refresh() redraws only the parts whose
// data changed, so the checklist field keeps its text and focus while the
// user types; the contact tiles ask for their thumbnails only once they come
// into view. Main thread only.
#pragma once

#include "workspace/FinishCheckModel.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace selvarin {
class AppStore;
class ShellInspectionSeam;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class FinishContactTileButton;

class FinishCheckView final : public QWidget {
    Q_OBJECT
public:
    // `store`, `inspection`, `checklistDraft` (the window's draft) and
    // `mainQueue` must outlive the view.
    FinishCheckView(AppStore& store, ShellInspectionSeam& inspection, std::string& checklistDraft,
                    platform::MainQueue& mainQueue, QWidget* parent = nullptr);
    ~FinishCheckView() override;

    FinishCheckModel& model() noexcept { return model_; }
    void refresh();
    // How many contact tiles show their thumbnail image now.
    std::size_t thumbnailsShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* panel(const char* title, const char* name, QWidget* parent, QVBoxLayout* column);
    void rebuildGroups(const FinishCheckContent& content);
    void rebuildChecklist(const FinishCheckContent& content);
    void rebuildDifferences(const FinishCheckContent& content);
    void rebuildTiles(const FinishCheckContent& content);
    // Lays the tiles out in as many columns of at least the tile width as fit.
    void placeTiles();
    void loadVisibleThumbnails();

    AppStore& store_;
    platform::MainQueue& mainQueue_;
    FinishCheckModel model_;
    std::string& draft_;
    std::optional<FinishCheckContent> shown_;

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
    QGridLayout* tileGrid_ = nullptr;
    QLabel* noKept_ = nullptr;
    std::vector<FinishContactTileButton*> tiles_;
    int columns_ = 0;
};

}  // namespace selvarin::ui
