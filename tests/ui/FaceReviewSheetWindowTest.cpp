// The face review sheet in the real window over the test portrait: opened
// from the store, the photos analysed on this computer, the list walked with
// Ctrl+Alt+↓ and Ctrl+Alt+↑, an eye confirmed from a face card's menu, the
// policy changed, the proposal applied and taken back; the agent menu's
// folder chosen in the window's folder dialog. Screenshots of the chosen
// portrait, its face cards, the policy block and an empty list, light and
// dark, go to $SELVARIN_SCREENSHOT_DIR (else a folder of the test's own).
#include "agent/AgentLinkSwitch.h"
#include "agent/AgentPhotoLibrary.h"
#include "agent/store/AgentLink.h"
#include "faces/FacePhotos.h"
#include "faces/HeldFaceWorker.h"
#include "faces/store/FaceReview.h"
#include "imaging/ImageTransform.h"
#include "store/AppStore.h"
#include "ui/AppWindowRig.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/comparison/StatusBarView.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/faces/FaceEvidenceView.h"
#include "ui/faces/FaceReviewPhotoView.h"
#include "ui/faces/FaceReviewSheet.h"
#include "ui/simple/SimpleWorkspaceHeader.h"
#include "workspace/simple/ReviewFlowGuideModel.h"
#include "workspace/shell/ShellSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace selvarin::testing {
namespace {

// Presses the sheet's real widgets, found by object name, and checks both what they show and what
// the store holds afterwards. The first fixture opens three photos and lets an analysis run
// through; the second opens six and gives the application a worker that does only as many jobs as
// it is allowed, so a run can be stopped at a known photo. Clicks often start work that ends
// later, so the tests wait with the rig's settle for a state, pump, and then read the labels.
// Asset records are replaced with the project, so ids or copies are kept across changes.
class FaceReviewSheetWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder = rig.photos.path() / "肖像の撮影";
        const imaging::Image& portrait = astronaut();
        writePhoto(folder / "portrait_1.jpg", portrait);
        // Mirrored, so the second portrait is a different picture that still holds one face.
        writePhoto(folder / "portrait_2.jpg", mirrored(portrait));
        // The lower third of the frame: no face at all.
        writePhoto(folder / "scene_3.jpg", imaging::cropImage(portrait, 0, 340, 512, 172));
        rig.openForReview(folder);
        ASSERT_TRUE(rig.store().core().project().has_value());
    }
    void TearDown() override {
        // The first test ends in the dark appearance; light is put back while the session still
        // exists.
        rig.app.session().setAppearanceMode(SelvarinAppearance::light);
        rig.closeSheets();
    }

    FaceReview& review() { return rig.store().faceReview(); }
    // Null when no sheet is up and when the one shown is of another type. It is asked for anew on
    // each use, because the sheet goes away when it is closed.
    ui::FaceReviewSheet* sheet() { return qobject_cast<ui::FaceReviewSheet*>(rig.root().presentedSheet()); }
    template <class W>
    W* find(const char* name) {
        // Call this only with the sheet open. A missing name is recorded as a failure under that
        // name, but the null pointer is still returned, because EXPECT does not leave the
        // function.
        W* widget = sheet()->findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    void openSheet() {
        review().openFaceReview();
        // The sheet alone is not enough: later steps dereference the report, so its arrival is
        // awaited too.
        ASSERT_TRUE(rig.settle([&] { return sheet() != nullptr && review().state().report != nullptr; }));
        rig.pump();
    }
    void analyse() {
        // Noted before the click, because waiting for "not busy" alone could succeed before the
        // run had begun. A changed generation proves that a run has finished since.
        const auto before = review().state().lastCompletedGeneration;
        find<QPushButton>("faceReview.analyze")->click();
        // The run that the click started saved its final report.
        ASSERT_TRUE(rig.settle([&] {
            return !review().state().busy && review().state().lastCompletedGeneration != before;
        }));
        // One entry for each photo, the one without a face included.
        ASSERT_EQ(review().state().report->assets.size(), 3u);
        rig.pump();
    }
    // Valid until the project changes.
    const AssetRecord& asset(const std::string& name) {
        for (const AssetRecord& a : rig.store().core().project()->assets)
            if (a.originalName == name) return a;
        // The function returns a reference, so it has nothing to give back for an unknown name;
        // throwing fails the test at once.
        throw std::out_of_range(name);
    }
    void chooseInList(const std::string& name) {
        // The choice is made in the model and not by a click, so the sheet has to be refreshed
        // afterwards to show it.
        sheet()->model().select(asset(name).id);
        sheet()->refresh();
        rig.pump();
    }
    // Drawn (so that the views in sight ask for their pixels), then every load ended.
    bool settled() {
        (void)sheet()->grab();
        return rig.settle([&] { return sheet()->evidenceSettled(); });
    }
    QAction* agentAction(const char* name) {
        QToolButton* button = find<QToolButton>("faceReview.agentMenu");
        // The menu is never popped up here, so the signal is sent by hand to let whatever is
        // connected to it run as it would on opening. Fetch an action again after a change of
        // state, since one fetched earlier has not been through this.
        Q_EMIT button->menu()->aboutToShow();
        // Searched at every depth, so that actions belonging to submenus are found as well.
        return button->menu()->findChild<QAction*>(QString::fromUtf8(name), Qt::FindChildrenRecursively);
    }
    // Runs twice on the same sheet, once for each appearance, so it has to cope with what its
    // first pass left open and must leave the search empty at its end.
    void screenshots(const std::string& mode) {
        chooseInList("portrait_1.jpg");
        // The button is a toggle: pressing it while the whole photo is already shown would hide it
        // again.
        if (!sheet()->model().showWholePhoto()) find<QToolButton>("faceReview.showWholePhoto")->click();
        rig.pump();
        sheet()->model().selectFace(0);
        sheet()->refresh();
        rig.pump();
        ASSERT_TRUE(settled());
        rig.pump();
        rig.sheetScreenshot("face-review-portrait-" + mode);
        const auto cards = sheet()->cards();
        ASSERT_FALSE(cards.empty());
        // Taken from the card's parent so that a margin around the card is in the picture. Six
        // pixels on each side turn a card of 200 by 100 into an image of 212 by 112.
        rig.save(cards.front()->parentWidget()->grab(cards.front()->geometry().adjusted(-6, -6, 6, 6)).toImage(),
                 "face-review-cards-" + mode);
        QWidget* policy = find<QWidget>("faceReview.policy");
        // A missing spin box is taken to mean that the policy block is folded. After unfolding it
        // the block is looked up again, because the redraw may have put another widget in its
        // place.
        if (!sheet()->findChild<QSpinBox*>("faceReview.picksPerGroup")) {
            find<QToolButton>("faceReview.policyToggle")->click();
            rig.pump();
            policy = find<QWidget>("faceReview.policy");
        }
        rig.save(policy->grab().toImage(), "face-review-policy-" + mode);
        // An empty list: a file name no photo has.
        QLineEdit* search = find<QLineEdit>("faceReview.search");
        QTest::keyClicks(search, QStringLiteral("zzz"));
        rig.pump();
        EXPECT_EQ(text("faceReview.position"), QStringLiteral("0 / 0"));
        EXPECT_EQ(text("faceReview.empty"), QStringLiteral("該当する写真はありません"));
        EXPECT_FALSE(find<QToolButton>("faceReview.previous")->isEnabled());
        EXPECT_FALSE(find<QToolButton>("faceReview.next")->isEnabled());
        rig.sheetScreenshot("face-review-empty-" + mode);
        search->clear();
        QTest::keyClick(search, Qt::Key_Backspace);
        // Clearing the field from code does not raise the signal for typed edits, so the model's
        // search is emptied directly too. If the filter stayed on "zzz", the second pass would
        // start from an empty list.
        sheet()->model().setSearch("");
        sheet()->refresh();
        rig.pump();
    }

    AppWindowRig rig;
    fs::path folder;
};

