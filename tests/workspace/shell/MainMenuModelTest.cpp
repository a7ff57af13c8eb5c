/*
 * Checks the main menu as a function of the store, the shell session and the window: which items
 * there are, their titles, keys and tokens, and when they are enabled. A large table runs one item
 * per row, first reading it from menus() and then activating it to see which token reaches the
 * sink. The tests after the table follow items that act without a token, by changing display
 * settings, opening help, the overview or the face review, or calling the help feature. They look
 * for the effect in the store, since a click has no return value here.
 */
#include "workspace/shell/MainMenuModel.h"

#include "faces/store/FaceReview.h"
#include "model/CullingShortcutConfiguration.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/JsonTree.h"
#include "platform/PreferenceStore.h"
#include "storage/backup/BackupFixtures.h"
#include "store/StoreTestRig.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/shell/WorkspaceSlices.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// Records the tokens the menus send.
class RecordingSink final : public MenuCommandSink {
public:
    // In the order sent, and not emptied between activations, so a comparison with a list of one
    // also proves that nothing else was sent.
    std::vector<std::string> tokens;
    void workflowMenuCommand(const std::string& token) override { tokens.push_back(token); }
};

// A store with a session and a menu model over it, and a sink but no help feature. The model is
// built from the members above it, so it has to stay the last of them. Its preferences are the
// rig's own, which lets a test change them or start a second session on them.
class MenuRig {
public:
    testing::StoreRig rig;
    RecordingSink sink;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop};
    MainMenuModel model{MainMenuSlices::of(WorkspaceSlices::of(rig.store)), session,
                        MainMenuModel::Seams{&sink, nullptr}};

    // Finds an item by its ID over all menus, or gives nothing if there is none. The menus are
    // asked for at each call and the item is returned as a copy, so an item read before a change
    // still shows the old state and must be read again.
    std::optional<MenuItem> item(const std::string& id, MenuWindowState window = {}) {
        for (const Menu& menu : model.menus(window))
            for (const MenuItem& entry : menu.items)
                if (entry.id == id) return entry;
        return std::nullopt;
    }
    void openProject() { rig.open(rig.makeProject("案件")); }
};

// One item's title, key equivalent and token, and whether it is enabled in
// a situation a setup makes.
struct MenuItemCase {
    std::string name;
    friend void PrintTo(const MenuItemCase& c, std::ostream* os) { *os << c.name; }
    std::string id;
    std::string title;
    std::string shortcut;
    // The token the item sends to the sink, or nothing for an item that the model carries out in
    // another way.
    std::optional<std::string> token;
    // Brings the rig into the row's situation; may be empty, which leaves a rig as it starts, with
    // no project open.
    std::function<void(MenuRig&)> setup;
    bool enabled;
};

class MenuItemTable : public ::testing::TestWithParam<MenuItemCase> {};

TEST_P(MenuItemTable, hasItsTitleShortcutTokenAndEnableRule) {
    const auto& c = GetParam();
    MenuRig r;
    // An empty std::function throws when it is called, so the rows without a setup are passed over
    // here.
    if (c.setup) c.setup(r);
    const auto item = r.item(c.id);
    ASSERT_TRUE(item) << c.id;
    EXPECT_EQ(item->title, c.title);
    EXPECT_EQ(item->shortcut, c.shortcut);
    EXPECT_EQ(item->token, c.token);
    EXPECT_EQ(item->enabled, c.enabled);
    // Activated in each row, the disabled ones included, because a disabled item must send nothing
    // even if it is asked to. An enabled item with a token must send exactly that one. For items
    // without a token the sink is not checked; their effects are tested further down.
    r.model.activate(c.id, {});
    if (c.token && c.enabled) {
        EXPECT_EQ(r.sink.tokens, std::vector<std::string>{*c.token});
    } else if (c.token) {
        EXPECT_TRUE(r.sink.tokens.empty());
    }
}

const auto none = std::function<void(MenuRig&)>{};
const auto withProject = std::function<void(MenuRig&)>([](MenuRig& r) { r.openProject(); });
// Stands for a file operation in progress. It does not open a project, so a row using it shows
// what the busy flag does on its own.
const auto fileOperation = std::function<void(MenuRig&)>([](MenuRig& r) { r.rig.store.core().setStorageBusy(true); });

