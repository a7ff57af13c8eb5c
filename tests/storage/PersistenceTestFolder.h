// A temporary folder per test, removed with the fixture, and small file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace selvarin::testing {

class PersistenceTestFolder {
public:
    PersistenceTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "selvarin-persistence-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string it is given, so the pattern must be
        // a writable string and path_ is taken from it afterwards. Without a folder no test could
        // run, hence the abort.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~PersistenceTestFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    PersistenceTestFolder(const PersistenceTestFolder&) = delete;
    PersistenceTestFolder& operator=(const PersistenceTestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace selvarin::testing
