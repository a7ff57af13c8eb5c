/*
 * Hands records from callers to one worker through a single slot guarded by the mutex: enqueue
 * fills it, writeWaiting empties it and writes without the lock, and flush reads the error that
 * write left.
 */
#include "storage/persistence/LocalViewResumeWriter.h"

namespace selvarin {

LocalViewResumeWriter::LocalViewResumeWriter(LocalViewResumeStore& store, Done done)
    : store_(store), done_(std::move(done)) {}

LocalViewResumeWriter::~LocalViewResumeWriter() = default;

std::uint64_t LocalViewResumeWriter::enqueue(std::string bytes, std::shared_ptr<const ProjectRecord> project) {
    bool schedule = false;
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        ticket = ++lastTicket_;
        // A full slot already has a job coming: tickets 1, 2 and 3 queued before it runs give one
        // write, of 3.
        schedule = !waiting_;
        waiting_ = Pending{ticket, std::move(bytes), std::move(project)};
    }
    // One scheduled write takes whatever record waits when it runs.
    if (schedule) worker_.async([this] { writeWaiting(); });
    return ticket;
}

void LocalViewResumeWriter::writeWaiting() {
    std::optional<Pending> pending;
    {
        const std::lock_guard lock(mutex_);
        // Emptying the slot here makes an enqueue during the write schedule its own job.
        pending.swap(waiting_);
    }
    if (!pending) return;
    Outcome outcome{pending->ticket, nullptr};
    try {
        store_.writeExternal(pending->bytes, *pending->project);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        lastError_ = outcome.error;
    }
    // Called with the mutex released, so the callback can enqueue again without deadlock.
    if (done_) done_(outcome);
}

std::exception_ptr LocalViewResumeWriter::flush() {
    // Waits before locking, because the queued write needs the same mutex to finish.
    worker_.sync([] {});
    const std::lock_guard lock(mutex_);
    return lastError_;
}

std::uint64_t LocalViewResumeWriter::lastTicket() const {
    const std::lock_guard lock(mutex_);
    return lastTicket_;
}

}  // namespace selvarin