// The columns are name, ID, title, key, token, setup and enabled. The name ends the test's name,
// so it must be unique and made of letters, digits or underscores. Items whose rule depends on the
// state have several rows, such as undo without history, with it, and with it during a file
// operation. Many decision and view items are enabled without a project, so a missing project is
// not what disables an item in general.
INSTANTIATE_TEST_SUITE_P(
    MainMenuModel, MenuItemTable,
    ::testing::Values(
        MenuItemCase{"undoWithNothingToUndo", "edit.undo", "判定を取り消す", "Ctrl+Z", "z", none, false},
        MenuItemCase{"undoWithSavedHistory", "edit.undo", "判定を取り消す", "Ctrl+Z", "z",
                     [](MenuRig& r) {
                         r.openProject();
                         // An entry with nothing in it is enough, as the item asks whether there
                         // is history and not what it holds. The project is opened first, since
                         // the history is part of its record.
                         r.rig.editHistory([](ProjectV12Record& h) { h.undoHistory.push_back(FastUndoEntry{}); });
                     },
                     true},
        MenuItemCase{"undoDuringAFileOperation", "edit.undo", "判定を取り消す", "Ctrl+Z", "z",
                     [](MenuRig& r) {
                         r.openProject();
                         r.rig.editHistory([](ProjectV12Record& h) { h.undoHistory.push_back(FastUndoEntry{}); });
                         // The history alone would enable the item, as in the row above; the
                         // running operation overrides it.
                         r.rig.store.core().setStorageBusy(true);
                     },
                     false},
        MenuItemCase{"redoWithNothingToRedo", "edit.redo", "判定をやり直す", "Ctrl+Shift+Z", "redo", withProject, false},
        MenuItemCase{"redoWithSavedHistory", "edit.redo", "判定をやり直す", "Ctrl+Shift+Z", "redo",
                     [](MenuRig& r) {
                         r.openProject();
                         // The entry goes into the redo list and not the undo list, as the two
                         // items are enabled separately.
                         r.rig.editHistory([](ProjectV12Record& h) { h.redoHistory.push_back(FastUndoEntry{}); });
                     },
                     true},
        MenuItemCase{"decisionMode", "decision.mode", "採用操作を切り替える", "Ctrl+Shift+B", "decision-mode", none, true},
        MenuItemCase{"enterInPlainComparison", "decision.enter", "表示分を確定して次へ", "Return", "enter", withProject,
                     false},
        MenuItemCase{"enterInBatchMode", "decision.enter", "表示分を確定して次へ", "Return", "enter",
                     [](MenuRig& r) {
                         r.openProject();
                         // Batch mode is one of the two states that give Enter something to
                         // confirm. In plain comparison, the row above, the item is disabled.
                         AppStoreTestAccess::setViewBatchMode(r.rig.store.core(), true);
                     },
                     true},
        MenuItemCase{"enterInSingleShotReview", "decision.enter", "表示分を確定して次へ", "Return", "enter",
                     [](MenuRig& r) {
                         r.openProject();
                         // The other state: the open project's workflow is in single-shot review,
                         // with batch mode left alone.
                         r.rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
                     },
                     true},
        MenuItemCase{"enterWhileTheFinishCheckShows", "decision.enter", "表示分を確定して次へ", "Return", "enter",
                     [](MenuRig& r) {
                         r.openProject();
                         AppStoreTestAccess::setViewBatchMode(r.rig.store.core(), true);
                         // Batch mode would enable Enter by itself, so this row proves that the
                         // finish check on screen comes first.
                         r.rig.store.navigation().setShowingFinishCheck(true);
                     },
                     false},
        MenuItemCase{"pickWithDefaultKeys", "decision.pick", "採用（P / Z）", "", "pick", none, true},
        MenuItemCase{"pickWithoutKeys", "decision.pick", "採用（未設定）", "", "pick",
                     [](MenuRig& r) {
                         CullingShortcutConfiguration keys;
                         // Leaves pick without keys. The title then says 未設定 in place of P / Z,
                         // but the item stays enabled and still sends its token, so a photo can be
                         // picked from the menu.
                         keys.set({}, CullingShortcutAction::pick);
                         const std::string json = platform::writeJson(
                             keys.toJson(platform::JsonCoding::platformDefault()),
                             platform::JsonWriteOptions::platformDefault());
                         // Written to the preferences after the model was built, so the title must
                         // be made from what is stored when the menus are asked for. The
                         // configuration goes in as the bytes of its JSON.
                         r.rig.persistence.defaults->setValue(
                             CullingShortcutConfiguration::kPreferenceKey,
                             platform::PreferenceValue(platform::PreferenceValue::Data(json.begin(), json.end())));
                     },
                     true},
        MenuItemCase{"reject", "decision.reject", "不採用（X）", "", "reject", none, true},
        MenuItemCase{"hold", "decision.hold", "保留（H）", "", "hold", none, true},
        MenuItemCase{"unreviewed", "decision.unreviewed", "未判定（U）", "", "unreviewed", none, true},
        MenuItemCase{"fastChoiceOne", "decision.choice1", "高速選択 1", "1", "1", none, true},
        MenuItemCase{"fastChoiceSix", "decision.choice6", "高速選択 6", "6", "6", none, true},
        MenuItemCase{"choiceSeven", "decision.choice7", "選択 7", "7", "7", none, true},
        MenuItemCase{"choiceEight", "decision.choice8", "選択 8", "8", "8", none, true},
        MenuItemCase{"rejectShown", "decision.rejectShown", "表示中を不採用", "0", "0", none, true},
        MenuItemCase{"previousPage", "decision.previousPage", "前ページ", "Ctrl+Left", "previous", none, true},
        MenuItemCase{"nextPage", "decision.nextPage", "次ページ", "Ctrl+Right", "next", none, true},
        MenuItemCase{"previousCandidate", "decision.previousCandidate", "前の候補", "Left", "left", none, true},
        MenuItemCase{"nextCandidate", "decision.nextCandidate", "次の候補", "Right", "right", none, true},
        MenuItemCase{"overviewOnTheWelcomeScreen", "view.overview", "採否一覧を開く／比較に戻る", "Ctrl+Shift+A",
                     std::nullopt, none, false},
        MenuItemCase{"overviewWithAProject", "view.overview", "採否一覧を開く／比較に戻る", "Ctrl+Shift+A",
                     std::nullopt, withProject, true},
        MenuItemCase{"overviewDuringTheFinishCheck", "view.overview", "採否一覧を開く／比較に戻る", "Ctrl+Shift+A",
                     std::nullopt,
                     [](MenuRig& r) {
                         r.openProject();
                         // A project is open, which is enough to enable the overview in the row
                         // above; the finish check on screen disables it.
                         r.rig.store.navigation().setShowingFinishCheck(true);
                     },
                     false},
        MenuItemCase{"groupingHelp", "view.groupingHelp", "AIで類似グループを整える…", "", std::nullopt, none, true},
        MenuItemCase{"groupingHelpWhileSettingsShow", "view.groupingHelp", "AIで類似グループを整える…", "",
                     std::nullopt, [](MenuRig& r) { r.session.setShowingSettings(true); }, false},
        MenuItemCase{"faceReviewOnTheWelcomeScreen", "view.faceReview", "全員の顔・AI選別…", "", std::nullopt, none,
                     false},
        MenuItemCase{"faceReviewWithAProject", "view.faceReview", "全員の顔・AI選別…", "", std::nullopt, withProject,
                     true},
        MenuItemCase{"leaveFocus", "view.leaveFocus", "集中モードを終了", "Escape", "escape", none, true},
        MenuItemCase{"focus", "view.focus", "集中モード", "", std::nullopt, none, true},
        MenuItemCase{"fit", "view.fit", "Fit", "F", "fit", none, true},
        MenuItemCase{"zoom100", "view.zoom100", "100%", "", std::nullopt, none, true},
        MenuItemCase{"zoom200", "view.zoom200", "200%", "", std::nullopt, none, true},
        MenuItemCase{"loupe", "view.loupe", "虫眼鏡 ON/OFF", "L", "l", none, true},
        MenuItemCase{"photoInfo", "view.photoInfo", "写真情報を切り替え", "I", "i", none, true},
        MenuItemCase{"infoTopLeft", "view.infoTopLeft", "写真情報：左上", "Ctrl+Alt+1", std::nullopt, none, true},
        MenuItemCase{"infoTopRight", "view.infoTopRight", "写真情報：右上", "Ctrl+Alt+2", std::nullopt, none, true},
        MenuItemCase{"infoBottomRight", "view.infoBottomRight", "写真情報：右下", "Ctrl+Alt+3", std::nullopt, none, true},
        MenuItemCase{"infoBottomLeft", "view.infoBottomLeft", "写真情報：左下", "Ctrl+Alt+4", std::nullopt, none, true},
        MenuItemCase{"magnification", "view.magnification", "倍率を順に切替（Space）", "", "space", none, true},
        MenuItemCase{"loupeLock", "view.loupeLock", "位置固定/解除（Shift+Space）", "", "loupe-lock", none, true},
        MenuItemCase{"helpOpen", "help.open", "使い方・困ったとき…", "Ctrl+?", std::nullopt, none, true},
        MenuItemCase{"helpDuringAFileOperation", "help.open", "使い方・困ったとき…", "Ctrl+?", std::nullopt,
                     fileOperation, false},
        // This rig's build has no contact address: the item says so, disabled.
        MenuItemCase{"contactInABuildWithoutAnAddress", "help.contact", "Selvarinに問い合わせる…", "", std::nullopt,
                     none, false},
        MenuItemCase{"contactDuringAFileOperation", "help.contact", "Selvarinに問い合わせる…", "", std::nullopt,
                     fileOperation, false},
        // Without the help feature there is nothing to save the diagnostics with.
        MenuItemCase{"diagnostics", "help.diagnostics", "診断情報を保存…", "", std::nullopt, fileOperation, false},
        MenuItemCase{"migrationExportWithoutTheBackupFeature", "migration.export", "Selvarinの保存記録を書き出す…", "",
                     std::nullopt, none, false},
        MenuItemCase{"legacyProjects", "migration.legacyProjects", "旧Projectsフォルダから取り込む…", "",
                     std::nullopt, withProject, true},
        MenuItemCase{"legacyRecents", "migration.legacyRecents", "旧RecentProjects.jsonを取り込む…", "",
                     std::nullopt, withProject, true}),
    [](const ::testing::TestParamInfo<MenuItemCase>& info) { return info.param.name; });

