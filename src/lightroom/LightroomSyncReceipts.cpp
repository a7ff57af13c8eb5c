/*
 * Collects the mailbox's small text files into a map from file name to bytes, and splits such a
 * file into its fields. The folder is opened once; for each name the possible places are read one
 * after another, and the newest usable copy is kept. Choosing the newest uses the same splitting
 * rules as the later field access, so a malformed copy counts as one without a time. A failure at
 * one place costs only that copy, while a failure at the folder leaves the map empty.
 */
#include "lightroom/LightroomSyncReceipts.h"

#include "lightroom/LightroomMailboxFolder.h"
#include "lightroom/LightroomMailboxText.h"
#include "platform/DescriptorFiles.h"
#include "platform/UnicodeText.h"
#include "platform/UniqueFd.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace selvarin::lightroom {
namespace {

// The bytes of one receipt in the open mailbox `folder`, or none.
std::optional<std::string> readReceipt(platform::FileSystem& files, int folder, const std::string& name,
                                       bool anyOwner) {
    // Without O_NONBLOCK, opening a named pipe under a receipt's name would wait for a writer. The
    // checks that follow use the open descriptor, so the file checked is the file read, even when
    // the name is given to another file meanwhile.
    const UniqueFd fd(files.openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat status {};
    if (files.fstat(fd.get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) || (!anyOwner && status.st_uid != ::geteuid())) return std::nullopt;
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) >= LightroomSyncReceipts::kSizeLimit) {
        return std::nullopt;
    }
    // The bound is 65,535 bytes, the largest size that split accepts.
    std::string bytes = platform::readBounded(files, fd.get(), LightroomSyncReceipts::kSizeLimit - 1, "read " + name,
                                              static_cast<std::size_t>(status.st_size));
    // A file that grew between the check and the read.
    if (bytes.size() >= LightroomSyncReceipts::kSizeLimit) return std::nullopt;
    return bytes;
}

// Of the candidates read for one receipt, the one written last by the time
// it carries; where none carries a time, the first one read.
std::optional<std::string> newest(std::vector<std::string> candidates, std::size_t writtenField) {
    std::optional<std::size_t> chosen;
    std::optional<double> chosenTime;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::optional<double> written;
        if (const auto fields = LightroomSyncReceipts::split(candidates[i]); fields && fields->size() > writtenField) {
            written = MailboxText::parseSeconds((*fields)[writtenField]);
        }
        // The first candidate is taken even without a time, and gives way only to one with a time
        // that is later, or to the first that has a time at all. For the times none, 100 and 90
        // the choice moves from the first to the second and stays there. Equal times keep the
        // earlier candidate.
        if (!chosen || (written && (!chosenTime || *written > *chosenTime))) {
            chosen = i;
            chosenTime = written;
        }
    }
    if (!chosen) return std::nullopt;
    return std::move(candidates[*chosen]);
}

}  // namespace

// A new plug-in receipt also needs its entry in writtenField; without one, its two slots are not
// looked for.
const std::array<const char*, 8> LightroomSyncReceipts::kFileNames = {
    MailboxText::kCurrentFile,     MailboxText::kControlFile,      MailboxText::kAcknowledgementFile,
    MailboxText::kCollectionsFile, MailboxText::kRuntimeStateFile, MailboxText::kProgressFile,
    MailboxText::kDeliveryFile,    MailboxText::kPluginClockFile,
};

// Indexes count from 0: the 10 of the progress file is the f[10] that LightroomSyncProgress::read
// takes as the update time.
std::optional<std::size_t> LightroomSyncReceipts::writtenField(std::string_view name) {
    if (name == MailboxText::kAcknowledgementFile) return 3;
    if (name == MailboxText::kCollectionsFile || name == MailboxText::kRuntimeStateFile) return 4;
    if (name == MailboxText::kProgressFile) return 10;
    if (name == MailboxText::kDeliveryFile) return 23;
    if (name == MailboxText::kPluginClockFile) return 3;
    return std::nullopt;
}

LightroomSyncReceipts LightroomSyncReceipts::read(platform::FileSystem& files, const std::filesystem::path& root,
                                                  bool sharedMount) {
    LightroomSyncReceipts out;
    try {
        const std::string text = root.string();
        // The path must equal both its standardized and its link-resolved form, so a link in a
        // parent folder is refused too.
        if (!root.is_absolute() || pathtext::standardized(root) != text || pathtext::resolvingSymlinks(root) != text) {
            return out;
        }
        const UniqueFd folder = openMailboxFolder(files, root);
        for (const char* name : kFileNames) {
            const auto written = writtenField(name);
            std::vector<std::string> names{name};
            // The plain name comes first, so it wins where times are equal or where no copy
            // carries one.
            if (written) names = {name, MailboxText::slotName(name, 1), MailboxText::slotName(name, 2)};
            std::vector<std::string> candidates;
            for (const std::string& candidate : names) {
                try {
                    selvarin::LightroomAutoMailbox::validateLinkFolder(root / candidate);
                    if (auto bytes = readReceipt(files, folder.get(), candidate, sharedMount)) {
                        candidates.push_back(std::move(*bytes));
                    }
                } catch (const std::exception&) {
                    // A refused place or a failed read drops this one file; the others are still read.
                }
            }
            // The application's own files have a single candidate, so the 0 used in place of a
            // missing index cannot change which one is kept.
            if (auto chosen = newest(std::move(candidates), written.value_or(0))) {
                out.files.emplace(name, std::move(*chosen));
            }
        }
    } catch (const std::exception&) {
        // A mailbox that cannot be opened gives no receipts at all.
    }
    return out;
}

std::optional<std::vector<std::string>> LightroomSyncReceipts::fields(std::string_view name) const {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return split(found->second);
}

std::optional<std::vector<std::string>> LightroomSyncReceipts::split(std::string_view bytes) {
    if (bytes.size() >= kSizeLimit || !platform::isValidUtf8(bytes)) return std::nullopt;
    // The single LF must be the last byte, so a line that was cut off before its end is refused
    // instead of giving a shortened last field.
    if (bytes.empty() || bytes.back() != '\n' || std::count(bytes.begin(), bytes.end(), '\n') != 1 ||
        bytes.find('\r') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    const std::string_view line(bytes.data(), bytes.size() - 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            // The rest after the last tab is a field too, so 13 tabs give 14 fields, and two tabs
            // in a row give an empty one between them.
            out.emplace_back(line.substr(start));
            break;
        }
        out.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return out;
}

}  // namespace selvarin::lightroom
