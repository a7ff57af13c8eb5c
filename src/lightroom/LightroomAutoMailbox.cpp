#include "lightroom/LightroomAutoMailbox.h"

#include "lightroom/LightroomAutoFailure.h"
#include "lightroom/LightroomMailboxFolder.h"
#include "lightroom/LightroomMailboxText.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace selvarin::lightroom {
namespace {

constexpr std::string_view kTsv = ".tsv";
constexpr std::string_view kVerifiedPrefix = "verified-";

// One entry of the mailbox with its own attributes (a link's, not its target's).
struct Entry {
    std::string name;
    struct stat status {};
};

bool newer(const Entry& a, const Entry& b) {
    const auto& x = a.status.st_mtim;
    const auto& y = b.status.st_mtim;
    return x.tv_sec != y.tv_sec ? x.tv_sec > y.tv_sec : x.tv_nsec > y.tv_nsec;
}

// The name without ".tsv", or none when it does not end so.
std::optional<std::string_view> tsvStem(std::string_view name) {
    if (name.size() < kTsv.size() || name.substr(name.size() - kTsv.size()) != kTsv) return std::nullopt;
    return name.substr(0, name.size() - kTsv.size());
}

// Sorts `entries` newest first (ties keep their listed order), drops `own`,
// keeps the first `keep` of the rest and unlinks the others. unlinkat
// without AT_REMOVEDIR removes a file or a link itself and never a folder; a
// removal that fails is left for the next publish.
void prune(platform::FileSystem& files, int folder, std::vector<Entry> entries, const std::string& own,
           std::size_t keep) {
    std::stable_sort(entries.begin(), entries.end(), newer);
    std::erase_if(entries, [&](const Entry& entry) { return entry.name == own; });
    for (std::size_t i = keep; i < entries.size(); ++i) {
        // A failed removal is not an error of the publish; it is tried again next time.
        (void)files.unlinkat(folder, entries[i].name.c_str(), 0);
    }
}

}  // namespace

LightroomAutoMailbox::LightroomAutoMailbox(Services services) : services_(services) {}

std::filesystem::path LightroomAutoMailbox::root() {
    std::lock_guard guard(lock_);
    const auto data = services_.preferences.dataValue(kFolderBookmarkKey);
    if (!data) throw LightroomAutoFailure::folderRequired();
    if (!bookmark_ || *bookmark_ != *data || !lease_) {
        const platform::ResolvedBookmark resolved = services_.bookmarks.resolve(*data);
        if (resolved.stale) throw LightroomAutoFailure::folderRequired();
        if (!services_.bookmarks.startAccess(resolved.path)) throw AccessFailure::authorization();
        auto lease = ProjectAccessLease::make(resolved.path, true);
        // A refused place drops the new lease here; the cached pair stays.
        selvarin::LightroomAutoMailbox::validateLinkFolder(resolved.path);
        lease_ = std::move(lease);
        bookmark_ = *data;
    }
    const std::filesystem::path mailbox = std::filesystem::path(pathtext::resolvingSymlinks(lease_->root())) /
                                          MailboxText::kMailboxFolder / MailboxText::kMailboxVersionFolder;
    selvarin::LightroomAutoMailbox::validateLinkFolder(mailbox);
    try {
        pathwalk::openDirectory(services_.files, mailbox.string(), true);
    } catch (const platform::PosixError& error) {
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
        throw;
    }
    return mailbox;
}

void LightroomAutoMailbox::atomic(std::string_view bytes, const std::string& name, const std::filesystem::path& root) {
    selvarin::LightroomAutoMailbox::validateLinkFolder(root);
    if (!isPlainFileName(name)) throw AccessFailure::invalidPath();
    const UniqueFd folder = openMailboxFolder(services_.files, root);
    struct stat status {};
    if (services_.files.fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode)) {
        throw AccessFailure::invalidPath();
    }
    AtomicRecordWriter::replace(services_.files, bytes, name, folder.get());
}

void LightroomAutoMailbox::publish(std::string_view document, const platform::Uuid& session,
                                   const platform::Uuid& token, const std::filesystem::path& root) {
    requirePublisher(root);
    renewLease();
    const std::string own = MailboxText::decisionFileName(token);
    atomic(document, own, root);
    atomic(MailboxText::currentLine(session, token), MailboxText::kCurrentFile, root);

    platform::FileSystem& files = services_.files;
    const UniqueFd folder = openMailboxFolder(files, root);
    std::vector<std::string> names;
    if (files.listDirectory(folder.get(), names) != 0) throw platform::PosixError::fromErrno("list mailbox");

    std::vector<Entry> decisions;
    std::vector<Entry> verified;
    for (auto& name : names) {
        const auto stem = tsvStem(name);
        if (!stem) continue;
        const bool isDecision = platform::Uuid::parse(*stem).has_value();
        const bool isVerified = stem->starts_with(kVerifiedPrefix) &&
                                platform::Uuid::parse(stem->substr(kVerifiedPrefix.size())).has_value();
        if (!isDecision && !isVerified) continue;
        Entry entry{std::move(name)};
        // An entry whose attributes cannot be read is left alone.
        if (files.fstatat(folder.get(), entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool regular = S_ISREG(entry.status.st_mode);
        if (isDecision && (regular || S_ISLNK(entry.status.st_mode)))
            decisions.push_back(std::move(entry));
        else if (isVerified && regular)
            verified.push_back(std::move(entry));
    }
    prune(files, folder.get(), std::move(decisions), own, 1);
    prune(files, folder.get(), std::move(verified), std::string(kVerifiedPrefix) + own, 2);
}

void LightroomAutoMailbox::requirePublisher(const std::filesystem::path& root) {
    std::lock_guard guard(publisherLock_);
    if (publisherLease_ && publisherLease_->root() == LightroomPublisherLease::identityPath(root)) return;
    // The previous lease, and with it the previous mailbox's lock, goes only once the new one is held.
    publisherLease_ = std::make_shared<const LightroomPublisherLease>(services_.files, root, services_.host, instance_);
    leaseRenewed_ = publisherLease_->recordWritten();
}

void LightroomAutoMailbox::writeControl(const platform::Uuid& session, const platform::Date& now,
                                        const std::optional<platform::Uuid>& offeredProject,
                                        const std::filesystem::path& root) {
    requirePublisher(root);
    renewLease();
    atomic(MailboxText::controlLine(session, now, offeredProject), MailboxText::kControlFile, root);
}

void LightroomAutoMailbox::renewLease() {
    std::lock_guard guard(publisherLock_);
    if (!publisherLease_) return;
    try {
        publisherLease_->renew(services_.host.now ? services_.host.now() : platform::Date::now(), leaseRenewed_);
    } catch (const LightroomAutoFailure&) {
        // Another computer publishes here now: this instance stops speaking for the mailbox.
        publisherLease_.reset();
        throw;
    }
}

bool LightroomAutoMailbox::onSharedMount(const std::filesystem::path& root) const {
    {
        std::lock_guard guard(publisherLock_);
        if (publisherLease_ && publisherLease_->root() == LightroomPublisherLease::identityPath(root)) {
            return publisherLease_->sharedMount();
        }
    }
    return services_.host.sharedMount && services_.host.sharedMount(LightroomPublisherLease::identityPath(root));
}

std::optional<std::string> LightroomAutoMailbox::publisherRoot() const {
    std::lock_guard guard(publisherLock_);
    if (!publisherLease_) return std::nullopt;
    return publisherLease_->root();
}

}  // namespace selvarin::lightroom
