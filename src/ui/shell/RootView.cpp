#include "ui/shell/RootView.h"
#include "ui/shell/QtWorkspaceWindow.h"

#include "agent/store/AgentLink.h"
#include "store/board/OverviewBoard.h"
#include "store/images/ImageWork.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "store/recovery/RecordRecovery.h"
#include "ui/comparison/DetailedSidebar.h"
#include "ui/shell/FinishCheckView.h"
#include "ui/simple/FocusWorkspaceStrip.h"
#include "ui/simple/FriendlySaveStatusView.h"
#include "ui/simple/FriendlySidebarView.h"
#include "ui/shell/WindowAlerts.h"
#include "ui/simple/SimpleSelectionBar.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "ui/comparison/StatusBarView.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/shell/WelcomeView.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/board/OverviewBoardView.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"
#include "help/store/HelpDesk.h"
#include "ui/help/HelpShellSeam.h"
#include "workspace/sheets/GettingStartedGuideModel.h"
#include "workspace/sheets/GettingStartedGuideSource.h"
#include "ui/inspection/InspectionBatchSidebarView.h"
#include "workspace/canvas/PhotoCanvasServices.h"
#include "faces/store/FaceReview.h"
#include "imaging/ImageCache.h"
#include "store/browse/BrowseSettings.h"
#include "ui/faces/SimpleFaceReviewStatus.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "workspace/comparison/DetailedSidebarModel.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/simple/FriendlySaveStatusModel.h"
#include "workspace/simple/FriendlySidebarModel.h"
#include "workspace/simple/ReviewFlowGuideModel.h"
#include "workspace/simple/SimpleSelectionBarModel.h"
#include "workspace/simple/SimpleWorkspaceContext.h"
#include "workspace/comparison/StatusBarModel.h"
#include "workspace/board/OverviewImageLoader.h"
#include "ui/lightroom/LightroomMenuStatus.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace selvarin::ui {
namespace {

// The region of a screen another part of the program draws, named so that
// it can be found and replaced; it draws only its name.
QWidget* region(const QString& objectName, const QString& title, QWidget* parent) {
    auto* widget = new QFrame(parent);
    widget->setObjectName(objectName);
    auto* layout = new QVBoxLayout(widget);
    auto* label = new QLabel(title, widget);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("secondary", true);
    layout->addWidget(label);
    return widget;
}

}  // namespace

