// The settings page's two manual operations over a host the test plays: the
// plug-in saved through its folder panel, and the decision export through
// its save panel, its background build and its checks before and after the
// build, with the state and texts the page shows. The exported file is then
// imported by the plug-in's own Lua code.
#include "lightroom/LightroomManualExports.h"

#include "lightroom/LightroomDecisionExport.h"
#include "lightroom/LightroomFixtures.h"
#include "lightroom/LightroomLinkExport.h"
#include "lightroom/LuaPlugin.h"
#include "platform/ManualMainLoop.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::lightroom {
namespace {

namespace fs = std::filesystem;
using selvarin::testing::readFile;
using selvarin::testing::TempFolder;

// Expected whole in two places: for destinations refused before the export starts, and for one
// that turns unsuitable while the document is built. The comparison is exact, so rewording the
// application's message means changing this text too.
const char* const kUnsafe =
    "クラウド・同期対象の可能性がある場所や写真原本には保存できません。ホームフォルダ配下など、このコンピュータ内の保存先を選んでください。";
// Four different late changes end in this one text: a new revision, a closed project, an exchanged
// context and a context that no longer accepts work.
const char* const kChanged = "書き出しの準備中に案件や判定が変わりました。最新の状態でもう一度書き出してください。";

// Changes the first byte read from the file of one name, as a disk that
// returns something else than it was given.
class FlippingFileSystem final : public selvarin::testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Marks the descriptor when the wanted name is opened for reading. The access mode is masked
    // out of the flags first, so a write-only or read-write open of the same name passes unmarked:
    // the bytes reach the disk as written and just the reading back differs. With `flip` unset
    // nothing is marked.
    int openat(int directory, const char* name, int flags, mode_t mode) override {
        const int fd = inner_.openat(directory, name, flags, mode);
        if (fd >= 0 && flip && std::string(name) == *flip && (flags & O_ACCMODE) == O_RDONLY) flipped = fd;
        return fd;
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        const ssize_t got = inner_.read(fd, buffer, size);
        // An end of file or a failed read returns no bytes, so the buffer is not touched and the
        // mark stays for the next read.
        if (fd == flipped && got > 0) {
            // Flipping the lowest bit guarantees a different byte: an 'S' (0x53) arrives as 'R'
            // (0x52).
            static_cast<char*>(buffer)[0] ^= 1;
            // One change per marked open is enough. Clearing the mark also protects a later file
            // that is given the same descriptor number.
            flipped = -1;
        }
        return got;
    }
    std::optional<std::string> flip;

private:
    // No open file has descriptor -1, so this value means that nothing is marked.
    int flipped = -1;
};

// The host of the operations: the store's state, the panels (answered by the
// test) and a background thread the test steps.
class ExportRig {
public:
    // The member initialisers have already run here, so `exports` exists before the project and
    // its context do. That works because the host's functions look the fields up when they are
    // called. The order of the five decisions matters: a late change edits index 3, the unreviewed
    // photo, and the import test expects the same sequence back.
    ExportRig() {
        fs::create_directories(shoot);
        fs::create_directories(elsewhere);
        project = testing::projectWithPhotos(
            shoot, {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed,
                    ReviewState::keep});
        context = contextFor(*project);
        resources = testing::bundledPlugin().parent_path();
    }

