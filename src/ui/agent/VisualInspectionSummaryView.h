// The overview board's collapsible summary of what the agent has looked at,
// thin over its content (agent/screens/VisualCullPanels.h): the disclosure
// with its label, and under it the message and the notes of what is not
// counted and what is seen. Texts are plain text. Main thread only.
#pragma once

#include "agent/screens/VisualCullPanels.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace selvarin::ui {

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

}  // namespace selvarin::ui