// The steps build on one another: the confirmation and the proposal need the analysis, and the
// undo needs an applied proposal. A new step has to leave the policy and the decisions as the next
// one expects them.
TEST_F(FaceReviewSheetWindow, analysesWalksConfirmsChangesThePolicyAppliesAndUndoes) {
    openSheet();
    EXPECT_EQ(rig.root().presentedSheet()->objectName(), QStringLiteral("sheet.faceReview"));
    EXPECT_EQ(text("faceReview.status"), QStringLiteral("未解析。このコンピュータだけで解析できます"));
    // Before any run every photo counts as still to be checked, the one without a face included.
    EXPECT_EQ(text("faceReview.counts"), QStringLiteral("要確認 3 / 3 ファイル"));
    EXPECT_FALSE(find<QPushButton>("faceReview.propose")->isEnabled()) << "no report with photos yet";

    analyse();
    EXPECT_TRUE(text("faceReview.status").startsWith(QStringLiteral("解析記録保存済み 3枚")));
    EXPECT_EQ(text("faceReview.listCount"), QStringLiteral("3 / 3 ファイル"));
    EXPECT_TRUE(find<QPushButton>("faceReview.propose")->isEnabled());
    // Used for the loop below only. Later steps read the report from the state again, since
    // changes to the policy are saved into it.
    const auto& report = *review().state().report;
    for (const std::string name : {"portrait_1.jpg", "portrait_2.jpg", "scene_3.jpg"}) {
        const platform::Uuid id = asset(name).id;
        // Matched by id, because the order of the report's entries is not something this test
        // relies on.
        const auto photo = std::find_if(report.assets.begin(), report.assets.end(),
                                        [&](const FaceAssetReview& a) { return a.id == id; });
        ASSERT_NE(photo, report.assets.end()) << name;
        // The expected count follows from the file name: one face for each portrait, none for the
        // scene, which shows that an empty result is still recorded.
        EXPECT_EQ(photo->faces.size(), name.starts_with("portrait") ? 1u : 0u) << name;
    }

    // Walking the list with the keys.
    sheet()->model().select(sheet()->model().ids().front());
    sheet()->refresh();
    EXPECT_EQ(text("faceReview.position"), QStringLiteral("1 / 3"));
    EXPECT_FALSE(find<QToolButton>("faceReview.previous")->isEnabled());
    // Ctrl+Alt+↓ and Ctrl+Alt+↑ press the arrows (a button's shortcut clicks it a moment later).
    QToolButton* previous = find<QToolButton>("faceReview.previous");
    QToolButton* next = find<QToolButton>("faceReview.next");
    EXPECT_EQ(previous->toolTip(), QStringLiteral("前の写真（Ctrl+Alt+↑）"));
    EXPECT_EQ(next->toolTip(), QStringLiteral("次の写真（Ctrl+Alt+↓）"));
    auto press = [&](Qt::Key key, const QString& position) {
        QTest::keyClick(sheet(), key, Qt::ControlModifier | Qt::AltModifier);
        // False if the label never reaches the position, so the caller's expectation names the key
        // press that failed.
        return rig.settle([&] { return text("faceReview.position") == position; });
    };
    EXPECT_TRUE(press(Qt::Key_Down, QStringLiteral("2 / 3")));
    EXPECT_TRUE(press(Qt::Key_Down, QStringLiteral("3 / 3")));
    EXPECT_FALSE(next->isEnabled()) << "the last listed photo";
    EXPECT_TRUE(press(Qt::Key_Up, QStringLiteral("2 / 3")));
    EXPECT_TRUE(previous->isEnabled());
    // The label counts from one and the ids from zero, so "2 / 3" stands for the entry at index 1.
    EXPECT_EQ(sheet()->model().assetID(), sheet()->model().ids()[1]);

    // The portrait with its face box and card.
    chooseInList("portrait_1.jpg");
    const AssetRecord portrait = asset("portrait_1.jpg");  // a copy: the project is replaced by every change
    EXPECT_EQ(text("faceReview.detailName"), QStringLiteral("portrait_1.jpg"));
    EXPECT_EQ(text("faceReview.detailStatus"), QStringLiteral("未判定"));
    EXPECT_EQ(text("faceReview.detected"), QStringLiteral("検出1人"));
    find<QToolButton>("faceReview.showWholePhoto")->click();
    rig.pump();
    ASSERT_NE(sheet()->photoView(), nullptr);
    ASSERT_TRUE(settled());
    // The first wait can succeed before the view has begun to load, when there is nothing to wait
    // for. So the load has to exist first, and the wait after it is for that load's end.
    ASSERT_TRUE(rig.settle([&] { return sheet()->photoView()->image().load() != nullptr; })) << "drawn, then loaded";
    ASSERT_TRUE(settled());
    EXPECT_NE(sheet()->photoView()->image().load()->image(), nullptr) << "the whole photo is shown";
    ASSERT_EQ(sheet()->photoView()->boxes().size(), 1u);
    EXPECT_EQ(sheet()->photoView()->boxes().front()->accessibleName(), QStringLiteral("顔1を確認"));
    sheet()->photoView()->boxes().front()->click();
    rig.pump();
    // The box is labelled from one but faces are indexed from zero: the box for face 1 selects
    // index 0, and the card's object name below ends in ".0".
    EXPECT_EQ(sheet()->model().selectedFace(), std::optional<std::int64_t>(0));
    const std::string cardName = "faceReview.face." + portrait.id.text() + ".0";
    QWidget* card = find<QWidget>(cardName.c_str());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->property("selectedFace").toBool());
    ASSERT_TRUE(settled());
    auto* crop = card->findChild<ui::FaceEvidenceView*>("faceReview.crop");
    ASSERT_NE(crop, nullptr);
    // As with the whole photo, the load has to have started before waiting for its end means
    // anything.
    ASSERT_TRUE(rig.settle([&] { return crop->load() != nullptr; })) << "the card in sight starts its crop";
    ASSERT_TRUE(settled());
    ASSERT_NE(crop->load()->image(), nullptr) << crop->load()->failure().value_or("");
    // The source portrait is 512 pixels wide, so an image of that width would be the whole photo
    // and not a cut-out.
    EXPECT_LT(crop->load()->image()->width(), 512) << "the face is cut out of the preview";

    // A person confirms the eyes from the card's menu.
    QMenu* menu = card->findChild<QToolButton*>("faceReview.faceMenu")->menu();
    menu->findChild<QAction*>("open")->trigger();
    ASSERT_TRUE(rig.settle([&] {
        // Read from the state on each try; a reference taken before the click could go on showing
        // the old policy.
        const auto& policy = review().state().report->policy;
        // The count is asked before the lookup, because at() throws for a missing key and this
        // condition is also tried while the confirmation is still on its way.
        return policy.eyeConfirmations.count(portrait.id) && policy.eyeConfirmations.at(portrait.id).count(0);
    }));
    rig.pump();
    EXPECT_EQ(review().state().report->policy.eyeConfirmations.at(portrait.id).at(0), HumanEyeConfirmation::open);
    EXPECT_EQ(text("faceReview.confirmation"), QStringLiteral("人が開眼を確認"));

    // The policy: two picks per group.
    find<QToolButton>("faceReview.policyToggle")->click();
    rig.pump();
    QSpinBox* picks = find<QSpinBox>("faceReview.picksPerGroup");
    ASSERT_NE(picks, nullptr);
    EXPECT_EQ(picks->maximum(), 5);
    EXPECT_EQ(picks->minimum(), 1);
    // Setting the value raises the box's change signal as a person's edit would. Two lies within
    // the range of 1 to 5, so it is not clamped.
    picks->setValue(2);
    ASSERT_TRUE(rig.settle([&] { return review().state().report->policy.picksPerGroup == 2; }));
    rig.pump();
    // The report survives a change of policy, but the status asks for the proposal to be made
    // again, which the next step does.
    EXPECT_EQ(review().state().status, "解析条件を保存しました。提案を作り直してください");
    EXPECT_EQ(text("faceReview.picksPerGroup.label"), QStringLiteral("候補ごとの推薦：最大2ショット"));

    // The proposal, applied and taken back.
    find<QPushButton>("faceReview.propose")->click();
    // Ends on either outcome, a proposal or a file step that is over without one. The second wait
    // then asks for the proposal itself and prints the status if none came.
    ASSERT_TRUE(rig.settle([&] { return review().state().proposal != nullptr || !review().fileStepPending(); }));
    ASSERT_TRUE(rig.settle([&] { return review().state().proposal != nullptr; })) << review().state().status;
    rig.pump();
    const auto summary = sheet()->model().proposalSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(text("faceReview.summary").toStdString(), summary->text());
    // An assertion, since applying a proposal that keeps nothing could not turn the portrait into
    // a keep below.
    ASSERT_GT(summary->keeps, 0u) << "the portraits are worth keeping";
    QPushButton* apply = find<QPushButton>("faceReview.apply");
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(find<QPushButton>("faceReview.undo")->isEnabled());
    apply->click();
    // Both halves matter: the proposal has to be gone and its write finished before the decisions
    // are read.
    ASSERT_TRUE(rig.settle([&] { return review().state().proposal == nullptr && !review().fileStepPending(); }));
    rig.pump();
    EXPECT_TRUE(review().state().status.ends_with("ショットの提案を保存しました。Ctrl+Zで一括取消できます"))
        << review().state().status;
    EXPECT_EQ(asset("portrait_1.jpg").review, ReviewState::keep);
    // Applying is the person's own act, so the decision counts as manual although the proposal was
    // computed.
    EXPECT_EQ(asset("portrait_1.jpg").decisionOrigin, DecisionOrigin::manual);
    QPushButton* undo = find<QPushButton>("faceReview.undo");
    EXPECT_TRUE(undo->isEnabled());
    undo->click();
    // The asset is looked up on each try, because the undo replaces the project and a reference
    // kept from before would dangle.
    ASSERT_TRUE(rig.settle([&] { return asset("portrait_1.jpg").review == ReviewState::unreviewed; }));
    rig.pump();
    // One undo has to take back the whole proposal, so all the photos are checked and not just the
    // one awaited.
    for (const AssetRecord& a : rig.store().core().project()->assets)
        EXPECT_EQ(a.review, ReviewState::unreviewed) << a.originalName;
    EXPECT_FALSE(find<QPushButton>("faceReview.undo")->isEnabled());

    screenshots("light");
    rig.app.session().setAppearanceMode(SelvarinAppearance::dark);
    rig.pump();
    sheet()->refresh();
    screenshots("dark");

    find<QPushButton>("faceReview.close")->click();
    ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
    EXPECT_FALSE(review().state().showingFaceReview);
}