    // Builds a new object on each call, even for the same record. Two contexts of one project
    // therefore agree in folder and identifier but are different contexts, which is what the case
    // of another context of the same folder relies on.
    std::shared_ptr<ActiveProjectContext> contextFor(const ProjectRecord& record) {
        return std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(record.projectRootPath, false), std::nullopt,
            ActiveProjectContext::Role::external, record.projectID,
            ProjectAccessCoordinator::identity(record.projectRootPath), services.services().access());
    }

    // Each function captures the rig and reads its fields at the time of the call, so a test
    // changes the store's state by assigning a field, even halfway through an operation. The rig
    // has to outlive the host for the same reason.
    LightroomManualExports::Host host() {
        LightroomManualExports::Host h;
        h.mainQueue = &loop;
        h.files = &files;
        h.resourceFolder = [this] { return resources; };
        // The pointer leads into the rig's optional: null once the project is reset, and not to be
        // kept across that reset.
        h.project = [this]() -> const ProjectRecord* { return project ? &*project : nullptr; };
        h.activeContext = [this] { return context; };
        h.isBundledSample = [this] { return sample; };
        h.isOpeningProject = [this] { return opening; };
        h.isFileOperationRunning = [this] { return fileOperation; };
        h.settings = [this] { return settings; };
        h.showError = [this](const std::string& message) { errors.push_back(message); };
        h.stateChanged = [this] { ++changes; };
        // Returns without an answer, so the panel counts as open until answer() calls `done`. The
        // list of panels keeps growing and tells how many were ever shown, while `pending` holds
        // the unanswered ones.
        h.chooseFolder = [this](const LightroomFolderPanel& panel, LightroomPanelDone done) {
            folderPanels.push_back(panel);
            pending.push_back(std::move(done));
        };
        h.chooseFile = [this](const LightroomSavePanel& panel, LightroomPanelDone done) {
            savePanels.push_back(panel);
            pending.push_back(std::move(done));
        };
        // The work is stored and not run, which gives a test the gap between the start of an
        // export and its build.
        h.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
        return h;
    }

    // Answers the panel shown first.
    void answer(std::optional<fs::path> chosen) {
        // A fatal assertion leaves this helper but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_FALSE(pending.empty()) << "no panel is showing";
        // Taken out of the queue before it is called, because the callback may itself open a panel
        // and add to `pending`.
        auto done = std::move(pending.front());
        pending.pop_front();
        // An empty value stands for a cancelled panel.
        done(std::move(chosen));
    }

    // Runs the background work, then the main thread's.
    void settle() {
        // Work that queues more background work is covered by the same loop. Background work
        // queued later by the main thread's part waits for the next settle().
        while (!background.empty()) {
            auto work = std::move(background.front());
            background.pop_front();
            work();
        }
        loop.runUntilIdle();
    }

    // An export to `file`, answered and settled.
    void exportTo(const fs::path& file) {
        // Needs a rig in which an export can start: if no panel opens, answer() reports the
        // failure.
        exports->exportLightroomDecisions();
        answer(file);
        settle();
    }

    // Declared ahead of the paths below, which are built from it.
    TempFolder folder;
    fs::path shoot = folder / "Shoot";
    fs::path elsewhere = folder / "Exports";
    selvarin::testing::TestServices services;
    platform::ManualMainLoop loop;
    FlippingFileSystem files{platform::realFileSystem()};
    std::optional<ProjectRecord> project;
    std::shared_ptr<ActiveProjectContext> context;
    std::optional<fs::path> resources;
    bool sample = false, opening = false, fileOperation = false;
    LightroomLinkSettings settings;
    std::vector<std::string> errors;
    // Counts the notifications of a changed state, so 0 means that the page was never told to
    // redraw.
    int changes = 0;
    std::vector<LightroomFolderPanel> folderPanels;
    std::vector<LightroomSavePanel> savePanels;
    std::deque<LightroomPanelDone> pending;
    std::deque<platform::Work> background;
    // Declared last on purpose. It is built after the loop and the file system whose addresses
    // host() passes on, and destroyed before them.
    std::unique_ptr<LightroomManualExports> exports = std::make_unique<LightroomManualExports>(host());
};

TEST(LightroomManualExports, thePluginIsSavedOnceIntoTheChosenFolder) {
    ExportRig rig;
    rig.exports->saveLightroomPlugin();
    ASSERT_EQ(rig.folderPanels.size(), 1u);
    EXPECT_EQ(rig.folderPanels[0].title, "プラグインの保存先（このコンピュータ内）");
    // A second press while the panel is open does nothing.
    rig.exports->saveLightroomPlugin();
    EXPECT_EQ(rig.folderPanels.size(), 1u);
    rig.answer(rig.elsewhere);
    rig.settle();
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(rig.exports->state().status, "プラグインを保存しました：" + (rig.elsewhere / "Selvarin.lrplugin").string());
    EXPECT_FALSE(rig.exports->state().busy);
    EXPECT_TRUE(fs::exists(rig.elsewhere / "Selvarin.lrplugin" / "Info.lua"));

    // The same folder again: refused, the status stays.
    rig.exports->saveLightroomPlugin();
    rig.answer(rig.elsewhere);
    rig.settle();
    // The whole list is compared, so this also shows that the successful save before added no
    // message.
    EXPECT_EQ(rig.errors,
              (std::vector<std::string>{"この場所にはSelvarin.lrpluginが既にあります。別の保存先を選んでください。"}));
    EXPECT_EQ(rig.exports->state().status, "プラグインを保存しました：" + (rig.elsewhere / "Selvarin.lrplugin").string());
}

