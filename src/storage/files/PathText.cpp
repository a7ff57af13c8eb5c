/*
 * Compares and splits paths as text, apart from one function that reads the disk to resolve links.
 * The containment tests compare characters as given, so both arguments should already be
 * standardized or resolved: a leftover ".." or trailing "/" would give a wrong answer.
 */
#include "storage/files/PathText.h"

#include <system_error>

namespace selvarin::pathtext {

std::string standardized(const std::filesystem::path& path) {
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::vector<std::string> components(std::string_view relative) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // For "a//b/" the starts are 0 (a), 2 (empty), 3 (b) and 5 (empty); the next, 6, is past the
    // size and ends the loop.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        if (end > start) out.emplace_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool containsNul(std::string_view text) noexcept {
    return text.find('\0') != std::string_view::npos;
}

bool hasParentComponent(std::string_view relative) {
    for (const auto& part : components(relative)) {
        if (part == "..") return true;
    }
    return false;
}

bool strictlyBelow(std::string_view root, std::string_view path) noexcept {
    // The root already ends in "/", so the general test, which wants a "/" right after the prefix,
    // would fail for "/a".
    if (root == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > root.size() + 1 && path.substr(0, root.size()) == root &&
           path[root.size()] == '/';
}

bool covers(std::string_view root, std::string_view path) noexcept {
    return path == root || strictlyBelow(root, path);
}

std::string resolvingSymlinks(const std::filesystem::path& path, bool* resolved) {
    std::error_code error;
    // Standardizing first removes ".." by text before any link is followed: /a/link/../b is
    // resolved as /a/b, wherever link leads.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(standardized(path), error);
    if (resolved) *resolved = !error;
    if (error) return standardized(path);
    return standardized(canonical);
}

}  // namespace selvarin::pathtext
