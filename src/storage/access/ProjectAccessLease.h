// The shared holder of started access to one chosen folder. Access stops when
// the last holder lets go, and only if the lease's creator started it. Shared
// by reference (std::shared_ptr) across threads; immutable after creation, so
// safe for concurrent use; the stop runs once, on the thread that drops the
// last reference.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace selvarin {

class ProjectAccessLease {
public:
    // Stops access to a folder. On this platform starting and stopping access
    // need no system call, so the default does nothing.
    using StopAccess = std::function<void(const std::filesystem::path& root)>;

    // `explicitlyStarted`: the creator started access for `root` and it must be
    // stopped when the lease ends.
    static std::shared_ptr<ProjectAccessLease> make(std::filesystem::path root, bool explicitlyStarted,
                                                    StopAccess stop = {});

    ProjectAccessLease(std::filesystem::path root, bool explicitlyStarted, StopAccess stop);
    ~ProjectAccessLease();
    ProjectAccessLease(const ProjectAccessLease&) = delete;
    ProjectAccessLease& operator=(const ProjectAccessLease&) = delete;

    const std::filesystem::path& root() const noexcept { return root_; }
    bool explicitlyStarted() const noexcept { return explicitlyStarted_; }

private:
    const std::filesystem::path root_;
    const bool explicitlyStarted_;
    const StopAccess stop_;
};

}  // namespace selvarin
