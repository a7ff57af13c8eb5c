/*
 * Clears old leftovers of record writes from one folder. It opens the folder once, lists it, keeps
 * the names that fit the pattern, then checks each file's type and age before unlinking it.
 * Everything goes through that one descriptor, so replacing the folder's path midway cannot
 * redirect the removal.
 */
#include "storage/persistence/StaleRecordTemporaries.h"

#include "platform/UniqueFd.h"
#include "platform/Uuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

namespace selvarin::StaleRecordTemporaries {

namespace {

constexpr std::string_view kPrefix = ".selvarin-record-";

}  // namespace

bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return false;
    const std::string_view rest = name.substr(kPrefix.size());
    // 36 is the length of a hyphenated UUID, so a match has 17 + 36 = 53 characters.
    return rest.size() == 36 && platform::Uuid::parse(rest).has_value();
}

void remove(platform::FileSystem& files, const std::filesystem::path& folder) noexcept {
    try {
        UniqueFd directory(files.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!directory.valid()) return;
        std::vector<std::string> names;
        if (files.listDirectory(directory.get(), names) != 0) return;
        std::erase_if(names, [](const std::string& name) { return !isTemporaryName(name); });

        // With the clock at 10000 s the cutoff is 9400: a file modified at 9400 goes, one at 9401
        // stays.
        const std::time_t cutoff =
            std::time(nullptr) - static_cast<std::time_t>(std::chrono::seconds(kMinimumAge).count());
        for (const auto& name : names) {
            struct stat status {};
            if (files.fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(status.st_mode) || status.st_mtim.tv_sec > cutoff) continue;
            // A temporary that cannot be removed now is tried again at the next write.
            files.unlinkat(directory.get(), name.c_str(), 0);
        }
    } catch (...) {
        // Only allocation can throw here; the leftovers wait for a later write.
    }
}

}  // namespace selvarin::StaleRecordTemporaries