TEST(MainMenuModel, theMenusComeInTheirOrder) {
    MenuRig r;
    std::vector<std::string> titles;
    for (const Menu& menu : r.model.menus({})) titles.push_back(menu.title);
    // The whole list is compared, so a menu added, removed or moved has to be changed here too.
    EXPECT_EQ(titles, (std::vector<std::string>{"ファイル", "編集", "記録の移行・救出", "判定", "表示", "ヘルプ"}));
    const auto note = r.item("migration.note");
    ASSERT_TRUE(note);
    // The note is plain text within the menu, so it must be neither a command nor enabled.
    EXPECT_EQ(note->kind, MenuItem::Kind::inactiveText);
    EXPECT_FALSE(note->enabled);
}

// Transfers allowed (the store's transfers are given what they move records
// with): the import still waits for no project to be open.
TEST(MainMenuModel, theBackupImportIsDisabledWhileAProjectIsOpen) {
    // The folders, the storage and the preferences are given to the store by pointer, so they are
    // declared before the rig and outlive it.
    testing::DataFolders folders;
    ExternalStorage storage(folders.environment());
    platform::InMemoryPreferenceStore preferences;
    testing::StoreRig rig(8ULL << 30, [&](AppStore::Environment& environment) {
        environment.transfer.files = &platform::realFileSystem();
        environment.transfer.storage = &storage;
        environment.transfer.preferences = &preferences;
        environment.transfer.bookmarks = &folders.bookmarks;
    });
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::idle);
    ShellSession session(rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop);
    MainMenuModel model(MainMenuSlices::of(WorkspaceSlices::of(rig.store)), session, MainMenuModel::Seams{});
    // Gives false for an unknown ID as well as for a disabled item. The check that the import is
    // enabled before a project opens is what proves its ID is right, and so gives the later false
    // its meaning.
    auto enabled = [&](const std::string& id) {
        for (const Menu& menu : model.menus({}))
            for (const MenuItem& item : menu.items)
                if (item.id == id) return item.enabled;
        return false;
    };
    EXPECT_TRUE(enabled("migration.export"));
    EXPECT_TRUE(enabled("migration.import"));
    rig.open(rig.makeProject("案件"));
    // Opening a project changes the import alone; the export stays enabled.
    EXPECT_TRUE(enabled("migration.export"));
    EXPECT_FALSE(enabled("migration.import"));
}

