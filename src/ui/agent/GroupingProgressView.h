// The overview board's panel of AI grouping repair, thin over its content
// (agent/screens/GroupingPanels.h): the title, the counts, the flagged line,
// the bar, the status, the guide and the footnote. Texts are plain text.
// Main thread only.
#pragma once

#include "agent/screens/GroupingPanels.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace selvarin::ui {

class GroupingProgressView final : public QWidget {
public:
    explicit GroupingProgressView(QWidget* parent = nullptr);
    void show(const GroupingProgressContent& content);

private:
    QLabel* title_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* flagged_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* guide_ = nullptr;
};

}  // namespace selvarin::ui
