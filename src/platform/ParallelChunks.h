// Runs one pure pass over a long list in a few pieces at once: the first
// piece on the calling thread, the others handed to the quick workers, all
// finished before it returns. For the passes over every file of a project
// that a key press makes (copying the project to change it, finding what the
// last saved snapshot already holds): each element is independent of the
// others. Short lists run on the calling thread alone; a piece no worker has
// started when the calling thread is done with its own runs there too. The
// exception of the first piece that failed (in piece order) is rethrown after
// every piece has finished.
#pragma once

#include "platform/QuickWorkers.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

namespace selvarin::platform {

// At most this many pieces.
inline constexpr std::size_t kMaxParallelChunks = 4;

// Calls `work(begin, end)` for consecutive ranges covering [0, count), each
// range at least `minimumChunk` long (except when count itself is shorter).
template <class Work>
void forEachChunk(std::size_t count, std::size_t minimumChunk, const Work& work) {
    QuickWorkers& workers = QuickWorkers::shared();
    const std::size_t byLength = minimumChunk == 0 ? count : count / minimumChunk;
    const std::size_t chunks = std::clamp<std::size_t>(byLength, 1, std::min(kMaxParallelChunks, workers.size() + 1));
    if (chunks <= 1) {
        if (count > 0) work(std::size_t{0}, count);
        return;
    }
    const auto bound = [count, chunks](std::size_t chunk) { return count * chunk / chunks; };
    std::vector<std::shared_ptr<QuickWorkers::Job>> others;
    others.reserve(chunks - 1);
    for (std::size_t chunk = 1; chunk < chunks; ++chunk)
        others.push_back(workers.post([&work, lower = bound(chunk), upper = bound(chunk + 1)] { work(lower, upper); }));
    std::exception_ptr first;
    try {
        work(std::size_t{0}, bound(1));
    } catch (...) {
        first = std::current_exception();
    }
    for (const auto& other : others) {
        try {
            other->finish();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace selvarin::platform