TEST(MainMenuModel, stagedDecisionsEnableUndoButNotRedo) {
    MenuRig r;
    r.openProject();
    // Stages one kept photo without confirming it. Undo must be enabled by the staged choice, with
    // no saved history added, while redo has nothing to bring back.
    AppStoreTestAccess::setViewExplicitBatchMode(r.rig.store.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(r.rig.store.core(), {r.rig.store.core().project()->assets[0].id});
    // Checks that the setup really staged something, so that a failure below is about the menu and
    // not about the setup.
    ASSERT_TRUE(r.rig.store.core().hasExplicitDecisions());
    EXPECT_TRUE(r.item("edit.undo")->enabled);
    EXPECT_FALSE(r.item("edit.redo")->enabled);
}

TEST(MainMenuModel, theZoomItemsResetTheMagnificationOnlyWhenTheZoomChanges) {
    MenuRig r;
    r.openProject();
    r.rig.store.display().updateSettings([](ProjectSettings& s) { s.magnification = 1.7; });
    r.model.activate("view.zoom100", {});
    EXPECT_EQ(r.rig.store.core().displaySettings().zoom, ZoomLevel::one);
    EXPECT_EQ(r.rig.store.core().displaySettings().magnification, 1.0);
    r.rig.store.display().updateSettings([](ProjectSettings& s) { s.magnification = 1.7; });
    r.model.activate("view.zoom100", {});
    EXPECT_EQ(r.rig.store.core().displaySettings().magnification, 1.7);
    r.model.activate("view.zoom200", {});
    EXPECT_EQ(r.rig.store.core().displaySettings().zoom, ZoomLevel::two);
    EXPECT_EQ(r.rig.store.core().displaySettings().magnification, 2.0);
    r.model.activate("view.infoBottomLeft", {});
    EXPECT_EQ(r.rig.store.core().displaySettings().photoInfoOverlayCorner, PhotoInfoOverlayCorner::bottomLeft);
}

// The guide is shown until it is switched off. The toggle changes the session's state and the
// item's check mark, and also writes to the preferences.
TEST(MainMenuModel, theKeyGuideToggleIsStoredForTheNextLaunch) {
    MenuRig r;
    EXPECT_TRUE(r.item("view.keyGuide")->checked);
    EXPECT_EQ(r.item("view.keyGuide")->shortcut, "Ctrl+Shift+K");
    r.model.activate("view.keyGuide", {});
    EXPECT_FALSE(r.session.state().showsShortcutHints);
    EXPECT_FALSE(r.item("view.keyGuide")->checked);
    // A second session over the same preferences acts as the next launch: it is not told of the
    // first one's state, so the value it starts with must come from what was stored.
    ShellSession next(r.rig.store.core(), r.rig.store.commands(), r.rig.store.keepCopyControls(),
                      r.rig.persistence.defaults.get(), r.rig.loop);
    EXPECT_FALSE(next.state().showsShortcutHints);
}

TEST(MainMenuModel, theHelpItemsOpenTheirTopicsAndTheOverviewIgnoresATextField) {
    MenuRig r;
    r.model.activate("view.groupingHelp", {});
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::grouping);
    EXPECT_TRUE(r.rig.store.commands().state().showingHelpCenter);
    // The help is closed between the two items, so that the second opens it afresh with its own
    // topic and not over the first.
    r.session.setShowingHelpCenter(false);
    r.model.activate("help.open", {});
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::start);

    r.session.setShowingHelpCenter(false);
    r.openProject();
    MenuWindowState typing;
    // The window reports that input is not allowed, as while text is being typed. The overview
    // must then stay closed although a project is open and the item is asked for.
    typing.inputAllowed = false;
    r.model.activate("view.overview", typing);
    EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard);
    // With input allowed the same item opens the overview and, asked again, closes it.
    r.model.activate("view.overview", {});
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    r.model.activate("view.overview", {});
    EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard);
}

