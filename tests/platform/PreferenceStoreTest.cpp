/*
 * Checks typed key-value preferences held in memory or in a JSON file. The contract tests run once
 * for each kind of store through the shared PreferenceStore interface and cover types,
 * replacement, removal and refused values. Most of the file tests write through one
 * FilePreferenceStore and read through another opened later on the same path, so what they compare
 * comes from disk; the first store has to be flushed or destroyed before that. Others place
 * damaged, oversized or non-regular files at the path and check what becomes of them.
 */
#include "platform/FilePreferenceStore.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace selvarin::platform;

namespace {

using selvarin::testing::readFile;
using selvarin::testing::writeFile;

// Holds a zero byte and two bytes that never occur in UTF-8, so the value would not survive being
// handled as text.
const PreferenceValue::Data kBytes{0x00, 0x01, 0xfe, 0xff};

// The behaviour every store shares, for the in-memory store and the file store.
class StoreContract : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The test parameter picks the store: true for the file store, false for the in-memory
        // one.
        if (GetParam()) store_ = std::make_unique<FilePreferenceStore>(folder_ / "preferences.json", realFileSystem());
        else store_ = std::make_unique<InMemoryPreferenceStore>();
    }
    // The file store's destructor writes unflushed values, so the store has to go while its
    // temporary folder still exists.
    void TearDown() override { store_.reset(); }

    selvarin::testing::TempFolder temp_;
    // Initialised from temp_, so it must stay declared after it.
    const fs::path folder_ = temp_.path();
    std::unique_ptr<PreferenceStore> store_;
};

}  // namespace

TEST_P(StoreContract, EachTypeReadsBackAsItself) {
    store_->setValue("Selvarin.simpleInterface", true);
    store_->setValue("Selvarin.count", std::int64_t{-42});
    // A whole number on purpose: it has to come back as a double, not as the integer 1.
    store_->setValue("Selvarin.ratio", 1.0);
    store_->setValue("Selvarin.name", "写真");
    store_->setValue("Selvarin.bookmark", kBytes);
    store_->setValue("Selvarin.list", PreferenceValue::Array{1, "two", 3.5});
    store_->setValue("Selvarin.map", PreferenceValue::Dictionary{{"mode", "auto"}, {"stars", 3}});

    EXPECT_EQ(store_->boolValue("Selvarin.simpleInterface"), true);
    EXPECT_EQ(store_->integerValue("Selvarin.count"), -42);
    EXPECT_EQ(store_->doubleValue("Selvarin.ratio"), 1.0);
    EXPECT_EQ(store_->stringValue("Selvarin.name"), "写真");
    EXPECT_EQ(store_->dataValue("Selvarin.bookmark"), kBytes);
    EXPECT_EQ(store_->arrayValue("Selvarin.list"), (PreferenceValue::Array{1, "two", 3.5}));
    EXPECT_EQ(store_->dictionaryValue("Selvarin.map"),
              (PreferenceValue::Dictionary{{"mode", "auto"}, {"stars", 3}}));
    // The keys come back sorted, not in the order they were set above.
    EXPECT_EQ(store_->keys(), (std::vector<std::string>{"Selvarin.bookmark", "Selvarin.count", "Selvarin.list",
                                                        "Selvarin.map", "Selvarin.name", "Selvarin.ratio",
                                                        "Selvarin.simpleInterface"}));
}

TEST_P(StoreContract, AValueOfTheWrongTypeReadsAsAbsent) {
    store_->setValue("b", true);
    store_->setValue("i", 1);
    store_->setValue("d", 1.0);
    store_->setValue("s", "1");
    store_->setValue("x", kBytes);
    store_->setValue("a", PreferenceValue::Array{});
    store_->setValue("m", PreferenceValue::Dictionary{});
    // Reads each of the seven keys through all seven typed getters; only the matching one may give
    // a value. So true does not read as the integer 1, nor the text "1" as a number, while the
    // empty array and dictionary still count as present.
    for (const char* key : {"b", "i", "d", "s", "x", "a", "m"}) {
        const std::string k = key;
        EXPECT_EQ(store_->boolValue(key).has_value(), k == "b") << key;
        EXPECT_EQ(store_->integerValue(key).has_value(), k == "i") << key;
        EXPECT_EQ(store_->doubleValue(key).has_value(), k == "d") << key;
        EXPECT_EQ(store_->stringValue(key).has_value(), k == "s") << key;
        EXPECT_EQ(store_->dataValue(key).has_value(), k == "x") << key;
        EXPECT_EQ(store_->arrayValue(key).has_value(), k == "a") << key;
        EXPECT_EQ(store_->dictionaryValue(key).has_value(), k == "m") << key;
    }
    EXPECT_FALSE(store_->value("missing").has_value());
}