TEST(LightroomManualExports, aCancelledPanelOrAMissingPluginChangesNothingButTheirMessage) {
    ExportRig rig;
    rig.exports->saveLightroomPlugin();
    rig.answer(std::nullopt);
    rig.settle();
    EXPECT_TRUE(rig.errors.empty());
    // A cancelled panel does not even announce a state change.
    EXPECT_EQ(rig.changes, 0);

    rig.resources = rig.folder / "NoResources";
    rig.exports->saveLightroomPlugin();
    // Still the one panel of the first half: the missing plug-in is found before the user is asked
    // for a folder.
    EXPECT_EQ(rig.folderPanels.size(), 1u) << "a panel opened without a plug-in to save";
    EXPECT_EQ(rig.errors, (std::vector<std::string>{
                              "同梱Lightroomプラグインが見つかりません。候補アプリの同梱内容を確認してください。"}));
}

TEST(LightroomManualExports, theExportWritesTheDocumentTheLinkWouldPublish) {
    ExportRig rig;
    ASSERT_TRUE(rig.exports->canExport());
    rig.exports->exportLightroomDecisions();
    ASSERT_EQ(rig.savePanels.size(), 1u);
    EXPECT_EQ(rig.savePanels[0],
              (LightroomSavePanel{"全写真の選別記録を書き出す", {"tsv"},
                                  "Selvarin-Lightroom-" + rig.project->projectID.text().substr(0, 8) + ".tsv"}));
    // Pressed again while the panel is open: one export only.
    rig.exports->exportLightroomDecisions();
    EXPECT_EQ(rig.savePanels.size(), 1u);

    const fs::path file = rig.elsewhere / "decisions.tsv";
    rig.answer(file);
    // Answering the panel makes the export busy at once, before any background work has run. The 5
    // is the number of photos in the rig's project.
    EXPECT_EQ(rig.exports->state(), (LightroomExportState{true, "全5枚の所在を確認中…"}));
    EXPECT_FALSE(rig.exports->canExport());
    rig.exports->exportLightroomDecisions();
    EXPECT_EQ(rig.savePanels.size(), 1u) << "a second export started while one runs";
    // The build is still queued, so nothing can be at the destination yet.
    EXPECT_FALSE(fs::exists(file));

    rig.settle();
    // The streamed text is evaluated when the check fails, which means the list has a first
    // element by then.
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
    EXPECT_EQ(rig.exports->state(), (LightroomExportState{false, "全5枚の選別記録を書き出しました：" + file.string()}));
    // The expected text is built afresh through the real file system, from the same project and
    // settings, so the manual export and the link cannot drift apart unnoticed.
    EXPECT_EQ(readFile(file), LightroomLinkExport::document(platform::realFileSystem(), *rig.project, rig.settings));
    // The exact name is checked above; this looks for temporary files that the writing might have
    // left beside it.
    EXPECT_EQ(selvarin::testing::countEntries(rig.elsewhere, ".selvarin-record-"), 0);
    EXPECT_TRUE(rig.exports->canExport());
}

TEST(LightroomManualExports, theProposedNameTakesTheIdentifiersFirstEightCharactersInUpperCase) {
    // Given in lower case, so that the upper case in the expected name has to come from the code
    // under test.
    const auto id = platform::Uuid::parse("1a2b3c4d-5e6f-4a0b-8c9d-0e1f2a3b4c5d");
    ASSERT_TRUE(id);
    EXPECT_EQ(LightroomDecisionExport::proposedFileName(*id), "Selvarin-Lightroom-1A2B3C4D.tsv");
}

// The export refused before it starts: the error shown, busy and status as they were.
struct EarlyRefusalCase {
    const char* name;
    // Prepares the scene as well as naming the file. It runs before the button is pressed, so a
    // context exchanged here is the one the export sees.
    std::function<fs::path(ExportRig&)> chosen;
    const char* message;  // none: the export goes through
};

