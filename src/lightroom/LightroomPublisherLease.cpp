#include "lightroom/LightroomPublisherLease.h"

#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomMailboxFolder.h"
#include "lightroom/LightroomMailboxText.h"
#include "lightroom/LightroomSyncReceipts.h"
#include "platform/DescriptorFiles.h"
#include "platform/FileIdentity.h"
#include "platform/Folders.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "platform/SystemInfo.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace selvarin::lightroom {
namespace {

// A record is one short line; anything longer is not one.
constexpr std::size_t kRecordLimit = 1024;

bool plainComputer(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Takes the exclusive lock on the open file `lock` without waiting.
void lockExclusively(platform::FileSystem& files, int lock, const std::string& name) {
    if (files.flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK || code == EAGAIN) throw LightroomAutoFailure::publisherBusy();
        throw platform::PosixError(code, "flock " + name);
    }
}

// Opens (creating with mode 0600) the lock file `name` in the open folder
// `folder` without following a link; it must be a regular file of ours.
UniqueFd openLockFile(platform::FileSystem& files, int folder, const std::string& name) {
    UniqueFd lock(files.openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!lock.valid()) {
        const int code = errno;
        if (code == ELOOP) throw AccessFailure::invalidPath();  // a link at the lock file's name
        throw platform::PosixError(code, "open " + name);
    }
    struct stat status {};
    if (files.fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        throw AccessFailure::invalidPath();
    }
    return lock;
}

bool onSharedMount(const std::filesystem::path& folder) {
    try {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) return false;
        const auto mount = platform::mountFor(status.st_dev);
        return mount && platform::isNetworkOrFuse(mount->type);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LightroomPublisherHost LightroomPublisherHost::thisComputer() {
    LightroomPublisherHost host;
    host.computer = platform::computerIdentity();
    try {
        host.lockFolder = platform::Folders::fromEnvironment().dataFolder() / "Selvarin" / "LightroomPublisher";
    } catch (const std::exception&) {
        // No data folder now: a lease on a shared mount then fails when it opens its lock.
    }
    host.sharedMount = onSharedMount;
    host.now = platform::Date::now;
    return host;
}

std::string LightroomPublisherRecord::line() const {
    return std::string(kTag) + "\t1\t" + computer + "\t" + instance.text() + "\t" + MailboxText::formatTime(written) +
           "\n";
}

std::optional<LightroomPublisherRecord> LightroomPublisherRecord::parse(std::string_view bytes) {
    if (bytes.size() > kRecordLimit) return std::nullopt;
    // One line of the mailbox's own form, split as the receipts are.
    LightroomSyncReceipts file;
    file.files.emplace(kFile, std::string(bytes));
    const auto fields = file.fields(kFile);
    if (!fields || fields->size() != 5) return std::nullopt;
    const auto& f = *fields;
    if (f[0] != kTag || f[1] != "1" || !plainComputer(f[2])) return std::nullopt;
    const auto instance = platform::Uuid::parse(f[3]);
    const auto written = MailboxText::parseSeconds(f[4]);
    if (!instance || !written) return std::nullopt;
    return LightroomPublisherRecord{f[2], *instance, platform::Date::fromSecondsSinceReferenceDate(*written)};
}

bool LightroomPublisherRecord::liveAt(const platform::Date& now) const {
    const double age = now.secondsSinceReferenceDate() - written.secondsSinceReferenceDate();
    return age > -kRecordSeconds && age < kRecordSeconds;
}

std::string LightroomPublisherLease::identityPath(const std::filesystem::path& path) {
    return pathtext::resolvingSymlinks(pathtext::standardized(path));
}

LightroomPublisherLease::LightroomPublisherLease(platform::FileSystem& files, const std::filesystem::path& root,
                                                 const LightroomPublisherHost& host, const platform::Uuid& instance)
    : files_(files), computer_(host.computer), instance_(instance) {
    selvarin::LightroomAutoMailbox::validateLinkFolder(root);
    root_ = identityPath(root);
    // The folder as given, walked without following a link: a mailbox folder
    // swapped for a link to somewhere else is refused before anything is
    // made there.
    folder_ = openMailboxFolder(files, pathtext::standardized(root));
    sharedMount_ = host.sharedMount && host.sharedMount(root_);

    if (!sharedMount_) {
        UniqueFd lock = openLockFile(files, folder_.get(), MailboxText::kPublisherLockFile);
        lockExclusively(files, lock.get(), MailboxText::kPublisherLockFile);
        descriptor_ = std::move(lock);
    } else {
        // A lock on the share would be its server's: the instances of this
        // computer meet at a lock file of their own instead.
        if (!host.lockFolder.is_absolute()) throw platform::PosixError(ENOENT, "open the local lock folder");
        const UniqueFd locks = pathwalk::openOwnDirectory(files, pathtext::standardized(host.lockFolder), true);
        const std::string name = platform::sha256Hex(root_).substr(0, 32) + ".lock";
        UniqueFd lock = openLockFile(files, locks.get(), name);
        lockExclusively(files, lock.get(), name);
        descriptor_ = std::move(lock);
    }

    const platform::Date now = host.now ? host.now() : platform::Date::now();
    refuseOthers(readRecord(), now);
    writeRecord(now);
    written_ = now;
}

LightroomPublisherLease::~LightroomPublisherLease() {
    try {
        const auto record = readRecord();
        if (record && record->instance == instance_) {
            (void)files_.unlinkat(folder_.get(), LightroomPublisherRecord::kFile, 0);
        }
    } catch (...) {
        // The record ages out by itself.
    }
}

void LightroomPublisherLease::renew(const platform::Date& now, platform::Date& lastWritten) const {
    const auto record = readRecord();
    refuseOthers(record, now);
    const bool ours = record && record->instance == instance_;
    const double age = now.secondsSinceReferenceDate() - lastWritten.secondsSinceReferenceDate();
    if (ours && age >= 0 && age < LightroomPublisherRecord::kRenewSeconds) return;
    writeRecord(now);
    lastWritten = now;
}

std::optional<LightroomPublisherRecord> LightroomPublisherLease::readRecord() const {
    const UniqueFd fd(files_.openat(folder_.get(), LightroomPublisherRecord::kFile,
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat status {};
    if (files_.fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // On a shared mount the owner is the share's; on this computer's disks a
    // record of another user is none of ours.
    if (!sharedMount_ && status.st_uid != ::geteuid()) return std::nullopt;
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > kRecordLimit) return std::nullopt;
    const std::string bytes = platform::readBounded(files_, fd.get(), kRecordLimit + 1,
                                                    std::string("read ") + LightroomPublisherRecord::kFile,
                                                    static_cast<std::size_t>(status.st_size));
    return LightroomPublisherRecord::parse(bytes);
}

void LightroomPublisherLease::refuseOthers(const std::optional<LightroomPublisherRecord>& record,
                                           const platform::Date& now) const {
    if (!record || record->instance == instance_ || !record->liveAt(now)) return;
    // Another instance of this computer would hold the lock we hold now: it is gone.
    if (record->computer == computer_) return;
    throw LightroomAutoFailure::publisherBusy();
}

void LightroomPublisherLease::writeRecord(const platform::Date& now) const {
    const LightroomPublisherRecord record{computer_, instance_, now};
    AtomicRecordWriter::replace(files_, record.line(), LightroomPublisherRecord::kFile, folder_.get());
}

}  // namespace selvarin::lightroom
