// The overview board's AI visual culling panels, thin over their contents
// (agent/screens/VisualCullPanels.h): the session's progress panel, the
// collapsible summary of what the agent has looked at, and the popover a
// tile's inspection badge opens with every recorded look. Texts are plain
// text. Main thread only.
#pragma once

#include "agent/screens/VisualCullPanels.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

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

class VisualInspectionSummaryView final : public QWidget {
public:
    explicit VisualInspectionSummaryView(QWidget* parent = nullptr);
    void show(const VisualInspectionSummaryContent& content);
    bool expanded() const;
    void setExpanded(bool on);

private:
    QToolButton* disclosure_ = nullptr;
    QWidget* details_ = nullptr;
    QLabel* message_ = nullptr;
};

// The list a tile's badge opens: a popup that closes when clicked outside.
class VisualInspectionBadgePopover final : public QFrame {
public:
    VisualInspectionBadgePopover(const VisualInspectionBadgeContent& content, QWidget* parent);
};

}  // namespace selvarin::ui
