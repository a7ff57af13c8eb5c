/*
 * Runs the file exchange between agent and receiver on real temporary folders. scanRequests lists
 * the requests that have no answer, take claims one by renaming it, and publish writes state.json;
 * SelvarinTransportInbox puts a cache over the scan and reads the folders again when their times
 * changed or five seconds have passed. The fixture builds a root with both folders and plays the
 * agent by writing files. Inbox tests pass the clock in as a number, so none has to wait, and some
 * swap in a wrapped file system to bring about faults or frozen folder times.
 */
#include "agent/SelvarinTransportInbox.h"

#include "platform/PosixError.h"
#include "platform/Uuid.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::modeOf;
using testing::TempFolder;
using testing::writeFile;

// Keeps the order, so comparing the result also checks the order in which files are served.
std::vector<std::string> namesOf(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.filename().string());
    return out;
}

// A link root with its two folders; requests named by fresh upper-case ids.
class TransportTest : public ::testing::Test {
protected:
    TransportTest() {
        fs::create_directories(root / "requests");
        fs::create_directories(root / "responses");
    }

    // The default argument is evaluated at each call, giving a fresh id. The returned name
    // includes .json and can go straight to answer, since a response is paired with its request by
    // having the same file name.
    std::string request(const std::string& id = platform::Uuid::random().text()) {
        writeFile(root / "requests" / (id + ".json"), "{}");
        return id + ".json";
    }
    void answer(const std::string& name) { writeFile(root / "responses" / name, "{}"); }

    platform::FileSystem& files = platform::realFileSystem();
    TempFolder temp;
    fs::path root = temp / "Selvarin-ChatGPT/v1";
};

TEST_F(TransportTest, OnlyUuidNamesEndingInJsonAreServedInNameOrder) {
    const std::string lower = "0a5f3c2e-1b4d-4e6f-8a9b-0c1d2e3f4a5b.json";
    writeFile(root / "requests" / lower, "{}");
    const std::string upper = request("F0000000-0000-4000-8000-000000000000");
    const std::string early = request("10000000-0000-4000-8000-000000000000");
    writeFile(root / "requests" / "notes.json", "{}");
    writeFile(root / "requests" / "10000000-0000-4000-8000-000000000001.JSON", "{}");
    writeFile(root / "requests" / "10000000-0000-4000-8000-000000000002", "{}");
    writeFile(root / "requests" / "{10000000-0000-4000-8000-000000000003}.json", "{}");

    const auto scan = SelvarinTransportIO::scanRequests(files, root);
    EXPECT_EQ(namesOf(scan.files), (std::vector<std::string>{lower, early, upper}));
    // Three served files plus four refused ones: a plain name, an upper-case extension, no
    // extension, and an id in braces. The number counts what was seen, not what is served.
    EXPECT_EQ(scan.entries, 7);
}

TEST_F(TransportTest, AnAnsweredRequestIsNeverServedAgainEvenWhenRewritten) {
    const std::string name = request();
    answer(name);
    writeFile(root / "requests" / name, R"({"rewritten":true})");
    EXPECT_TRUE(SelvarinTransportIO::scanRequests(files, root).files.empty());
}

// The receiver takes a request by renaming its file: the agent's removal of
// the name it wrote then fails, and a removal first leaves nothing to take,
// so a request is taken or withdrawn, never both. A taken request whose
// answer is missing is served again; one answered is not.
TEST_F(TransportTest, ARequestIsTakenByRenamingItsFileOrFoundWithdrawn) {
    const std::string name = request("40000000-0000-4000-8000-000000000000");
    const fs::path file = root / "requests" / name;
    const auto taken = SelvarinTransportIO::take(files, file);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->filename(), "40000000-0000-4000-8000-000000000000.taken.json");
    // requestName takes the .taken part out again, so the answer can be looked up under the name
    // the agent wrote.
    EXPECT_EQ(SelvarinTransportIO::requestName(*taken), name);
    EXPECT_EQ(testing::readFile(*taken), "{}");
    // Plays the agent's withdrawal. errno is read in the next statement, before another call can
    // change it.
    EXPECT_NE(::unlink(file.c_str()), 0) << "withdrawn after it was taken";
    EXPECT_EQ(errno, ENOENT);
    // Taken again (its answer could not be written): as it is.
    EXPECT_EQ(SelvarinTransportIO::take(files, *taken), taken);

    // Listed until answered, under its taken name.
    EXPECT_EQ(namesOf(SelvarinTransportIO::scanRequests(files, root).files),
              (std::vector<std::string>{taken->filename().string()}));
    answer(name);
    EXPECT_TRUE(SelvarinTransportIO::scanRequests(files, root).files.empty());

    // Withdrawn before it was taken: nothing to take.
    const std::string withdrawn = request();
    ASSERT_EQ(::unlink((root / "requests" / withdrawn).c_str()), 0);
    // A missing file is an ordinary outcome here and gives an empty result, not an exception.
    EXPECT_FALSE(SelvarinTransportIO::take(files, root / "requests" / withdrawn));
    EXPECT_TRUE(SelvarinTransportIO::scanRequests(files, root).files.empty());
}

