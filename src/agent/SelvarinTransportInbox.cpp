#include "agent/SelvarinTransportInbox.h"

#include "platform/PosixError.h"
#include "platform/UnicodeText.h"
#include "platform/Uuid.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace selvarin {
namespace {

using Entry = platform::FileSystem::DirectoryEntry;

constexpr std::string_view kJson = ".json";

bool isTakenName(std::string_view name) { return name.ends_with(SelvarinTransportIO::kTakenEnding); }

// The name without ".json", or without the taken ending.
std::string_view idText(std::string_view name) {
    if (isTakenName(name)) return name.substr(0, name.size() - SelvarinTransportIO::kTakenEnding.size());
    return name.ends_with(kJson) ? name.substr(0, name.size() - kJson.size()) : name;
}

bool isRequestName(const std::string& name) {
    if (!name.ends_with(kJson)) return false;
    const std::string_view stem = idText(name);
    return stem.size() == 36 && platform::Uuid::parse(stem).has_value();
}

}  // namespace

namespace SelvarinTransportIO {

Names directoryNames(platform::FileSystem& files, const std::filesystem::path& folder, bool completed) {
    const UniqueFd fd = pathwalk::openDirectory(files, folder.string(), false);
    std::vector<Entry> entries;
    if (files.listDirectoryEntries(fd.get(), entries) != 0) {
        throw platform::PosixError::fromErrno("readdir " + folder.string());
    }
    Names out;
    for (Entry& entry : entries) {
        if (!platform::isValidUtf8(entry.name)) continue;
        ++out.entries;
        if (!entry.name.ends_with(kJson)) continue;
        if (completed && (entry.type == Entry::Type::unknown || entry.type == Entry::Type::symbolicLink)) continue;
        out.names.push_back(std::move(entry.name));
    }
    return out;
}

Scan scanRequests(platform::FileSystem& files, const std::filesystem::path& root) {
    const std::filesystem::path requestsFolder = root / "requests";
    const std::filesystem::path responsesFolder = root / "responses";
    SelvarinAgentFiles::validate(requestsFolder, false);
    SelvarinAgentFiles::validate(responsesFolder, false);

    Names requests = directoryNames(files, requestsFolder, false);
    const Names responses = directoryNames(files, responsesFolder, true);
    const std::unordered_set<std::string> answered(responses.names.begin(), responses.names.end());

    std::vector<std::string> names;
    names.reserve(requests.names.size());
    for (std::string& name : requests.names) {
        if (isRequestName(name) && !answered.contains(std::string(idText(name)) + std::string(kJson))) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());

    Scan out;
    out.entries = requests.entries + responses.entries;
    if (names.empty()) return out;
    // The existence test follows a final link, so that only a response that
    // leads to a file holds a request back; nothing is read through it.
    const UniqueFd answers = pathwalk::openDirectory(files, responsesFolder.string(), false);
    for (const std::string& name : names) {
        if (out.files.size() >= kMaxRequestsPerPoll) break;
        struct stat status {};
        const std::string response = std::string(idText(name)) + std::string(kJson);
        if (files.fstatat(answers.get(), response.c_str(), &status, 0) == 0) continue;
        out.files.push_back(requestsFolder / name);
    }
    return out;
}

std::string requestName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (!isTakenName(name)) return name;
    return std::string(idText(name)) + std::string(kJson);
}

std::optional<std::filesystem::path> take(platform::FileSystem& files, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (isTakenName(name)) return file;
    const std::string taken = std::string(idText(name)) + std::string(kTakenEnding);
    const std::filesystem::path folder = file.parent_path();
    SelvarinAgentFiles::validate(folder, false);
    const UniqueFd requests = pathwalk::openDirectory(files, folder.string(), false);
    if (files.renameat(requests.get(), name.c_str(), requests.get(), taken.c_str()) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw platform::PosixError::fromErrno("rename " + name);
    }
    return folder / taken;
}

void publish(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& root) {
    SelvarinAgentFiles::writeBytes(files, bytes, root / "state.json", false);
}

}  // namespace SelvarinTransportIO

SelvarinTransportInbox::DirectoryStamp SelvarinTransportInbox::stampOf(const std::string& folder) const {
    struct stat status {};
    if (files_->fstatat(AT_FDCWD, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw platform::PosixError::fromErrno("lstat " + folder);
    }
    if (!S_ISDIR(status.st_mode)) throw SelvarinAgentFailure::invalid();
    return DirectoryStamp{static_cast<std::int32_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                          static_cast<std::int64_t>(status.st_mtim.tv_sec), static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                          static_cast<std::int64_t>(status.st_ctim.tv_sec), static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

std::vector<std::filesystem::path> SelvarinTransportInbox::requests(const std::filesystem::path& root, double now) {
    ++metrics_.polls;
    const std::string rootPath = root.string();
    const std::array<DirectoryStamp, 2> stamps{stampOf(rootPath + "/requests"), stampOf(rootPath + "/responses")};
    if (rootPath_ == rootPath && stamp_ == stamps && now < nextReconciliation_) {
        ++metrics_.cacheHits;
        return pending_;
    }
    SelvarinTransportIO::Scan scan = SelvarinTransportIO::scanRequests(*files_, root);
    pending_ = std::move(scan.files);
    stamp_ = stamps;
    rootPath_ = rootPath;
    nextReconciliation_ = now + kReconciliationSeconds;
    ++metrics_.fullScans;
    metrics_.entriesListed += scan.entries;
    return pending_;
}

}  // namespace selvarin
