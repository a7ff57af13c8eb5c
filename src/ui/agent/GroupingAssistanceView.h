// The grouping assistance page the help centre shows for its grouping topic,
// thin over its content (agent/screens/GroupingPanels.h), whose one action
// copies the chat request to the clipboard. Texts are plain text. Main
// thread only.
#pragma once

#include "agent/screens/GroupingPanels.h"

#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace selvarin::ui {

class GroupingAssistanceView final : public QScrollArea {
public:
    // What the page shows now, and the store's reason a request may not be made.
    struct Source {
        std::function<GroupingAssistanceContent()> content;
        std::function<std::optional<std::string>()> unavailableReason;
    };
    explicit GroupingAssistanceView(Source source, QWidget* parent = nullptr);

    // Draws the page again from the store (its copy outcome stays).
    void refresh();
    QPushButton* copyButton() const { return copy_; }
    QString copyMessage() const { return copyMessage_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void copy();
    // The status box takes the palette's panel colour (again after a change of brightness).
    void paintStatusBox();

    Source source_;
    QString copyMessage_;
    QWidget* statusBox_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QLabel* record_ = nullptr;
    QLabel* guide_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* previewSummary_ = nullptr;
    QLabel* previewLargest_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* reason_ = nullptr;
    QLabel* copyResult_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QLabel* request_ = nullptr;
    QLabel* linkLine_ = nullptr;
};

}  // namespace selvarin::ui
