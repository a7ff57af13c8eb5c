// The agent link's test bench: the fakes of AgentFakes.h, the manual main
// loop with its clock as the system uptime, a wall clock the test sets, a
// chosen link folder and a photo folder, and receivers made over them. Main
// thread only; the transport jobs run on threads of their own.
#pragma once

#include "agent/AgentFakes.h"
#include "agent/SelvarinAutomationService.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/Json.h"
#include "platform/ManualMainLoop.h"
#include "storage/access/ActiveProjectContext.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

class AgentRig {
public:
    // `linkParent`: where the chosen link folder is made.
    explicit AgentRig(const std::filesystem::path& linkParent = std::filesystem::temp_directory_path());

    // A folder in memory (tmpfs) where the system has one, for tests that
    // write thousands of files; else the temporary folder.
    static std::filesystem::path fastTemporaryParent();
    ~AgentRig();

    // The services of a receiver over this bench.
    AgentLinkServices services();
    // A receiver on `chosen`, not started. Throws as creation does.
    std::shared_ptr<SelvarinAutomationService> makeReceiver(bool followsCurrentProject = true,
                                                           std::optional<std::filesystem::path> folder = {});
    // makeReceiver, started.
    std::shared_ptr<SelvarinAutomationService> startReceiver(bool followsCurrentProject = true);

    // Opens a project of `count` photos in `photos` (every second one kept
    // when `someKept`), with its access context and empty histories.
    ProjectRecord& openProject(std::size_t count = 4);
    void closeProject();

    // Admits the request file `name` of "requests" now and lets its answer be written.
    void processNow(SelvarinAutomationService& receiver, const std::string& name);
    // Runs the main loop and the transport queue until neither has work.
    void pump();
    // One poll interval passes (uptime and wall clock) and everything it
    // started runs to its end.
    void tick();

    std::filesystem::path linkRoot() const { return chosen.path() / "Selvarin-ChatGPT/v1"; }
    double wallSeconds() const { return test.wallClock.secondsSince1970(); }
    void setWallSeconds(double seconds) { test.wallClock = platform::Date::fromSecondsSince1970(seconds); }

    platform::ManualMainLoop loop;
    TestServices test;
    std::shared_ptr<SteppedTransportQueue> queue = std::make_shared<SteppedTransportQueue>();
    TempFolder chosen;
    TempFolder photos;

    std::shared_ptr<FakeAgentApplication> app = std::make_shared<FakeAgentApplication>();
    AgentMethodFamilies families;
    std::optional<std::string> bundleVersion;
    // The file calls of the receivers made from now on; none: the system's.
    platform::FileSystem* files = nullptr;
};

}  // namespace selvarin::testing
