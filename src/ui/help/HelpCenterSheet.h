// The help centre sheet (object name "sheet.helpCenter", 840 by 610): its
// header with the close button (Escape closes it too), the topic list with
// the status entry, and the content pane of the entry shown: the status
// screen, the release information, the grouping guide, or a guide, the
// support guide followed by the support contact and the diagnostics export.
// Internal links move between topics; no other link opens anything. It
// changes no photo, decision or record. refresh() draws it again after a
// store change. Main thread only.
#pragma once

#include "help/HelpCenterModel.h"
#include "ui/help/HelpDiagnosticsView.h"
#include "ui/help/HelpGuideView.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QStackedWidget;

namespace selvarin {
class HelpDesk;
}

namespace selvarin::ui {

class GroupingAssistanceView;
class ReleaseInformationView;
class SupportContactView;

class HelpCenterSheet final : public QDialog {
    Q_OBJECT
public:
    // `desk` must outlive the sheet; it opens on `initial`.
    HelpCenterSheet(HelpDesk& desk, HelpLibrary library, HelpTopic initial, HelpStatusSources sources,
                    QWidget* parent);
    ~HelpCenterSheet() override;

    void refresh();
    const HelpCenterModel& model() const noexcept { return model_; }
    // Shows `topic` (none: the status screen) as its entry does.
    void select(const std::optional<HelpTopic>& topic);
    // A link drawn inside the sheet was followed.
    void followLink(const std::string& url);

    // The grouping topic shows the grouping assistance page that `make` gives,
    // made afresh each time the topic is shown; without it, the grouping
    // guide with a note on how to reach the page.
    void setGroupingPage(std::function<GroupingAssistanceView*(QWidget* parent)> make);
    GroupingAssistanceView* groupingPage() const noexcept { return groupingPage_; }

    HelpGuideView* guide() const noexcept { return guide_; }
    HelpDiagnosticsView* status() const noexcept { return status_; }

private:
    void showPane(bool scrollToTop);

    HelpDesk& desk_;
    HelpLibrary library_;
    HelpCenterModel model_;
    std::vector<QPushButton*> entries_;
    QStackedWidget* pane_ = nullptr;
    HelpDiagnosticsView* status_ = nullptr;
    ReleaseInformationView* release_ = nullptr;
    QWidget* guidePane_ = nullptr;
    HelpGuideView* guide_ = nullptr;
    QWidget* support_ = nullptr;  // under the support guide only
    SupportContactView* contact_ = nullptr;
    QPushButton* diagnostics_ = nullptr;
    QWidget* groupingNote_ = nullptr;  // under the grouping guide only
    std::function<GroupingAssistanceView*(QWidget*)> makeGroupingPage_;
    GroupingAssistanceView* groupingPage_ = nullptr;
};

}  // namespace selvarin::ui