TEST(MainMenuModel, theFaceReviewItemOpensTheReviewOfTheOpenProjectOnly) {
    MenuRig r;
    // No project is open, so the item is disabled, and activating it must change nothing.
    r.model.activate("view.faceReview", {});
    EXPECT_FALSE(r.rig.store.faceReview().state().showingFaceReview) << "disabled without a project";
    r.openProject();
    ASSERT_TRUE(r.item("view.faceReview")->enabled);
    r.model.activate("view.faceReview", {});
    // The review being open is recorded in two places, its own state and the navigation's. Both
    // are checked after opening, and closing it through the review must also clear the
    // navigation's flag.
    EXPECT_TRUE(r.rig.store.faceReview().state().showingFaceReview);
    EXPECT_TRUE(r.rig.store.navigation().state().showingFaceReview);
    r.rig.store.faceReview().closeFaceReview();
    EXPECT_FALSE(r.rig.store.navigation().state().showingFaceReview);
}

// A help feature whose build names a contact address.
class ContactHelp final : public ShellHelpSeam {
public:
    std::optional<std::string> supportContactURL() const override { return "https://support.example/selvarin"; }
};

TEST(MainMenuModel, theContactFormFailureIsShownAsAnError) {
    // This rig has no help feature, so there is no address, and the item's help text gives the
    // reason.
    MenuRig without;
    EXPECT_EQ(without.model.contactAddress(), std::nullopt) << "a build without an address opens nothing";
    EXPECT_EQ(without.item("help.contact")->help, ShellHelpSeam::kNoSupportContact);

    testing::StoreRig rig;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    ContactHelp help;
    MainMenuModel::Seams seams;
    // The seams are filled before the model is built from them. The sink is left unset, as this
    // test sends no token.
    seams.help = &help;
    MainMenuModel model{MainMenuSlices::of(WorkspaceSlices::of(rig.store)), session, seams};
    EXPECT_EQ(model.contactAddress(), "https://support.example/selvarin");
    // Stands for the form that could not be opened. The message goes into the save state's
    // errorMessage, so it is looked for there.
    model.openContactFailed();
    EXPECT_EQ(rig.store.core().save().errorMessage, MainMenuModel::kContactFailed);
    // The address was there a moment ago; a file operation in progress must withhold it even
    // though the help feature has one.
    rig.store.core().setStorageBusy(true);
    EXPECT_EQ(model.contactAddress(), std::nullopt);
}

}  // namespace
}  // namespace selvarin

