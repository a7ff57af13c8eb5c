/*
 * Checks a diagnostic record from its capture to the file a user saves. Capture reduces the
 * application's state to counts, fixed words and flags; encoding turns that into sorted JSON below
 * a size limit; export writes it under a fresh name into a chosen folder and reads it back. The
 * command joins these steps: it captures first, asks the host for a folder, and exports later on
 * the main loop. Two concerns run through the tests: names, paths and error texts must not reach
 * the file or the screen, and the folders of the project and of the application must not be
 * written to.
 */
#include "help/SupportDiagnostics.h"
#include "help/SupportDiagnosticsExport.h"

#include "platform/JsonTree.h"
#include "platform/ManualMainLoop.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "support/FailureCase.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>

namespace selvarin {
namespace {

using platform::Json;
using testing::TempFolder;

// Fixed facts, so that captured records do not depend on the computer running the tests.
const SystemFacts kMachine{"x86_64", "Debian GNU/Linux 12 (bookworm)"};

AssetRecord photo(const std::string& ext, ReviewState review) {
    AssetRecord asset;
    asset.id = platform::Uuid::random();
    asset.shotID = asset.id;
    asset.ext = ext;
    asset.review = review;
    asset.originalName = "DSC0001." + ext;
    // The folder and file name here are among the texts that the encoding test searches for in the
    // output.
    asset.currentRelativePath = "private/DSC0001." + ext;
    return asset;
}

TEST(SupportDiagnosticsCapture, WithoutAProjectEveryCountIsZeroAndEveryKeyIsThere) {
    const SupportDiagnostics record = SupportDiagnostics::capture({}, Json::object(), kMachine);
    EXPECT_FALSE(record.projectOpen);
    EXPECT_EQ(record.photoCount, 0);
    EXPECT_EQ(record.groupCount, 0);
    // The maps hold their keys even at zero, so a reader of the record sees the same shape with or
    // without a project.
    EXPECT_EQ(record.reviews, (std::map<std::string, std::int64_t>{{"keep", 0}, {"reject", 0}, {"hold", 0}, {"unreviewed", 0}}));
    EXPECT_EQ(record.formats,
              (std::map<std::string, std::int64_t>{{"arw", 0}, {"jpeg", 0}, {"png", 0}, {"tiff", 0}, {"other", 0}}));
    // What an empty information dictionary yields: a word for the version, zero for the build.
    EXPECT_EQ(record.appVersion, "unknown");
    EXPECT_EQ(record.appBuild, 0);
    EXPECT_EQ(record.architecture, "x86_64");
    EXPECT_EQ(record.systemVersion, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(record.storage, "local");
    EXPECT_EQ(record.lightroom, "off");
    EXPECT_FALSE(record.includesPhotos || record.includesNamesOrPaths || record.includesRawErrors);
}

TEST(SupportDiagnosticsCapture, CountsPhotoFilesByDecisionAndFormat) {
    ProjectRecord project;
    // The case of an extension does not matter and spellings are merged: jpg, JPG and JPEG make
    // three jpeg, TIF and tiff make two tiff, and heic falls under other. Five of the eight are
    // kept: arw, jpg, png, JPEG and tiff.
    project.assets = {photo("arw", ReviewState::keep), photo("jpg", ReviewState::keep), photo("JPG", ReviewState::reject),
                      photo("TIF", ReviewState::hold), photo("heic", ReviewState::unreviewed), photo("png", ReviewState::keep),
                      photo("JPEG", ReviewState::keep), photo("tiff", ReviewState::keep)};
    project.groups.resize(3);
    SupportDiagnosticsSource source;
    source.project = &project;
    const SupportDiagnostics record = SupportDiagnostics::capture(source, Json::object(), kMachine);
    EXPECT_TRUE(record.projectOpen);
    EXPECT_EQ(record.photoCount, 8);
    EXPECT_EQ(record.groupCount, 3);
    EXPECT_EQ(record.reviews, (std::map<std::string, std::int64_t>{{"keep", 5}, {"reject", 1}, {"hold", 1}, {"unreviewed", 1}}));
    EXPECT_EQ(record.formats,
              (std::map<std::string, std::int64_t>{{"arw", 1}, {"jpeg", 3}, {"png", 1}, {"tiff", 2}, {"other", 1}}));
}

// One entry of the information dictionary with its expected reading. The version and build suites
// share the type, and each ignores the other's expected field.
struct InfoCase {
    const char* name;
    friend void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }
    Json value;  // null: the key is absent
    std::string version;
    std::int64_t build;
};

class SupportDiagnosticsVersion : public ::testing::TestWithParam<InfoCase> {};

TEST_P(SupportDiagnosticsVersion, IsWrittenOnlyAsDigitsAndDots) {
    Json info = Json::object();
    // A null value is left out instead of stored, so the case tests an absent key and not a key
    // holding null.
    if (!GetParam().value.is_null()) info["CFBundleShortVersionString"] = GetParam().value;
    EXPECT_EQ(SupportDiagnostics::capture({}, info, kMachine).appVersion, GetParam().version);
}

// The characters and the length are checked, not the form: 1..2 passes unchanged, and 32 digits
// pass where 33 do not. The number 1.2 is refused although it would print as digits and a dot,
// because the value must be a string.
INSTANTIATE_TEST_SUITE_P(Cases, SupportDiagnosticsVersion,
                         ::testing::Values(InfoCase{"threeNumbers", "1.2.3", "1.2.3", 0},
                                           InfoCase{"twoDotsInARowUnchanged", "1..2", "1..2", 0},
                                           InfoCase{"withAWord", "1.2.3 beta", "unknown", 0},
                                           InfoCase{"thirtyThreeDigits", std::string(33, '1'), "unknown", 0},
                                           InfoCase{"thirtyTwoDigits", std::string(32, '1'), std::string(32, '1'), 0},
                                           InfoCase{"empty", "", "unknown", 0},
                                           InfoCase{"notAString", 1.2, "unknown", 0},
                                           InfoCase{"missing", nullptr, "unknown", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class SupportDiagnosticsBuild : public ::testing::TestWithParam<InfoCase> {};

TEST_P(SupportDiagnosticsBuild, IsANumberFromZeroToAMillion) {
    Json info = Json::object();
    if (!GetParam().value.is_null()) info["CFBundleVersion"] = GetParam().value;
    EXPECT_EQ(SupportDiagnostics::capture({}, info, kMachine).appBuild, GetParam().build);
}

// A plus sign is accepted, but leading blanks and trailing letters are not, so the whole text has
// to be the number. Values outside the range become 0 and are not cut to the nearest end: 1000000
// stays, 1000001 gives 0. A build of 0 therefore means either a real zero or an unusable entry.
INSTANTIATE_TEST_SUITE_P(Cases, SupportDiagnosticsBuild,
                         ::testing::Values(InfoCase{"plain", "57", "", 57}, InfoCase{"plusSign", "+12", "", 12},
                                           InfoCase{"zero", "0", "", 0}, InfoCase{"negative", "-3", "", 0},
                                           InfoCase{"trailingLetter", "12a", "", 0},
                                           InfoCase{"oneAboveTheMost", "1000001", "", 0},
                                           InfoCase{"theMost", "1000000", "", 1000000},
                                           InfoCase{"overflow", "99999999999999999999999", "", 0},
                                           InfoCase{"blank", " 5", "", 0}, InfoCase{"signOnly", "+", "", 0},
                                           InfoCase{"missing", nullptr, "", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StateCase {
    const char* name;
    friend void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
    // The cases name just the fields they set; the others keep their defaults, which stand for an
    // idle application without a project.
    SupportDiagnosticsSource source;
    // Looks at the one field that the case is about, so a case need not spell out the whole
    // record.
    std::function<void(const SupportDiagnostics&)> check;
};

class SupportDiagnosticsStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(SupportDiagnosticsStates, AreWrittenByTheirNames) {
    GetParam().check(SupportDiagnostics::capture(GetParam().source, Json::object(), kMachine));
}

// The partial text also contains the words for saved, so a search for those words alone would
// report it as saved. Either kind of running work sets the same flag. For Lightroom the setting
// decides first: a confirmed assessment still reads off until the automatic link is enabled, and
// then the assessment chooses between pending and confirmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SupportDiagnosticsStates,
    ::testing::Values(
        StateCase{"unconfirmedSave", {.saveStatus = "保存結果未確認／記録を保持して停止しています"},
                  [](const auto& r) { EXPECT_EQ(r.saveState, "unconfirmed"); }},
        StateCase{"savedToThePhotoFolder", {.saveStatus = "案件フォルダ保存済み"},
                  [](const auto& r) { EXPECT_EQ(r.saveState, "saved"); }},
        StateCase{"partialSave", {.saveStatus = "ローカル保存済み／案件フォルダ未反映"},
                  [](const auto& r) { EXPECT_EQ(r.saveState, "partial"); }},
        StateCase{"externalStorage", {.externalStorageConfigured = true},
                  [](const auto& r) { EXPECT_EQ(r.storage, "external"); }},
        StateCase{"errorOnScreen", {.errorPresent = true}, [](const auto& r) { EXPECT_TRUE(r.errorPresent); }},
        StateCase{"openingProject", {.isOpeningProject = true}, [](const auto& r) { EXPECT_TRUE(r.operationRunning); }},
        StateCase{"fileOperation", {.isFileOperationRunning = true},
                  [](const auto& r) { EXPECT_TRUE(r.operationRunning); }},
        StateCase{"lightroomOffWhateverTheAssessment", {.lightroomConfirmed = true},
                  [](const auto& r) { EXPECT_EQ(r.lightroom, "off"); }},
        StateCase{"lightroomPending", {.lightroomAutoEnabled = true},
                  [](const auto& r) { EXPECT_EQ(r.lightroom, "pending"); }},
        StateCase{"lightroomConfirmed", {.lightroomAutoEnabled = true, .lightroomConfirmed = true},
                  [](const auto& r) { EXPECT_EQ(r.lightroom, "confirmed"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemFacts, AreThisComputersAndKeptShortAndPrintable) {
    const SystemFacts facts = SystemFacts::current();
    EXPECT_FALSE(facts.architecture.empty());
    // Holds on 64-bit ARM machines as well, since Linux calls them aarch64.
    EXPECT_NE(facts.architecture, "arm64") << "the machine's own name, not a constant";
    EXPECT_FALSE(facts.systemVersion.empty());
    // Control characters are dropped and not replaced, so the two parts close up without a gap.
    EXPECT_EQ(SystemFacts::cleaned("Debian\n12\x01", 64), "Debian12");
    // The limit counts bytes and does not split a character: each of these takes three in UTF-8,
    // so 7 bytes hold two of them, and a third would need 9.
    EXPECT_EQ(SystemFacts::cleaned("日本語の版", 7), "日本");
    // The byte 0xff cannot occur in UTF-8 and is dropped. The literal is split because the b would
    // otherwise be read as part of the hex escape.
    EXPECT_EQ(SystemFacts::cleaned("a\xff" "b", 64), "ab");
}

TEST(SupportDiagnosticsEncoding, HoldsExactlyTheEighteenFieldsAndNoNameOrPath) {
    ProjectRecord project;
    // The name, the root and the save status below all carry private text, so that the search at
    // the end has something to find if one of them leaks.
    project.originalProjectName = "山田家の結婚式";
    project.projectRootPath = "/home/yamada/写真/結婚式";
    project.assets = {photo("arw", ReviewState::keep)};
    SupportDiagnosticsSource source;
    source.project = &project;
    // Begins like a failed save and goes on with a path: the first part must come out as the word
    // failed, and the rest must vanish.
    source.saveStatus = "保存失敗／/home/yamada/写真/結婚式 に書けません";
    source.errorPresent = true;
    Json info{{"CFBundleShortVersionString", "0.1.0"}, {"CFBundleVersion", "3"}};
    const std::string bytes = SupportDiagnostics::capture(source, info, kMachine).encoded();
    const Json json = platform::parseJson(bytes);
    std::set<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.insert(key);
    // Compares whole sets, so a field added to the record fails here until someone decides that it
    // may be sent to others.
    EXPECT_EQ(keys, (std::set<std::string>{"appBuild", "appVersion", "architecture", "errorPresent", "formats",
                                           "groupCount", "includesNamesOrPaths", "includesPhotos", "includesRawErrors",
                                           "lightroom", "operationRunning", "photoCount", "projectOpen", "reviews",
                                           "saveState", "schemaVersion", "storage", "systemVersion"}));
    EXPECT_EQ(json["schemaVersion"], 1);
    EXPECT_EQ(json["appBuild"], 3);
    EXPECT_EQ(json["saveState"], "failed");
    EXPECT_TRUE(json["reviews"].is_object());
    EXPECT_EQ(json["formats"]["arw"], 1);
    EXPECT_EQ(json["includesNamesOrPaths"], false);
    // Searches the raw bytes and not single fields, so a leak is found at whatever depth it sits.
    for (const char* secret : {"山田", "yamada", "DSC0001", "private", "結婚式", "書けません"}) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    // Fixes the layout as well: two spaces of indentation, a space on each side of the colon, and
    // appBuild as the first key in sorted order.
    EXPECT_NE(bytes.find("\n  \"appBuild\" : 3,"), std::string::npos) << "pretty and sorted";
}

TEST(SupportDiagnosticsEncoding, RefusesADocumentOfTheLimitOrMore) {
    SupportDiagnostics record = SupportDiagnostics::capture({}, Json::object(), kMachine);
    // This value alone is as long as the limit, so the document around it must exceed it.
    record.systemVersion = std::string(SupportDiagnostics::kMaxEncodedBytes, 'x');
    // Encoding throws instead of returning a shortened document, with the same failure case that a
    // refused folder gives.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { record.encoded(); }), AccessFailure::Case::invalidPath);
}

// Exports into real folders of a temporary folder.
class DiagnosticsExport : public ::testing::Test {
protected:
    SupportDiagnostics record = SupportDiagnostics::capture({}, Json::object(), kMachine);
    TempFolder temp;
};

TEST_F(DiagnosticsExport, WritesANewFileThatReadsBackAsItsBytes) {
    std::filesystem::create_directories(temp / "support");
    // The folder has to exist beforehand; an export does not make it, as the test with a missing
    // folder shows.
    const std::filesystem::path first = record.exportTo(temp / "support", {});
    const std::filesystem::path second = record.exportTo(temp / "support", {});
    // Each name holds a new identifier, so a second export of the same record lands beside the
    // first instead of replacing it.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), temp / "support");
    const std::string name = first.filename().string();
    // 20 characters of prefix, 36 of identifier and 5 of extension, 61 in all; hence the
    // identifier is cut out from position 20 below.
    ASSERT_EQ(name.size(), std::strlen("Selvarin-Diagnostic-") + 36 + 5);
    EXPECT_TRUE(name.starts_with("Selvarin-Diagnostic-"));
    EXPECT_TRUE(name.ends_with(".json"));
    EXPECT_TRUE(platform::Uuid::parse(name.substr(20, 36)).has_value());
    // Parsing and writing the identifier again gives its normal form, so equality shows that the
    // name was already in it.
    EXPECT_EQ(name.substr(20, 36), platform::Uuid::parse(name.substr(20, 36))->text()) << "upper case";
    // Encoding the record again must give the same bytes, which is what allows the file to be
    // compared like this.
    EXPECT_EQ(testing::readFile(first), record.encoded());
    EXPECT_EQ(testing::countEntries(temp / "support", ""), 2);
}

TEST_F(DiagnosticsExport, TheOpenProjectsFolderAndAnythingInsideItAreRefusedButItsParentIsNot) {
    const auto project = temp / "photos" / "shoot";
    std::filesystem::create_directories(project / "sub");
    for (const auto& folder : {project, project / "sub"}) {
        // Protection reaches downwards from the project folder: the folder itself and its
        // subfolder are refused, while the folder above it is accepted further down.
        EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { record.exportTo(folder, {project}); }),
                  AccessFailure::Case::invalidPath);
    }
    // Counts by prefix because the project folder already holds a subfolder of its own.
    EXPECT_EQ(testing::countEntries(project, "Selvarin-"), 0);
    EXPECT_NO_THROW(record.exportTo(temp / "photos", {project}));
}

TEST_F(DiagnosticsExport, AProtectedFolderReachedThroughALinkIsStillProtected) {
    std::filesystem::create_directories(temp / "real");
    std::filesystem::create_directory_symlink(temp / "real", temp / "alias");
    // The protected folder is given by its link and the chosen one by its real path. Compared as
    // text they differ, so the link has to be resolved before the two are compared.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { record.exportTo(temp / "real", {temp / "alias"}); }),
              AccessFailure::Case::invalidPath);
}

TEST_F(DiagnosticsExport, AFolderReachedThroughALinkIsRefused) {
    std::filesystem::create_directories(temp / "real");
    std::filesystem::create_directory_symlink(temp / "real", temp / "link");
    // Refused although nothing is protected and the target is an ordinary folder: a link as the
    // chosen folder is reason enough.
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { record.exportTo(temp / "link", {}); }),
              AccessFailure::Case::invalidPath);
    EXPECT_EQ(testing::countEntries(temp / "real", ""), 0);
}

TEST_F(DiagnosticsExport, AFileIsNotAFolder) {
    testing::writeFile(temp / "file", "x");
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { record.exportTo(temp / "file", {}); }),
              AccessFailure::Case::invalidPath);
}

TEST_F(DiagnosticsExport, AMissingFolderGivesTheSystemsError) {
    // A missing folder is reported as the system's own error, unlike a file in the folder's place,
    // which counts as an invalid path.
    EXPECT_THROW(record.exportTo(temp / "missing", {}), platform::PosixError);
}

TEST_F(DiagnosticsExport, ASyncedPlaceIsAnUnsafeLocation) {
    std::filesystem::create_directories(temp / "Sync" / ".stfolder");
    // A different failure type from the refused folders above, so code that catches access
    // failures alone would miss this one.
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { record.exportTo(temp / "Sync", {}); }),
              StorageFailure::Case::unsafeLocation);
}

TEST_F(DiagnosticsExport, TheApplicationsOwnDataFolderIsRefused) {
    const char* home = std::getenv("SELVARIN_HOME");
    // The test environment must set this variable; stopping here avoids building a path from a
    // null pointer.
    ASSERT_NE(home, nullptr);
    const std::filesystem::path data = std::filesystem::path(home) / "data";
    // Made first, so that the refusal is due to what the folder is and not to its absence.
    std::filesystem::create_directories(data);
    EXPECT_EQ(testing::failureCaseOf<AccessFailure>([&] { record.exportTo(data, {}); }), AccessFailure::Case::invalidPath);
}

TEST_F(DiagnosticsExport, AFailedWriteLeavesNothingBehindAndPassesTheSystemsError) {
    std::filesystem::create_directories(temp / "support");
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    // A full disk is simulated on the first write, after the export has already got as far as
    // having a file to write to.
    files.failCallOf(testing::FileCall::write, 1, ENOSPC);
    try {
        record.exportTo(temp / "support", {}, files);
        // Reached when no exception came; without it the test would pass silently.
        ADD_FAILURE() << "the write failed";
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(error.code(), ENOSPC);
    }
    // The file begun before the error has been removed again, so no partial record is left for the
    // user to find.
    EXPECT_EQ(testing::countEntries(temp / "support", ""), 0);
}

TEST_F(DiagnosticsExport, AnExistingFileOfThatNameIsNeverReplaced) {
    std::filesystem::create_directories(temp / "support");
    testing::FaultInjectingFileSystem files(platform::realFileSystem());
    // The name holds a fresh identifier and cannot be made to collide on demand, so the error for
    // an existing file is injected instead.
    files.failCallOf(testing::FileCall::openat, 1, EEXIST);
    EXPECT_THROW(record.exportTo(temp / "support", {}, files), platform::PosixError);
}

// Reads back other bytes than were written.
class ChangedOnDisk final : public testing::ForwardingFileSystem {
public:
    ChangedOnDisk() : ForwardingFileSystem(platform::realFileSystem()) {}
    // Both ways of reading are changed, so the test does not depend on which of them the export
    // uses to check its file.
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        const ssize_t count = ForwardingFileSystem::read(fd, buffer, size);
        // At the end of the file or on an error nothing was read, and the buffer is left alone.
        // Otherwise the opening brace of the JSON document turns into an X, enough to make the
        // comparison fail.
        if (count > 0) static_cast<char*>(buffer)[0] = 'X';
        return count;
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        const ssize_t count = ForwardingFileSystem::pread(fd, buffer, size, offset);
        if (count > 0) static_cast<char*>(buffer)[0] = 'X';
        return count;
    }
};

TEST_F(DiagnosticsExport, AReadBackThatDiffersIsUnconfirmedAndTheFileStays) {
    std::filesystem::create_directories(temp / "support");
    ChangedOnDisk files;
    EXPECT_EQ(testing::failureCaseOf<StorageFailure>([&] { record.exportTo(temp / "support", {}, files); }),
              StorageFailure::Case::unconfirmed);
    // Unlike after a failed write, the file is kept: all bytes were written, and only the
    // confirmation is missing.
    EXPECT_EQ(testing::countEntries(temp / "support", "Selvarin-Diagnostic-"), 1);
}

// The command over a host whose panel the test answers.
class FakeDiagnosticsHost final : public SupportDiagnosticsHost {
public:
    // Returns a copy of the source, but the project in it is still a pointer, so the record it
    // points to must outlive its use.
    SupportDiagnosticsSource diagnosticsSource() const override { return source; }
    Json informationDictionary() const override { return Json{{"CFBundleShortVersionString", "0.1.0"}}; }
    std::optional<std::filesystem::path> activeProjectRoot() const override { return projectRoot; }
    std::string externalStorageDisplayPath() const override { return displayPath; }
    void showFolderPanel(const DiagnosticsFolderPanel& shown, DiagnosticsFolderChosen chosen) override {
        panels.push_back(shown);
        // Keeps the callback instead of calling it, so a test decides when the panel is answered,
        // and can do so after the command is gone.
        answer = std::move(chosen);
    }
    void setActivity(std::string text) override { activity = std::move(text); }
    void setErrorMessage(std::string message) override { errorMessage = std::move(message); }

