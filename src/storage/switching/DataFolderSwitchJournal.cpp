#include "storage/switching/DataFolderSwitchJournal.h"

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/PathWalk.h"
#include "storage/files/RecordFileRead.h"
#include "storage/locations/ExternalStorage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>

namespace selvarin::DataFolderSwitchJournal {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonReader;
using platform::PosixError;

constexpr std::size_t kMaxEntryBytes = 65536;

std::string inodeText(std::uint64_t inode) { return std::to_string(inode); }

std::uint64_t inodeOf(const JsonReader& reader) {
    const std::string text = reader.asString();
    std::uint64_t inode = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), inode);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) reader.fail("not an inode number");
    return inode;
}

fs::path fileOf(const fs::path& support, const Entry& entry) {
    return support / kFolder / (entry.stagingName + ".json");
}

// What stands under `name` in the open folder `folder`: nothing, a folder
// (by its inode number), or something else.
struct Standing {
    bool present = false;
    bool folder = false;
    std::uint64_t inode = 0;

    bool absent() const { return !present; }
    bool is(std::uint64_t wanted) const { return present && folder && inode == wanted; }
};

Standing standing(platform::FileSystem& files, int folder, const std::string& name) {
    struct stat status {};
    if (files.fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        throw PosixError::fromErrno("lstat " + name);
    }
    return {true, S_ISDIR(status.st_mode), static_cast<std::uint64_t>(status.st_ino)};
}

// Renames `from` to the free name `to` in the open folder `folder`, never replacing an entry.
void move(platform::FileSystem& files, int folder, const std::string& from, const std::string& to) {
    if (files.renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) != 0) {
        throw PosixError::fromErrno("rename " + from + " to " + to);
    }
}

void sync(platform::FileSystem& files, int folder) {
    if (files.fsync(folder) != 0 && errno != EINVAL && errno != ENOTSUP) throw PosixError::fromErrno("fsync");
}

}  // namespace

std::string encode(const Entry& entry) {
    Json object = Json::object();
    object["version"] = kVersion;
    object["chosenPath"] = entry.chosenPath;
    object["chosenIdentity"] = entry.chosenIdentity;
    object["catalogID"] = entry.catalogID.text();
    object["stagingName"] = entry.stagingName;
    object["stagingInode"] = inodeText(entry.stagingInode);
    if (entry.dataInode) object["dataInode"] = inodeText(*entry.dataInode);
    object["beforeName"] = entry.beforeName;
    return platform::writeJson(object, platform::JsonWriteOptions::compactRecord());
}

Entry decode(std::string_view bytes) {
    const Json parsed = platform::parseJson(bytes);
    const JsonReader reader(parsed);
    reader.requireObject();
    if (reader.get<std::int64_t>("version") != kVersion) reader.required("version").fail("another version");
    Entry entry;
    entry.chosenPath = reader.get<std::string>("chosenPath");
    entry.chosenIdentity = reader.get<std::string>("chosenIdentity");
    entry.catalogID = reader.get<platform::Uuid>("catalogID");
    entry.stagingName = reader.get<std::string>("stagingName");
    entry.stagingInode = inodeOf(reader.required("stagingInode"));
    if (const auto data = reader.optional("dataInode")) entry.dataInode = inodeOf(*data);
    entry.beforeName = reader.get<std::string>("beforeName");
    // The names are the switch's own: one component each, of its two prefixes.
    const auto plainName = [](const std::string& name, std::string_view prefix) {
        return name.starts_with(prefix) && name.find('/') == std::string::npos &&
               platform::Uuid::parse(std::string_view(name).substr(prefix.size())).has_value();
    };
    if (!plainName(entry.stagingName, "Staging-")) reader.required("stagingName").fail("not a staging folder name");
    if (!plainName(entry.beforeName, "Data-before-")) reader.required("beforeName").fail("not a kept folder name");
    if (entry.chosenPath.empty() || entry.chosenPath.front() != '/') reader.required("chosenPath").fail("not absolute");
    return entry;
}

void record(platform::FileSystem& files, const fs::path& support, const Entry& entry,
            const AtomicRecordCheckpointHook& checkpoint) {
    AtomicRecordWriter::write(files, encode(entry), fileOf(support, entry), support, false, checkpoint);
}

void forget(platform::FileSystem& files, const fs::path& support, const Entry& entry) noexcept {
    try {
        const UniqueFd folder = pathwalk::openDirectory(files, (support / kFolder).string(), false);
        if (files.unlinkat(folder.get(), (entry.stagingName + ".json").c_str(), 0) == 0) files.fsync(folder.get());
    } catch (const std::exception&) {
        // Left in place: settling it again finds nothing to move and removes it then.
    }
}

