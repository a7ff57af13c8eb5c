// The welcome screen in the main area while no project is open: a gradient
// of the palette's sidebar and background colours with the product's
// introduction and the three ways to start. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace selvarin {
class ProjectOpening;
class StoreCore;
}

namespace selvarin::ui {

class WelcomeView final : public QWidget {
    Q_OBJECT
public:
    // `showGuide` opens the getting-started guide. `store` must outlive the view.
    WelcomeView(StoreCore& core, ProjectOpening& opening, std::function<void()> showGuide, QWidget* parent = nullptr);
    // Recolours the symbols after a palette or brightness change and shows
    // why the last project was not reopened, when it was not.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const StoreCore& core_;
    ProjectOpening& opening_;
    QLabel* symbol_ = nullptr;
    QLabel* restoreNotice_ = nullptr;
    QLabel* featureSymbols_[3] = {};
};

}  // namespace selvarin::ui
