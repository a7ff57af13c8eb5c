// The small panel of the comparison preview preparation: its status line,
// the prepare / re-check, stop and cache controls, the progress bar, the
// notice of the full cache and the list of files that failed. Drawn from
// the preparation's status model; refresh() redraws it. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace selvarin::imaging {
struct ComparisonPreparationFailure;
}

namespace selvarin {
class ImageWork;
class StoreCore;
}

namespace selvarin::ui {

class ComparisonPreparationStatusView final : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonPreparationStatusView(StoreCore& core, ImageWork& images, QWidget* parent = nullptr);
    ~ComparisonPreparationStatusView() override;
    void refresh();
    // Whether the failure list is open.
    bool showingFailures() const { return showingFailures_; }
    // Opens the failure list; while open it follows the failures as they come.
    void showFailures();
    // The failure list while it is open; null otherwise.
    QWidget* failureList() const;

private:
    StoreCore& core_;
    ImageWork& images_;
    QLabel* status_ = nullptr;
    QLabel* reused_ = nullptr;
    QPushButton* failures_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cacheMenu_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QWidget* capacity_ = nullptr;
    // Fills the open list with `failures` under `heading`.
    void fillFailureList(const QString& heading, const std::vector<imaging::ComparisonPreparationFailure>& failures);

    QPointer<QScrollArea> failureList_;  // deletes itself when closed
    std::vector<imaging::ComparisonPreparationFailure> listedFailures_;
    bool showingFailures_ = false;
};

}  // namespace selvarin::ui
