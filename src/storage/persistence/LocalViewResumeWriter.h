// Writes this computer's view positions into the external data folder behind
// the main thread, so that no key waits on the disk: the newest record waits
// in one slot (a newer one replaces it before it is written) and one worker
// writes it through LocalViewResumeStore::writeExternal, an atomic
// replacement. Each write's outcome is handed to `done` on the worker thread.
// Safe for concurrent use; the destructor finishes the write under way and
// the one waiting.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/SerialQueue.h"
#include "storage/persistence/LocalViewResumeStore.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace selvarin {

class LocalViewResumeWriter {
public:
    struct Outcome {
        std::uint64_t ticket = 0;   // of the record written (the newest queued when it was taken)
        std::exception_ptr error;  // none: written
    };
    using Done = std::function<void(const Outcome&)>;

    // `store` must outlive the writer.
    LocalViewResumeWriter(LocalViewResumeStore& store, Done done);
    ~LocalViewResumeWriter();
    LocalViewResumeWriter(const LocalViewResumeWriter&) = delete;
    LocalViewResumeWriter& operator=(const LocalViewResumeWriter&) = delete;

    // Queues `bytes`, a record encoded and validated for `project`, in place
    // of any record not yet taken; returns its ticket (rising from 1).
    std::uint64_t enqueue(std::string bytes, std::shared_ptr<const ProjectRecord> project);
    // Waits until the queued record is written; the error of that last write, none when it succeeded or nothing was queued.
    std::exception_ptr flush();
    // The ticket of the last record queued, 0 before the first.
    std::uint64_t lastTicket() const;

private:
    struct Pending {
        std::uint64_t ticket;
        std::string bytes;
        std::shared_ptr<const ProjectRecord> project;
    };
    void writeWaiting();

    LocalViewResumeStore& store_;
    Done done_;
    mutable std::mutex mutex_;
    std::optional<Pending> waiting_;
    std::uint64_t lastTicket_ = 0;
    std::exception_ptr lastError_;
    platform::SerialQueue worker_{"Selvarin.view-resume"};  // last: its work ends before the members above go
};

}  // namespace selvarin