TEST_P(StoreContract, SettingReplacesAndRemovingForgets) {
    store_->setValue("Selvarin.k", 1);
    store_->setValue("Selvarin.k", "now text");
    // The new value has another type; the old integer must not remain readable beside it.
    EXPECT_FALSE(store_->integerValue("Selvarin.k"));
    EXPECT_EQ(store_->stringValue("Selvarin.k"), "now text");
    store_->removeValue("Selvarin.k");
    // Removing a key that was never set is allowed and does nothing.
    store_->removeValue("Selvarin.never-set");
    EXPECT_FALSE(store_->value("Selvarin.k"));
    EXPECT_TRUE(store_->keys().empty());
}

TEST_P(StoreContract, ValuesThatCannotBeSavedAreRefused) {
    // JSON has no form for NaN or infinity. The in-memory store must refuse them too, so that both
    // stores accept the same values; the next case shows that the check reaches inside arrays.
    EXPECT_THROW(store_->setValue("d", std::numeric_limits<double>::quiet_NaN()), PreferencesError);
    EXPECT_THROW(store_->setValue("d", PreferenceValue::Array{std::numeric_limits<double>::infinity()}),
                 PreferencesError);
    EXPECT_THROW(store_->setValue("s", "\xff\xfe"), PreferencesError);
    // 0xc3 opens a two-byte UTF-8 sequence that is never completed. Here it is a dictionary key,
    // so keys are checked as well as values.
    EXPECT_THROW(store_->setValue("m", PreferenceValue::Dictionary{{"\xc3", 1}}), PreferencesError);
    EXPECT_THROW(store_->setValue("", 1), PreferencesError);
    // A refused value leaves nothing behind, not even its key.
    EXPECT_TRUE(store_->keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "File" : "InMemory"; });

namespace {

class FilePreferences : public ::testing::Test {
protected:
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }

    selvarin::testing::TempFolder temp_;
    const fs::path folder_ = temp_.path();
    const fs::path file_ = folder_ / "preferences.json";
};

}  // namespace

