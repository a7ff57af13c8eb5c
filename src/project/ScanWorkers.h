// The worker pool of the scan: the metadata reads, the readability decodes,
// the size lookups and the signatures of a scan or a regroup run on it, one
// task per photo, on every core. Owned by whoever runs scans (one pool for the
// application); forEach may be called from several threads at once, but never
// from one of the pool's own workers, which would wait for itself.
#pragma once

#include "platform/OperationQueue.h"

#include <cstddef>
#include <functional>

namespace selvarin {

class ScanWorkers {
public:
    // `width` workers (0: one per core) on the queue "Selvarin.scan-readability".
    explicit ScanWorkers(int width = 0);
    ScanWorkers(const ScanWorkers&) = delete;
    ScanWorkers& operator=(const ScanWorkers&) = delete;

    int width() const noexcept { return width_; }

    // Runs `body(i)` once for every i below `count`, spread over the workers,
    // and blocks until all are done. Once `stop` answers true no further i is
    // started. The first exception a body throws is rethrown here, after
    // every worker has ended; no later i is started then.
    void forEach(std::size_t count, const std::function<bool()>& stop, const std::function<void(std::size_t)>& body);

private:
    int width_;
    platform::OperationQueue queue_;
};

}  // namespace selvarin
