// The mailbox through which the application and the Lightroom Classic
// plug-in talk: the folder "Selvarin-Lightroom-Auto/v2" of the link folder the
// user chose. The application writes the decision files, "current.txt" (the
// pointer to the decision file that counts) and the control line; the
// plug-in writes its receipts and its own "verified-" files. The folder is
// shared with another program, so nothing here follows a link in it, files
// are written 0600 and folders made 0700, and pruning removes only plain
// files and links, never a folder.
//
// Lightroom Classic runs on macOS and Windows only, so the plug-in usually
// works on another computer, and the link folder lies on a network share or
// in a folder a sync tool keeps the same on both computers. What the mailbox
// relies on there, and nothing more:
// - a rename within one folder replaces a file in one step: a reader sees the
//   old file or the new one whole, never a part (each side writes a file of
//   its own beside the target first). Where the other side cannot rename
//   onto an existing file (Windows), the plug-in writes each receipt into
//   two slots in turn, so that one always holds it while the other is
//   replaced (LightroomSyncReceipts reads the newer); a receipt that a sync
//   tool removes or writes in place for a moment stands in its last version
//   (LightroomReceiptArrivals).
// - a file written and closed on one computer is read whole on the other
//   (as a sync tool delivers it, or as a share shows it after the close).
// - each file has one writer: this application its decision files,
//   "current.txt", "control.tsv" and the publisher lease record, the plug-in
//   its receipts and "verified-" files.
// - no lock is shared across computers: the publisher lease
//   (LightroomPublisherLease) locks a file on this computer only and tells
//   other computers through a record they read.
// - nothing about the two computers' clocks: every line carries the time it
//   was written, and is current while fresh by the reader's clock or, for
//   15 seconds, after the reader saw it replaced by a newer one. Each side
//   also writes a clock line with the least lag of the other's lines here,
//   from which both tell a difference of the clocks above 15 seconds.
//
// One object per process (the application makes it once, with its services)
// holds the process-wide state: the cached access to the link folder and the
// publisher lease. Safe for concurrent use: `root` is serialised by one lock,
// the publisher lease is examined and replaced under another, and the writes
// themselves run unlocked (each is an atomic rename).
#pragma once

#include "lightroom/LightroomPublisherLease.h"
#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/PreferenceStore.h"
#include "platform/Uuid.h"
#include "storage/access/ProjectAccessLease.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::lightroom {

class LightroomAutoMailbox {
public:
    // The user-preference key of the link folder's bookmark (a data value),
    // written by the folder choice.
    static constexpr const char* kFolderBookmarkKey = "Selvarin.lightroomAuto.folderBookmark.v1";

    // What the mailbox works with; each must outlive it.
    struct Services {
        platform::FileSystem& files;
        const platform::PreferenceStore& preferences;
        const platform::BookmarkService& bookmarks;
        // The computer this instance runs on, for the publisher lease.
        LightroomPublisherHost host = LightroomPublisherHost::thisComputer();
    };

    explicit LightroomAutoMailbox(Services services);
    LightroomAutoMailbox(const LightroomAutoMailbox&) = delete;
    LightroomAutoMailbox& operator=(const LightroomAutoMailbox&) = delete;

    platform::FileSystem& files() const noexcept { return services_.files; }

    // The mailbox folder (links of the link folder resolved), made with mode
    // 0700 where missing. Resolves the stored bookmark only when it differs
    // from the one last resolved; a new folder's access replaces the cached
    // one once it has passed its checks. Touches the disk.
    // Throws LightroomAutoFailure::folderRequired (no bookmark stored, or a
    // stale one), platform::BookmarkError (it cannot be resolved),
    // AccessFailure::authorization (access does not start),
    // LightroomLinkFailure::unsafeDestination (a refused place),
    // AccessFailure::invalidPath (a link or a file where a mailbox folder
    // belongs) and PosixError (the folder cannot be made).
    std::filesystem::path root();

    // Replaces or creates the file `name` (one plain component) in the mailbox
    // `root` in one step: a temporary file of mode 0600, synced and renamed
    // over it, so a reader sees the old or the new file whole. Touches the disk.
    // Throws LightroomLinkFailure::unsafeDestination, AccessFailure::invalidPath
    // (a bad name, a link or anything but a regular file at the name, a link on
    // the way; nothing is written and the link is left alone), PosixError and
    // AtomicPublicationUncertain.
    void atomic(std::string_view bytes, const std::string& name, const std::filesystem::path& root);

    // Publishes one hand-over: takes the publisher lock (and renews its
    // record, as writeControl does), writes the decision
    // document under the token's name, then "current.txt" naming it, then
    // prunes older decision files (the newest other one is kept) and
    // "verified-" files (the two newest others are kept). A file that cannot
    // be removed is left for the next publish. Touches the disk.
    // Throws the errors of requirePublisher (before anything is written), of
    // atomic, and PosixError when the mailbox cannot be listed (the two files
    // written stay).
    void publish(std::string_view document, const platform::Uuid& session, const platform::Uuid& token,
                 const std::filesystem::path& root);

    // Returns once this process holds the publisher lock of `root` (paths
    // compared with their links resolved). Locking another mailbox lets go of
    // the previous one's lock only on success. Throws the errors of
    // LightroomPublisherLease.
    void requirePublisher(const std::filesystem::path& root);

    // Writes the control line (the session, `now` and the offered project,
    // or "paused" when none) to "control.tsv" after requirePublisher, and
    // renews the publisher lease's record first (another computer's live
    // record there lets the lease go and refuses with publisherBusy).
    // Throws as requirePublisher and atomic.
    void writeControl(const platform::Uuid& session, const platform::Date& now,
                      const std::optional<platform::Uuid>& offeredProject, const std::filesystem::path& root);

    // The mailbox whose lock this process holds, links resolved; none before
    // the first lock.
    std::optional<std::string> publisherRoot() const;

    // Whether the mailbox `root` lies on a mount other computers write
    // through, where the receipts' owner is the share's and not this user.
    bool onSharedMount(const std::filesystem::path& root) const;

private:
    // Renews the record of the lease held (see writeControl); another
    // computer's live record lets the lease go and throws publisherBusy.
    void renewLease();

    Services services_;

    std::mutex lock_;  // serialises root(); guards bookmark_ and lease_
    std::optional<std::vector<std::uint8_t>> bookmark_;
    std::shared_ptr<ProjectAccessLease> lease_;

    const platform::Uuid instance_ = platform::Uuid::random();  // this instance in the lease records
    mutable std::mutex publisherLock_;  // guards publisherLease_ and leaseRenewed_
    std::shared_ptr<const LightroomPublisherLease> publisherLease_;
    platform::Date leaseRenewed_;
};

}  // namespace selvarin::lightroom
