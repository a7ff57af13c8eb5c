// The exclusive copy with each of its file-system calls failed in turn, and a
// pipe at the source's name: the destination is absent or a whole copy, the
// source is untouched, no temporary file stays, and failures are thrown.
#include "storage/files/SecureProjectFiles.h"

#include "platform/Error.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::countEntries;
using testing::FaultCase;
using testing::FaultInjectingFileSystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

struct CopyScene {
    TempFolder folder;
    fs::path source = folder / "source";
    fs::path destination = folder / "destination";
    std::string bytes = std::string(300000, 'x') + "end";

    CopyScene() {
        writeFile(source / "photos" / "a.jpg", bytes);
        fs::create_directories(destination / "out");
    }
    std::string copy(platform::FileSystem& files) const {
        return SecureProjectFiles::copyExclusive(files, "photos/a.jpg", "out/a.jpg", source, destination);
    }
};

TEST(CopyExclusiveFaults, everyFailedCallLeavesNoCopyOrAWholeOneAndIsThrown) {
    FaultInjectingFileSystem files{platform::realFileSystem()};
    std::vector<testing::FileCall> calls;
    {
        CopyScene counting;
        EXPECT_EQ(counting.copy(files), platform::sha256Hex(counting.bytes));
        calls = files.calls();
    }
    std::printf("[ calls    ] exclusive copy: %zu\n", calls.size());
    ASSERT_GT(calls.size(), 0u);

    for (const FaultCase& fault : testing::everyFault(calls)) {
        SCOPED_TRACE(fault.describe());
        CopyScene scene;
        fault.arm(files);
        std::optional<std::string> thrown;
        std::string digest;
        try {
            digest = scene.copy(files);
        } catch (const Error& error) {
            thrown = error.message();
        }
        EXPECT_TRUE(files.faultDelivered());
        const fs::path copied = scene.destination / "out" / "a.jpg";
        if (fault.error == 0) {
            EXPECT_FALSE(thrown) << *thrown;
            EXPECT_EQ(digest, platform::sha256Hex(scene.bytes));
        } else {
            EXPECT_TRUE(thrown) << "a failed call was reported as success";
        }
        // Only the folder sync after the rename can fail with the copy in place; it is whole then.
        if (fs::exists(copied)) {
            EXPECT_EQ(readFile(copied), scene.bytes);
        }
        EXPECT_EQ(readFile(scene.source / "photos" / "a.jpg"), scene.bytes);
        EXPECT_EQ(countEntries(scene.destination / "out", ".selvarin-copy-"), 0);
    }
}

// A pipe at the source's name is refused at once rather than waited on; the
// alarm ends the test process if the copy blocks.
TEST(CopyExclusiveFaults, aPipeAtTheSourceIsRefusedWithoutBlocking) {
    CopyScene scene;
    fs::remove(scene.source / "photos" / "a.jpg");
    ASSERT_EQ(::mkfifo((scene.source / "photos" / "a.jpg").c_str(), 0600), 0);
    ::alarm(5);
    try {
        scene.copy(platform::realFileSystem());
        ADD_FAILURE() << "a pipe was copied";
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(failure.which(), AccessFailure::Case::invalidPath);
    }
    ::alarm(0);
    EXPECT_FALSE(fs::exists(scene.destination / "out" / "a.jpg"));
    EXPECT_EQ(countEntries(scene.destination / "out", ".selvarin-copy-"), 0);
}

}  // namespace
}  // namespace selvarin
