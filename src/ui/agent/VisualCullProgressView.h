// The overview board's panel of the AI visual culling session's progress,
// thin over its content (agent/screens/VisualCullPanels.h): the line before
// any look, or the counts, the remaining line, the mode, the bar, the state
// and the rule; the footnote. Texts are plain text. Main thread only.
#pragma once

#include "agent/screens/VisualCullPanels.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace selvarin::ui {

class VisualCullProgressView final : public QWidget {
public:
    explicit VisualCullProgressView(QWidget* parent = nullptr);
    void show(const VisualCullProgressContent& content);

private:
    QLabel* notStarted_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* mode_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* rule_ = nullptr;
};

}  // namespace selvarin::ui
