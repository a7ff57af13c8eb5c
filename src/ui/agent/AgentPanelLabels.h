// The plain-text labels of the agent's panels, a step of points below the
// window's font (never under 7 points): secondary or not, wrapping or bold,
// and the one that shows fixed words. Main thread only.
#pragma once

class QLabel;
class QWidget;

namespace selvarin::ui::AgentPanelLabels {

// `step` points below the window's font, secondary or not.
QLabel* caption(QWidget* parent, double step, bool secondary, bool wrap = true);
// A wrapping caption(), bold or not.
QLabel* text(QWidget* parent, double step = 0, bool secondary = false, bool bold = false);
// text() showing `words`.
QLabel* fixed(QWidget* parent, const char* words, double step = 0, bool secondary = false, bool bold = false);

}  // namespace selvarin::ui::AgentPanelLabels
