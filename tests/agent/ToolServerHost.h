// The exported culling package's tool server as a host runs it, beside the
// receiver of an agent rig: the package exported from the application's
// resources for the rig's link folder, and the receiver served on the real
// clock whenever a request file appears in "requests" (an inotify watch, no
// timed polling) while a child process (ChildProcess.h) runs. Inline, for the
// tests. Main thread only.
#pragma once

#include "agent/AgentRig.h"
#include "agent/ChildProcess.h"
#include "agent/CullingAgentPackage.h"
#include "platform/Folders.h"
#include "platform/PosixFileSystem.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace selvarin::testing {

class ToolServerHost {
public:
    using Clock = std::chrono::steady_clock;

    // Exports the application's package into `parent` for the link folder of `rig`.
    ToolServerHost(AgentRig& rig, const std::filesystem::path& parent)
        : rig_(rig), package_(exported(rig, parent)), watch_(rig.linkRoot() / "requests") {}

    const std::filesystem::path& package() const { return package_; }
    std::filesystem::path launcher() const { return package_ / CullingAgentPackage::kLauncher; }

    // One poll of the receiver now, on the real clock.
    void serveNow() {
        rig_.setWallSeconds(platform::Date::now().secondsSince1970());
        rig_.loop.advance(SelvarinAutomationService::kPollInterval);
        rig_.pump();
    }

    // Serves requests and reads the child's output into `output` until
    // `enough(output)` or the end of the output; false when `deadline` came first.
    template <class Enough>
    bool serveUntil(ChildProcess& child, std::string& output, Clock::time_point deadline, Enough enough) {
        return testing::serveUntil(child, &watch_, output, deadline, enough, [this] { serveNow(); });
    }

private:
    static std::filesystem::path exported(AgentRig& rig, const std::filesystem::path& parent) {
        platform::PosixFileSystem files;
        return CullingAgentPackage::exportPackage(
            files, platform::Folders::resourceFolder() / CullingAgentPackage::kResourceFolder, parent,
            rig.chosen.path(), {});
    }

    AgentRig& rig_;
    std::filesystem::path package_;
    RequestWatch watch_;
};

}  // namespace selvarin::testing
