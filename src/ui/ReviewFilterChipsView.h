// The row of review-state chips with counts, for the screen that holds the
// review filter: it reads the photo files and the chosen filter each time
// it is refreshed and hands a chosen chip back to its owner. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace selvarin {
struct AssetRecord;
enum class BrowseReview;
}  // namespace selvarin

namespace selvarin::ui {

class ReviewFilterChipsView final : public QWidget {
    Q_OBJECT
public:
    // `assets` and `selected` are read at each refresh; `select` receives the chosen chip.
    ReviewFilterChipsView(std::function<std::vector<AssetRecord>()> assets, std::function<BrowseReview()> selected,
                          std::function<void(BrowseReview)> select, QWidget* parent = nullptr);
    void refresh();

private:
    std::function<std::vector<AssetRecord>()> assets_;
    std::function<BrowseReview()> selected_;
    std::function<void(BrowseReview)> select_;
    QHBoxLayout* layout_ = nullptr;
};

}  // namespace selvarin::ui
