// The keep and reject buttons under a photo, drawn from the decision buttons
// model: a press stages the decision for Enter (the same button again
// unstages it), and while one is staged the saved decision's word stands
// beside them. The one owner of these buttons for every tile that carries
// them. Main thread only.
#pragma once

#include "platform/Uuid.h"
#include "workspace/comparison/DecisionControls.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace selvarin {
class StagedDecisions;
}

namespace selvarin::ui {

class PhotoDecisionButtons final : public QWidget {
public:
    // `staged` must outlive the buttons.
    PhotoDecisionButtons(StagedDecisions& staged, QWidget* parent = nullptr);
    // Shows the buttons of the photo `assetID` as the store has them now.
    void refresh(const platform::Uuid& assetID);
    const std::vector<QPushButton*>& buttons() const noexcept { return buttons_; }

private:
    StagedDecisions& staged_;
    platform::Uuid assetID_;
    std::vector<QPushButton*> buttons_;  // keep, then reject
    QLabel* savedNote_ = nullptr;
    std::optional<PhotoDecisionButtonsModel> shown_;  // what the buttons show now: drawn again only when it changes
};

}  // namespace selvarin::ui