TEST_F(TransportTest, ARequestIsNotTakenThroughALinkedRequestFolder) {
    const std::string name = request();
    const fs::path real = temp / "real-requests";
    fs::rename(root / "requests", real);
    fs::create_directory_symlink(real, root / "requests");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>(
                  [&] { SelvarinTransportIO::take(files, root / "requests" / name); }),
              SelvarinAgentFailure::Case::invalid);
    // Refused before any rename: the request still has its first name in the real folder.
    EXPECT_TRUE(fs::exists(real / name));
}

// A link in "responses" is no answer in the listing; only the existence test
// that follows it can hold the request back, and a dangling one does not.
TEST_F(TransportTest, ALinkInResponsesHoldsARequestBackOnlyWhenItLeadsToAFile) {
    const std::string held = request("20000000-0000-4000-8000-000000000000");
    const std::string served = request("30000000-0000-4000-8000-000000000000");
    writeFile(temp / "elsewhere.json", "{}");
    fs::create_symlink(temp / "elsewhere.json", root / "responses" / held);
    fs::create_symlink(temp / "missing.json", root / "responses" / served);

    // With true, the two links are counted as entries but not returned as names.
    const auto names = SelvarinTransportIO::directoryNames(files, root / "responses", true);
    EXPECT_TRUE(names.names.empty());
    EXPECT_EQ(names.entries, 2);
    EXPECT_EQ(namesOf(SelvarinTransportIO::scanRequests(files, root).files), (std::vector<std::string>{served}));
}

TEST_F(TransportTest, TheRequestListingCountsEveryEntryButSkipsNamesThatAreNotUtf8) {
    request();
    writeFile(root / "requests" / "\xff\xfe.json", "{}");
    fs::create_directory(root / "requests" / "folder.json");
    const auto names = SelvarinTransportIO::directoryNames(files, root / "requests", false);
    EXPECT_EQ(names.entries, 2);
    EXPECT_EQ(names.names.size(), 2u);  // a folder named like a request is listed; admission refuses it
}

TEST_F(TransportTest, APollHandsOverTwoThousandRequestsAndTheRestLater) {
    std::vector<std::string> all;
    for (int i = 0; i < 2500; ++i) all.push_back(request());
    std::sort(all.begin(), all.end());

    const auto first = SelvarinTransportIO::scanRequests(files, root);
    // The limit applies after sorting and after answered requests are left out. Otherwise the
    // second scan would meet the same 2000 names again and never reach the remaining 500.
    ASSERT_EQ(first.files.size(), 2000u);
    EXPECT_EQ(namesOf(first.files), std::vector<std::string>(all.begin(), all.begin() + 2000));
    for (const auto& file : first.files) answer(file.filename().string());
    EXPECT_EQ(namesOf(SelvarinTransportIO::scanRequests(files, root).files),
              std::vector<std::string>(all.begin() + 2000, all.end()));
}

// A file system whose folders keep the times they had when frozen, as some
// file systems do not update a folder's times.
class FrozenFolderTimes final : public testing::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Changes only successful lookups of folders, setting both times to one constant; a change in
    // a folder then leaves no trace in them, and only the inbox's age limit can bring a new scan.
    int fstatat(int directory, const char* name, struct stat* status, int flags) override {
        const int result = inner_.fstatat(directory, name, status, flags);
        if (result == 0 && frozen && S_ISDIR(status->st_mode)) {
            status->st_mtim = {1000000, 0};
            status->st_ctim = {1000000, 0};
        }
        return result;
    }
    bool frozen = false;
};