TEST_F(FaceReviewSheetWindow, theAgentMenuChoosesItsFolderInTheFolderDialogAndSwitchesTheLink) {
    openSheet();
    ASSERT_NE(rig.store().agentLink(), nullptr);
    // The same action both connects and stops the link, and its text tells which, so it is fetched
    // again after each switch.
    QAction* connection = agentAction("faceReview.agent.connection");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->text(), QStringLiteral("ChatGPTに接続"));
    EXPECT_FALSE(connection->isEnabled()) << "no link folder yet";
    EXPECT_FALSE(agentAction("faceReview.agent.packageMenu")->isEnabled());
    EXPECT_TRUE(agentAction("faceReview.agent.addLibrary")->isEnabled()) << "a library needs no link folder";
    EXPECT_FALSE(agentAction("faceReview.agent.exportJson")->isEnabled()) << "no photo analysed yet";
    QAction* choose = agentAction("faceReview.agent.chooseFolder");
    ASSERT_TRUE(choose->isEnabled());

    const fs::path linkFolder = rig.home.path() / "ChatGPT連携";
    fs::create_directories(linkFolder);
    // The trigger has to return while the dialog is still up, because the test itself finds the
    // dialog among the top-level widgets and answers it. A dialog running its own nested loop
    // would hang here.
    choose->trigger();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(rig.settle([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle().toStdString(), AgentLinkSwitch::kChooserMessage);
    // The signal stands for the person's choice, so nothing has to be picked in the dialog. It
    // goes out before close(), which rejects a visible dialog.
    Q_EMIT dialog->fileSelected(QString::fromStdString(linkFolder.string()));
    dialog->close();
    ASSERT_TRUE(rig.settle([&] { return !rig.store().agentLink()->linkSwitch().agentFolderPath().empty(); }));
    rig.pump();
    sheet()->refresh();
    EXPECT_EQ(agentAction("faceReview.agent.folderPath")->text().toStdString(),
              rig.store().agentLink()->linkSwitch().agentFolderPath());
    EXPECT_TRUE(agentAction("faceReview.agent.packageMenu")->isEnabled());
    // The test accepts the link being on or off once the folder is chosen. If it is on, its folder
    // must be locked, and it is stopped first, so both paths reach the checks below with the link
    // off.
    if (rig.store().agentLink()->linkSwitch().agentEnabled()) {
        EXPECT_FALSE(agentAction("faceReview.agent.chooseFolder")->isEnabled()) << "while the link runs";
        QAction* stop = agentAction("faceReview.agent.connection");
        EXPECT_EQ(stop->text(), QStringLiteral("ChatGPT連携を停止"));
        stop->trigger();
        ASSERT_TRUE(rig.settle([&] { return !rig.store().agentLink()->linkSwitch().agentEnabled(); }));
        rig.pump();
    }
    EXPECT_EQ(find<QLabel>("faceReview.agentStatus")->text(), QStringLiteral("ChatGPT連携オフ"));
    QAction* start = agentAction("faceReview.agent.connection");
    EXPECT_EQ(start->text(), QStringLiteral("ChatGPTに接続"));
    EXPECT_TRUE(start->isEnabled()) << "a folder is chosen";
    EXPECT_TRUE(agentAction("faceReview.agent.chooseFolder")->isEnabled());
}

TEST_F(FaceReviewSheetWindow, theAgentMenuAddsAPhotoLibraryAndAsksWhereThePackageGoes) {
    openSheet();
    AgentLink* link = rig.store().agentLink();
    ASSERT_NE(link, nullptr);
    // Returns null, with a failure recorded, if no dialog appears, so callers assert on the
    // result. It takes any visible folder dialog, which is why each one is closed before the next
    // is asked for.
    auto shownDialog = [&] {
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(rig.settle([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        return dialog;
    };

    const fs::path library = rig.home.path() / "写真ライブラリ";
    // A shoot folder inside, so that the library added is not an empty one.
    fs::create_directories(library / "2026-12-01 結婚式");
    agentAction("faceReview.agent.addLibrary")->trigger();
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    Q_EMIT dialog->fileSelected(QString::fromStdString(library.string()));
    dialog->close();
    ASSERT_TRUE(rig.settle([&] { return link->agentStatus() == std::string(AgentPhotoLibraryStore::kAddedStatus); }));
    rig.pump();
    sheet()->refresh();
    EXPECT_EQ(find<QLabel>("faceReview.agentStatus")->text().toStdString(), AgentPhotoLibraryStore::kAddedStatus);

    // The package item asks for its folder once a link folder is chosen; a cancelled question says nothing.
    const fs::path linkFolder = rig.home.path() / "ChatGPT連携";
    fs::create_directories(linkFolder);
    agentAction("faceReview.agent.chooseFolder")->trigger();
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    Q_EMIT dialog->fileSelected(QString::fromStdString(linkFolder.string()));
    dialog->close();
    ASSERT_TRUE(rig.settle([&] { return !link->linkSwitch().agentFolderPath().empty(); }));
    rig.pump();
    sheet()->refresh();
    QAction* culling = agentAction("faceReview.agent.packageCulling");
    ASSERT_NE(culling, nullptr);
    ASSERT_TRUE(culling->isEnabled());
    const std::string before = link->agentStatus();
    culling->trigger();
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // Gives a late status or error the chance to appear before the two comparisons.
    rig.pump();
    EXPECT_EQ(link->agentStatus(), before);
    EXPECT_EQ(rig.store().core().save().errorMessage, std::nullopt);
}


// The analysis in the background while the photographer culls, in the real
// window over six portraits with the real face engine: the run is held at a
// known photo by the face review's worker (no clock), the sheet closed, a
// photo clicked and kept with its key in the workspace while the header's
// guide button shows the run's progress; the sheet opened again shows the run
// where it stands, and the run's end comes back to the guide button. The
// sheet's stop ends a run at once, and the run's threads are done once its
// worker has nothing left. Screenshots of the sheet and the window go to
// $SELVARIN_SCREENSHOT_DIR.
class FaceAnalysisBesideCullingWindow : public ::testing::Test {
protected:
    // Some of the expected labels spell this number out, as in "1/6", so they have to change with
    // it.
    static constexpr int kPortraits = 6;

    void SetUp() override {
        const fs::path folder = rig.photos.path() / "六枚の肖像";
        const imaging::Image& portrait = astronaut();
        for (int i = 0; i < kPortraits; ++i) {
            const imaging::Image photo = i % 2 ? mirrored(portrait) : portrait;
            // Each photo is 24 pixels smaller than the one before: 512, 488, 464, 440, 416, 392.
            // With every second one mirrored, no two files hold the same picture.
            const int side = 512 - 24 * i;
            writePhoto(folder / ("portrait_" + std::to_string(i + 1) + ".jpg"), imaging::resizeImage(photo, side, side));
        }
        rig.openForReview(folder);
        ASSERT_TRUE(rig.store().core().project().has_value());
        ASSERT_EQ(rig.store().core().project()->assets.size(), static_cast<std::size_t>(kPortraits));
        // Keyboard shortcuts reach only the active window, and the culling test presses one.
        rig.window().activateWindow();
        rig.pump();
    }
    void TearDown() override {
        // A test that fails half way leaves the worker held, so the release comes first to let
        // waiting jobs end before the sheet closes and the application goes.
        worker->release();
        rig.closeSheets();
    }

    FaceReview& review() { return rig.store().faceReview(); }
    const FaceReviewState& state() { return rig.store().faceReview().state(); }
    ui::FaceReviewSheet* sheet() { return qobject_cast<ui::FaceReviewSheet*>(rig.root().presentedSheet()); }
    template <class W>
    W* inSheet(const char* name) {
        // Copes with a closed sheet: the name is reported and null returned.
        W* widget = sheet() ? sheet()->findChild<W*>(QString::fromUtf8(name)) : nullptr;
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* guideButton() {
        return rig.root().simpleHeader()->findChild<QPushButton*>(ReviewFlowGuideButtonContent::kIdentifier);
    }
    // Opened from the simple interface's tools menu, as the photographer does.
    void openFromTools() {
        QAction* item = rig.simpleToolsItem("tools.faceReview");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ASSERT_TRUE(rig.settle([&] { return sheet() != nullptr && state().report != nullptr; }));
        rig.pump();
    }
    void closeWithItsButton() {
        QPushButton* close = inSheet<QPushButton>("faceReview.close");
        ASSERT_NE(close, nullptr);
        close->click();
        ASSERT_TRUE(rig.settle([&] { return rig.root().presentedSheet() == nullptr; }));
        rig.pump();
    }
    // The analysis started with the sheet's button and held once its first photo is handed back.
    void startHeldAfterTheFirstPhoto() {
        // Held before the click; otherwise the run could get past the first photo before it was
        // stopped.
        worker->hold();
        QPushButton* analyze = inSheet<QPushButton>("faceReview.analyze");
        ASSERT_NE(analyze, nullptr);
        analyze->click();
        // Checked without waiting: the click itself has to mark the run as busy.
        ASSERT_TRUE(state().busy);
        worker->allow(2);  // the start, then the first photo
        // No further job is allowed after these two, so the progress stays at 1 and the tests can
        // compare labels such as "1/6" exactly.
        ASSERT_TRUE(rig.settle([&] { return state().progress == 1; }));
        rig.pump();
    }
    // An unknown id reads as unreviewed, so a wait for a keep would run out instead of crashing.
    ReviewState reviewOf(const platform::Uuid& id) {
        for (const AssetRecord& a : rig.store().core().project()->assets)
            if (a.id == id) return a.review;
        return ReviewState::unreviewed;
    }

    // Has to stay declared before the rig, whose initializer sets it. Declared after it, the
    // nullptr here would be assigned later and wipe the pointer.
    HeldFaceWorker* worker = nullptr;  // the application's own; it goes with the application
    AppWindowRig rig{[this] {
        auto held = std::make_shared<HeldFaceWorker>();
        // The plain pointer is taken before the move below, which leaves the shared one empty.
        worker = held.get();
        app::SelvarinAppParts parts;
        parts.faceReviewWorker = std::move(held);
        return parts;
    }()};
};

TEST_F(FaceAnalysisBesideCullingWindow, CullingGoesOnWhileTheAnalysisRunsAndTheGuideButtonFollowsIt) {
    ASSERT_TRUE(rig.app.session().state().simpleInterface);
    EXPECT_EQ(guideButton()->text(), QStringLiteral("AI・進め方"));
    ASSERT_NO_FATAL_FAILURE(openFromTools());
    ASSERT_NO_FATAL_FAILURE(startHeldAfterTheFirstPhoto());
    // The generation identifies the run; comparing it later tells this run going on from a new one
    // started in its place.
    const platform::Uuid generation = state().generation;
    EXPECT_TRUE(inSheet<QPushButton>("faceReview.stop")->isVisible());
    EXPECT_EQ(inSheet<QProgressBar>("faceReview.progress")->value(), 1);
    EXPECT_EQ(inSheet<QLabel>("faceReview.status")->text(), QStringLiteral("顔・目元を解析中 1/6枚"));
    rig.sheetScreenshot("face-analysis-running-sheet");

    // The sheet closed: the run goes on, its progress on the guide button.
    ASSERT_NO_FATAL_FAILURE(closeWithItsButton());
    EXPECT_TRUE(state().busy) << "closing the sheet does not stop the run";
    EXPECT_EQ(state().generation, generation);
    EXPECT_EQ(guideButton()->text(), QStringLiteral("AI解析 1/6"));

    // A photo clicked and kept with its key while the run goes.
    ui::WorkspaceView* workspace = rig.root().workspace();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(rig.settle([&] { return !workspace->grid()->tiles().empty(); }));
    ui::PhotoCanvasWidget* canvas = workspace->grid()->tiles().front()->canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2, canvas->height() / 2));
    rig.pump();
    // The click has to have made a photo active. Its id is kept and not its record, since the
    // decision replaces the project.
    const auto active = rig.store().core().activeAssetID();
    ASSERT_TRUE(active.has_value());
    // Makes sure that the keep seen below comes from the key press.
    ASSERT_EQ(reviewOf(*active), ReviewState::unreviewed);
    rig.press(Qt::Key_P, QStringLiteral("p"));
    EXPECT_TRUE(rig.settle([&] { return reviewOf(*active) == ReviewState::keep; }))
        << "the keep key during the run: " << rig.store().commands().lastWorkflowKeyboardOutcome();
    // The worker is still held, so the decision must neither end the run nor move its count.
    EXPECT_TRUE(state().busy);
    EXPECT_EQ(guideButton()->text(), QStringLiteral("AI解析 1/6"));
    rig.screenshot("face-analysis-beside-culling");

    // The detailed interface says the same in its status bar.
    rig.app.session().setSimpleInterface(false);
    rig.pump();
    // This pointer is used again after the interface has been switched back and forth, so the
    // status bar has to keep the same label throughout.
    auto* statusLine = rig.root().statusBar()->findChild<QLabel*>("statusBar.faceAnalysis");
    ASSERT_NE(statusLine, nullptr);
    ASSERT_TRUE(rig.settle([&] { return statusLine->isVisible(); }));
    EXPECT_EQ(statusLine->text(), QStringLiteral("顔・目元を解析中 1/6枚"));
    rig.screenshot("face-analysis-beside-culling-detailed");
    rig.app.session().setSimpleInterface(true);
    rig.pump();

    // Opened again: the run where it stands.
    ASSERT_NO_FATAL_FAILURE(openFromTools());
    EXPECT_EQ(state().generation, generation) << "opening the review again keeps the run";
    EXPECT_TRUE(state().busy);
    EXPECT_TRUE(inSheet<QPushButton>("faceReview.stop")->isVisible());
    EXPECT_FALSE(inSheet<QPushButton>("faceReview.analyze")->isVisible());
    EXPECT_EQ(inSheet<QProgressBar>("faceReview.progress")->value(), 1);
    EXPECT_EQ(inSheet<QProgressBar>("faceReview.progress")->maximum(), kPortraits);
    EXPECT_EQ(inSheet<QLabel>("faceReview.status")->text(), QStringLiteral("顔・目元を解析中 1/6枚"));
    rig.sheetScreenshot("face-analysis-reopened-sheet");
    ASSERT_NO_FATAL_FAILURE(closeWithItsButton());

    // The run let go: its end reaches the guide button, the decision kept.
    worker->release();
    ASSERT_TRUE(rig.settle([&] { return !state().busy; }));
    // The same generation shows that the run that ended is the one started at the beginning, not
    // one begun by opening the sheet again.
    EXPECT_EQ(state().lastCompletedGeneration, generation);
    ASSERT_TRUE(rig.settle([&] { return guideButton()->text() == QStringLiteral("AI・進め方"); }));
    rig.app.session().setSimpleInterface(false);
    rig.pump();
    // Asks whether the label itself is hidden within the status bar, so the check cannot pass
    // merely because the bar or the window is not shown.
    EXPECT_TRUE(rig.settle([&] { return !statusLine->isVisibleTo(rig.root().statusBar()); }))
        << "the status bar's line goes with the run";
    rig.app.session().setSimpleInterface(true);
    rig.pump();
    EXPECT_EQ(reviewOf(*active), ReviewState::keep) << "the run changes no decision";
    rig.screenshot("face-analysis-ended-beside-culling");
    ASSERT_NO_FATAL_FAILURE(openFromTools());
    EXPECT_TRUE(inSheet<QLabel>("faceReview.status")->text().startsWith(QStringLiteral("解析記録保存済み 6枚")));
    EXPECT_TRUE(inSheet<QPushButton>("faceReview.analyze")->isVisible());
    ASSERT_TRUE(state().report);
    EXPECT_EQ(state().report->assets.size(), static_cast<std::size_t>(kPortraits));
    rig.sheetScreenshot("face-analysis-ended-sheet");
}

TEST_F(FaceAnalysisBesideCullingWindow, TheSheetsStopEndsARunHeldInTheBackground) {
    ASSERT_NO_FATAL_FAILURE(openFromTools());
    ASSERT_NO_FATAL_FAILURE(startHeldAfterTheFirstPhoto());
    ASSERT_NO_FATAL_FAILURE(closeWithItsButton());
    ASSERT_NO_FATAL_FAILURE(openFromTools());
    // The stop is tried on a sheet opened anew, which has to control a run that an earlier sheet
    // started.
    ASSERT_TRUE(state().busy);
    inSheet<QPushButton>("faceReview.stop")->click();
    // No wait here: the worker is still held, so the stop must take effect without any job
    // finishing.
    EXPECT_FALSE(state().busy) << "stopped at once";
    rig.pump();
    const QString stopped = QStringLiteral("解析を停止しました。保存済みの判定は変更していません");
    EXPECT_EQ(inSheet<QLabel>("faceReview.status")->text(), stopped);
    EXPECT_TRUE(inSheet<QPushButton>("faceReview.analyze")->isVisible());
    const auto shown = state().report;

    // What the stopped run still had queued ends it; its photo threads are
    // done with the worker's last job, and it changes nothing more.
    worker->release();
    // The busy flag is already false, so it cannot tell when the leftover jobs are done; the
    // worker is asked instead.
    ASSERT_TRUE(rig.settle([&] { return worker->idle(); }));
    rig.pump();
    EXPECT_FALSE(state().busy);
    // Compares the pointers, so even a new report with equal content would fail: the late jobs
    // must not replace it.
    EXPECT_EQ(state().report, shown);
    // Still one of six: results that arrive after the stop are not counted.
    EXPECT_EQ(state().progress, 1);
    EXPECT_EQ(inSheet<QLabel>("faceReview.status")->text(), stopped);
    ASSERT_NO_FATAL_FAILURE(closeWithItsButton());
    EXPECT_EQ(guideButton()->text(), QStringLiteral("AI・進め方"));
}

}  // namespace
}  // namespace selvarin::testing
