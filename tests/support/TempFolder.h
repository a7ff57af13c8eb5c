// A fresh folder under the system temp folder for one test, removed with it.
#pragma once

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace selvarin::testing {

// Where a temporary folder lives. `memory`: in the memory-backed /dev/shm
// where the machine has one, for the fault sweeps that repeat an operation
// once for every file call it makes and only count those calls; on a real
// disk their syncs would be nearly all of their time. Tests of what a real
// disk answers (volume identities, say) keep `disk`.
enum class TempMedium { disk, memory };

class TempFolder {
public:
    explicit TempFolder(TempMedium medium) : TempFolder(parentOn(medium)) {}
    explicit TempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / "selvarin-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    static std::filesystem::path parentOn(TempMedium medium) {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        if (medium == TempMedium::memory && std::filesystem::is_directory(shm, error) &&
            ::access(shm.c_str(), W_OK | X_OK) == 0) {
            return shm;
        }
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The permission bits of `path` itself (a link's own); 0 when it is missing.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// Names in `folder` that begin with `prefix`.
inline int countEntries(const std::filesystem::path& folder, const std::string& prefix) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

}  // namespace selvarin::testing
