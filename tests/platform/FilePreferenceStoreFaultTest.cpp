// The preferences file through a failing file system and with links planted at
// its name or its folder: a flush leaves the old file or the new one whole, no
// temporary file stays, a failure is reported, and no link is followed.
#include "platform/FilePreferenceStore.h"

#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::FilePreferenceStore;
using platform::PreferencesError;
using testing::FaultCase;
using testing::FaultInjectingFileSystem;
using testing::readFile;
using testing::TempFolder;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct PreferencesScene {
    TempFolder temp;
    fs::path folder = temp / "config";
    fs::path file = folder / "preferences.json";
    std::string oldBytes;
    std::string newBytes;

    PreferencesScene() {
        {
            FilePreferenceStore store(file, platform::realFileSystem());
            store.setValue("Selvarin.value", "old");
            store.flush();
        }
        oldBytes = readFile(file);
        newBytes = platform::encodePreferencesFile({{"Selvarin.value", std::string("new")}});
    }
};

TEST(FilePreferenceStoreFaults, everyFailedCallOfAFlushKeepsOldOrNewAndIsReported) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    std::vector<testing::FileCall> calls;
    {
        PreferencesScene counting;
        FilePreferenceStore store(counting.file, files);
        files.reset();
        store.setValue("Selvarin.value", "new");
        store.flush();
        calls = files.calls();
        ASSERT_EQ(readFile(counting.file), counting.newBytes);
    }
    std::printf("[ calls    ] preferences flush: %zu\n", calls.size());
    ASSERT_GT(calls.size(), 0u);

    for (const FaultCase& fault : testing::everyFault(calls)) {
        SCOPED_TRACE(fault.describe());
        PreferencesScene scene;
        {
            FilePreferenceStore store(scene.file, files);
            fault.arm(files);
            bool thrown = false;
            try {
                store.setValue("Selvarin.value", "new");
                store.flush();
            } catch (const PreferencesError&) {
                thrown = true;
            }
            EXPECT_TRUE(files.faultDelivered());
            const std::string now = readFile(scene.file);
            EXPECT_TRUE(now == scene.oldBytes || now == scene.newBytes) << now;
            if (fault.error == 0) {
                EXPECT_FALSE(thrown);
            } else {
                // The write behind may meet the fault first; it keeps the error for
                // lastWriteError and the flush here writes again.
                EXPECT_TRUE(thrown || files.faultDeliveredOnAnotherThread())
                    << "a failed call was reported as success";
            }
            EXPECT_EQ(store.stringValue("Selvarin.value"), "new");
            store.flush();  // the fault is spent: this one writes
        }
        EXPECT_EQ(readFile(scene.file), scene.newBytes);
        EXPECT_EQ(entries(scene.folder), std::vector<std::string>{"preferences.json"});
    }
}

// A link at the file's name or at its folder is neither read through nor
// written through; the alarm ends the test process if opening blocks.
TEST(FilePreferenceStoreFaults, aLinkOrAPipeAtTheFileOrAtItsFolderIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* name;
        bool linkTheFolder;
        bool pipe;
    };
    for (const Case c : {Case{"a link at the file", false, false}, Case{"a link at the folder", true, false},
                         Case{"a pipe at the file", false, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path elsewhere = temp / "elsewhere";
        {
            FilePreferenceStore planted(elsewhere / "preferences.json", platform::realFileSystem());
            planted.setValue("Selvarin.planted", true);
            planted.flush();
        }
        const std::string plantedBytes = readFile(elsewhere / "preferences.json");
        const fs::path folder = temp / "config";
        if (c.linkTheFolder) {
            fs::create_directory_symlink(elsewhere, folder);
        } else {
            fs::create_directories(folder);
            if (c.pipe) {
                ASSERT_EQ(::mkfifo((folder / "preferences.json").c_str(), 0600), 0);
            } else {
                fs::create_symlink(elsewhere / "preferences.json", folder / "preferences.json");
            }
        }
        ::alarm(5);
        EXPECT_THROW(FilePreferenceStore store(folder / "preferences.json", platform::realFileSystem()), PreferencesError);
        ::alarm(0);
        EXPECT_EQ(fs::is_symlink(c.linkTheFolder ? folder : folder / "preferences.json"), !c.pipe);
        EXPECT_EQ(readFile(elsewhere / "preferences.json"), plantedBytes);
        EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"preferences.json"});
    }
}

}  // namespace
}  // namespace selvarin