TEST_F(FilePreferences, ValuesKeepTheirTypesAfterTheStoreIsReopened) {
    // "whole" and "count" are equal as numbers and differ only in type, so a file that kept bare
    // numbers could mix them up. The list adds nesting inside nesting and an empty dictionary.
    const PreferenceValue::Dictionary nested{
        {"whole", 2.0},
        {"count", 2},
        {"bytes", kBytes},
        {"list", PreferenceValue::Array{false, PreferenceValue::Array{"inner"}, PreferenceValue::Dictionary{}}},
    };
    {
        FilePreferenceStore store(file_, realFileSystem());
        store.setValue("Selvarin.double", 1.0);
        // 9223372036854775807 has no exact double; passing through one on the way would turn it
        // into 9223372036854775808.
        store.setValue("Selvarin.bigInteger", std::numeric_limits<std::int64_t>::max());
        // 0.1 is not exact in binary, so the file needs enough digits to give back the very same
        // double.
        store.setValue("Selvarin.fraction", 0.1);
        store.setValue("Selvarin.data", kBytes);
        store.setValue("Selvarin.emptyData", PreferenceValue::Data{});
        store.setValue("Selvarin.text", "a/b \"quoted\" \u00C5");
        store.setValue("Selvarin.nested", nested);
        store.flush();
    }
    FilePreferenceStore reopened(file_, realFileSystem());
    // Rules out first that the file was taken for damaged, which would leave the reopened store
    // empty.
    EXPECT_FALSE(reopened.damagedFileKeptAt());
    EXPECT_EQ(reopened.doubleValue("Selvarin.double"), 1.0);
    EXPECT_FALSE(reopened.integerValue("Selvarin.double"));
    EXPECT_EQ(reopened.integerValue("Selvarin.bigInteger"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(reopened.doubleValue("Selvarin.fraction"), 0.1);
    EXPECT_EQ(reopened.dataValue("Selvarin.data"), kBytes);
    EXPECT_FALSE(reopened.stringValue("Selvarin.data"));
    EXPECT_EQ(reopened.dataValue("Selvarin.emptyData"), PreferenceValue::Data{});
    EXPECT_EQ(reopened.stringValue("Selvarin.text"), "a/b \"quoted\" \u00C5");
    EXPECT_EQ(reopened.dictionaryValue("Selvarin.nested"), nested);
}

TEST_F(FilePreferences, ChangesAreWrittenBehindWithoutAFlush) {
    auto store = std::make_unique<FilePreferenceStore>(file_, realFileSystem());
    EXPECT_FALSE(fs::exists(file_));  // nothing changed: nothing written
    store->setValue("Selvarin.agent.enabled.v1", true);
    // The background write lands without any call from us; wait for it, with a
    // generous bound so a broken writer fails instead of hanging.
    for (int i = 0; i < 3000 && !fs::exists(file_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above ends after 3000 steps of 10 ms, about 30 seconds. ASSERT leaves the test
    // there if the file never appeared, since the read below depends on it.
    ASSERT_TRUE(fs::exists(file_));
    store->flush();
    EXPECT_EQ(FilePreferenceStore(file_, realFileSystem()).boolValue("Selvarin.agent.enabled.v1"), true);
}

TEST_F(FilePreferences, FlushMakesTheLatestValuesDurableAndLeavesNoTemporaryFiles) {
    FilePreferenceStore store(file_, realFileSystem());
    // Fifty quick changes and then a removal: the file must show the final state, not one that a
    // background write caught on the way.
    for (int i = 0; i < 50; ++i) store.setValue("Selvarin.counter", i);
    store.removeValue("Selvarin.counter");
    store.setValue("Selvarin.last", "yes");
    store.flush();
    EXPECT_FALSE(store.lastWriteError());

    FilePreferenceStore reopened(file_, realFileSystem());
    EXPECT_FALSE(reopened.value("Selvarin.counter"));
    EXPECT_EQ(reopened.stringValue("Selvarin.last"), "yes");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});
    struct stat info {};
    ASSERT_EQ(stat(file_.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FilePreferences, TheDestructorWritesWhatWasNotFlushed) {
    {
        FilePreferenceStore store(file_, realFileSystem());
        // No flush() follows, so the value must be on disk by the time the destructor returns at
        // the end of this scope.
        store.setValue("Selvarin.quit", 7);
    }
    EXPECT_EQ(FilePreferenceStore(file_, realFileSystem()).integerValue("Selvarin.quit"), 7);
}

TEST_F(FilePreferences, TheFileRecordsEachValuesType) {
    FilePreferenceStore store(file_, realFileSystem());
    store.setValue("Selvarin.double", 1.0);
    store.setValue("Selvarin.data", kBytes);
    store.flush();
    const Json root = parseJson(readFile(file_));
    EXPECT_EQ(root.at("format"), "selvarin.preferences");
    EXPECT_EQ(root.at("version"), 1);
    // Each value is stored as an object whose single key names its type, here "double". That is
    // how 1.0 is told apart from an integer after reopening.
    EXPECT_TRUE(root.at("values").at("Selvarin.double").contains("double"));
    // The bytes 00 01 fe encode as "AAH+", and the lone ff as "/w==" with padding, so the sample
    // also exercises both "+" and "/".
    EXPECT_EQ(root.at("values").at("Selvarin.data").at("data"), "AAH+/w==");
}

TEST_F(FilePreferences, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        // A std::string instead of a C string, because the binary case begins with a zero byte and
        // needs its explicit length of 3.
        std::string bytes;
    };
    const Case cases[] = {
        {"not JSON", "{\"format\": \"selvarin.preferences\", "},
        {"another form", "[1, 2, 3]"},
        {"another file", "{\"format\":\"other\",\"version\":1,\"values\":{}}"},
        {"newer version", "{\"format\":\"selvarin.preferences\",\"version\":2,\"values\":{}}"},
        {"untyped value", "{\"format\":\"selvarin.preferences\",\"version\":1,\"values\":{\"k\":3}}"},
        {"unknown type", "{\"format\":\"selvarin.preferences\",\"version\":1,\"values\":{\"k\":{\"date\":3}}}"},
        {"fractional integer",
         "{\"format\":\"selvarin.preferences\",\"version\":1,\"values\":{\"k\":{\"integer\":4.5}}}"},
        {"bad Base64", "{\"format\":\"selvarin.preferences\",\"version\":1,\"values\":{\"k\":{\"data\":\"@@\"}}}"},
        {"two types",
         "{\"format\":\"selvarin.preferences\",\"version\":1,\"values\":{\"k\":{\"bool\":true,\"integer\":1}}}"},
        {"binary", std::string("\x00\x01\x02", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case an empty folder, without the kept file and fresh preferences of the case
        // before.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        writeFile(file_, c.bytes);

        FilePreferenceStore store(file_, realFileSystem());
        EXPECT_TRUE(store.keys().empty());
        ASSERT_TRUE(store.damagedFileKeptAt());
        const fs::path kept = *store.damagedFileKeptAt();
        EXPECT_EQ(kept.parent_path(), folder_);
        // Only the start of the name is fixed; the rest varies so that several damaged files can
        // be kept side by side.
        EXPECT_TRUE(kept.filename().string().starts_with("preferences.damaged-")) << kept;
        EXPECT_EQ(readFile(kept), c.bytes);
        // The damaged file was moved, not copied, so the path is free for the next write.
        EXPECT_FALSE(fs::exists(file_));

        store.setValue("Selvarin.fresh", true);
        store.flush();
        EXPECT_EQ(readFile(kept), c.bytes);  // the new file does not touch the kept one
        EXPECT_EQ(FilePreferenceStore(file_, realFileSystem()).boolValue("Selvarin.fresh"), true);
    }
}

TEST_F(FilePreferences, TwoDamagedFilesInOneSecondAreBothKept) {
    writeFile(file_, "first damage");
    // The path is copied out before the temporary store is destroyed at the end of the statement.
    const fs::path first = *FilePreferenceStore(file_, realFileSystem()).damagedFileKeptAt();
    // The second damage follows at once, so a name built from the time in whole seconds alone
    // could repeat the first and overwrite that file.
    writeFile(file_, "second damage");
    const fs::path second = *FilePreferenceStore(file_, realFileSystem()).damagedFileKeptAt();
    EXPECT_NE(first, second);
    EXPECT_EQ(readFile(first), "first damage");
    EXPECT_EQ(readFile(second), "second damage");
}

TEST_F(FilePreferences, AFileLargerThanTheBoundIsKeptAsideUnread) {
    {
        std::ofstream out(file_, std::ios::binary);
        out << "{\"format\":\"selvarin.preferences\",\"version\":1,\"values\":{\"k\":{\"string\":\"";
        // The content is otherwise well formed, so size is the only reason to reject it. The
        // string alone is kMaxFileBytes long, and the JSON around it takes the file over the
        // bound.
        out << std::string(FilePreferenceStore::kMaxFileBytes, 'x');
        out << "\"}}}";
    }
    FilePreferenceStore store(file_, realFileSystem());
    EXPECT_TRUE(store.keys().empty());
    ASSERT_TRUE(store.damagedFileKeptAt());
    EXPECT_GT(fs::file_size(*store.damagedFileKeptAt()), FilePreferenceStore::kMaxFileBytes);
}

TEST_F(FilePreferences, APathThatIsNotAFileIsAnErrorAndNothingIsMoved) {
    fs::create_directories(file_);
    // Unlike a damaged file, a directory in this place is not moved aside: the constructor throws
    // and leaves it where it was.
    EXPECT_THROW(FilePreferenceStore store(file_, realFileSystem()), PreferencesError);
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});
}

TEST_F(FilePreferences, AFifoInThePlaceOfTheFileIsAnErrorNotAHang) {
    // A plain open of a FIFO for reading blocks until some process opens it for writing. No one
    // does here, so the constructor must fail without waiting for a writer.
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    EXPECT_THROW(FilePreferenceStore store(file_, realFileSystem()), PreferencesError);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"preferences.json"});
}

TEST_F(FilePreferences, AFailedWriteIsReportedAndKeepsTheValuesAndThePreviousFile) {
    const fs::path inner = folder_ / "config";
    fs::create_directories(inner);
    FilePreferenceStore store(inner / "preferences.json", realFileSystem());
    store.setValue("Selvarin.kept", 1);
    store.flush();
    const std::string previous = readFile(inner / "preferences.json");

    // The folder is replaced by a file: the next write cannot happen.
    fs::rename(inner, folder_ / "moved");
    writeFile(inner, "in the way");
    store.setValue("Selvarin.kept", 2);
    // The store still points below "config", which is now a regular file, so nothing can be
    // created under that path.
    EXPECT_THROW(store.flush(), PreferencesError);
    // Memory and disk now differ on purpose: the store keeps the new value 2, while the file in
    // the moved folder still holds 1.
    EXPECT_EQ(store.integerValue("Selvarin.kept"), 2);
    EXPECT_EQ(readFile(folder_ / "moved" / "preferences.json"), previous);

    // Once the folder is back, the next flush writes the values held in memory.
    fs::remove(inner);
    fs::rename(folder_ / "moved", inner);
    store.flush();
    // No value was set since the failure, so the flush itself had to retry the unsaved change, and
    // its success clears the recorded error.
    EXPECT_FALSE(store.lastWriteError());
    EXPECT_EQ(FilePreferenceStore(inner / "preferences.json", realFileSystem()).integerValue("Selvarin.kept"), 2);
}

TEST_F(FilePreferences, ConcurrentChangesAllReachTheFile) {
    FilePreferenceStore store(file_, realFileSystem());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            // Each thread writes its own key, so the order between threads does not matter and the
            // last value of every key is 99.
            for (int i = 0; i < 100; ++i) store.setValue("Selvarin.t" + std::to_string(t), i);
        });
    }
    // Joining first guarantees that all 400 changes have been made before the flush.
    for (std::thread& thread : threads) thread.join();
    store.flush();
    FilePreferenceStore reopened(file_, realFileSystem());
    for (int t = 0; t < 4; ++t) EXPECT_EQ(reopened.integerValue("Selvarin.t" + std::to_string(t)), 99);
}
