// What the store's core itself works with, given at construction: the
// persistence services of its records, the main queue, the wall clock, the
// application's resource folder, the system's uptime, the hooks of the parts
// outside the store that its links answer through, and the writer the
// recovery snapshots go through in place of the persistence service. The
// services of each slice are given to that slice (store/StoreEnvironment.h
// gathers them all). Plain values; the core keeps its copy for its lifetime.
// Main thread only.
#pragma once

#include "platform/Date.h"
#include "storage/persistence/PersistenceServices.h"
#include "store/links/AppStoreHooks.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace selvarin {

namespace platform {
class MainQueue;
}
struct ProjectExtensionRecord;
struct ProjectRecord;
struct ProjectV12Record;

struct StoreCoreEnvironment {
    // Writes the recovery snapshot in place of the persistence service.
    using RecoveryWriter = std::function<void(const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                              const std::optional<ProjectV12Record>&)>;

    PersistenceServices persistence;
    platform::MainQueue* mainQueue = nullptr;  // required; must outlive the store
    AppStoreHooks hooks;                       // the parts outside the store that are plugged in
    std::function<platform::Date()> now;       // required: the wall clock
    // The application's resource folder; none when it has none.
    std::function<std::optional<std::filesystem::path>()> resourceFolder;
    // Monotonic time for progress intervals and leases; none: the system's uptime.
    std::function<std::chrono::nanoseconds()> uptime;
    RecoveryWriter recoveryWriter;             // none: the persistence service writes the snapshot
};

}  // namespace selvarin