TEST_F(TransportTest, TheInboxListsAgainWhenAFolderChanged) {
    SelvarinTransportInbox inbox(files);
    EXPECT_TRUE(inbox.requests(root, 100.0).empty());
    EXPECT_TRUE(inbox.requests(root, 104.9).empty());
    EXPECT_EQ(inbox.metrics(), (SelvarinTransportInbox::Metrics{2, 1, 1, 0}));

    const std::string name = request();
    // Still inside the five seconds counted from 100.0, so it is the changed folder time that
    // causes this scan.
    EXPECT_EQ(namesOf(inbox.requests(root, 104.95)), (std::vector<std::string>{name}));
    EXPECT_EQ(inbox.metrics(), (SelvarinTransportInbox::Metrics{3, 1, 2, 1}));
}

TEST_F(TransportTest, WithoutFolderTimesANewRequestIsFoundWithinFiveSeconds) {
    FrozenFolderTimes frozen(files);
    frozen.frozen = true;
    SelvarinTransportInbox inbox(frozen);
    const std::string first = request();
    EXPECT_EQ(inbox.requests(root, 0.0).size(), 1u);

    const std::string second = request();
    answer(first);
    // Within the window the last result comes back: the answered request
    // still in it (the receiver skips it), the new one not yet.
    EXPECT_EQ(namesOf(inbox.requests(root, 4.9)), (std::vector<std::string>{first}));
    // Exactly five seconds after the scan at 0.0 the folders are read again. The reuse at 4.9 did
    // not extend the window, which runs from the last scan and not from the last poll.
    EXPECT_EQ(namesOf(inbox.requests(root, 5.0)), (std::vector<std::string>{second}));
    // Entries add up over scans: 1 in the first, then two requests and one response in the second,
    // 1 + 3 = 4.
    EXPECT_EQ(inbox.metrics(), (SelvarinTransportInbox::Metrics{3, 1, 2, 4}));
}

TEST_F(TransportTest, FolderFaultsFailThePollAndLeaveTheCacheAsItWas) {
    SelvarinTransportInbox inbox(files);
    request();
    // Fills the cache. The faulty polls that follow at 1.0, 2.0 and 3.0 fall within its five
    // seconds, so they show that the folders are checked before a cached result is returned.
    ASSERT_EQ(inbox.requests(root, 0.0).size(), 1u);

    const fs::path real = temp / "real-requests";
    fs::rename(root / "requests", real);
    fs::create_directory_symlink(real, root / "requests");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { inbox.requests(root, 1.0); }),
              SelvarinAgentFailure::Case::invalid);

    fs::remove(root / "requests");
    writeFile(root / "requests", "not a folder");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { inbox.requests(root, 2.0); }),
              SelvarinAgentFailure::Case::invalid);

    fs::remove(root / "requests");
    // A missing folder surfaces as the system error, unlike the link and the plain file, which
    // give SelvarinAgentFailure.
    try {
        inbox.requests(root, 3.0);
        ADD_FAILURE() << "a missing folder must fail the poll";
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }

    fs::rename(real, root / "requests");
    testing::FaultInjectingFileSystem faulty(files);
    SelvarinTransportInbox failing(faulty);
    faulty.failCallOf(testing::FileCall::listDirectory, 1, EIO);
    EXPECT_THROW(failing.requests(root, 0.0), platform::PosixError);
    faulty.reset();
    // 0.1 is within the window, so an empty result stored by the failed scan would be returned
    // here. The failed attempt is not counted as a full scan either.
    EXPECT_EQ(failing.requests(root, 0.1).size(), 1u);  // the failed scan cached nothing
    EXPECT_EQ(failing.metrics().fullScans, 1);
}

TEST_F(TransportTest, StateIsWrittenWithMode0600WhateverTheAgentDidToIt) {
    SelvarinTransportIO::publish(files, R"({"version":1})", root);
    ::chmod((root / "state.json").c_str(), 0666);
    // The second publish brings back 0600 after the mode was widened to 0666 in between.
    SelvarinTransportIO::publish(files, R"({"version":2})", root);
    EXPECT_EQ(modeOf(root / "state.json"), 0600u);
    EXPECT_EQ(testing::readFile(root / "state.json"), R"({"version":2})");

    // 2 x 1024 x 1024 + 1 bytes, one more than 2 MiB.
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>(
                  [&] { SelvarinTransportIO::publish(files, std::string(2097153, ' '), root); }),
              SelvarinAgentFailure::Case::invalid);
    fs::remove(root / "state.json");
    fs::create_symlink(temp / "target.json", root / "state.json");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>(
                  [&] { SelvarinTransportIO::publish(files, "{}", root); }),
              SelvarinAgentFailure::Case::invalid);
    // The link was dangling; writing through it would have created this file.
    EXPECT_FALSE(fs::exists(temp / "target.json"));
}

}  // namespace
}  // namespace selvarin
