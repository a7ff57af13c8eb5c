// The publisher lock of one mailbox: only one running instance of the
// application speaks for a mailbox, so that two instances never overwrite
// each other's hand-overs and control lines.
//
// The mailbox may lie on a folder another computer reaches too (a network
// share, a folder a sync tool keeps the same on both), and a file lock does
// not hold there: a sync tool copies no lock, and a lock on a network share
// is kept by the server, which may hold it long after the computer that took
// it went away. So the lease has two parts, neither a lock another computer
// must share:
// - an exclusive advisory lock that excludes the instances on this computer:
//   on "publisher.lock" in the mailbox when the mailbox lies on this
//   computer's own disks, else on a lock file in a local folder of this
//   computer named after the mailbox. It lives exactly as long as the lease
//   (its descriptor stays open); the system lets it go when the process ends,
//   crash included, so a left-over lock file never blocks anyone.
// - a lease record "publisher-lease.tsv" in the mailbox that instances on
//   other computers read: the computer, the instance and the time it was last
//   renewed. An instance refuses to publish while another computer's record
//   is younger than kRecordSeconds; a record of this computer whose instance
//   no longer holds the lock (the lock is ours now) is taken over at once.
//   The record is renewed with every control line and removed when the lease
//   ends.
// Immutable once made; safe to share between threads.
#pragma once

#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace selvarin::lightroom {

// What the publisher lease knows of the computer it runs on.
struct LightroomPublisherHost {
    // This computer as its lease records name it.
    std::string computer;
    // The local folder of the locks of mailboxes that lie on shared mounts
    // (made 0700 when missing).
    std::filesystem::path lockFolder;
    // Whether a folder lies on a mount other computers write through (a
    // network or FUSE mount): its files' owners are the share's, and a lock
    // on it would be the server's.
    std::function<bool(const std::filesystem::path&)> sharedMount;
    // The wall clock the lease records are stamped with.
    std::function<platform::Date()> now;

    // This computer: its identity, the application's data folder's
    // "Selvarin/LightroomPublisher", the mount table's answer, the system clock.
    static LightroomPublisherHost thisComputer();
};

// One lease record, as "publisher-lease.tsv" holds it.
struct LightroomPublisherRecord {
    static constexpr const char* kFile = "publisher-lease.tsv";
    static constexpr const char* kTag = "SELVARIN_PUBLISHER_LEASE";
    // A record younger than this (or at most this far ahead of the reader's
    // clock) still speaks for its instance.
    static constexpr double kRecordSeconds = 30;
    // A record of ours older than this is written again with the next control line.
    static constexpr double kRenewSeconds = 5;

    std::string computer;
    platform::Uuid instance;
    platform::Date written;

    // "SELVARIN_PUBLISHER_LEASE", "1", the computer, the instance and the
    // time, tab-separated, one LF.
    std::string line() const;
    // The record of one such line; none for anything else.
    static std::optional<LightroomPublisherRecord> parse(std::string_view bytes);
    bool liveAt(const platform::Date& now) const;
};

class LightroomPublisherLease {
public:
    // Takes the lease of the mailbox `root` for the instance `instance` or
    // fails; no failure leaves a descriptor open. The mailbox folder is opened
    // from "/" one component at a time without following a link, as every
    // other mailbox file is, and "publisher.lock" in it without following a
    // link, created empty with mode 0600 when missing, and must be a regular
    // file owned by this process's user. Then the record is read (a live
    // record of another computer refuses) and ours written. Touches the disk.
    // Throws LightroomLinkFailure::unsafeDestination (a refused place),
    // AccessFailure::invalidPath (a link at the lock file or on the way to
    // the mailbox, not a regular file, another user's file),
    // LightroomAutoFailure::publisherBusy (another instance holds the lock or
    // the lease), PosixError (the lock file cannot be opened or made, the
    // lock fails, the record cannot be written) and AtomicPublicationUncertain.
    LightroomPublisherLease(platform::FileSystem& files, const std::filesystem::path& root,
                            const LightroomPublisherHost& host, const platform::Uuid& instance);
    // Removes the record when it still names this lease's instance (best effort).
    ~LightroomPublisherLease();
    LightroomPublisherLease(const LightroomPublisherLease&) = delete;
    LightroomPublisherLease& operator=(const LightroomPublisherLease&) = delete;

    // The mailbox, standardized and with its links resolved.
    const std::string& root() const noexcept { return root_; }
    int descriptor() const noexcept { return descriptor_.get(); }
    // Whether the mailbox lies on a shared mount (its lock is then local).
    bool sharedMount() const noexcept { return sharedMount_; }
    // When the lease wrote its record.
    const platform::Date& recordWritten() const noexcept { return written_; }

    // Renews the record when it is older than kRenewSeconds at `now` or is
    // not ours. Throws LightroomAutoFailure::publisherBusy when another
    // computer's live record stands there (the caller lets the lease go), and
    // the write's errors. Touches the disk.
    void renew(const platform::Date& now, platform::Date& lastWritten) const;

    // `path` standardized with its links resolved: the form two mailbox
    // paths are compared in. Reads links on the disk.
    static std::string identityPath(const std::filesystem::path& path);

private:
    // The record in the mailbox, or none when there is none that reads.
    std::optional<LightroomPublisherRecord> readRecord() const;
    // Throws publisherBusy when `record` is another computer's live record.
    void refuseOthers(const std::optional<LightroomPublisherRecord>& record, const platform::Date& now) const;
    void writeRecord(const platform::Date& now) const;

    platform::FileSystem& files_;
    std::string root_;
    std::string computer_;
    platform::Uuid instance_;
    bool sharedMount_ = false;
    platform::Date written_;
    UniqueFd folder_;
    UniqueFd descriptor_;
};

}  // namespace selvarin::lightroom