// Lets the test framework print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const EarlyRefusalCase& c, std::ostream* out) { *out << c.name; }

class LightroomExportDestinations : public ::testing::TestWithParam<EarlyRefusalCase> {};

TEST_P(LightroomExportDestinations, AnUnsafeFileIsRefusedBeforeTheExportStarts) {
    ExportRig rig;
    const fs::path file = GetParam().chosen(rig);
    // Background and main thread are run even for a refusal, so a file written late by mistake
    // would be found by the checks below.
    rig.exportTo(file);
    if (!GetParam().message) {
        EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
        EXPECT_TRUE(fs::exists(file));
        return;
    }
    EXPECT_EQ(rig.errors, (std::vector<std::string>{GetParam().message}));
    // A default state is neither busy nor has a status text, so the refusal leaves no trace but
    // its message.
    EXPECT_EQ(rig.exports->state(), LightroomExportState{});
    EXPECT_EQ(rig.changes, 0);
    EXPECT_FALSE(fs::exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, LightroomExportDestinations,
    ::testing::Values(
        EarlyRefusalCase{"aTsvFile", [](ExportRig& r) { return r.elsewhere / "a.tsv"; }, nullptr},
        EarlyRefusalCase{"anUpperCaseExtension", [](ExportRig& r) { return r.elsewhere / "a.TSV"; }, nullptr},
        EarlyRefusalCase{"anotherExtension", [](ExportRig& r) { return r.elsewhere / "a.txt"; }, kUnsafe},
        EarlyRefusalCase{"noExtension", [](ExportRig& r) { return r.elsewhere / "tsv"; }, kUnsafe},
        EarlyRefusalCase{"insideThePhotoFolder", [](ExportRig& r) { return r.shoot / "a.tsv"; }, kUnsafe},
        EarlyRefusalCase{"deepInsideThePhotoFolder",
                         [](ExportRig& r) {
                             fs::create_directories(r.shoot / "Sub");
                             // Two levels down, so comparing just the file's parent with the photo
                             // folder would not be enough.
                             return r.shoot / "Sub" / "a.tsv";
                         },
                         kUnsafe},
        EarlyRefusalCase{"throughALinkIntoThePhotoFolder",
                         [](ExportRig& r) {
                             // The path's text lies outside the photo folder. The refusal depends
                             // on following the link to where the file would really be.
                             fs::create_directory_symlink(r.shoot, r.folder / "Door");
                             return r.folder / "Door" / "a.tsv";
                         },
                         kUnsafe},
        EarlyRefusalCase{"aSiblingSharingItsNamesStart",
                         [](ExportRig& r) {
                             // "Shoot2" begins with "Shoot", so a plain comparison of the paths'
                             // text would take it for the photo folder. Whole path components have
                             // to be compared.
                             fs::create_directories(r.folder / "Shoot2");
                             return r.folder / "Shoot2" / "a.tsv";
                         },
                         nullptr},
        EarlyRefusalCase{"aSyncedFolder",
                         [](ExportRig& r) {
                             // The same folder is accepted in the first case, so this marker alone
                             // makes the difference.
                             fs::create_directories(r.elsewhere / ".stfolder");
                             return r.elsewhere / "a.tsv";
                         },
                         kUnsafe},
        EarlyRefusalCase{"aContextOfAnotherFolder",
                         [](ExportRig& r) {
                             // The context keeps the project's identifier but belongs to the
                             // Exports folder, while the project record still names Shoot. The
                             // chosen file lies in neither folder, which leaves the mismatch as
                             // the reason for the refusal.
                             ProjectRecord other = *r.project;
                             other.projectRootPath = r.elsewhere.string();
                             r.context = r.contextFor(other);
                             return r.folder / "a.tsv";
                         },
                         "保存された案件と異なるフォルダです。元の案件フォルダを選択してください。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A change while the document is built, which turns the export into a failure.
struct LateChangeCase {
    const char* name;
    // Runs after the panel was answered and before the queued build, so the checks made at the
    // start have already passed.
    std::function<void(ExportRig&)> change;
    // A function and not a fixed text, because the message for a missing photo is obtained from
    // the rig after the change.
    std::function<std::string(ExportRig&)> message;
};

void PrintTo(const LateChangeCase& c, std::ostream* out) { *out << c.name; }

class LightroomExportLateChanges : public ::testing::TestWithParam<LateChangeCase> {};

TEST_P(LightroomExportLateChanges, NothingIsWrittenAndTheExportEndsUnfinished) {
    ExportRig rig;
    const fs::path file = rig.elsewhere / "a.tsv";
    rig.exports->exportLightroomDecisions();
    rig.answer(file);
    // Makes sure that the export really started; otherwise an early refusal could be mistaken for
    // a late one.
    ASSERT_TRUE(rig.exports->state().busy);
    GetParam().change(rig);
    rig.settle();
    EXPECT_EQ(rig.exports->state(), (LightroomExportState{false, "書き出し未完了"}));
    EXPECT_EQ(rig.errors, (std::vector<std::string>{GetParam().message(rig)}));
    EXPECT_FALSE(fs::exists(file));
}

std::string fixed(const char* text) { return text; }

INSTANTIATE_TEST_SUITE_P(
    LateChanges, LightroomExportLateChanges,
    ::testing::Values(
        LateChangeCase{"aDecisionCommitted",
                       [](ExportRig& r) {
                           // Index 3 is the unreviewed photo. Decision and revision are changed
                           // together, as a committed decision does.
                           r.project->assets[3].review = ReviewState::keep;
                           ++r.project->revision;
                       },
                       [](ExportRig&) { return fixed(kChanged); }},
        LateChangeCase{"theProjectClosed", [](ExportRig& r) { r.project.reset(); },
                       [](ExportRig&) { return fixed(kChanged); }},
        LateChangeCase{"anotherContextOfTheSameFolder", [](ExportRig& r) { r.context = r.contextFor(*r.project); },
                       [](ExportRig&) { return fixed(kChanged); }},
        LateChangeCase{"theContextStoppedAccepting", [](ExportRig& r) { r.context->stopAccepting(); },
                       [](ExportRig&) { return fixed(kChanged); }},
        LateChangeCase{"aPhotoGone", [](ExportRig& r) { fs::remove(r.shoot / "IMG_0002.JPG"); },
                       [](ExportRig& r) {
                           // Takes the expected text from the document builder itself, which meets
                           // the same missing photo. The test thus follows its wording without
                           // repeating it.
                           try {
                               LightroomLinkExport::document(platform::realFileSystem(), *r.project, r.settings);
                           } catch (const std::exception& error) {
                               return std::string(error.what());
                           }
                           // Matches no message of the export, so the test fails if the builder
                           // ever accepts a missing photo.
                           return std::string("no failure");
                       }},
        LateChangeCase{"theDestinationNowSynced",
                       [](ExportRig& r) { fs::create_directories(r.elsewhere / ".stfolder"); },
                       [](ExportRig&) { return fixed(kUnsafe); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightroomManualExports, aFileThatDoesNotReadBackIsReportedAndLeftInPlace) {
    ExportRig rig;
    // This is the name of the destination itself, so the export is disturbed when it opens the
    // finished file to read it back.
    rig.files.flip = "a.tsv";
    rig.exportTo(rig.elsewhere / "a.tsv");
    EXPECT_EQ(rig.exports->state(), (LightroomExportState{false, "書き出し未完了"}));
    EXPECT_EQ(rig.errors, (std::vector<std::string>{"保存先の切替を完了できませんでした。元の参照先とバックアップを保持しています。"}));
    EXPECT_TRUE(fs::exists(rig.elsewhere / "a.tsv"));
}

// A state of the store in which the export does not start, silently.
struct QuietCase {
    const char* name;
    std::function<void(ExportRig&)> arrange;
};

void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.name; }

class LightroomExportPreconditions : public ::testing::TestWithParam<QuietCase> {};

TEST_P(LightroomExportPreconditions, NoPanelAndNoMessage) {
    ExportRig rig;
    GetParam().arrange(rig);
    // The button is pressed below although this is false: the operation has to check for itself
    // and not rely on the page disabling it.
    EXPECT_FALSE(rig.exports->canExport());
    rig.exports->exportLightroomDecisions();
    EXPECT_TRUE(rig.savePanels.empty());
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(rig.exports->state(), LightroomExportState{});
}

INSTANTIATE_TEST_SUITE_P(
    Preconditions, LightroomExportPreconditions,
    ::testing::Values(QuietCase{"noProject", [](ExportRig& r) { r.project.reset(); }},
                      QuietCase{"noFolderContext", [](ExportRig& r) { r.context.reset(); }},
                      QuietCase{"theSampleProject", [](ExportRig& r) { r.sample = true; }},
                      QuietCase{"aProjectOpening", [](ExportRig& r) { r.opening = true; }},
                      QuietCase{"aFileOperationRunning", [](ExportRig& r) { r.fileOperation = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LightroomManualExports, aPanelAnsweredAfterTheProjectClosedStartsNothing) {
    ExportRig rig;
    rig.exports->exportLightroomDecisions();
    // The project was there when the panel opened and is gone before the answer. Nothing has
    // started yet, so the export ends silently; the same closing after the answer is reported as a
    // failure.
    rig.project.reset();
    rig.answer(rig.elsewhere / "a.tsv");
    rig.settle();
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(rig.exports->state(), LightroomExportState{});
}

TEST(LightroomManualExports, workFinishingAfterTheOperationsAreGoneIsDropped) {
    ExportRig rig;
    rig.exports->exportLightroomDecisions();
    rig.answer(rig.elsewhere / "a.tsv");
    rig.exports->saveLightroomPlugin();
    rig.answer(rig.elsewhere);
    // Both operations have been answered and their work is queued. Destroying the object now makes
    // that work run without its owner in settle().
    rig.exports.reset();
    rig.settle();
    EXPECT_EQ(rig.changes, 1);  // the export's start only
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_FALSE(fs::exists(rig.elsewhere / "a.tsv"));
}

TEST(LightroomManualExports, theExportedFileIsWhatThePluginsImportApplies) {
    ExportRig rig;
    // With both flags and stars in use, the ratings expected below show the mapping: a keep takes
    // the 4 stars set here, the reject gets 1 and the hold 0 from settings left at their defaults.
    rig.settings.mode = LightroomLinkMode::both;
    rig.settings.keepStars = 4;
    const fs::path file = rig.elsewhere / "decisions.tsv";
    rig.exportTo(file);
    ASSERT_TRUE(rig.errors.empty()) << rig.errors.front();
    // Kept in memory because each round damages the file at its end; the next Lua version starts
    // from this text again.
    const std::string exported = selvarin::testing::readFile(file);

    for (const testing::LuaVersion& lua : testing::kLuaVersions) {
        SCOPED_TRACE(lua.name);
        ASSERT_TRUE(testing::findLua(lua)) << testing::luaMissing(lua);
        selvarin::testing::writeFile(file, exported);
        testing::LuaPlugin plugin(testing::bundledPlugin(), lua);
        plugin.answer("file", file.string());
        plugin.answer("confirm", "yes");
        const auto answer = plugin.command({"import"});
        ASSERT_EQ(answer.at(0).at(1), "imported");
        EXPECT_EQ(answer.at(0).at(2), "全5枚の判定を反映しました。");
        std::vector<std::string> decisions;
        std::vector<int> ratings;
        for (const auto& photo : plugin.dump().photos) {
            decisions.push_back(photo.decision);
            ratings.push_back(photo.rating);
        }
        EXPECT_EQ(decisions, (std::vector<std::string>{"keep", "reject", "hold", "unreviewed", "keep"}));
        EXPECT_EQ(ratings, (std::vector<int>{4, 1, 0, 0, 4}));

        // A damaged file is refused with the plug-in's message, and nothing is applied.
        std::ofstream(file, std::ios::app) << "PHOTO\textra\n";
        // A second instance with a catalog of its own. The first one already holds five photos, so
        // it could not show that the refused import applied nothing.
        testing::LuaPlugin fresh(testing::bundledPlugin(), lua);
        fresh.answer("file", file.string());
        const auto refused = fresh.command({"import"});
        EXPECT_EQ(refused.at(0).at(1), "failed");
        EXPECT_EQ(refused.at(0).at(2), "Selvarinの選別記録を読み取れません。Selvarinで最新の判定を送り直してください。");
        EXPECT_TRUE(fresh.dump().photos.empty());
    }
}

}  // namespace
}  // namespace selvarin::lightroom
