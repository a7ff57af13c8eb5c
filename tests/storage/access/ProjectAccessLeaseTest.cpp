/*
 * Checks that a lease runs its stop callback once, with its root, when the last holder lets go,
 * and not at all when it was made without starting access.
 */
#include "storage/access/ProjectAccessLease.h"

#include <gtest/gtest.h>

#include <thread>

namespace selvarin {
namespace {

TEST(ProjectAccessLease, ALeaseThatStartedNothingStopsNothing) {
    int stops = 0;
    {
        auto lease = ProjectAccessLease::make("/photos", false, [&](const std::filesystem::path&) { ++stops; });
        EXPECT_EQ(lease->root(), "/photos");
        EXPECT_FALSE(lease->explicitlyStarted());
    }
    EXPECT_EQ(stops, 0);
}

TEST(ProjectAccessLease, AccessStopsOnceWhenTheLastOfSeveralHoldersLetsGo) {
    int stops = 0;
    std::filesystem::path stopped;
    auto first = ProjectAccessLease::make("/photos", true, [&](const std::filesystem::path& root) {
        ++stops;
        stopped = root;
    });
    auto second = first;
    // Moving second into the thread leaves it empty, so after the join first is the only holder.
    std::thread worker([held = std::move(second)]() mutable { held.reset(); });
    worker.join();
    EXPECT_EQ(stops, 0);
    first.reset();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(stopped, "/photos");
}

}  // namespace
}  // namespace selvarin
