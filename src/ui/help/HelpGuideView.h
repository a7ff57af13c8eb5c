// The help centre's guide pane: a guide's blocks drawn as plain text pieces
// with their inline styles (never as rich text) in one selectable column,
// its links handed to the owner, which follows the help's internal ones.
// Main thread only.
#pragma once

#include "help/HelpCenterModel.h"

#include <QTextBrowser>

#include <functional>
#include <string>
#include <vector>

namespace selvarin::ui {

// A guide's blocks in one selectable column; links inside it are handed to `follow`.
class HelpGuideView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpGuideView(QWidget* parent);
    // Draws `rows` in place of what is shown; `toTop` scrolls back to the first block.
    void showRows(const std::vector<HelpBlockRow>& rows, bool toTop);
    // The targets of the links drawn now, in order.
    std::vector<std::string> linkTargets() const;

    std::function<void(const std::string& url)> follow;
};

}  // namespace selvarin::ui
