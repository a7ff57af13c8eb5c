#include "help/StorageDiagnosticReader.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace selvarin {

// Posts to the main queue until closed; safe from any thread. A refresh's
// background work holds it, not the queue, so that once the reader has gone
// nothing it does can reach a queue that may be gone too.
class StorageDiagnosticReader::WayBack {
public:
    explicit WayBack(platform::MainQueue* queue) : queue_(queue) {}
    // False once closed: the work was not posted.
    bool post(platform::Work work) {
        const std::lock_guard lock(mutex_);
        if (!queue_) return false;
        queue_->post(std::move(work));
        return true;
    }
    void close() {
        const std::lock_guard lock(mutex_);
        queue_ = nullptr;
    }

private:
    std::mutex mutex_;
    platform::MainQueue* queue_;
};

StorageDiagnosticReader::StorageDiagnosticReader(Services services, std::vector<StorageDiagnosticRow> rows,
                                                 std::optional<platform::Date> checkedAt)
    : services_(std::move(services)),
      rows_(std::move(rows)),
      checkedAt_(checkedAt),
      generation_(platform::Uuid::random()),
      self_(std::make_shared<StorageDiagnosticReader*>(this)) {
    if (services_.mainQueue == nullptr || !services_.background) {
        throw std::invalid_argument("StorageDiagnosticReader needs a main queue and a background runner");
    }
    if (!services_.probe) {
        services_.probe = [](const StorageDiagnosticRequest& request) { return StorageDiagnosticProbe::read(request); };
    }
    if (!services_.now) services_.now = [] { return platform::Date::now(); };
    wayBack_ = std::make_shared<WayBack>(services_.mainQueue);
}

StorageDiagnosticReader::~StorageDiagnosticReader() {
    *self_ = nullptr;
    wayBack_->close();
}

std::shared_ptr<StorageDiagnosticReader::Refresh> StorageDiagnosticReader::refresh(
    std::vector<StorageDiagnosticRequest> requests) {
    services_.mainQueue->assertMainThread("StorageDiagnosticReader::refresh");
    const platform::Uuid token = platform::Uuid::random();
    generation_ = token;
    isLoading_ = true;
    rows_.clear();
    checkedAt_.reset();
    publish();

    if (requests.size() > kMaxProbedRequests) requests.resize(kMaxProbedRequests);
    auto call = std::make_shared<Refresh>();
    std::weak_ptr<StorageDiagnosticReader*> weakSelf = self_;
    services_.background([requests = std::move(requests), probe = services_.probe, wayBack = wayBack_, weakSelf,
                          token, call]() mutable {
        std::vector<StorageDiagnosticRow> rows;
        rows.reserve(requests.size());
        for (const StorageDiagnosticRequest& request : requests) rows.push_back(probe(request));
        // The leases end here, off the main thread, once the folders were looked at.
        requests.clear();
        const bool posted = wayBack->post([rows = std::move(rows), weakSelf, token, call]() mutable {
            call->finished_ = true;
            const auto self = weakSelf.lock();
            if (!self || *self == nullptr) return;
            StorageDiagnosticReader& reader = **self;
            if (call->isCancelled() || reader.generation_ != token) return;
            reader.rows_ = std::move(rows);
            reader.checkedAt_ = reader.services_.now();
            reader.isLoading_ = false;
            reader.publish();
        });
        // The reader went first: the result is dropped here.
        if (!posted) call->finished_ = true;
    });
    return call;
}

void StorageDiagnosticReader::abandon() {
    generation_ = platform::Uuid::random();
    isLoading_ = false;
    publish();
}

void StorageDiagnosticReader::publish() {
    if (changed_) changed_();
}

}  // namespace selvarin
