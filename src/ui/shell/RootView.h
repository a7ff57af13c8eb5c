// The content of the main window: the review screen (sidebar, header, main
// area, status bar) or the focus view, the overlays over it, the error
// alert, the regroup confirmation and every sheet of the window, all chosen
// by the root view model from the store. refresh() re-reads the store; the
// window calls it on every published change. It is where the sets of slices
// its screens take are made from the whole store's (WindowSlices): each view
// and model below it is given the named set it reads. The sheets are made
// and presented in RootViewSheets.cpp. Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "platform/Uuid.h"
#include "ui/shell/WindowSlices.h"
#include "ui/board/OverviewBoardView.h"
#include "ui/settings/SettingsSheet.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace selvarin {
class AgentLink;
class HelpDesk;
class RootViewModel;
class ShellHelpSeam;
class GettingStartedGuideSource;
struct GettingStartedHelpOpener;
class KeepCopyControls;
struct RootRouting;
struct SheetRequest;
enum class SheetKind;
}

namespace selvarin {
class DetailedSidebarModel;
class SimpleWorkspaceContext;
class SimpleLightroomSeam;
namespace lightroom {
class LightroomLink;
}
class InspectionBatchSidebarModel;
class OverviewImageQueues;
class ShellSession;
class StatusBarModel;
}  // namespace selvarin

namespace selvarin::platform {
class MainQueue;
}

namespace selvarin::ui {

class DetailedSidebar;
class QtWorkspaceWindow;
class FinishCheckView;
class FocusWorkspaceStrip;
class OverviewBoardView;
class FriendlySaveStatusView;
class FriendlySidebarView;
class SimpleFaceReviewStatus;
class SimpleSelectionBar;
class SimpleWorkspaceHeader;
class StatusBarView;
class WorkspaceView;
class FloatingComparisonView;
struct WorkspaceViewServices;
class WelcomeView;
class WindowAlerts;
class HelpShellSeam;

class RootView final : public QWidget {
    Q_OBJECT
public:
    // `store`, `session`, `mainQueue` and the workspace's services
    // (none: the review area stays an empty region) must outlive the view.
    RootView(const WindowSlices& store, ShellSession& session, platform::MainQueue& mainQueue,
             const WorkspaceViewServices* workspace = nullptr, QWidget* parent = nullptr);
    ~RootView() override;

    RootViewModel& model() noexcept { return *model_; }
    // While the overview board is up only the board, the sheet and the alerts
    // follow; the screen it covers is refreshed once when it goes.
    void refresh();
    // After a change of the overview board's own state: only the board redraws
    // (and the screen behind it, when the change closed it).
    void refreshOverviewBoard();
    // The content was shown: runs the getting-started rule the first time,
    // and the settings sheet is built, hidden, once the events waiting now are handled.
    void appeared();
    // The sheet up now, if any.
    QDialog* presentedSheet() const { return sheet_; }
    // Called when the user asks to quit from a sheet that does not hold up quitting.
    void setQuitRequest(std::function<void()> request) { quitRequest_ = std::move(request); }
    // The agent link, when the application has one: the overview board shows
    // its AI panels, the face review's agent menu works over it and the
    // simple interface's guide shows its line (none: the link shows as
    // unavailable); must outlive the view.
    void setAgentLink(AgentLink* agent);
    // The views of the settings sheet that other parts of the program draw
    // (the data folder's, the Lightroom link's); used from the next opening.
    void setSettingsViews(SettingsSheetViews views);
    // The sidebar and the status bar widgets, for the window's own checks.
    DetailedSidebar* sidebar() const { return detailedSidebar_; }
    StatusBarView* statusBar() const { return detailedStatusBar_; }
    // The review screen; none without the workspace's services.
    WorkspaceView* workspace() const { return workspace_; }
    // The comparison page of the floating-loupe arrangement; none without the workspace's services.
    FloatingComparisonView* floatingComparison() const { return floating_; }
    // The finish check of the kept set, shown in the main area's place.
    FinishCheckView* finishCheck() const { return finishCheck_; }
    // The strip over the review area in the focus view.
    FocusWorkspaceStrip* focusStrip() const { return focusStrip_; }
    // The simple interface's pieces, shown while the session's simpleInterface is on.
    FriendlySidebarView* friendlySidebar() const { return friendlySidebar_; }
    FriendlySaveStatusView* friendlySaveStatus() const { return friendlySaveStatus_; }
    SimpleWorkspaceHeader* simpleHeader() const { return simpleHeader_; }
    SimpleSelectionBar* selectionBar() const { return selectionBar_; }
    // The overview board while one is up.
    OverviewBoardView* overviewBoard() const { return boardView_; }
    // What the board's tiles read their pictures with, from the next board
    // on, and what they show at once meanwhile (none: nothing until the
    // picture lands); no preview: the image cache's tile source and its first
    // look. For tests and benchmarks that hold a tile's decode back or
    // measure another source.
    void setOverviewTilePreview(OverviewImageLoader::Preview preview, OverviewImageLoader::First first = {}) {
        overviewTilePreview_ = std::move(preview);
        overviewTileFirst_ = std::move(first);
    }
    // The store's help desk behind the guide, the help centre and the
    // support items (none: their actions are refused); must outlive the view.
    void setHelpDesk(HelpDesk* desk);
    // The menus' and the simple header's way to the help desk.
    ShellHelpSeam& helpSeam() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshArrangement(const RootRouting& routing);
    void refreshOverlay(const RootRouting& routing);
    // The review screen, the sidebar, the status bar and the header.
    void refreshBehindBoard(const RootRouting& routing);
    void refreshSheet();
    QDialog* makeSheet(const SheetRequest& request);
    QDialog* makeGettingStartedSheet();
    QDialog* makeHelpCenterSheet();
    QDialog* makeFaceReviewSheet();
    // The settings sheet kept between opens (parked while closed), built now unless it is.
    SettingsSheet* keptSettingsSheet();
    // A sheet that went down: the kept settings sheet is parked, any other deleted.
    void letSheetGo(QDialog* sheet);
    void placeOverlay();