namespace selvarin {
namespace {

// Counts the exports asked for and writes nothing, so the test can tell one call from none or two.
class CountingHelp final : public ShellHelpSeam {
public:
    int exports = 0;
    void exportSupportDiagnostics() override { ++exports; }
};

// Compares the item without and with a help feature. Without one it is disabled and its help text
// says why; with one it is enabled and that text must be empty, so no reason is left standing on
// an item that works.
TEST(MainMenuModel, theDiagnosticsItemSaysWhyItWaitsForTheHelpFeatureAndRunsOnceItIsThere) {
    MenuRig idle;
    const auto waiting = idle.item("help.diagnostics");
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->enabled);
    EXPECT_EQ(waiting->help, MainMenuModel::kDiagnosticsUnavailable);

    testing::StoreRig rig;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    CountingHelp help;
    MainMenuModel::Seams seams;
    seams.help = &help;
    MainMenuModel model{MainMenuSlices::of(WorkspaceSlices::of(rig.store)), session, seams};
    for (const Menu& menu : model.menus({}))
        for (const MenuItem& entry : menu.items)
            if (entry.id == "help.diagnostics") {
                EXPECT_TRUE(entry.enabled);
                EXPECT_TRUE(entry.help.empty());
            }
    // The item has no token, so the proof that it ran is the count: the model must call the help
    // feature directly, and once for one activation.
    model.activate("help.diagnostics", {});
    EXPECT_EQ(help.exports, 1);
}

}  // namespace
}  // namespace selvarin