std::vector<Entry> entries(platform::FileSystem& files, const fs::path& support) {
    const fs::path folder = support / kFolder;
    std::vector<std::string> names;
    {
        UniqueFd opened;
        try {
            opened = pathwalk::openDirectory(files, folder.string(), false);
        } catch (const PosixError& error) {
            if (error.code() == ENOENT) return {};
            throw;
        }
        if (files.listDirectory(opened.get(), names) != 0) throw PosixError::fromErrno("list " + folder.string());
    }
    std::vector<Entry> found;
    for (const std::string& name : names) {
        if (!name.ends_with(".json") || name.starts_with(".")) continue;
        try {
            const auto bytes = RecordFileRead::readIfPresent(files, folder / name, kMaxEntryBytes);
            if (!bytes) continue;
            Entry entry = decode(*bytes);
            if (entry.stagingName + ".json" == name) found.push_back(std::move(entry));
        } catch (const platform::JsonDecodeError&) {
            // Not a record of this journal: left as it is.
        }
    }
    return found;
}

bool settle(platform::FileSystem& files, const fs::path& support, const Entry& entry, bool chosenIsSaved) {
    try {
        if (ExternalStorage::identity(entry.chosenPath) != entry.chosenIdentity) {
            forget(files, support, entry);  // another folder stands there now: nothing of this switch to settle
            return true;
        }
    } catch (const StorageFailure& failure) {
        if (failure.which() != StorageFailure::Case::identity) return false;  // not reachable now
        forget(files, support, entry);
        return true;
    } catch (const PosixError&) {
        return false;
    }
    const UniqueFd folder = pathwalk::openDirectory(files, entry.chosenPath, false);
    const Standing data = standing(files, folder.get(), "Data");
    const Standing staging = standing(files, folder.get(), entry.stagingName);
    const Standing before = standing(files, folder.get(), entry.beforeName);
    bool moved = true;
    if (chosenIsSaved) {
        // Finished: the earlier "Data", still under the staging name, takes its kept name.
        moved = entry.dataInode && staging.is(*entry.dataInode) && before.absent();
        if (moved) move(files, folder.get(), entry.stagingName, entry.beforeName);
    } else if (!data.absent() && !(entry.dataInode && data.is(*entry.dataInode))) {
        // Undone: what the switch moved in as "Data" (its new one, or a folder
        // or link swapped in for the staging folder at the move) goes back
        // under the staging name, the earlier one back in place.
        if (!entry.dataInode) {
            moved = staging.absent();
            if (moved) move(files, folder.get(), "Data", entry.stagingName);
        } else if (staging.is(*entry.dataInode)) {
            if (files.renameat2(folder.get(), entry.stagingName.c_str(), folder.get(), "Data", RENAME_EXCHANGE) != 0) {
                throw PosixError::fromErrno("exchange " + entry.stagingName + " and Data");
            }
        } else if (before.is(*entry.dataInode) && staging.absent()) {
            move(files, folder.get(), "Data", entry.stagingName);
            move(files, folder.get(), entry.beforeName, "Data");
        } else {
            moved = false;
        }
    } else if (data.absent() && entry.dataInode && before.is(*entry.dataInode)) {
        // Cut short between the two moves of a file system without the exchange, or of an undo.
        move(files, folder.get(), entry.beforeName, "Data");
    } else {
        moved = false;  // the folder stands as before the switch, or as no step of it leaves it
    }
    if (moved) sync(files, folder.get());
    forget(files, support, entry);
    return true;
}

void putInPlace(platform::FileSystem& files, int chosen, const std::string& stagingName, bool hadData,
                const std::string& beforeName) {
    if (!hadData) {
        move(files, chosen, stagingName, "Data");
        return;
    }
    if (files.renameat2(chosen, stagingName.c_str(), chosen, "Data", RENAME_EXCHANGE) == 0) return;
    if (errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) {
        throw PosixError::fromErrno("exchange " + stagingName + " and Data");
    }
    // No exchange on this file system: two moves, which the journal settles when cut short between them.
    move(files, chosen, "Data", beforeName);
    try {
        move(files, chosen, stagingName, "Data");
    } catch (...) {
        try {
            move(files, chosen, beforeName, "Data");
        } catch (const std::exception&) {
            // The earlier "Data" stays under its kept name; the next switch puts it back.
        }
        throw;
    }
}

void keepEarlierData(platform::FileSystem& files, int chosen, const std::string& stagingName,
                     const std::string& beforeName) {
    if (standing(files, chosen, stagingName).absent()) return;  // the two moves already gave it its name
    move(files, chosen, stagingName, beforeName);
}

}  // namespace selvarin::DataFolderSwitchJournal