RootView::RootView(const WindowSlices& store, ShellSession& session, platform::MainQueue& mainQueue,
                   const WorkspaceViewServices* workspace, QWidget* parent)
    : QWidget(parent),
      store_(store),
      session_(session),
      output_(store.fileOperations),
      mainQueue_(mainQueue),
      model_(std::make_unique<RootViewModel>(RootViewSlices::of(store), session)),
      overviewQueues_(std::make_unique<OverviewImageQueues>(store.images.imageCache().limits().fullDecodeConcurrency)),
      sidebarModel_(std::make_unique<DetailedSidebarModel>(store.core, store.opening, store.navigation, store.decisions,
                                                           store.groups, session, output_, store.inspection)),
      statusModel_(std::make_unique<StatusBarModel>(store.core, store.decisions)) {
    setObjectName("root");
    setMinimumSize(static_cast<int>(RootViewModel::kMinimumWidth), static_cast<int>(RootViewModel::kMinimumHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    arrangement_ = new QStackedWidget(this);
    arrangement_->setObjectName("root.arrangement");
    layout->addWidget(arrangement_);

    // The review screen: sidebar | header, main area, status bar.
    split_ = new QSplitter(Qt::Horizontal, arrangement_);
    split_->setObjectName("root.split");
    split_->setChildrenCollapsible(false);
    auto showGuide = [this] {
        model_->showGettingStarted = true;
        refresh();
    };
    sidebar_ = new QStackedWidget(split_);
    sidebar_->setObjectName("root.sidebar");
    sidebar_->setMinimumWidth(235);
    detailedSidebar_ = new DetailedSidebar(*sidebarModel_, store_.navigation, store_.images, mainQueue, showGuide,
                                           sidebar_);
    sidebar_->addWidget(detailedSidebar_);
    helpSeam_ = std::make_unique<HelpShellSeam>();
    faceStatus_ = std::make_unique<SimpleFaceReviewStatus>(store_.faceReviewSlice);
    lightroom_ = workspace ? workspace->lightroom : nullptr;
    if (lightroom_) lightroomStatus_ = std::make_unique<LightroomMenuStatus>(*lightroom_);
    // The simple interface's photo display panel offers the same displays as the detailed header.
    loupeDisplays_ = std::make_unique<QtWorkspaceWindow>(store_.viewEdits, session_, workspace ? workspace->loupeDisplay : nullptr);
    simpleContext_ = std::make_unique<SimpleWorkspaceContext>(
        SimpleWorkspaceContextSlices::of(store_), session_,
        SimpleWorkspaceSeams{helpSeam_.get(), faceStatus_.get(), lightroomStatus_.get(),
                             [] { return MenuWindowState{QApplication::activeModalWidget() != nullptr, true}; },
                             loupeDisplays_.get()});
    gettingStarted_ = std::make_unique<GettingStartedGuideSource>(
        store_.core, store_.loupe, *helpSeam_,
        [this] { return simpleContext_->lightroom().lightroomSyncAssessment().title; });
    friendlySidebar_ = new FriendlySidebarView(FriendlySidebarSlices::of(store_), *simpleContext_, sidebar_);
    sidebar_->addWidget(friendlySidebar_);
    // Both sidebars show the inspection session in their group list's place,
    // its page photos from the canvases' shared image resources.
    inspectionSidebarModel_ = std::make_unique<InspectionBatchSidebarModel>(store_.core, store_.navigation,
                                                                            store_.inspection, store_.commands);
    SharedImageResourceStore* sharedImages = workspace && workspace->canvas ? &workspace->canvas->resources() : nullptr;
    detailedSidebar_->setInspectionView(new InspectionBatchSidebarView(
        *inspectionSidebarModel_, store_.images.imageCache(), mainQueue, sharedImages, false));
    friendlySidebar_->setInspectionView(new InspectionBatchSidebarView(
        *inspectionSidebarModel_, store_.images.imageCache(), mainQueue, sharedImages, true));
    detail_ = new QWidget(split_);
    detail_->setObjectName("root.detail");
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    header_ = new QFrame(detail_);
    header_->setObjectName("root.header");
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(10, 6, 10, 6);
    headerLabel_ = new QLabel(header_);
    headerLabel_->setProperty("secondary", true);
    headerLayout->addWidget(headerLabel_);
    headerLayout->addStretch(1);
    simpleHeader_ = new SimpleWorkspaceHeader(SimpleWorkspaceHeaderViewSlices::of(store_), *simpleContext_, header_);
    headerLayout->addWidget(simpleHeader_, 1);
    detailLayout_->addWidget(header_);

    mainArea_ = new QStackedWidget(detail_);
    mainArea_->setObjectName("root.mainArea");
    welcome_ = new WelcomeView(store_.core, store_.opening, showGuide, mainArea_);
    mainArea_->addWidget(welcome_);
    finishCheck_ = new FinishCheckView(store_.core, store_.navigation, store_.viewEdits, store_.images, store_.inspection,
                                       model_->checklistDraft, mainQueue, mainArea_);
    mainArea_->addWidget(finishCheck_);
    if (workspace && workspace->canvas && workspace->controls) {
        workspace_ = new WorkspaceView(WorkspaceViewSlices::of(store_), session_, mainQueue, *workspace, mainArea_);
        mainArea_->addWidget(workspace_);
    } else {
        mainArea_->addWidget(region("workspaceLayout", QStringLiteral("比較ワークスペース"), mainArea_));
    }
    if (workspace && workspace->canvas && workspace->controls) {
        floating_ = new FloatingComparisonView(FloatingComparisonViewSlices::of(store_), session_, *workspace->canvas,
                                               mainQueue, workspace->loupeDisplay, mainArea_);
        mainArea_->addWidget(floating_);
    } else {
        mainArea_->addWidget(region("legacyComparison", QStringLiteral("比較ページ"), mainArea_));
    }
    detailLayout_->addWidget(mainArea_, 1);
    statusBar_ = new QStackedWidget(detail_);
    statusBar_->setObjectName("root.statusBar");
    detailedStatusBar_ = new StatusBarView(store_.core, store_.images, *statusModel_, statusBar_);
    statusBar_->addWidget(detailedStatusBar_);
    auto* simpleFoot = new QWidget(statusBar_);
    simpleFoot->setObjectName("simpleFoot");
    auto* simpleFootLayout = new QVBoxLayout(simpleFoot);
    simpleFootLayout->setContentsMargins(0, 0, 0, 0);
    simpleFootLayout->setSpacing(0);
    selectionBar_ = new SimpleSelectionBar(SimpleSelectionBarSlices::of(store_), *simpleContext_, simpleFoot);
    simpleFootLayout->addWidget(selectionBar_);
    friendlySaveStatus_ =
        new FriendlySaveStatusView(FriendlySaveStatusSlices::of(store_), *simpleContext_, simpleFoot);
    simpleFootLayout->addWidget(friendlySaveStatus_);
    statusBar_->addWidget(simpleFoot);
    statusBar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    detailLayout_->addWidget(statusBar_);
    split_->addWidget(sidebar_);
    split_->addWidget(detail_);
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({280, 1000});
    arrangement_->addWidget(split_);

    // The focus view: a strip over the main area.
    focusView_ = new QWidget(arrangement_);
    focusView_->setObjectName("focusWorkspace");
    focusLayout_ = new QVBoxLayout(focusView_);
    focusLayout_->setContentsMargins(0, 0, 0, 0);
    focusLayout_->setSpacing(0);
    focusStrip_ = new FocusWorkspaceStrip(ReviewFlowGuideSlices::of(store_), *simpleContext_, focusView_);
    focusLayout_->addWidget(focusStrip_);
    arrangement_->addWidget(focusView_);

    // The overlays: the boards fill the window (made when one comes up), the cards sit in its middle.
    auto* card = new QFrame(this);
    card->setObjectName("overlay.card");
    card->setProperty("card", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 28, 28, 28);
    cardLayout->setSpacing(12);
    auto* busy = new QProgressBar(card);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    cardLayout->addWidget(busy);
    overlayTitle_ = new QLabel(card);
    overlayTitle_->setTextFormat(Qt::PlainText);
    QFont headline = overlayTitle_->font();
    headline.setWeight(QFont::DemiBold);
    overlayTitle_->setFont(headline);
    cardLayout->addWidget(overlayTitle_, 0, Qt::AlignHCenter);
    overlayDetail_ = new QLabel(card);
    overlayDetail_->setTextFormat(Qt::PlainText);
    overlayDetail_->setProperty("secondary", true);
    cardLayout->addWidget(overlayDetail_, 0, Qt::AlignHCenter);
    overlayNote_ = new QLabel(card);
    overlayNote_->setTextFormat(Qt::PlainText);
    overlayNote_->setProperty("secondary", true);
    cardLayout->addWidget(overlayNote_, 0, Qt::AlignHCenter);
    overlay_ = card;
    overlay_->hide();
    alerts_ = new WindowAlerts(*model_, *this, [this] { refresh(); });

    refresh();
}

RootView::~RootView() {
    // The sheet goes with the view, without telling the model.
    if (sheet_) {
        sheet_->disconnect(this);
        delete sheet_;
    }
}

void RootView::appeared() {
    model_->appeared();
    refresh();
    // Built off the user's action, so that opening it only shows it.
    if (!keptSettings_)
        QTimer::singleShot(0, this, [this] {
            if (!keptSettings_) keptSettingsSheet();
        });
}

void RootView::setSettingsViews(SettingsSheetViews views) {
    settingsViews_ = std::move(views);
    if (!keptSettings_) return;
    if (sheet_ == keptSettings_.data()) {
        keptSettingsStale_ = true;
    } else {
        keptSettings_->deleteLater();
        keptSettings_ = nullptr;
    }
}

void RootView::letSheetGo(QDialog* sheet) {
    if (sheet != keptSettings_.data()) {
        sheet->deleteLater();
        return;
    }
    keptSettings_->park();
    if (std::exchange(keptSettingsStale_, false)) {
        keptSettings_->deleteLater();
        keptSettings_ = nullptr;
    }
}

void RootView::refresh() {
    const RootRouting routing = model_->routing();
    refreshArrangement(routing);
    refreshOverlay(routing);
    // The board covers the whole window: what lies behind it is refreshed
    // once when it goes, not at every change while it is up.
    if (boardView_) {
        behindStale_ = true;
    } else {
        behindStale_ = false;
        refreshBehindBoard(routing);
    }
    refreshSheet();
    alerts_->refresh();
}

void RootView::refreshBehindBoard(const RootRouting& routing) {
    focusStrip_->refresh(routing.arrangement == RootRouting::Arrangement::focusWorkspace);
    welcome_->refresh();
    if (workspace_ && mainArea_->currentWidget() == workspace_) workspace_->refresh();
    if (floating_ && mainArea_->currentWidget() == floating_) floating_->refresh();
    if (mainArea_->currentWidget() == finishCheck_) finishCheck_->refresh();
    const bool simple = session_.state().simpleInterface;
    sidebar_->setCurrentIndex(simple ? 1 : 0);
    statusBar_->setCurrentIndex(simple ? 1 : 0);
    if (!simple) {
        detailedSidebar_->refresh();
        detailedStatusBar_->refresh();
    } else {
        friendlySidebar_->refresh();
        friendlySaveStatus_->refresh();
        // The comparison workspace carries the selection bar while a project is open, in either arrangement.
        selectionBar_->setVisible(routing.mainArea == RootRouting::MainArea::workspaceLayout ||
                                  (routing.mainArea == RootRouting::MainArea::legacyComparison && floating_ &&
                                   floating_->showsSelectionBar()));
        selectionBar_->refresh();
    }
    const bool simpleHeader = routing.header == RootRouting::Header::simpleHeader;
    simpleHeader_->setVisible(simpleHeader);
    headerLabel_->setVisible(!simpleHeader);
    if (simpleHeader) simpleHeader_->refresh();
    statusBar_->setMaximumHeight(statusBar_->currentWidget()->sizeHint().height());
}

void RootView::refreshOverviewBoard() {
    refreshOverlay(model_->routing());
    // The board's own change closed it: the screen behind shows as it is now.
    if (!boardView_ && behindStale_) refresh();
}

void RootView::refreshArrangement(const RootRouting& routing) {
    const bool focus = routing.arrangement == RootRouting::Arrangement::focusWorkspace;
    // The main area moves between the two arrangements.
    if (focus && mainArea_->parentWidget() != focusView_) {
        focusLayout_->addWidget(mainArea_, 1);
    } else if (!focus && mainArea_->parentWidget() != detail_) {
        detailLayout_->insertWidget(1, mainArea_, 1);
    }
    QWidget* const page = focus ? focusView_ : static_cast<QWidget*>(split_);
    if (arrangement_->currentWidget() != page) {
        arrangement_->setCurrentWidget(page);
        // The stack hands the keyboard to the first control of the new page (a
        // slider of the review area), which would then keep the workspace keys,
        // Tab among them, from the window: the new arrangement starts with the
        // keyboard on the window.
        if (QWidget* holder = QApplication::focusWidget(); holder && page->isAncestorOf(holder)) holder->clearFocus();
    }
    // The comparison toolbar is the workspace's own top row; only the simple header stands here.
    header_->setVisible(routing.header == RootRouting::Header::simpleHeader);
    headerLabel_->setText(routing.header == RootRouting::Header::simpleHeader ? QStringLiteral("シンプル表示のヘッダー")
                                                                              : QStringLiteral("比較ツールバー"));
    header_->setObjectName(routing.header == RootRouting::Header::simpleHeader ? "root.simpleHeader" : "root.toolbar");
    mainArea_->setCurrentIndex(static_cast<int>(routing.mainArea));
    arrangement_->setEnabled(routing.arrangementEnabled);
}

void RootView::refreshOverlay(const RootRouting& routing) {
    using O = RootRouting::Overlay;
    const bool boardShown = routing.overlay == O::overviewBoard || routing.overlay == O::startBoard;
    // The board's own state goes with it; a board of the other purpose is a new board.
    store_.board.follow();
    const auto purpose = store_.board.state().purpose;
    const bool wantedIntake = routing.overlay == O::startBoard;
    if (boardView_ && (!boardShown || !purpose || boardView_->madeForIntake() != wantedIntake)) delete boardView_.data();
    if (boardShown && purpose) {
        if (!boardView_) {
            auto services = OverviewImageLoader::cacheServices(store_.images.imageCache(), *overviewQueues_, mainQueue_);
            if (overviewTilePreview_) {
                services.preview = overviewTilePreview_;
                services.first = overviewTileFirst_;
            }
            boardView_ = new OverviewBoardView(store_.board, store_.navigation, store_.core, store_.browse,
                                               std::move(services), agent_, this);
            boardView_->setGeometry(rect());
            boardView_->show();
        }
        boardView_->refresh();
        boardView_->raise();
    }
    const bool card = routing.overlay == O::openingCard || routing.overlay == O::fileOperation;
    overlay_->setVisible(card);
    if (routing.overlay == O::openingCard) {
        overlayTitle_->setText(qs(RootViewModel::kOpeningTitle));
        overlayDetail_->setText(qs(model_->openingDetail()));
        overlayDetail_->setVisible(true);
        overlayNote_->setText(qs(RootViewModel::kOpeningNote));
        overlayNote_->setVisible(true);
    } else if (routing.overlay == O::fileOperation) {
        overlayTitle_->setText(qs(RootViewModel::kFileOperationText));
        overlayDetail_->setVisible(false);
        overlayNote_->setVisible(false);
    }
    if (card) overlay_->raise();
    placeOverlay();
}

void RootView::placeOverlay() {
    if (boardView_) boardView_->setGeometry(rect());
    overlay_->adjustSize();
    const QSize size = overlay_->sizeHint().expandedTo(QSize(360, 0));
    overlay_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlay();
}

void RootView::setHelpDesk(HelpDesk* desk) { helpSeam_->setDesk(desk); }

void RootView::setAgentLink(AgentLink* agent) {
    agent_ = agent;
    faceStatus_->setAgentLink(agent);
}

ShellHelpSeam& RootView::helpSeam() const { return *helpSeam_; }

}  // namespace selvarin::ui