    WindowSlices store_;
    ShellSession& session_;
    KeepCopyControls& output_;  // the keep-copy and organisation slice, as the screens reach it
    platform::MainQueue& mainQueue_;
    std::unique_ptr<RootViewModel> model_;
    std::unique_ptr<OverviewImageQueues> overviewQueues_;
    OverviewImageLoader::Preview overviewTilePreview_;
    OverviewImageLoader::First overviewTileFirst_;
    std::unique_ptr<DetailedSidebarModel> sidebarModel_;
    std::unique_ptr<StatusBarModel> statusModel_;
    std::unique_ptr<HelpShellSeam> helpSeam_;  // before the simple context that uses it
    std::unique_ptr<SimpleFaceReviewStatus> faceStatus_;  // the same
    std::shared_ptr<GettingStartedHelpOpener> helpOpener_;
    std::unique_ptr<QtWorkspaceWindow> loupeDisplays_;  // before the simple context that offers it
    std::unique_ptr<SimpleWorkspaceContext> simpleContext_;
    std::unique_ptr<GettingStartedGuideSource> gettingStarted_;  // over the help seam and the simple context
    std::unique_ptr<InspectionBatchSidebarModel> inspectionSidebarModel_;
    lightroom::LightroomLink* lightroom_ = nullptr;  // none: no Lightroom link
    std::unique_ptr<SimpleLightroomSeam> lightroomStatus_;

    QStackedWidget* arrangement_ = nullptr;  // the split view, the focus view
    QSplitter* split_ = nullptr;
    QStackedWidget* sidebar_ = nullptr;    // the detailed sidebar, the simple one
    QStackedWidget* statusBar_ = nullptr;  // the detailed status bar, the simple save status
    DetailedSidebar* detailedSidebar_ = nullptr;
    StatusBarView* detailedStatusBar_ = nullptr;
    // The simple interface: its sidebar, its header inside the header strip,
    // and its selection bar above its save status in the status bar's place.
    FriendlySidebarView* friendlySidebar_ = nullptr;
    FriendlySaveStatusView* friendlySaveStatus_ = nullptr;
    SimpleWorkspaceHeader* simpleHeader_ = nullptr;
    SimpleSelectionBar* selectionBar_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* headerLabel_ = nullptr;
    QStackedWidget* mainArea_ = nullptr;  // welcome, finish check, workspace, legacy comparison
    WelcomeView* welcome_ = nullptr;
    WorkspaceView* workspace_ = nullptr;
    FloatingComparisonView* floating_ = nullptr;
    FinishCheckView* finishCheck_ = nullptr;
    QWidget* focusView_ = nullptr;
    QVBoxLayout* focusLayout_ = nullptr;
    FocusWorkspaceStrip* focusStrip_ = nullptr;
    QWidget* overlay_ = nullptr;
    QLabel* overlayTitle_ = nullptr;
    QLabel* overlayDetail_ = nullptr;
    QLabel* overlayNote_ = nullptr;
    AgentLink* agent_ = nullptr;
    QPointer<OverviewBoardView> boardView_;  // the board up now, made for its purpose
    bool behindStale_ = false;               // the screen behind the board missed a change

    std::function<void()> quitRequest_;
    SettingsSheetViews settingsViews_;
    std::unique_ptr<SheetRequest> presented_;  // the sheet up, with its identity
    QPointer<QDialog> sheet_;
    QPointer<SettingsSheet> keptSettings_;
    bool keptSettingsStale_ = false;  // made with views since replaced: goes when next closed
    WindowAlerts* alerts_ = nullptr;  // a child of the view
};

}  // namespace selvarin::ui
