// The row of review-state chips with counts, for the screen that holds the
// review filter: it reads the photo files (in place, never copied) and the
// chosen filter each time it is refreshed, restyles only the chips whose
// look changed, and hands a chosen chip back to its owner. Main thread only.
#pragma once

#include <QString>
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
    // `assets` and `selected` are read at each refresh (what `assets` gives is
    // read before the call returns); `select` receives the chosen chip.
    using Assets = std::function<const std::vector<AssetRecord>&()>;
    ReviewFilterChipsView(Assets assets, std::function<BrowseReview()> selected,
                          std::function<void(BrowseReview)> select, QWidget* parent = nullptr);
    void refresh();

private:
    Assets assets_;
    std::function<BrowseReview()> selected_;
    std::function<void(BrowseReview)> select_;
    QHBoxLayout* layout_ = nullptr;
    std::vector<QString> styles_;  // each chip's style sheet as last set, in order
};

}  // namespace selvarin::ui
