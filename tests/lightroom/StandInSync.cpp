/*
 * Copies files between two folders in two steps: a look compares a folder with what earlier looks
 * saw and queues the differences, and a later delivery applies those that have come due. The two
 * directions keep separate memories but share one queue, one look counter and one random
 * generator, so the order of calls affects the outcome. Nothing reaches the other folder until a
 * delivery.
 */
#include "lightroom/StandInSync.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace selvarin::lightroom::testing {
namespace {

namespace fs = std::filesystem;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

void writeWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) throw std::runtime_error("the stand-in sync could not write");
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

// The directions copy the folder members, not the parameters, which are already moved from by
// then; this relies on the folders being declared first in the class.
StandInSync::StandInSync(fs::path selvarinSide, fs::path lightroomSide, Options options)
    : selvarinSide_(std::move(selvarinSide)),
      lightroomSide_(std::move(lightroomSide)),
      options_(options),
      toLightroom_{lightroomSide_, {}},
      toSelvarin_{selvarinSide_, {}},
      random_(options.seed) {}

// A name matches when a stem is followed by a dot, so ack.tsv and ack.7 count but ack-old.tsv does
// not; verified- needs no dot, so verified-3.tsv counts too.
bool StandInSync::pluginFile(const std::string& name) {
    for (const char* receipt : {"runtime-state", "sync-progress", "ack", "collections-ack", "delivery-ack",
                                "lightroom-clock", "verified-"}) {
        const std::string stem = receipt;
        if (name == stem + ".tsv" || startsWith(name, stem + ".") || (stem == "verified-" && startsWith(name, stem))) {
            return true;
        }
    }
    return false;
}

FolderScan StandInSync::read(const fs::path& folder, bool pluginFiles) {
    FolderScan files;
    std::error_code error;
    // A missing folder gives an empty scan, which a whole look then takes as the removal of every
    // file seen before.
    if (!fs::is_directory(folder, error)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Temporary files (their names begin with ".") are a writer's own.
        if (name.empty() || name.front() == '.' || !entry.is_regular_file() || pluginFile(name) != pluginFiles) continue;
        files[name] = selvarin::testing::readFile(entry.path());
    }
    return files;
}

void StandInSync::look(Direction& direction, const FolderScan& files, bool whole, double at) {
    const std::size_t look = looks_++;
    for (const auto& [name, bytes] : files) {
        if (name.empty() || name.front() == '.') continue;
        const auto seen = direction.seen.find(name);
        if (bytes && (seen == direction.seen.end() || seen->second != *bytes)) {
            changes_.push_back({at + options_.delay, direction.to / name, bytes, look});
            // The memory is updated when the change is queued, not when it is carried, so a second
            // look before the delivery does not queue it again.
            direction.seen[name] = *bytes;
        } else if (!bytes && seen != direction.seen.end()) {
            changes_.push_back({at + options_.delay, direction.to / name, std::nullopt, look});
            direction.seen.erase(seen);
        }
    }
    // A journal scan lists only the files it knew, so a name it lacks is no removal; only a look
    // at the full folder may conclude that.
    if (!whole) return;
    for (auto seen = direction.seen.begin(); seen != direction.seen.end();) {
        if (files.count(seen->first) == 0) {
            changes_.push_back({at + options_.delay, direction.to / seen->first, std::nullopt, look});
            seen = direction.seen.erase(seen);
        } else {
            ++seen;
        }
    }
}

void StandInSync::scanSelvarin(double at) { look(toLightroom_, read(selvarinSide_, false), true, at); }

void StandInSync::scanLightroom(double at) { look(toSelvarin_, read(lightroomSide_, true), true, at); }

void StandInSync::scanLightroom(const std::vector<FolderScan>& journal, double at) {
    for (const FolderScan& scan : journal) {
        FolderScan plugin;
        for (const auto& [name, bytes] : scan) {
            if (pluginFile(name)) plugin[name] = bytes;
        }
        look(toSelvarin_, plugin, false, at);
    }
}

void StandInSync::deliver(double at, const std::function<void(const fs::path&)>& between) {
    // The changes that are due, look by look; later ones wait their turn.
    std::map<std::size_t, std::vector<Change>> due;
    std::vector<Change> waiting;
    for (Change& change : changes_) {
        // With a delay of 12, a change seen at 100 is due at 112: deliver(111) keeps it and
        // deliver(112) carries it.
        if (change.due > at) {
            waiting.push_back(std::move(change));
        } else {
            due[change.look].push_back(std::move(change));
        }
    }
    // The queue is replaced before anything is carried, so a scan made from within between adds to
    // it without disturbing the batches in hand.
    changes_ = std::move(waiting);
    for (auto& [look, batch] : due) {
        std::shuffle(batch.begin(), batch.end(), random_);
        for (const Change& change : batch) carry(change, between);
    }
}

void StandInSync::carry(const Change& change, const std::function<void(const fs::path&)>& between) {
    fs::create_directories(change.target.parent_path());
    if (!change.bytes) {
        std::error_code ignored;
        fs::remove(change.target, ignored);
    } else if (options_.inPlace) {
        const int fd = ::open(change.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("the stand-in sync could not open " + change.target.string());
        if (between) between(change.target);  // the file stands empty meanwhile
        writeWhole(fd, *change.bytes);
        ::close(fd);
    } else {
        // The temporary file is in the target's own folder so that the rename replaces the target
        // in one step, and its leading dot makes read skip it.
        const fs::path temporary = change.target.parent_path() / (".sync-" + change.target.filename().string());
        selvarin::testing::writeFile(temporary, *change.bytes);
        fs::rename(temporary, change.target);
    }
    if (between) between(change.target);
}

}  // namespace selvarin::lightroom::testing