    SupportDiagnosticsSource source;
    std::optional<std::filesystem::path> projectRoot;
    std::string displayPath;
    std::vector<DiagnosticsFolderPanel> panels;
    DiagnosticsFolderChosen answer;
    // Optional, as is the error message, so that a text that was not set differs from one set to
    // nothing.
    std::optional<std::string> activity;
    std::optional<std::string> errorMessage;
};

class DiagnosticsCommand : public ::testing::Test {
protected:
    SupportDiagnosticsExport::Services services() {
        // Points to the fixture's host and loop. The commands are local to the tests and are
        // destroyed before both.
        return {&host, &loop, nullptr, [] { return kMachine; }};
    }
    platform::ManualMainLoop loop;
    FakeDiagnosticsHost host;
    TempFolder temp;
};

TEST_F(DiagnosticsCommand, AsksForAFolderWithItsTextsAndSavesThere) {
    SupportDiagnosticsExport command(services());
    command.run();
    // An assertion that stops the test, since the next lines index into the list.
    ASSERT_EQ(host.panels.size(), 1u);
    EXPECT_EQ(host.panels[0].title, "診断情報の保存先");
    EXPECT_EQ(host.panels[0].prompt, "ここに保存");
    EXPECT_EQ(host.panels[0].message,
              "アプリとOSの版、写真の件数、保存・連携の状態だけを保存します。写真・案件名・ファイル名・パス・EXIF・"
              "エラーの原文は含みません。自動送信はしません。写真・選別データとは別の、このコンピュータ内のフォルダを選んでください。");
    // Answering the panel just posts the export; the folder is still empty until the loop runs.
    host.answer(temp.path());
    EXPECT_EQ(testing::countEntries(temp.path(), ""), 0) << "the export runs on the main loop";
    loop.runUntilIdle();
    EXPECT_EQ(testing::countEntries(temp.path(), "Selvarin-Diagnostic-"), 1);
    EXPECT_EQ(host.activity, "診断情報を保存しました。写真・案件名・パスは含まず、自動送信していません。");
    EXPECT_EQ(host.errorMessage, std::nullopt);
}

TEST_F(DiagnosticsCommand, TheRecordDescribesTheMomentTheCommandStarted) {
    ProjectRecord project;
    project.assets = {photo("arw", ReviewState::keep)};
    host.source.project = &project;
    SupportDiagnosticsExport command(services());
    command.run();
    // The project disappears between the command and the answer. A count of 1 in the file shows
    // that the record was captured when the command ran and not when the folder was chosen.
    host.source.project = nullptr;
    host.answer(temp.path());
    loop.runUntilIdle();
    // The folder holds a single file, the export, so its first entry is the right one.
    const auto entry = *std::filesystem::directory_iterator(temp.path());
    const Json written = platform::parseJson(testing::readFile(entry.path()));
    EXPECT_EQ(written["photoCount"], 1);
    EXPECT_EQ(written["appVersion"], "0.1.0");
}

TEST_F(DiagnosticsCommand, ACancelledPanelChangesNothing) {
    SupportDiagnosticsExport command(services());
    command.run();
    // No folder stands for a cancelled panel; that is not an error, so neither text may be set.
    host.answer(std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(host.activity, std::nullopt);
    EXPECT_EQ(host.errorMessage, std::nullopt);
}

TEST_F(DiagnosticsCommand, AnyFailureShowsTheOneFailureTextAndNotTheErrorsOwn) {
    // The chosen folder is the open project's own, so the export is refused and the command takes
    // its failure path.
    host.projectRoot = temp.path();
    SupportDiagnosticsExport command(services());
    command.run();
    host.answer(temp.path());
    loop.runUntilIdle();
    // The text is fixed, because the message of an error could contain a path.
    EXPECT_EQ(host.errorMessage,
              "診断情報を保存できませんでした。写真・選別データを変更せず停止しました。別のローカル保存先を確認してください。");
    EXPECT_EQ(host.activity, std::nullopt);
    EXPECT_EQ(testing::countEntries(temp.path(), ""), 0);
}

TEST_F(DiagnosticsCommand, TheExternalDataFolderIsProtectedWhileConfigured) {
    host.source.externalStorageConfigured = true;
    host.displayPath = (temp / "external").string();
    host.projectRoot = temp / "photos";
    SupportDiagnosticsExport command(services());
    // Neither folder exists on disk, so the list is built from the paths alone, the project's
    // folder first.
    EXPECT_EQ(command.protectedFolders(host.source),
              (std::vector<std::filesystem::path>{temp / "photos", temp / "external"}));
    // The display text can be a message instead of a path. It must not be taken for a folder, so
    // the list is left with the project alone.
    host.displayPath = "保存先の設定を読めません。同じ保存先を選び直してください";
    EXPECT_EQ(command.protectedFolders(host.source), std::vector<std::filesystem::path>{temp / "photos"});
    // With external storage switched off the path is ignored, valid as it is.
    host.source.externalStorageConfigured = false;
    host.displayPath = (temp / "external").string();
    EXPECT_EQ(command.protectedFolders(host.source), std::vector<std::filesystem::path>{temp / "photos"});
}

TEST_F(DiagnosticsCommand, APanelAnsweredAfterTheCommandIsGoneDoesNothing) {
    {
        SupportDiagnosticsExport command(services());
        command.run();
    }
    // The host still holds the callback although the command is destroyed. The answer must find
    // that out without touching the command: nothing is exported and no text is shown.
    host.answer(temp.path());
    loop.runUntilIdle();
    EXPECT_EQ(testing::countEntries(temp.path(), ""), 0);
    EXPECT_EQ(host.activity, std::nullopt);
}

}  // namespace
}  // namespace selvarin
